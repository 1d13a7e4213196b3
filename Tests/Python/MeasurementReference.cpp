// The measurement library called directly, for the Python package's tests: measures raw float32
// samples (frames x channels, interleaved) as MeasurementRun does and prints every level as a
// hexadecimal float, so the package's values can be compared bit for bit.
//   tolvane_measurement_reference FILE.f32 RATE CHANNELS BANDS WEIGHTING(A|C|Z) TIME(none|F|S) INTERVAL
//   CALIBRATION
#include "Measurement/MeasurementRun.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 9)
    {
        std::fprintf(stderr, "usage: %s FILE.f32 RATE CHANNELS BANDS WEIGHTING TIME INTERVAL CALIBRATION\n",
                     argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<float> samples;
    for (float value; in.read(reinterpret_cast<char*>(&value), sizeof(value));)
        samples.push_back(value);
    const double rate = std::atof(argv[2]);
    const int channels = std::atoi(argv[3]);
    BandLevelMeter::Settings settings;
    const std::string weighting = argv[5], time = argv[6];
    using W = MeasurementFilterDesign::Weighting;
    settings.weighting = weighting == "A" ? W::A : weighting == "C" ? W::C : W::Z;
    using T = BandLevelMeter::TimeWeighting;
    settings.timeWeighting = time == "F" ? T::fast : time == "S" ? T::slow : T::none;
    settings.intervalSeconds = std::atof(argv[7]);
    settings.offsetDecibels = std::atof(argv[8]) + 10.0 * std::log10(2.0);
    MeasurementRun run(std::atoi(argv[4]), rate, channels, settings);
    const float* interleaved[2] = {samples.data(), samples.data() + (channels > 1 ? 1 : 0)};
    run.process(interleaved, samples.size() / static_cast<size_t>(channels), static_cast<size_t>(channels));
    run.finish();
    const auto& meter = run.getMeter();
    for (size_t column = 0; column < meter.getNumColumns(); ++column)
    {
        const auto [highest, lowest] = meter.maximumAndMinimum(column);
        std::printf("%a %a %a\n", meter.equivalentLevel(column), highest ? *highest : NAN,
                    lowest ? *lowest : NAN);
    }
    return 0;
}
