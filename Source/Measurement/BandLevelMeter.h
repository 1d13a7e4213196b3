#pragma once

#include "Measurement/BandPassGroup.h"
#include "Measurement/MeasurementBands.h"
#include "Measurement/MeasurementFilterDesign.h"
#include "Measurement/MultirateBandBank.h"
#include "Measurement/PendingRows.h"
#include "Measurement/TimeWeightingKernels.h"
#include "Multirate/DoubleBiquadCascade.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/** Measures the levels of measurement bands and of the whole signal: the signal is frequency
    weighted, split by the bands' filters, and each band's mean square (over the channels, whose
    powers are averaged) is accumulated for the equivalent level over everything processed and for
    a history: one value per interval, either that interval's equivalent level or, with time
    weighting, the exponential (Fast or Slow) level at the interval's end. The bands run on the
    multirate bank (each at the lowest rate that serves it; its squares count for the input samples
    they stand for) or, as a reference, all at the input rate. All in double precision;
    the last column is the broadband (weighted, unfiltered) signal. Levels are 10 lg of mean squares
    (a full-scale sine reads -3.01 dB) plus a calibration offset. */
class BandLevelMeter
{
public:
    enum class TimeWeighting
    {
        none,
        fast, // 125 ms
        slow  // 1 s
    };

    struct Settings
    {
        MeasurementFilterDesign::Weighting weighting = MeasurementFilterDesign::Weighting::Z;
        TimeWeighting timeWeighting = TimeWeighting::none;
        double intervalSeconds = 0.1;
        /** Added to every level: 0 reads dBFS as above. */
        double offsetDecibels = 0.0;
        /** Every band at the input rate: the reference the multirate bank is checked against. */
        bool fullRate = false;
        /** What each history row carries besides its levels: the interval's Lmax (the highest
            time-weighted level at any sample) and its LN for these N (percent), per column. */
        bool intervalMaximum = false;
        std::vector<double> intervalPercentiles;
        /** Corrections of a microphone's (or recorder's) response: per band, dB added to its
            levels (its filter's gain scaled; empty for none), and a filter the broadband column's
            signal and the C-weighted peak's pass after the weighting (empty for none). */
        std::vector<double> bandCorrectionDecibels;
        std::vector<DoubleBiquadCascade::Section> broadbandCorrection;
    };

    BandLevelMeter(std::vector<MeasurementBand> bands, double sampleRate, int numChannels,
                   const Settings& settings);

    /** Measures count samples of each channel. */
    void process(const float* const* channels, int count);

    /** After the last samples: lets the multirate bank's decimators give out what they still
        hold of the input (their delay's worth), so that every band has measured up to the input's
        end as the full-rate bank does, and closes the rows that waited for it. The last call;
        the history gets no row for a last, incomplete interval. */
    void finish();

    const std::vector<MeasurementBand>& getBands() const noexcept { return bands; }
    /** Bands plus the broadband column. */
    size_t getNumColumns() const noexcept { return bands.size() + 1; }

    /** The equivalent level of a column over everything processed. */
    double equivalentLevel(size_t column) const noexcept;

    /** One history row per full interval: its end time in seconds and a level per column. */
    struct HistoryRow
    {
        double time = 0.0;
        std::vector<double> levels;
        /** The interval's statistics asked for in the settings: the Lmax of every column (when
            asked), then for each N its LN of every column; an LN is absent where the interval had
            no 10 ms sample (the time-weighted level still settling). Silence reads -200 dB in
            each, as in the levels. */
        std::vector<std::optional<double>> statistics;
    };
    const std::vector<HistoryRow>& getHistory() const noexcept { return history; }

    /** Hands each history row to sink as it is made instead of keeping it (getHistory then stays
        empty): memory stays the same however long the input. Set before the first process(). */
    void setHistorySink(std::function<void(const HistoryRow&)> sink) { historySink = std::move(sink); }

    /** What every statisticsSeconds step of the input holds, for finding events in it. Mean squares
        without the calibration; toLevel() reads them as levels. */
    struct TickRow
    {
        /** The step's end in seconds. */
        double time = 0.0;
        /** Per column: the sum of the squares that stand for the step's input samples (each
            decimated square counted for the input samples it spans). */
        std::vector<double> energies;
        /** The broadband time-weighted mean square (the settings' weighting, Fast without one) at
            the step's end, and the highest it reached within the step. */
        double broadbandExponential = 0.0, broadbandHighest = 0.0;
        /** The largest absolute C-weighted sample of any channel within the step. */
        double peak = 0.0;
    };
    /** Hands each step's row to sink once every band has measured it, in time order. Set before
        the first process(); the last, incomplete step gets no row. */
    void setTickSink(std::function<void(const TickRow&)> sink) { tickSink = std::move(sink); }

    /** A C-weighted peak amplitude (full scale 1) as a level with the calibration, as peakLevel(). */
    double toPeakLevel(double amplitude) const noexcept;

    /** The statistical level LN of a column: the level exceeded N percent of the time (0 < N <
        100), from the time-weighted level (that of the settings, Fast without one) sampled every
        statisticsSeconds once it has settled, counted in bins of statisticsBinDecibels (the value
        is its bin's middle; -200 dB, no signal, in the lowest). Absent when no sample was counted. */
    std::optional<double> percentileLevel(size_t column, double percent) const noexcept;

    /** The sound exposure level LE of a column: Leq plus 10 lg of the duration in seconds. Absent
        before any sample. */
    std::optional<double> exposureLevel(size_t column) const noexcept;

    /** The C-weighted broadband peak (LCpeak): 20 lg of the largest absolute sample of the
        C-weighted signal on any channel, with the calibration (a full-scale sine's peak reads
        3.01 dB over its level), and its time in seconds. Absent before any sample. */
    std::optional<std::pair<double, double>> peakLevel() const noexcept;

    static constexpr double statisticsSeconds = 0.01;
    static constexpr double statisticsBinDecibels = 0.1;

    /** The highest and lowest level of a column (Lmax, Lmin): those of the exponential level
        (the settings' time weighting, Fast without one, as for LN), followed at every sample: the
        maximum from the first sample, the minimum only once the exponential has settled
        (settlingTimeConstants time constants in; before, it is still rising from the silence it
        starts from). The minimum is absent when the input is shorter than the settling time, the
        maximum before any sample. */
    std::pair<std::optional<double>, std::optional<double>> maximumAndMinimum(size_t column) const noexcept;

    /** Time constants after which the exponential level counts for Lmin: after five, what is left
        of its start from silence is e^-5 of the level, under 0.03 dB. */
    static constexpr double settlingTimeConstants = 5.0;

    /** Time constant of a time weighting in seconds (0 for none). */
    static double timeConstant(TimeWeighting weighting) noexcept;

    /** A level in dB from a mean square, no lower than -200 dB. */
    double toLevel(double meanSquare) const noexcept;

private:
    /** A column's squares of one call: count samples stride apart, each standing for decimation
        input samples, the first completed at input sample firstEnd (counted from the start). */
    struct ColumnSamples
    {
        const double* squares = nullptr;
        size_t count = 0;
        int64_t decimation = 1;
        int64_t firstEnd = 0;
        size_t stride = 1;

        /** How many of the samples are completed before input sample time. */
        size_t completedBefore(int64_t time) const noexcept
        {
            if (time <= firstEnd)
                return 0;
            return std::min(count, static_cast<size_t>((time - firstEnd + decimation - 1) / decimation));
        }
    };
    ColumnSamples columnSamples(size_t column, size_t length) const noexcept;

    /** Adds the samples from..to (indices into each column's samples of this call) of columns
        with the same sample times to their sums and exponential means, eight at a time. */
    void accumulate(const size_t* columns, size_t numColumns, const ColumnSamples* samples, size_t from,
                    size_t to) noexcept;

    /** Takes a time group's samples of this call from `from` on through the ticks and row ends
        they reach, in time order: each event happens for the group once every sample completed
        before it is counted. A decimated stage shows an interval only after its decimators' delay,
        so its rows close later than the broadband column's, maybe a call or more later. Samples
        completed at or after `until` are left out (the drained samples after the input's end). */
    void advance(size_t group, const ColumnSamples* samples, size_t from, int64_t until);
    /** A group's part of a history row: each of its columns' level and interval statistics. */
    void closeRow(size_t group, int64_t rowIndex);
    /** A group's part of a tick row, handed on once every group has closed it. */
    void closeTick(size_t group, int64_t tickIndex);
    /** Folds the first group's samples from..to of this call into the tick's peak. */
    void followPeak(size_t group, size_t from, size_t to) noexcept;
    PendingRows<TickRow> pendingTicks;
    std::function<void(const TickRow&)> tickSink;
    std::vector<double> tickSums;       // per column, this step's
    double tickHighest = 0.0;           // the broadband exponential's highest in this step
    double tickPeak = 0.0;              // the largest C-weighted magnitude in this step
    std::vector<double> peakMagnitudes; // block scratch: per sample, the channels' largest
    PendingRows<HistoryRow> pendingRows;
    /** Per time group: ticks and rows it has passed. */
    std::vector<int64_t> groupTicks, groupRows;
    std::vector<FollowedColumns> blocks;
    std::vector<std::pair<size_t, size_t>> blockColumns; // per block: its first column's index, how many

    std::vector<MeasurementBand> bands;
    double sampleRate;
    int numChannels;
    Settings settings;
    std::vector<DoubleBiquadCascade> weightingFilters;                         // per channel
    std::vector<DoubleBiquadCascade> correctionFilters, peakCorrectionFilters; // per channel, when asked
    std::vector<double> corrected;                                             // block scratch
    std::unique_ptr<MultirateBandBank> bank; // every band at the input rate for the reference
    std::vector<double> weighted;            // block scratch: the weighted channels
    std::vector<double> broadbandSquares;    // block scratch: the channels' mean square
    std::vector<double> totals, intervalSums, exponential;
    /** Input samples each column's sums stand for, in all and in the current interval. */
    std::vector<int64_t> covered, intervalCovered;
    std::vector<double> smoothings;       // per column: the exponential's step at its rate
    std::vector<double> lastIntervalMean; // per column, for an interval its samples missed
    std::vector<const double*> weightedChannels;
    /** The columns by their sample times: every band of a stage (the first with the broadband
        column). */
    std::vector<std::vector<size_t>> timeGroups;
    std::vector<double> highestExponential, lowestExponential; // mean squares, per column
    double smoothing = 0.0;
    int64_t processed = 0, samplesPerInterval = 1;
    /** Samples before the exponential counts for the minimum and for the statistics. */
    int64_t settlingSamples = 0;
    bool finished = false;

    /** Every 10 ms, each column's time-weighted level into its histogram. */
    void countStatistics(const std::vector<size_t>& columns) noexcept;
    static constexpr double lowestBinDecibels = -200.0;
    static constexpr size_t numBins = 5000;         // -200 dB to +300 dB
    std::vector<uint32_t> histograms;               // per column, numBins
    std::vector<uint32_t> intervalHistograms;       // per column, numBins: this interval's, when asked
    std::vector<uint64_t> intervalCounts;           // per column
    std::vector<size_t> touchedLow, touchedHigh;    // per column: the interval histogram's used bins
    std::vector<double> intervalHighestExponential; // per column: this interval's, when asked
    /** A bin's level: its middle, but the lowest bin's is the floor (-200 dB: no signal), as
        every other level reads it. */
    static double binLevel(size_t bin) noexcept
    {
        return bin == 0 ? lowestBinDecibels
                        : lowestBinDecibels + (static_cast<double>(bin) + 0.5) * statisticsBinDecibels;
    }
    /** The level exceeded percent of the time in a histogram of total samples. */
    static std::optional<double> percentileOf(const uint32_t* histogram, uint64_t total,
                                              double percent) noexcept;
    std::vector<uint64_t> histogramCounts; // per column
    int64_t samplesPerTick = 1;
    std::function<void(const HistoryRow&)> historySink;
    std::vector<DoubleBiquadCascade> peakFilters; // per channel: C weighting, unless the weighting is C
    std::vector<double> peakScratch;
    double peak = 0.0;
    int64_t peakSample = -1;
    std::vector<HistoryRow> history;
};
