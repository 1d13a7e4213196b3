/*
 * Runs the time-weighting kernels built for different SIMD levels over the same noise and compares
 * them, bit for bit, with a plain scalar loop. One lambda makes fresh blocks with identical
 * starting state, which the scalar loop fills as the expected result and each kernel advances in
 * two calls. The state lives in the blocks, so the second call must carry on from where the first
 * stopped.
 */
#include "Measurement/TimeWeightingKernels.h"
#include "Dsp/SimdLevel.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

TEST(TimeWeightingKernels, EveryBuildFollowsEachColumnAsTheRecursionAlone)
{
    // Two interleaved blocks of eight columns and one column alone (stride 1), each with its own
    // step, run over two stretches (the minimum followed only in the second): every build gives,
    // to the last bit, what the recursion gives one column at a time.
    constexpr size_t lanes = BandPassGroup::lanes, samples = 700, settled = 300;
    const auto noise = testsignals::uniformNoise(2 * lanes * samples + samples, 1.0f, 11);
    // Laid out as block 0, then block 1, then the lone column: with eight lanes these start at 0,
    // 5600 and 11200. Widening to double before multiplying keeps the square of a float exact.
    std::vector<double> squares(noise.size());
    std::transform(noise.begin(), noise.end(), squares.begin(), [](float x) { return double{x} * x; });
    const double* interleaved[] = {squares.data(), squares.data() + lanes * samples};
    const double* alone = squares.data() + 2 * lanes * samples;
    // No two lanes share a step: 0.001 to 0.008 in block 0, 0.009 to 0.016 in block 1, 0.017 to
    // 0.024 in block 2. A kernel that mixed up lanes would therefore show.
    const auto stepOf = [](size_t block, size_t lane)
    {
        return 0.001 * static_cast<double>(1 + block * lanes + lane);
    };

    const auto prepare = [&]
    {
        std::vector<FollowedColumns> blocks(3);
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            auto& block = blocks[b];
            block.squares = b < 2 ? interleaved[b] : alone;
            block.stride = b < 2 ? lanes : 1;
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                block.step[lane] = stepOf(b, lane);
                block.sum[lane] = 0.0;
                block.average[lane] = 0.25;
                block.highest[lane] = 0.0;
                block.lowest[lane] = std::numeric_limits<double>::infinity();
                block.intervalHighest[lane] = 0.0;
            }
        }
        return blocks;
    };
    // One column at a time, as the recursion reads.
    auto expected = prepare();
    for (size_t b = 0; b < expected.size(); ++b)
        for (size_t lane = 0; lane < lanes; ++lane)
        {
            auto& block = expected[b];
            double sum = 0.0, average = 0.25, highest = 0.0, lowest = std::numeric_limits<double>::infinity();
            for (size_t n = 0; n < samples; ++n)
            {
                // With stride 1 all lanes of the third block read the same sample and differ only
                // in their step.
                const double square = b < 2 ? interleaved[b][n * lanes + lane] : alone[n];
                sum += square;
                // The average moves before the extremes are taken, and the operations keep this
                // order and form because the comparison allows no rounding difference.
                average += (square - average) * stepOf(b, lane);
                highest = std::max(highest, average);
                if (n >= settled)
                    lowest = std::min(lowest, average);
            }
            block.sum[lane] = sum;
            block.average[lane] = average;
            block.highest[lane] = block.intervalHighest[lane] = highest;
            block.lowest[lane] = lowest;
        }
    const auto run = [&](timeweighting::Follow follow)
    {
        auto blocks = prepare();
        // Samples 0 to 299 leave the minimum at infinity; 300 to 699 then lower it.
        follow(blocks.data(), blocks.size(), 0, settled, false);
        follow(blocks.data(), blocks.size(), settled, samples, true);
        return blocks;
    };
    const auto same = [&](const std::vector<FollowedColumns>& blocks, const std::string& build)
    {
        for (size_t b = 0; b < blocks.size(); ++b)
            for (size_t lane = 0; lane < lanes; ++lane)
            {
                SCOPED_TRACE(build + ", block " + std::to_string(b) + ", lane " + std::to_string(lane));
                EXPECT_EQ(blocks[b].sum[lane], expected[b].sum[lane]);
                EXPECT_EQ(blocks[b].average[lane], expected[b].average[lane]);
                EXPECT_EQ(blocks[b].highest[lane], expected[b].highest[lane]);
                EXPECT_EQ(blocks[b].intervalHighest[lane], expected[b].intervalHighest[lane]);
                EXPECT_EQ(blocks[b].lowest[lane], expected[b].lowest[lane]);
            }
    };
    same(run(&timeweighting::sse2::follow), "sse2");
    // A kernel is called only where the processor supports it, since unsupported instructions
    // would end the whole test run.
    if (isSimdLevelSupported(SimdLevel::avx2))
        same(run(&timeweighting::avx2::follow), "avx2");
    if (isSimdLevelSupported(SimdLevel::avx512))
        same(run(&timeweighting::avx512::follow), "avx512");
}
