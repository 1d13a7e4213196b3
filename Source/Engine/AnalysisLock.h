#pragma once

#include <juce_core/juce_core.h>

/** The spin lock that the audio thread takes (the controller's and each filter bank's). It locks as
    juce::SpinLock does and counts, per thread, how many of these locks the thread holds, so a test
    can prove that nothing allocates while the audio thread could be waiting. */
class AnalysisLock
{
public:
    void enter() const noexcept;
    void exit() const noexcept;

    /** How many analysis locks the calling thread holds right now. */
    static int numHeldByThisThread() noexcept;

    using ScopedLockType = juce::GenericScopedLock<AnalysisLock>;

private:
    juce::SpinLock lock;
};
