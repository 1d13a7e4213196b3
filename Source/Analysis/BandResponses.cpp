#include "Analysis/BandResponses.h"

#include "Analysis/SharpBandBank.h"
#include "Dsp/BiquadResponse.h"

#include <complex>

BandResponses::BandResponses(const BandLayout& layout, bool sharp)
{
    bands.resize(layout.bands.size());
    if (sharp)
    {
        const auto stages = SharpBandBank::bandStages(layout);
        for (size_t band = 0; band < bands.size(); ++band)
        {
            bands[band].sections = SharpBandBank::runSections(layout, band, stages[band]);
            bands[band].sampleRate = layout.sampleRate / static_cast<double>(size_t{1} << stages[band]);
        }
        return;
    }
    for (size_t band = 0; band < bands.size(); ++band)
    {
        const auto& designed = layout.bands[band];
        bands[band].sections = {designed.needsPrecision ? designed.preciseCoefficients
                                                        : designed.coefficients.convertedTo<double>()};
        bands[band].sampleRate = layout.sampleRate;
    }
}

double BandResponses::powerGain(size_t band, double frequency) const noexcept
{
    if (band >= bands.size())
        return 0.0;
    std::complex<double> response = 1.0;
    for (const auto& section : bands[band].sections)
        response *= biquadResponse(section, frequency, bands[band].sampleRate);
    return std::norm(response);
}
