/*
 * Computes fractional-octave bands from an index and picks those a sample rate leaves room for. An
 * index becomes a power of the octave ratio in exponent, from which band derives the centre, the
 * edges and the label. To build a range, standardRange calls band repeatedly, first to find the
 * end indices and then to sort the bands into kept and dropped. No state is held between calls.
 */
#include "Measurement/MeasurementBands.h"

#include <charconv>
#include <cmath>

namespace
{
// Nominal mid-band frequencies: octaves from x = -6 (16 Hz), thirds from x = -19 (12.5 Hz).
const char* const octaveLabels[] = {"16",   "31.5", "63",   "125",  "250",  "500",
                                    "1000", "2000", "4000", "8000", "16000"};
constexpr int firstOctaveIndex = -6;
const char* const thirdLabels[] = {"12.5", "16",   "20",    "25",    "31.5",  "40",   "50",   "63",   "80",
                                   "100",  "125",  "160",   "200",   "250",   "315",  "400",  "500",  "630",
                                   "800",  "1000", "1250",  "1600",  "2000",  "2500", "3150", "4000", "5000",
                                   "6300", "8000", "10000", "12500", "16000", "20000"};
constexpr int firstThirdIndex = -19;

// For 3 bands per octave, index -19 gives -6.333 and so 12.59 Hz, nominally 12.5; for 6, index 0
// gives 1/12 and so 1059.3 Hz.
double exponent(int bandsPerOctave, int index)
{
    // As a double, so that index / b is not an integer division.
    const double b = bandsPerOctave;
    return bandsPerOctave % 2 != 0 ? index / b : (2.0 * index + 1.0) / (2.0 * b);
}
} // namespace

bool MeasurementBands::isSupported(int bandsPerOctave) noexcept
{
    return bandsPerOctave == 1 || bandsPerOctave == 3 || bandsPerOctave == 6 || bandsPerOctave == 12 ||
           bandsPerOctave == 24;
}

// The frequency must be above zero, as its logarithm is taken.
std::string MeasurementBands::roundedLabel(double frequency)
{
    // The leading digit decides: 3 significant figures for 1 to 4, 2 for 5 to 9.
    auto decade = static_cast<int>(std::floor(std::log10(frequency)));
    const double leading = frequency / std::pow(10.0, decade);
    const int figures = leading < 5.0 ? 3 : 2;
    // The place of the last figure kept: 41.567 has decade 1 and 3 figures, so a step of 0.1 and
    // one decimal; 8785.2 has decade 3 and 2 figures, so a step of 100 and no decimals.
    const double step = std::pow(10.0, decade - figures + 1);
    const double rounded = std::round(frequency / step) * step;
    const int decimals = std::max(0, figures - 1 - decade);
    // Written with a point in every locale (the C library's printf follows LC_NUMERIC).
    char text[64];
    const auto written =
        std::to_chars(text, text + sizeof(text), rounded, std::chars_format::fixed, decimals);
    // to_chars writes no terminating null, so the end pointer sets the length.
    return std::string(text, written.ptr);
}

MeasurementBand MeasurementBands::band(int bandsPerOctave, int index)
{
    MeasurementBand result;
    result.index = index;
    result.midband = 1000.0 * std::pow(octaveRatio, exponent(bandsPerOctave, index));
    // Half a band as a ratio: each upper edge meets the next band's lower edge, apart from
    // rounding.
    const double halfBand = std::pow(octaveRatio, 1.0 / (2.0 * bandsPerOctave));
    result.lower = result.midband / halfBand;
    result.upper = result.midband * halfBand;
    const auto fromTable = [&](const char* const* labels, int count, int first) -> const char*
    {
        // Octave index 0 lands on entry 6, "1000"; an index outside the table gives null, and the
        // label is then computed.
        const int at = index - first;
        return at >= 0 && at < count ? labels[at] : nullptr;
    };
    const char* nominal = nullptr;
    if (bandsPerOctave == 1)
        nominal = fromTable(octaveLabels, static_cast<int>(std::size(octaveLabels)), firstOctaveIndex);
    else if (bandsPerOctave == 3)
        nominal = fromTable(thirdLabels, static_cast<int>(std::size(thirdLabels)), firstThirdIndex);
    result.label = nominal != nullptr ? nominal : roundedLabel(result.midband);
    return result;
}

MeasurementBands::Range MeasurementBands::standardRange(int bandsPerOctave, double sampleRate)
{
    Range range;
    // Written as a negation so that NaN also gives an empty range.
    if (!isSupported(bandsPerOctave) || !(sampleRate > 0.0))
        return range;
    // In every resolution the span of the third-octave bands 25 Hz (x = -16) to 20 kHz (x = 13),
    // edge to edge; octaves keep their own nominal 31.5 Hz (x = -5) to 16 kHz (x = 4).
    int first = 0, last = 0;
    if (bandsPerOctave == 1)
    {
        first = -5;
        last = 4;
    }
    else
    {
        const double low = band(3, -16).lower, high = band(3, 13).upper;
        first = 0;
        // Mid-bands decide here, not edges: sixths run from index -33 to 26, two for each of the
        // 30 thirds.
        while (band(bandsPerOctave, first - 1).midband >= low)
            --first;
        while (band(bandsPerOctave, first).midband < low)
            ++first;
        last = first;
        while (band(bandsPerOctave, last + 1).midband <= high)
            ++last;
    }
    for (int index = first; index <= last; ++index)
    {
        // At 48000 Hz the limit is 21600 Hz, so the 20 kHz third, with its upper edge at 22387 Hz,
        // is dropped.
        auto next = band(bandsPerOctave, index);
        (next.upper < 0.45 * sampleRate ? range.bands : range.dropped).push_back(std::move(next));
    }
    return range;
}
