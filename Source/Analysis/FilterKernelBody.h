// The filter-bank kernel, written once on the compiler's vector types as a template on an
// instruction set's traits: its level, its register types (FloatVec and DoubleVec, vector types of
// the register width) and how many independent registers of bands each kind keeps in flight
// (chunksMono, chunksStereo, chunksDouble: enough to hide the latency of the recurrence; measured
// with the benchmark). A translation unit compiled for one instruction set defines its traits in an
// unnamed namespace, includes this file and instantiates KernelBody for them. Everything here has
// internal linkage and uses no library code, so no instance compiled for one instruction set can
// stand in for another's (the kernel objects' symbols are checked by a test).
#include "Analysis/FilterKernels.h"

namespace
{
using filterkernels::BandArrays;
using filterkernels::KernelBlock;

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

/** Chunks registers of bands of one precision, held in registers for a whole block. Channels is
    the number of input channels, Filtered the number of filtered signals: Channels for the
    single-precision bands (the outputs are averaged), 1 for the double-precision ones (the inputs
    are averaged first). A set of 0 chunks does nothing. */
template <typename Vec, typename Sample, int Chunks, int Channels, int Filtered>
struct ChunkSet
{
    static constexpr int width = static_cast<int>(sizeof(Vec) / sizeof(Sample));
    static constexpr int size = Chunks > 0 ? Chunks : 1;

    Vec b0[size], a1[size], a2[size], acc[size];
    Vec nz1[Filtered][size], nz2[Filtered][size];

    inline void load(const BandArrays<Sample>& bands, int first)
    {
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
    }

    inline void step(const float* const* input, int s, Sample weight)
    {
        if constexpr (Chunks > 0)
        {
            Sample x[Filtered];
            if constexpr (Filtered == Channels)
            {
                for (int ch = 0; ch < Channels; ++ch)
                    x[ch] = static_cast<Sample>(input[ch][s]);
            }
            else if constexpr (Channels == 1)
                x[0] = static_cast<Sample>(input[0][s]);
            else
                x[0] = (static_cast<Sample>(input[0][s]) + static_cast<Sample>(input[1][s])) * weight;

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
    }

    inline void store(const BandArrays<Sample>& bands, int first) const
    {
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
};

/** The kernel of one instruction set, described by Isa (see the top of this file). */
template <typename Isa>
struct KernelBody
{
    using FloatVec = typename Isa::FloatVec;
    using DoubleVec = typename Isa::DoubleVec;

    static constexpr int floatWidth = static_cast<int>(sizeof(FloatVec) / sizeof(float));
    static constexpr int doubleWidth = static_cast<int>(sizeof(DoubleVec) / sizeof(double));

    template <int Channels>
    static constexpr int floatChunks = Channels == 1 ? Isa::chunksMono : Isa::chunksStereo;

    template <int Chunks, int Channels>
    using FloatSet = ChunkSet<FloatVec, float, Chunks, Channels, Channels>;
    template <int Chunks, int Channels>
    using DoubleSet = ChunkSet<DoubleVec, double, Chunks, Channels, 1>;

    /** Runs FloatChunks registers of single-precision bands from floatFirst and DoubleChunks
        registers of double-precision bands from doubleFirst over the whole block, in one loop. */
    template <int Channels, int FloatChunks, int DoubleChunks>
    static inline void runChunks(const KernelBlock& block, int floatFirst, int doubleFirst)
    {
        if constexpr (FloatChunks > 0 || DoubleChunks > 0)
        {
            const float* input[2] = {block.left, block.right};
            const auto doubleWeight = static_cast<double>(block.weight);
            FloatSet<FloatChunks, Channels> single;
            DoubleSet<DoubleChunks, Channels> precise;
            single.load(block.single, floatFirst);
            precise.load(block.precise, doubleFirst);
            for (int s = 0; s < block.numSamples; ++s)
            {
                single.step(input, s, block.weight);
                precise.step(input, s, doubleWeight);
            }
            single.store(block.single, floatFirst);
            precise.store(block.precise, doubleFirst);
        }
    }

    /** The last group of each kind together: floatChunks (0 to a full group) and doubleChunks (0 to
        one less than a full group), chosen at run time among the compiled combinations. */
    template <int Channels, int FloatChunks, int DoubleChunks>
    static inline void runLastGroups(const KernelBlock& block, int floatChunksLeft, int doubleChunksLeft,
                                     int floatFirst, int doubleFirst)
    {
        if constexpr (FloatChunks >= 0 && DoubleChunks >= 0)
        {
            if (floatChunksLeft != FloatChunks)
                runLastGroups<Channels, FloatChunks - 1, DoubleChunks>(
                    block, floatChunksLeft, doubleChunksLeft, floatFirst, doubleFirst);
            else if (doubleChunksLeft != DoubleChunks)
                runLastGroups<Channels, FloatChunks, DoubleChunks - 1>(
                    block, floatChunksLeft, doubleChunksLeft, floatFirst, doubleFirst);
            else
                runChunks<Channels, FloatChunks, DoubleChunks>(block, floatFirst, doubleFirst);
        }
    }

    /** Full groups of single-precision bands first, then full groups of double-precision bands,
        then the last single-precision group together with the rest of the double-precision bands,
        so that small sets never run alone on one latency-bound register. */
    template <int Channels>
    static inline void filterChannels(const KernelBlock& block)
    {
        constexpr int floatGroup = floatChunks<Channels>;
        constexpr int doubleGroup = Isa::chunksDouble;

        const int floatTotal = block.single.count / floatWidth;
        const int floatLast = floatTotal == 0 ? 0 : (floatTotal - 1) % floatGroup + 1;
        int floatFirst = 0;
        for (int chunk = 0; chunk < floatTotal - floatLast;
             chunk += floatGroup, floatFirst += floatGroup * floatWidth)
            runChunks<Channels, floatGroup, 0>(block, floatFirst, 0);

        const int doubleTotal = block.precise.count / doubleWidth;
        const int doubleLast = doubleTotal % doubleGroup;
        int doubleFirst = 0;
        for (int chunk = 0; chunk < doubleTotal - doubleLast;
             chunk += doubleGroup, doubleFirst += doubleGroup * doubleWidth)
            runChunks<Channels, 0, doubleGroup>(block, 0, doubleFirst);

        runLastGroups<Channels, floatGroup, doubleGroup - 1>(block, floatLast, doubleLast, floatFirst,
                                                             doubleFirst);
    }

    /** See FilterKernels::meanOfColumns: four registers of rows at a time, their sums held in
        registers across the columns. */
    static void meanOfColumns(const float* columns, size_t rows, size_t count, float* out) noexcept
    {
        constexpr auto width = static_cast<size_t>(floatWidth);
        constexpr size_t registers = 4;
        const auto divisor = static_cast<float>(count);
        const FloatVec divisors = FloatVec{} + divisor;
        size_t first = 0;
        for (; first + registers * width <= rows; first += registers * width)
        {
            FloatVec sum[registers];
            for (size_t r = 0; r < registers; ++r)
                sum[r] = loadVector<FloatVec>(columns + first + r * width);
            for (size_t column = 1; column < count; ++column)
                for (size_t r = 0; r < registers; ++r)
                    sum[r] = sum[r] + loadVector<FloatVec>(columns + column * rows + first + r * width);
            for (size_t r = 0; r < registers; ++r)
                storeVector(out + first + r * width, sum[r] / divisors);
        }
        for (; first + width <= rows; first += width)
        {
            FloatVec sum = loadVector<FloatVec>(columns + first);
            for (size_t column = 1; column < count; ++column)
                sum = sum + loadVector<FloatVec>(columns + column * rows + first);
            storeVector(out + first, sum / divisors);
        }
        for (; first < rows; ++first)
        {
            float sum = columns[first];
            for (size_t column = 1; column < count; ++column)
                sum += columns[column * rows + first];
            out[first] = sum / divisor;
        }
    }

    /** See FilterKernels::rootMeans: a plain loop the compiler runs on this instruction set's
        registers (square root and division are correctly rounded on every one). */
    static void rootMeans(const float* __restrict energy, size_t count, float numSamples,
                          float* __restrict levels) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            levels[i] = __builtin_sqrtf(energy[i] / numSamples);
    }

    /** See FilterKernels::preciseRootMeans. */
    static void preciseRootMeans(const double* __restrict energy, size_t count, double numSamples,
                                 float* __restrict levels) noexcept
    {
        for (size_t i = 0; i < count; ++i)
            levels[i] = static_cast<float>(__builtin_sqrt(energy[i] / numSamples));
    }

    /** The kernel: one block of the bands given, mono or stereo. */
    static void filter(const KernelBlock& block) noexcept
    {
        if (block.numSamples <= 0)
            return;
        if (block.right == nullptr)
            filterChannels<1>(block);
        else
            filterChannels<2>(block);
    }
};
/** The kernel table of one instruction set. */
template <typename Isa>
constexpr filterkernels::FilterKernels kernelTable() noexcept
{
    using Body = KernelBody<Isa>;
    return {Isa::level, Body::filter, Body::meanOfColumns, Body::rootMeans, Body::preciseRootMeans};
}
} // namespace
