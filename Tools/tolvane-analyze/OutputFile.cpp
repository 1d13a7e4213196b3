#include "OutputFile.h"

#include "AnalysisError.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace
{
juce::File resolve(const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

/** The temporary files in flight, in plain storage a signal handler may read. */
struct TemporaryRegistry
{
    static constexpr int slots = 16;
    static constexpr size_t pathLength = 4096;
    std::atomic<bool> used[slots] = {};
    char paths[slots][pathLength] = {};

    int add(const juce::String& path) noexcept
    {
        const auto* text = path.toRawUTF8();
        if (std::strlen(text) >= pathLength)
            return -1;
        for (int slot = 0; slot < slots; ++slot)
            if (!used[slot].load())
            {
                std::strcpy(paths[slot], text);
                used[slot].store(true);
                return slot;
            }
        return -1;
    }

    void remove(int slot) noexcept
    {
        if (slot >= 0)
            used[slot].store(false);
    }
};

TemporaryRegistry registry;

extern "C" void removeTemporariesAndStop(int signalNumber)
{
    // Only async-signal-safe calls here.
    for (int slot = 0; slot < TemporaryRegistry::slots; ++slot)
        if (registry.used[slot].load())
            ::unlink(registry.paths[slot]);
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}
} // namespace

void OutputFile::removeTemporariesOnInterrupt()
{
    std::signal(SIGINT, removeTemporariesAndStop);
    std::signal(SIGTERM, removeTemporariesAndStop);
}

OutputFile::OutputFile(const std::string& targetPath)
    : target(targetPath), temporary(resolve(targetPath), juce::TemporaryFile::useHiddenFile)
{
    if (resolve(targetPath).isDirectory())
        throw AnalysisError(target + ": is a folder, not a file");
    registrySlot = registry.add(temporary.getFile().getFullPathName());
    output = std::make_unique<juce::FileOutputStream>(temporary.getFile());
    if (output->failedToOpen())
        throw AnalysisError(target + ": cannot be written (" +
                            output->getStatus().getErrorMessage().toStdString() + ")");
}

OutputFile::~OutputFile()
{
    output.reset();
    temporary.deleteTemporaryFile();
    registry.remove(registrySlot);
}

void OutputFile::commit()
{
    output->flush();
    const auto status = output->getStatus();
    output.reset();
    if (status.failed())
        throw AnalysisError(target + ": cannot be written (" + status.getErrorMessage().toStdString() + ")");
    if (!temporary.overwriteTargetFileWithTemporary())
        throw AnalysisError(target + ": cannot be written (" + std::strerror(errno) + ")");
    registry.remove(registrySlot);
    registrySlot = -1;
}
