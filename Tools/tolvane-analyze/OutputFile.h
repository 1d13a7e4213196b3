#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>

/** An output written to a temporary file beside its target and renamed over it only when
    complete, so that a failed run never leaves a partial file that looks complete and never
    damages an existing one. */
class OutputFile
{
public:
    /** Throws AnalysisError when the temporary file cannot be created. */
    explicit OutputFile(const std::string& targetPath);
    ~OutputFile();

    juce::OutputStream& stream() noexcept { return *output; }
    const juce::File& getTemporaryFile() const noexcept { return temporary.getFile(); }

    /** Flushes and renames the file into place; throws AnalysisError, with the system's reason, on
        failure. */
    void commit();

    /** From now on SIGINT and SIGTERM first delete every temporary file not yet committed, then end
        the program as the signal would have. */
    static void removeTemporariesOnInterrupt();

private:
    int registrySlot = -1;
    std::string target;
    juce::TemporaryFile temporary;
    std::unique_ptr<juce::FileOutputStream> output;
};
