#pragma once

#include "Analyze/AnalyzerOptions.h"

#include <string>

/** Analyses one input with a real TolvaneAudioProcessor, driven as a host drives it (bus layout,
    parameters, prepareToPlay, processBlock in blocks), and writes the outputs the options ask for. */
class FileAnalyzer
{
public:
    explicit FileAnalyzer(const AnalyzerOptions& options);

    /** Analyses inputPath; throws AnalysisError naming what failed. Outputs already complete for
        this input stay; none is left half-written. */
    void analyse(const std::string& inputPath);

private:
    const AnalyzerOptions& options;
};
