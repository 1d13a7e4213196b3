#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A placeholder panel for equaliser controls. The editor keeps one but does not show it. */
class EQControlComponent : public juce::Component
{
public:
    EQControlComponent() = default;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(EQControlComponent)
};
