#pragma once

#include <string>
#include <vector>

/** One band of the base-10 fractional-octave grid used for measurements. */
struct MeasurementBand
{
    /** x in the grid's formula: 0 is the band at (odd b) or just above (even b) 1 kHz. */
    int index = 0;
    /** Exact mid-band frequency and band edges, in hertz. */
    double midband = 0.0, lower = 0.0, upper = 0.0;
    /** The nominal mid-band frequency in plain hertz ("31.5", "1000", "12500", "1060"). */
    std::string label;
};

/** The measurement grid: G = 10^(3/10), reference 1 kHz, b bands per octave (1, 3, 6, 12 or 24);
    mid-band f_m = 1000 G^(x/b) for odd b and 1000 G^((2x+1)/(2b)) for even b, edges f_m G^(+-1/(2b)).
    Labels are the standard's nominal frequencies for octaves and thirds, and for finer bands the
    exact frequency to 3 significant figures when its leading digit is 1 to 4, else 2. */
class MeasurementBands
{
public:
    static constexpr double octaveRatio = 1.9952623149688795; // 10^(3/10)

    static bool isSupported(int bandsPerOctave) noexcept;

    static MeasurementBand band(int bandsPerOctave, int index);

    /** A frequency rounded as the nominal labels of fine bands are: 41.567 -> "41.6", 8785.2 -> "8800". */
    static std::string roundedLabel(double frequency);

    /** The bands measured at a sample rate: for thirds the nominal 25 Hz to 20 kHz bands, for
        octaves 31.5 Hz to 16 kHz, for finer bands those whose mid-band lies within the third-octave
        range's edges; less the bands whose upper edge reaches 0.45 of the sample rate, which go
        into dropped. */
    struct Range
    {
        std::vector<MeasurementBand> bands, dropped;
    };
    static Range standardRange(int bandsPerOctave, double sampleRate);
};
