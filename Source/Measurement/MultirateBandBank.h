#pragma once

#include "Measurement/BandPassGroup.h"
#include "Measurement/MeasurementBands.h"
#include "Multirate/HalfbandDecimator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

/** The measurement bands' filters run each at the lowest rate that serves it: stage 0 at the input
    rate, each further stage at half the rate of the one before, through half-band decimators
    (HalfbandDecimator) whose folding stays more than 120 dB down. A band goes to the lowest-rate
    stage below whose trustworthy top (0.4 of the stage's rate, where its decimators pass the
    signal untouched; the input's Nyquist frequency for stage 0) its filter at the input rate is
    already down by more than skirtDecibels (what the decimation removes the band would not have
    passed), and where its filter made for the stage's rate (MeasurementFilterDesign::
    matchedBandPass: the input-rate poles mapped, the numerator fitted) follows the one at the input
    rate within passbandTolerance down to passbandDownTo dB and matchTolerance down to
    matchedDownTo dB, and stays below -stoppedBelow dB elsewhere (DC included).
    The band filters are the measurement's 4th-order Butterworth band-passes, in double precision,
    eight bands side by side (BandPassGroup).

    Every channel's squared band outputs are averaged per stage sample; stage k's sample m stands
    for the 2^k input samples up to input sample (m + 1) 2^k - 1 - delay from the start. */
class MultirateBandBank
{
public:
    /** The stop-band depth a band's filter (at the input rate) must reach at its stage's
        trustworthy top. */
    static constexpr double skirtDecibels = 90.0;
    /** How far down, and how closely, the band's filter designed at its stage's rate must follow
        the one designed at the input rate. */
    static constexpr double matchedDownTo = 72.0;
    static constexpr double matchTolerance = 0.15;
    /** Closer in the passband, where a band's energy is: down to passbandDownTo dB within
        passbandTolerance. */
    static constexpr double passbandDownTo = 10.0;
    static constexpr double passbandTolerance = 0.02;
    /** Where the input-rate filter is further down than matchedDownTo, and between the stage's
        trustworthy top and its Nyquist frequency, the stage's filter must be down by this much. */
    static constexpr double stoppedBelow = 70.0;

    /** maxDecimation (a power of two, at least 1) bounds how low a rate any band is run at. The
        bands go eight to a group from the top band down, each group at the highest-rate stage
        any of its bands needs (chooseFilter): a band may run faster than it needs, filling a
        lane of a group that runs anyway. bandGains (empty, or one amplitude gain per band) scales
        each band's filter, as a correction of the band's level (a microphone's response). */
    MultirateBandBank(const std::vector<MeasurementBand>& bands, double sampleRate, int numChannels,
                      int64_t maxDecimation, const std::vector<double>& bandGains = {});

    /** Filters count samples of every channel (double, frequency weighted) into each stage's
        squares of this call. */
    void process(const double* const* channels, size_t count);

    struct Stage
    {
        /** 2^k: input samples per stage sample. */
        int64_t decimation = 1;
        /** How many input samples the decimators before this stage delay it by (their filters'
            group delay): stage sample m shows the input around sample (m + 1) 2^k - 1 - delay. */
        int64_t delay = 0;
        /** The bands this stage measures, as indices into the bands given. */
        std::vector<size_t> bands;
        /** Stage samples completed by the last call, and before it. */
        size_t count = 0;
        int64_t completedBefore = 0;
        /** The last call's mean squares over the channels, eight bands (a group) at a time: per
            group count blocks of eight, one per sample (see squaresOf). */
        std::vector<double> squares;
    };
    const std::vector<Stage>& getStages() const noexcept { return stages; }

    /** The stage a band is measured at (its group's: see the constructor), and its place among
        that stage's bands. */
    size_t stageOf(size_t band) const noexcept { return bandStage[band]; }
    size_t positionInStage(size_t band) const noexcept { return bandPosition[band]; }

    /** A band's first square of the last call; its next ones follow squareStride apart. */
    const double* squaresOf(size_t band) const noexcept;
    static constexpr size_t squareStride = BandPassGroup::lanes;

    /** The stage (0 for the input rate) a band's filter is run at, by the rule above, and the
        filter's sections for that stage's rate. */
    struct Choice
    {
        size_t stage = 0;
        std::vector<DoubleBiquadCascade::Section> sections;
    };
    static Choice chooseFilter(const MeasurementBand& band, double sampleRate, int64_t maxDecimation);
    static size_t chooseStage(const MeasurementBand& band, double sampleRate, int64_t maxDecimation);

    /** A band's filter made for a stage's rate (for stage 0 the input-rate design). */
    static std::vector<DoubleBiquadCascade::Section> filterAt(const MeasurementBand& band, double sampleRate,
                                                              size_t stage);
    /** Whether a band's filter made for a stage's rate follows the one at the input rate by the
        rule above (stage 0 always does). */
    static bool followsInputRate(const MeasurementBand& band, double sampleRate, size_t stage,
                                 const std::vector<DoubleBiquadCascade::Section>& sections);

private:
    /** chooseFilter's work, which it does once per band, rate and bound. */
    static Choice makeChoice(const MeasurementBand& band, double sampleRate, int64_t maxDecimation);

    struct ChannelStages
    {
        std::vector<HalfbandDecimator> decimators; // into stage 1, 2, ...
        std::vector<BandPassGroup> groups;         // per stage, its bands in eights
        std::vector<size_t> firstGroup;            // per stage
        std::vector<std::vector<double>> signals;  // per stage from 1, the last call's samples
    };
    std::vector<Stage> stages;
    std::vector<size_t> bandStage, bandPosition;
    std::vector<ChannelStages> channelStages;
    std::vector<const double*> stageSignals;      // per channel, at the stage being run
    std::vector<BandPassGroup*> groupsOfChannels; // per channel, the group being run
};
