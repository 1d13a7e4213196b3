// The filter-bank kernels, written once on the compiler's vector types and compiled once per
// instruction set. A translation unit defines TOLVANE_VECTOR_BYTES (the register width),
// TOLVANE_CHUNKS_MONO, TOLVANE_CHUNKS_STEREO and TOLVANE_CHUNKS_DOUBLE (how many independent
// registers of bands are kept in flight, enough to hide the latency of the recurrence; measured
// with the benchmark) and TOLVANE_SIMD_LEVEL, then includes
// this file at namespace scope. Everything here has internal linkage and uses no library code, so
// no copy compiled for one instruction set can stand in for another's.
#include "Engine/FilterKernels.h"

namespace
{
using tolvane::BandArrays;

typedef float FloatVec __attribute__((vector_size(TOLVANE_VECTOR_BYTES)));
typedef double DoubleVec __attribute__((vector_size(TOLVANE_VECTOR_BYTES)));

template <typename Vec, typename Sample>
inline Vec loadVector(const Sample* source)
{
    Vec v;
    __builtin_memcpy(&v, source, sizeof v);
    return v;
}

template <typename Vec, typename Sample>
inline void storeVector(Sample* target, const Vec& v)
{
    __builtin_memcpy(target, &v, sizeof v);
}

/** The input of the filters at sample s: each channel's sample for the single-precision kernels
    (Filtered == Channels), or the channel mean alone for the double-precision one (Filtered == 1). */
template <typename Sample, int Channels, int Filtered>
inline void inputAt(const float* const* input, int s, Sample weight, Sample (&x)[Filtered])
{
    if constexpr (Filtered == Channels)
    {
        for (int ch = 0; ch < Channels; ++ch)
            x[ch] = static_cast<Sample>(input[ch][s]);
    }
    else if constexpr (Channels == 1)
        x[0] = static_cast<Sample>(input[0][s]);
    else
        x[0] = (static_cast<Sample>(input[0][s]) + static_cast<Sample>(input[1][s])) * weight;
}

/** Runs Chunks registers of bands, starting at band first, over the whole block: coefficients,
    states and energies stay in registers from the first sample to the last. Channels is the number
    of input channels, Filtered the number of filtered signals (Channels, or 1 for the mean). */
template <typename Vec, typename Sample, int Chunks, int Channels, int Filtered>
inline void runChunks(const BandArrays<Sample>& bands, int first, const float* const* input, int numSamples,
                      Sample weight)
{
    constexpr int width = static_cast<int>(sizeof(Vec) / sizeof(Sample));
    Vec b0[Chunks], a1[Chunks], a2[Chunks], acc[Chunks];
    Vec nz1[Filtered][Chunks], nz2[Filtered][Chunks];
    for (int k = 0; k < Chunks; ++k)
    {
        const int band = first + k * width;
        b0[k] = loadVector<Vec>(bands.b0 + band);
        a1[k] = loadVector<Vec>(bands.a1 + band);
        a2[k] = loadVector<Vec>(bands.a2 + band);
        acc[k] = loadVector<Vec>(bands.energy + band);
        for (int ch = 0; ch < Filtered; ++ch)
        {
            nz1[ch][k] = loadVector<Vec>(bands.nz1[ch] + band);
            nz2[ch][k] = loadVector<Vec>(bands.nz2[ch] + band);
        }
    }

    for (int s = 0; s < numSamples; ++s)
    {
        Sample x[Filtered];
        inputAt<Sample, Channels, Filtered>(input, s, weight, x);

        for (int k = 0; k < Chunks; ++k)
        {
            Vec y[Filtered];
            for (int ch = 0; ch < Filtered; ++ch)
            {
                const Vec u = b0[k] * x[ch];
                y[ch] = u - nz1[ch][k];
                nz1[ch][k] = nz2[ch][k] + a1[k] * y[ch];
                nz2[ch][k] = u + a2[k] * y[ch];
            }
            Vec mean;
            if constexpr (Filtered == 1)
                mean = y[0];
            else
                mean = (y[0] + y[1]) * weight;
            acc[k] = acc[k] + mean * mean;
        }
    }

    for (int k = 0; k < Chunks; ++k)
    {
        const int band = first + k * width;
        storeVector(bands.energy + band, acc[k]);
        for (int ch = 0; ch < Filtered; ++ch)
        {
            storeVector(bands.nz1[ch] + band, nz1[ch][k]);
            storeVector(bands.nz2[ch] + band, nz2[ch][k]);
        }
    }
}

/** The last chunks, fewer than a full group: all of them together, so they too keep several
    registers in flight. */
template <typename Vec, typename Sample, int Chunks, int Channels, int Filtered>
inline void runRemainder(const BandArrays<Sample>& bands, int first, int remainingChunks,
                         const float* const* input, int numSamples, Sample weight)
{
    if constexpr (Chunks > 0)
    {
        if (remainingChunks == Chunks)
            runChunks<Vec, Sample, Chunks, Channels, Filtered>(bands, first, input, numSamples, weight);
        else
            runRemainder<Vec, Sample, Chunks - 1, Channels, Filtered>(bands, first, remainingChunks, input,
                                                                      numSamples, weight);
    }
}

template <typename Vec, typename Sample, int Chunks, int Channels, int Filtered>
inline void runBands(const BandArrays<Sample>& bands, const float* const* input, int numSamples,
                     Sample weight)
{
    constexpr int width = static_cast<int>(sizeof(Vec) / sizeof(Sample));
    int first = 0;
    for (; first + Chunks * width <= bands.count; first += Chunks * width)
        runChunks<Vec, Sample, Chunks, Channels, Filtered>(bands, first, input, numSamples, weight);
    runRemainder<Vec, Sample, Chunks - 1, Channels, Filtered>(bands, first, (bands.count - first) / width,
                                                              input, numSamples, weight);
}

void floatMono(const BandArrays<float>& bands, const float* x, int numSamples) noexcept
{
    const float* input[1] = {x};
    runBands<FloatVec, float, TOLVANE_CHUNKS_MONO, 1, 1>(bands, input, numSamples, 1.0f);
}

void floatStereo(const BandArrays<float>& bands, const float* left, const float* right, int numSamples,
                 float weight) noexcept
{
    const float* input[2] = {left, right};
    runBands<FloatVec, float, TOLVANE_CHUNKS_STEREO, 2, 2>(bands, input, numSamples, weight);
}

void doubleMean(const BandArrays<double>& bands, const float* left, const float* right, int numSamples,
                double weight) noexcept
{
    const float* input[2] = {left, right};
    if (right == nullptr)
        runBands<DoubleVec, double, TOLVANE_CHUNKS_DOUBLE, 1, 1>(bands, input, numSamples, 1.0);
    else
        runBands<DoubleVec, double, TOLVANE_CHUNKS_DOUBLE, 2, 1>(bands, input, numSamples, weight);
}
} // namespace

namespace tolvane::TOLVANE_SIMD_LEVEL
{
const FilterKernels kernels{SimdLevel::TOLVANE_SIMD_LEVEL, floatMono, floatStereo, doubleMean};
} // namespace tolvane::TOLVANE_SIMD_LEVEL
