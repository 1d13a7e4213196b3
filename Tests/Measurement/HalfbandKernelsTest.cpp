/*
 * Checks that the SSE2, AVX2 and AVX-512 builds of filterPairs give exactly the values of a plain
 * scalar loop, in double and in float. The same noise, taps and output counts go through the
 * reference loop and through each build the processor supports.
 */
#include "Multirate/HalfbandKernels.h"
#include "Dsp/SimdLevel.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Every build of the decimator's sums against the sums taken one output at a time, in order of
    the tap pairs, for output counts that reach the builds' wide loops, narrow loops and ends. */
template <typename Sample>
void checkEveryBuild(const std::string& precision)
{
    constexpr size_t pairs = 22;
    const auto noise = testsignals::uniformNoise(600, 1.0f, 21);
    const std::vector<Sample> between(noise.begin(), noise.end());
    std::vector<Sample> taps(pairs);
    // Taps alternate in sign and shrink, 0.3, -0.1, 0.06 and so on, so pairs taken in another
    // order would round differently.
    for (size_t k = 0; k < pairs; ++k)
        taps[k] = static_cast<Sample>(0.3 / static_cast<double>(2 * k + 1) * (k % 2 == 0 ? 1.0 : -1.0));
    for (const size_t outputs : {size_t{1}, size_t{7}, size_t{83}, size_t{200}})
    {
        std::vector<Sample> expected(outputs);
        for (size_t n = 0; n < outputs; ++n)
        {
            // Output n reads between[n] to between[n + 43]; the longest run ends at index 242,
            // well within the 600 samples.
            Sample sum = static_cast<Sample>(0.5) * between[n + pairs];
            for (size_t k = 0; k < pairs; ++k)
                sum += taps[k] * (between[pairs - 1 - k + n] + between[pairs + k + n]);
            expected[n] = sum;
        }
        const auto run = [&](halfband::FilterPairs<Sample> body)
        {
            std::vector<Sample> centres(outputs);
            for (size_t n = 0; n < outputs; ++n)
                centres[n] = static_cast<Sample>(0.5) * between[n + pairs];
            // The centres go in as starting sums and come back as the outputs, so every run needs
            // a fresh vector.
            body(between.data(), pairs, taps.data(), centres.data(), outputs);
            return centres;
        };
        const std::string what = precision + ", " + std::to_string(outputs) + " outputs";
        EXPECT_EQ(run(&halfband::sse2::filterPairs), expected) << "sse2, " << what;
        // Running instructions the processor lacks would crash the test, hence the check first.
        if (isSimdLevelSupported(SimdLevel::avx2))
        {
            EXPECT_EQ(run(&halfband::avx2::filterPairs), expected) << "avx2, " << what;
        }
        if (isSimdLevelSupported(SimdLevel::avx512))
        {
            EXPECT_EQ(run(&halfband::avx512::filterPairs), expected) << "avx512, " << what;
        }
    }
}
} // namespace

TEST(HalfbandKernels, EveryBuildSumsAsOneOutputAtATime)
{
    checkEveryBuild<double>("double");
    checkEveryBuild<float>("float");
}
