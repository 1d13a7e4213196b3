// The loudness meter against the test signals of EBU Tech 3341 (minimum requirements: 1 kHz
// stereo sines at the stated peak levels per channel) and Tech 3342 (loudness range), made here
// from their descriptions, each held to the tolerance those documents give: +-0.1 LU for
// momentary, short-term and integrated loudness, +-1 LU for the loudness range.
#include "Loudness/LoudnessMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

/** Stereo 1 kHz tone in steps of (peak level in dBFS per channel, seconds), the same on both
    channels; a level of -inf is silence. */
struct Tone
{
    std::vector<float> samples;

    explicit Tone(std::initializer_list<std::pair<double, double>> steps)
    {
        const double pi = std::acos(-1.0);
        size_t n = 0;
        for (const auto& [level, seconds] : steps)
        {
            const double amplitude = std::isfinite(level) ? std::pow(10.0, level / 20.0) : 0.0;
            const auto count = static_cast<size_t>(std::lround(seconds * rate));
            for (size_t i = 0; i < count; ++i, ++n)
                samples.push_back(static_cast<float>(
                    amplitude * std::sin(2.0 * pi * 1000.0 * static_cast<double>(n) / rate)));
        }
    }
};

/** Feeds a two-channel signal in blocks of blockSize; calls each(figures) after every block. */
template <typename Each>
LoudnessMeter::Figures measure(LoudnessMeter& meter, const std::vector<float>& left,
                               const std::vector<float>& right, int blockSize, Each each)
{
    for (size_t at = 0; at < left.size(); at += static_cast<size_t>(blockSize))
    {
        const int count =
            static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), left.size() - at));
        const float* channels[] = {left.data() + at, right.data() + at};
        meter.process(channels, count, 2);
        each(meter.figures(), static_cast<double>(at + static_cast<size_t>(count)) / rate);
    }
    return meter.figures();
}

LoudnessMeter::Figures measure(const Tone& tone, int blockSize = 512)
{
    LoudnessMeter meter;
    EXPECT_TRUE(meter.prepare(rate, 2));
    return measure(meter, tone.samples, tone.samples, blockSize, [](const auto&, double) {});
}
} // namespace

TEST(LoudnessMeter, IntegratedLoudnessOfTheTech3341MinimumRequirementCases)
{
    const double silence = -INFINITY;
    struct Case
    {
        const char* name;
        Tone tone;
        double integrated;
    };
    const Case cases[] = {
        {"1: -23 dBFS, 20 s", Tone{{-23.0, 20.0}}, -23.0},
        {"2: -33 dBFS, 20 s", Tone{{-33.0, 20.0}}, -33.0},
        {"3: -36/-23/-36 dBFS, 10/60/10 s", Tone{{-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}}, -23.0},
        {"4: -72/-36/-23/-36/-72 dBFS",
         Tone{{-72.0, 10.0}, {-36.0, 10.0}, {-23.0, 60.0}, {-36.0, 10.0}, {-72.0, 10.0}}, -23.0},
        {"5: -26/-20/-26 dBFS, 20/20.1/20 s", Tone{{-26.0, 20.0}, {-20.0, 20.1}, {-26.0, 20.0}}, -23.0},
        {"silence around the tone is gated away", Tone{{silence, 5.0}, {-23.0, 20.0}, {silence, 5.0}}, -23.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(measure(c.tone).integrated, c.integrated, 0.1) << c.name;
    EXPECT_EQ(measure(Tone{{silence, 5.0}}).integrated, -INFINITY) << "silence has no loudness";
}

TEST(LoudnessMeter, MomentaryAndShortTermHoldMinus23ForTheTech3341Cases9And12)
{
    // Case 9: 1.34 s at -20 dBFS and 1.66 s at -30 dBFS repeated, a constant -23 LUFS in any 3 s
    // window; case 12: 0.18 s at -20 and 0.22 s at -30 repeated, constant in any 400 ms window.
    const auto repeated = [](double loud, double quiet, int times)
    {
        std::vector<float> samples;
        for (int i = 0; i < times; ++i)
        {
            const Tone period{{-20.0, loud}, {-30.0, quiet}};
            samples.insert(samples.end(), period.samples.begin(), period.samples.end());
        }
        return samples;
    };
    struct Case
    {
        const char* name;
        std::vector<float> samples;
        double settled; // seconds after which the window holds whole periods
        bool shortTerm;
    };
    const Case cases[] = {{"9 (short-term)", repeated(1.34, 1.66, 8), 3.0, true},
                          {"12 (momentary)", repeated(0.18, 0.22, 50), 0.4, false}};
    for (const auto& c : cases)
    {
        LoudnessMeter meter;
        ASSERT_TRUE(meter.prepare(rate, 2));
        double worst = 0.0;
        int readings = 0;
        measure(meter, c.samples, c.samples, 4800,
                [&](const LoudnessMeter::Figures& figures, double time)
                {
                    if (time < c.settled + 0.05)
                        return;
                    const float value = c.shortTerm ? figures.shortTerm : figures.momentary;
                    worst = std::max(worst, std::fabs(value + 23.0));
                    ++readings;
                });
        EXPECT_GT(readings, 10) << c.name;
        EXPECT_LT(worst, 0.1) << c.name;
        const auto figures = meter.figures();
        EXPECT_NEAR(c.shortTerm ? figures.shortTermMax : figures.momentaryMax, -23.0, 0.1) << c.name;
    }
}

TEST(LoudnessMeter, LoudnessRangeOfTheTech3342Cases)
{
    struct Case
    {
        const char* name;
        Tone tone;
        double range;
    };
    const Case cases[] = {
        {"1: -20/-30 dBFS, 20 s each", Tone{{-20.0, 20.0}, {-30.0, 20.0}}, 10.0},
        {"2: -20/-15 dBFS", Tone{{-20.0, 20.0}, {-15.0, 20.0}}, 5.0},
        {"3: -40/-20 dBFS", Tone{{-40.0, 20.0}, {-20.0, 20.0}}, 20.0},
        {"4: -50/-35/-20/-35/-50 dBFS",
         Tone{{-50.0, 20.0}, {-35.0, 20.0}, {-20.0, 20.0}, {-35.0, 20.0}, {-50.0, 20.0}}, 15.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(measure(c.tone).range, c.range, 1.0) << c.name;
}

TEST(LoudnessMeter, FiguresAreTheSameWhateverTheBlocks)
{
    const Tone tone{{-30.0, 3.3}, {-18.0, 4.1}, {-40.0, 2.2}};
    const auto reference = measure(tone, 4096);
    for (const int blockSize : {1, 7, 64, 480, 4801})
    {
        const auto figures = measure(tone, blockSize);
        EXPECT_EQ(figures.integrated, reference.integrated) << blockSize;
        EXPECT_EQ(figures.range, reference.range) << blockSize;
        EXPECT_EQ(figures.momentaryMax, reference.momentaryMax) << blockSize;
        EXPECT_EQ(figures.shortTermMax, reference.shortTermMax) << blockSize;
        EXPECT_EQ(figures.momentary, reference.momentary) << blockSize;
    }
}

TEST(LoudnessMeter, AResetStartsAfreshOnceASpareIsReady)
{
    LoudnessMeter meter;
    ASSERT_TRUE(meter.prepare(rate, 2));
    const Tone loud{{-10.0, 5.0}}, quiet{{-33.0, 20.0}};
    measure(meter, loud.samples, loud.samples, 512, [](const auto&, double) {});
    EXPECT_NEAR(meter.figures().integrated, -10.0, 0.1);

    meter.requestReset();
    measure(meter, quiet.samples, quiet.samples, 512, [](const auto&, double) {});
    EXPECT_TRUE(meter.resetDone());
    EXPECT_NEAR(meter.figures().integrated, -33.0, 0.1) << "the loud part is forgotten";
    EXPECT_NEAR(meter.figures().momentaryMax, -33.0, 0.1);

    // The spare was used: a second reset waits for the next one to be made.
    meter.requestReset();
    measure(meter, loud.samples, loud.samples, 512, [](const auto&, double) {});
    EXPECT_FALSE(meter.resetDone());
    meter.refreshSpare();
    measure(meter, quiet.samples, quiet.samples, 512, [](const auto&, double) {});
    EXPECT_TRUE(meter.resetDone());
    EXPECT_NEAR(meter.figures().integrated, -33.0, 0.1);
}

TEST(LoudnessMeter, MonoIsOneChannelAndNoChannelsMeasureNothing)
{
    // BS.1770: a single channel's loudness, -3.01 LUFS lower than the same sine on two.
    const Tone tone{{-20.0, 10.0}};
    LoudnessMeter mono;
    ASSERT_TRUE(mono.prepare(rate, 1));
    const float* channels[] = {tone.samples.data()};
    mono.process(channels, static_cast<int>(tone.samples.size()), 1);
    EXPECT_NEAR(mono.figures().integrated, -23.01, 0.1);

    LoudnessMeter none;
    EXPECT_FALSE(none.prepare(rate, 0));
    none.process(channels, static_cast<int>(tone.samples.size()), 1);
    EXPECT_EQ(none.figures().integrated, -INFINITY);
    EXPECT_FALSE(LoudnessMeter().prepare(0.0, 2)) << "no rate";
}
