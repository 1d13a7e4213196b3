#pragma once

#include <cstdint>
#include <string>

class AudioInput;

/** Writes a stretch of an input as a WAV file of the input's own samples: integer formats keep
    their bits (16 or 24; read and written as the framework's left-justified integers, so no
    sample changes), floating-point inputs are written as 32-bit float. */
namespace EventClips
{
/** Samples from..to of the input, each end held inside it; throws AnalysisError. */
void write(AudioInput& input, int64_t from, int64_t to, const std::string& path);

/** How much of the input before and after an event its clip keeps. */
constexpr double marginSeconds = 2.0;
} // namespace EventClips
