/*
 * Splits a layout into low and high bands that run in double precision and a middle range left to
 * others, then filters the channel mean through the chosen bands and adds up the squared output.
 * The low bands and the high bands sit back to back in the same arrays, so an entry index and a
 * band index differ above the middle range. Blocks add to the energy until takeLevels() turns it
 * into RMS values and clears it; the filter states run on across that call.
 */
#include "Analysis/PreciseBands.h"

#include <algorithm>
#include <cmath>
#include <limits>

PreciseBands::PreciseBands(const BandLayout& layout)
{
    const size_t count = layout.bands.size();
    size_t prefixEnd = 0;
    size_t suffixBegin = count;
    for (size_t band = 0; band < count; ++band)
    {
        if (!layout.bands[band].needsPrecision)
            continue;
        // A quarter of the sample rate divides low from high. With ten bands of which 0, 2 and 8
        // need precision, the low part ends at 3 and the high part begins at 8, so bands 1 and 9
        // join the set too and it has 3 + 2 = 5 entries.
        if (layout.bands[band].centreFrequency < layout.sampleRate / 4.0)
            prefixEnd = band + 1;
        else
            suffixBegin = std::min(suffixBegin, band);
    }
    // Keeps the two parts from overlapping, so no band gets two entries.
    suffixBegin = std::max(suffixBegin, prefixEnd);
    firstSingle = prefixEnd;
    endSingle = suffixBegin;

    numEntries = prefixEnd + (count - suffixBegin);

    constexpr auto alignment = static_cast<size_t>(filterkernels::kernelPreciseAlignment);
    // Rounds up to whole kernel vectors: with an alignment of 4, 5 entries would take 8 places.
    // The places past numEntries keep zero coefficients and so add no energy.
    padded = (numEntries + alignment - 1) / alignment * alignment;
    for (auto* column : {&b0, &b1, &b2, &a1, &a2, &energy, &nz1, &nz2})
        column->assign(padded, 0.0);
    // The kernels are given the addresses of these two pointers, which stay valid because the
    // state vectors are not resized after this.
    nz1Data = nz1.data();
    nz2Data = nz2.data();
    // Zero coefficients are in band-pass form, so setCoefficients keeps the count from here on.
    for (size_t entry = 0; entry < numEntries; ++entry)
        setCoefficients(entry, layout.bands[bandIndex(entry)].preciseCoefficients);
}

long PreciseBands::entryOf(size_t band) const noexcept
{
    if (band < firstSingle)
        return static_cast<long>(band);
    // The inverse of bandIndex() for the high part: with firstSingle 3 and endSingle 8, band 9 is
    // entry 3 + (9 - 8) = 4.
    if (band >= endSingle && band < endSingle + (numEntries - firstSingle))
        return static_cast<long>(firstSingle + (band - endSingle));
    return -1;
}

void PreciseBands::setCoefficients(size_t entry, const PreciseBiquadCoefficients& values) noexcept
{
    if (entry >= numEntries)
        return;
    // The old values are read before they are overwritten, since the count of entries outside
    // band-pass form moves by the difference between old and new.
    const auto before = coefficientsOf(entry);
    b0[entry] = values.b0;
    b1[entry] = values.b1;
    b2[entry] = values.b2;
    a1[entry] = values.a1;
    a2[entry] = values.a2;
    nonBandPassEntries =
        static_cast<size_t>(static_cast<long>(nonBandPassEntries) + nonBandPassFormChange(before, values));
}

void PreciseBands::setNumChannels(int newNumChannels) noexcept
{
    if (newNumChannels == numChannels)
        return;
    numChannels = newNumChannels;
    // The energy stays, so what was gathered before the switch still counts in the running update.
    resetStates();
}

filterkernels::BandArrays<double> PreciseBands::kernelArrays() noexcept
{
    return {b0.data(), a1.data(), a2.data(), &nz1Data, &nz2Data, energy.data(), static_cast<int>(padded)};
}

// The general second-order section on negated states, run on the channel mean. For b1 = 0 and
// b2 = -b0 every step rounds exactly as the kernels' do, and the mean is formed in their order.
void PreciseBands::processWithoutKernels(const float* const* channels, int numSamples,
                                         double channelWeight) noexcept
{
    if (numEntries == 0 || numChannels <= 0 || numSamples <= 0)
        return;

    const auto meanAt = [&](int s)
    {
        // A single channel is used without the weight, two are added and then weighed, and more
        // are weighed one by one. The order decides the rounding.
        if (numChannels == 1)
            return static_cast<double>(channels[0][s]);
        if (numChannels == 2)
            return (static_cast<double>(channels[0][s]) + static_cast<double>(channels[1][s])) *
                   channelWeight;
        double sum = 0.0;
        for (int ch = 0; ch < numChannels; ++ch)
            sum = sum + static_cast<double>(channels[ch][s]) * channelWeight;
        return sum;
    };

    for (size_t entry = 0; entry < numEntries; ++entry)
    {
        double sum = energy[entry];
        for (int s = 0; s < numSamples; ++s)
        {
            const double x = meanAt(s);
            const double y = b0[entry] * x - nz1[entry];
            // This needs the old nz2, so it must come before the next line. From zero states with
            // b0 = 0.5, b1 = 0, b2 = -0.5, a1 = -1, a2 = 0.25 and x = 1: y = 0.5, nz1 = -0.5 and
            // nz2 = 0.625; a following x = 0 then gives y = 0.5.
            nz1[entry] = -((b1[entry] * x - a1[entry] * y) - nz2[entry]);
            nz2[entry] = -(b2[entry] * x - a2[entry] * y);
            sum += y * y;
        }
        energy[entry] = sum;
    }
}

namespace
{
/** levels[i] = sqrt(energy[i] / numSamples), rounded to float, for count entries: a loop without
    branches or index arithmetic, which the compiler runs on vector registers. */
void rootMeans(const double* __restrict energy, float* __restrict levels, size_t count,
               double numSamples) noexcept
{
    for (size_t i = 0; i < count; ++i)
        levels[i] = static_cast<float>(std::sqrt(energy[i] / numSamples));
}
} // namespace

void PreciseBands::takeLevels(float* levels, double numSamples,
                              const filterkernels::FilterKernels* kernels) noexcept
{
    // The low entries measure bands 0 onwards, the high ones bands endSingle onwards.
    if (kernels != nullptr)
    {
        // The high entries follow the low ones in energy but land at endSingle in levels, so the
        // levels of the single-precision bands between them are left untouched.
        kernels->preciseRootMeans(energy.data(), firstSingle, numSamples, levels);
        kernels->preciseRootMeans(energy.data() + firstSingle, numEntries - firstSingle, numSamples,
                                  levels + endSingle);
    }
    else
    {
        rootMeans(energy.data(), levels, firstSingle, numSamples);
        rootMeans(energy.data() + firstSingle, levels + endSingle, numEntries - firstSingle, numSamples);
    }
    std::fill_n(energy.data(), numEntries, 0.0);
}

void PreciseBands::resetEntry(size_t entry) noexcept
{
    if (entry >= numEntries)
        return;
    nz1[entry] = nz2[entry] = 0.0;
    energy[entry] = 0.0;
}

void PreciseBands::continueFrom(const PreciseBands& previous) noexcept
{
    if (previous.numEntries != numEntries || previous.padded != padded)
        return;
    std::copy(previous.nz1.begin(), previous.nz1.end(), nz1.begin());
    std::copy(previous.nz2.begin(), previous.nz2.end(), nz2.begin());
    std::copy(previous.energy.begin(), previous.energy.end(), energy.begin());
    // Set directly, because setNumChannels() would clear the states just copied if the count
    // differed.
    numChannels = previous.numChannels;
}

void PreciseBands::resetStates() noexcept
{
    std::fill(nz1.begin(), nz1.end(), 0.0);
    std::fill(nz2.begin(), nz2.end(), 0.0);
}

void PreciseBands::flushTinyStates() noexcept
{
    constexpr auto smallestNormal = static_cast<double>(std::numeric_limits<float>::min());
    for (auto* states : {&nz1, &nz2})
    {
        double* state = states->data();
        // A NaN state fails the comparison and is kept, so this does not hide it; resetEntry() is
        // what clears such an entry.
        for (size_t i = 0, count = states->size(); i < count; ++i)
            state[i] = std::abs(state[i]) < smallestNormal ? 0.0 : state[i];
    }
}
