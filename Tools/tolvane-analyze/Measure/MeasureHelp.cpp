#include "Measure/MeasureHelp.h"

namespace
{
const char* const footer = R"(
Bands: the base-10 grid of measurement filters (G = 10^(3/10), reference 1 kHz): octaves 31.5 Hz
to 16 kHz, thirds 25 Hz to 20 kHz, and 1/6, 1/12 and 1/24 octave over the same span, labelled with
their nominal mid-band frequencies in hertz. Each band is a 4th-order Butterworth band-pass (four
second-order sections, double precision) that keeps the class-1 attenuation limits for
fractional-octave filters. Bands whose upper edge reaches 0.45 of the sample rate are left out, and
a note says which. Stereo inputs: the channels' mean squares are averaged. Each band runs at the
lowest rate that serves it (halving the rate octave by octave through half-band decimators that
fold nothing back above -120 dB), where its filter designed at that rate follows the one at the
input rate within 0.15 dB down to -72 dB; a band's values there stand for the input samples they
span, and the decimators' delay is taken off their times.

Levels: 10*log10 of the mean square plus the calibration; by default a full-scale sine reads -3.0103
dB. Statistics, per band and broadband: LN (--percentiles, default L5, L10, L50, L90, L95), the level
exceeded N % of the time, from the time-weighted level (Fast, or Slow with --time-weighting S)
sampled every 10 ms once it has settled, in 0.1 dB bins; LE, the sound exposure level (Leq plus
10*log10 of the duration in seconds); and for the whole signal LCpeak, the C-weighted peak (the
largest absolute sample of the C-weighted signal, with the calibration: a sine's peak reads 3.01 dB
over its level) with its time. Leq is the energy mean over the whole input. The history has one row per full interval: the
interval's Leq, or with --time-weighting the Fast (125 ms) or Slow (1 s) exponential level at the
interval's end. Lmax and Lmin are the highest and lowest time-weighted level at any sample (Fast,
or Slow with --time-weighting S, as for LN; Lmin once it has settled, five time constants in).
A value the input is too short to give is left empty (null in JSON). No signal (silence, or
anything at or below -200 dB) reads -200 dB in every column, levels and statistics alike.

Outputs (each written to a temporary file first and renamed when complete; a link is
followed; a FIFO or character device is written directly and "-" is standard output, the
summary then as CSV; other kinds of file are refused, never replaced):
  --summary FILE       .csv or .json: band,label,midband_hz,lower_hz,upper_hz,leq_db,lmax_db,lmin_db,
                       l5_db,l10_db,l50_db,l90_db,l95_db (the chosen percentiles),le_db,
                       lcpeak_db,lcpeak_time_s (the last two on the broadband row only); a
                       last row "broadband" for the whole (weighted) signal.
  --history FILE.csv   time_s, then one column per band headed by its label, then broadband;
                       with --history-stats max,l90 (say) also each interval's Lmax (the
                       highest time-weighted level at any sample) and LN (from its 10 ms
                       levels), per band: columns <label>_lmax ... broadband_lmax, then
                       <label>_l90 ... broadband_l90.
  --png FILE.png       the band Leq as bars in the plug-in's style, with nominal labels.
  --spectrogram FILE.png  the history's band levels over the input's time (time across, bands up,
                       the plug-in spectrogram's colours over the 80 dB below the loudest level).

Several inputs: output names must contain {name} (the input's file name without its extension)
or {path} (its path under --root without the extension, folders made as needed: out/{path}.json
gives out/day1/rec001.json for DIR/day1/rec001.wav with --root DIR); {dir} stands for the name of
the input's folder (out/{dir}-{name}.json). Two inputs may not get the same output. Inputs run in
parallel (--jobs) and one that fails never stops the others. Exit status: 0 when every input was measured (or skipped), 1 when any
failed, 2 for a usage error.

Campaigns over many runs (a Slurm job array, several machines):
  --inputs-from FILE   more inputs, one path per line ("-": standard input); a line holding a
                       NUL or longer than 4096 bytes is a usage error.
  --inputs-from0 FILE  the same for a list of NUL-ended paths (find -print0).
  --shard K/N          this run takes the K-th of N parts of the sorted input list (every input
                       in exactly one part: the sorted inputs dealt out in turn); "slurm" takes K
                       and N from SLURM_ARRAY_TASK_ID, _MIN, _STEP and _COUNT.
  --skip-existing      an input whose outputs are all whole and were written by one run (each
                       output carries that run's mark) is not measured again, whatever log or
                       split of the list this run has, so a stopped campaign resumes where it
                       stopped.
  --log FILE.jsonl     appends a line per input as it finishes: {"path", "status" (measured,
                       skipped or failed), "outputs", "seconds", "error"}; runs may share it.
  --clock [--start-time ISO | --time-from-name PATTERN] [--time-zone ZONE]
                       clock time: history rows gain time_utc (UTC, ms) and the JSON summary
                       start_utc and end_utc; an input without a start is an error for it.
  --calibrator FILE --calibrator-level DB [--calibrator-after FILE] [--drift-limit DB]
                       sets the calibration from a calibrator's recording (its 1 kHz band's level
                       over the steadiest 5 s reads DB); with a check at the end of the series,
                       a difference over the limit (0.5 dB) flags every summary calibration_drift.
  --response FILE      a microphone's or recorder's frequency response (Hz and dB per line, what
                       the microphone adds; comma, tab or space separated, # comments, a quoted
                       sensitivity header line): band levels are corrected by the response at
                       their mid-band frequency, broadband levels by a filter fitted to it.
  --screen [--floor DB] screens every input: clipping (runs of 3 or more samples within 0.1 % of
                       full scale: count, share, longest run, runs), DC offset (a mean of -50 dBFS or
                       more), a silent channel (below --floor, default -90 dBFS), a dead one (20 dB
                       below the other; a silent one beside a sounding one is both),
                       dropouts (exact zeros of 10 ms or more inside the signal); each flag with its
                       figures in the JSON summary's "quality" and the log line's.
  --events FILE --event-threshold DB [--event-min-duration S] [--event-gap S] [--event-clips DIR]
                       events: where the broadband time-weighted level (Fast, or Slow with
                       --time-weighting S) is at or above the threshold, found in 10 ms steps;
                       events less than the gap apart (default 2 s) are one, those shorter than the
                       least duration (default 1 s) are left out. FILE (.csv or .json): per event
                       start_s,end_s,start_utc (with clock time),duration_s,lmax_db,le_db,lcpeak_db,
                       then <label>_leq_db per band and broadband_leq_db. --event-clips writes each
                       event's samples with 2 s before and after as a WAV file named by the input and
                       the event's start (the folder may hold {name}, {dir} or {path}).
)";
} // namespace

const char* MeasureHelp::footer()
{
    return ::footer;
}
