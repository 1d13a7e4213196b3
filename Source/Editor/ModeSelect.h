#pragma once

#include "Editor/MultiButton.h"

/** A three-way mode switch ("SCOPE", "EQ", " SIDE"). Built by the control layer but not shown;
    nothing reads its selection yet. */
class ModeSelect : public juce::Component
{
public:
    ModeSelect();

    void resized() override;
    void paint(juce::Graphics&) override;

    MultiButton& getMultiButton() noexcept { return multiButton; }

private:
    MultiButton multiButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModeSelect)
};
