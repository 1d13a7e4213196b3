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
    // Several inputs may be measured at once: a slot is claimed (free -> claimed) before its path
    // is written, and only a slot whose path is complete (ready) is read by the signal handler.
    enum : int
    {
        free,
        claimed,
        ready
    };
    static constexpr int slots = 64;
    static constexpr size_t pathLength = 4096;
    std::atomic<int> state[slots] = {};
    char paths[slots][pathLength] = {};

    int add(const juce::String& path) noexcept
    {
        const auto* text = path.toRawUTF8();
        if (std::strlen(text) >= pathLength)
            return -1;
        for (int slot = 0; slot < slots; ++slot)
        {
            int expected = free;
            if (state[slot].compare_exchange_strong(expected, claimed))
            {
                std::strcpy(paths[slot], text);
                state[slot].store(ready);
                return slot;
            }
        }
        return -1;
    }

    bool isReady(int slot) const noexcept { return state[slot].load() == ready; }

    void remove(int slot) noexcept
    {
        if (slot >= 0)
            state[slot].store(free);
    }
};

TemporaryRegistry registry;

extern "C" void removeTemporariesAndStop(int signalNumber)
{
    // Only async-signal-safe calls here.
    for (int slot = 0; slot < TemporaryRegistry::slots; ++slot)
        if (registry.isReady(slot))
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
