#pragma once

#include <string>

/** The recording of an acoustic calibrator (a 1 kHz tone of known level) and what it says about
    the recorder's calibration. */
struct CalibratorRecording
{
    /** How long the steadiest stretch is that the tone's level is taken over. */
    static constexpr double steadySeconds = 5.0;

    /** The tone's level in the recording, as a full-scale sine reads 0 dB: the energy mean of the
        1 kHz third-octave band's 0.1 s levels over the steadiest 5 s (the window whose levels
        spread least). Throws AnalysisError naming the file and the reason (unreadable, shorter than
        5 s, a rate with no 1 kHz band, silent). */
    static double toneLevel(const std::string& path);

    /** The calibration (the level a full-scale sine reads) that makes the tone read its level. */
    static double calibrationFor(double toneLevelDecibels, double calibratorLevelDecibels)
    {
        return calibratorLevelDecibels - toneLevelDecibels;
    }
};
