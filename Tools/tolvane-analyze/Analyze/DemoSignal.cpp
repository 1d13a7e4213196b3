/*
 * Synthesises the demo signal sample by sample, filtering white noise and adding three sines. The
 * seeds are fixed, so repeated runs give the same signal.
 */
#include "Analyze/DemoSignal.h"

#include <cmath>

juce::AudioBuffer<float> DemoSignal::create()
{
    juce::AudioBuffer<float> buffer(2, lengthInSamples);
    for (int channel = 0; channel < 2; ++channel)
    {
        // Pink noise: white noise through Paul Kellet's economy filter (about -3 dB per octave).
        juce::Random random(1234 + channel);
        // The filter's memory starts from zero for each channel and must carry over from sample to
        // sample.
        double b0 = 0, b1 = 0, b2 = 0;
        auto* samples = buffer.getWritePointer(channel);
        for (int n = 0; n < lengthInSamples; ++n)
        {
            const double white = random.nextDouble() * 2.0 - 1.0;
            b0 = 0.99765 * b0 + white * 0.0990460;
            b1 = 0.96300 * b1 + white * 0.2965164;
            b2 = 0.57000 * b2 + white * 1.0526913;
            const double pink = (b0 + b1 + b2 + white * 0.1848) * 0.05;

            const double t = static_cast<double>(n) / sampleRate;
            const double tones = 0.1 * std::sin(2 * juce::MathConstants<double>::pi * 100.0 * t) +
                                 0.1 * std::sin(2 * juce::MathConstants<double>::pi * 440.0 * t) +
                                 0.05 * std::sin(2 * juce::MathConstants<double>::pi * 5000.0 * t);
            samples[n] = static_cast<float>(pink + tones);
        }
    }
    return buffer;
}
