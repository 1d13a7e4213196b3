#!/usr/bin/env bash
# Throughput of "tolvane-analyze measure": a 10-minute stereo 48 kHz file (noise and tones, 32-bit
# float) at third-octave with Fast levels, once with one job and then two copies with --jobs 2.
# Prints the wall time and the real-time factor (seconds of audio per second of work). Then the
# survey options' cost: the same file with and without screening, events and clock time, each the
# best of three runs, one job.
#   Benchmarks/measure-throughput.sh [BUILD_DIR]   (default ./build; needs python3-scipy)
set -euo pipefail
build="${1:-build}"
analyze="$build/Tools/tolvane-analyze/tolvane-analyze"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$work/first.wav" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rate, seconds = 48000, 600
rng = np.random.default_rng(1)
t = np.arange(rate * seconds) / rate
left = 0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 1000 * t)
right = 0.1 * rng.standard_normal(t.size) + 0.2 * np.sin(2 * np.pi * 100 * t)
wavfile.write(sys.argv[1], rate, np.stack([left, right], axis=1).astype(np.float32))
PY
cp "$work/first.wav" "$work/second.wav"

run() {
    local start end
    start=$(date +%s.%N)
    "$analyze" measure "$@" --time-weighting F --history "$work/{name}-history.csv" --summary "$work/{name}.csv" --quiet
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}
one=$(run "$work/first.wav" --jobs 1)
two=$(run "$work/first.wav" "$work/second.wav" --jobs 2)
printf 'measure, 1/3 octave, Fast, 10 min stereo 48 kHz:\n'
printf '  1 file,  --jobs 1: %6.2f s  real-time factor %6.1f\n' "$one" "$(echo "600 / $one" | bc -l)"
printf '  2 files, --jobs 2: %6.2f s  real-time factor %6.1f (both files)\n' "$two" "$(echo "1200 / $two" | bc -l)"

# The survey chain's additions against the plain measurement, in one run, best of three each.
best() {
    local fastest=""
    for _ in 1 2 3; do
        local took
        took=$(run "$work/first.wav" --jobs 1 "$@")
        if [[ -z "$fastest" ]] || (($(echo "$took < $fastest" | bc -l))); then fastest=$took; fi
    done
    echo "$fastest"
}
plain=$(best)
survey=$(best --screen --events "$work/{name}-events.csv" --event-threshold -20 --start-time 2026-06-01T00:00:00Z)
printf 'survey options (--screen --events --clock) on the same file, best of 3:\n'
printf '  without: %6.2f s   with: %6.2f s   %+.1f %%\n' "$plain" "$survey" "$(echo "100 * ($survey / $plain - 1)" | bc -l)"
