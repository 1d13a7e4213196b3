#pragma once

#include <juce_events/juce_events.h>

namespace testloop
{
/** Ends the message loop after the given time (the framework's loop runs once a process). */
class LoopStopper : private juce::Timer
{
public:
    explicit LoopStopper(int milliseconds) { startTimer(milliseconds); }

private:
    void timerCallback() override
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};
} // namespace testloop
