#pragma once

/** The block-filtering kernels of the filter bank, built once per instruction set.

    Every kernel runs a range of constant-Q band-pass filters (b1 = 0, b2 = -b0) over a block of
    samples, with the states held negated, which is exact:
        u = b0 * x;  y = u - nz1;  nz1 = nz2 + a1 * y;  nz2 = u + a2 * y
    and adds the square of the channel mean to each band's energy. The single-precision kernels
    filter every channel and average the outputs, (yL + yR) * weight for two channels or y for one.
    The double-precision kernel filters the channel mean, (xL + xR) * weight or x, which by linearity
    is the same signal, at half the work. Every path performs the same IEEE operations in the same
    order and is compiled without contraction into fused multiply-adds, so all paths give identical
    results.

    The kernels see only raw pointers: nothing of Eigen or the standard library crosses between the
    translation units that are compiled for different instruction sets. */
#include "Dsp/SimdLevel.h"

#include <cstddef>

namespace filterkernels
{
/** The bands of one precision that a kernel runs. Arrays hold count values, count being a
    multiple of kernelBandAlignment (single precision) or kernelPreciseAlignment (double precision);
    nz1 and nz2 point to one array per channel (one in all for double precision). */
template <typename Sample>
struct BandArrays
{
    const Sample* b0;
    const Sample* a1;
    const Sample* a2;
    Sample* const* nz1;
    Sample* const* nz2;
    Sample* energy;
    int count;
};

/** One block of work for a kernel: the single-precision bands and the double-precision bands
    (either may have a count of 0), the input channels (right is null for one channel) and the
    channel weight (1 / channels). */
struct KernelBlock
{
    BandArrays<float> single;
    BandArrays<double> precise;
    const float* left;
    const float* right;
    int numSamples;
    float weight;
};

/** One instruction set's kernel. It runs both kinds of band in one pass where they are few, so the
    latency of one recurrence hides behind the work of the other. */
struct FilterKernels
{
    SimdLevel level;
    void (*filter)(const KernelBlock& block) noexcept;
    /** The mean of count columns of rows floats each, stored one after another from columns:
        out[i] = (column 0 [i] + column 1 [i] + ... + column count-1 [i]) / count, summed in column
        order, so every instruction set gives what the plain loop gives. */
    void (*meanOfColumns)(const float* columns, size_t rows, size_t count, float* out) noexcept;
    /** levels[i] = sqrt(energy[i] / numSamples) for count bands: the single-precision bands' RMS. */
    void (*rootMeans)(const float* energy, size_t count, float numSamples, float* levels) noexcept;
    /** The same for double-precision energies, each level rounded to float once at the end. */
    void (*preciseRootMeans)(const double* energy, size_t count, double numSamples, float* levels) noexcept;
};

/** Bands every single-precision kernel array is padded to a multiple of: one 512-bit register. */
constexpr int kernelBandAlignment = 16;

/** The same for the double-precision arrays. */
constexpr int kernelPreciseAlignment = 8;

/** The kernels of a vector level (not portable); null when the level is not supported here. */
const FilterKernels* filterKernels(SimdLevel level) noexcept;

namespace sse2
{
extern const FilterKernels kernels;
}
namespace avx2
{
extern const FilterKernels kernels;
}
namespace avx512
{
extern const FilterKernels kernels;
}
} // namespace filterkernels
