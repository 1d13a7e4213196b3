#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The built-in test signal: pink noise with tones at 100 Hz, 440 Hz and 5 kHz, 5 s of 48 kHz
    stereo. */
class DemoSignal
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int lengthInSamples = 5 * 48000;

    static juce::AudioBuffer<float> create();
};
