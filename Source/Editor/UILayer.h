#pragma once

#include "Editor/ModeSelect.h"
#include "Editor/OctaveSelect.h"
#include "Editor/RmsSlider.h"
#include "Style/KestruneLogo.h"

/** The transparent layer over the graph: the title and logo top right, and below them a narrow
    right-hand column with the RMS-time slider and the resolution selector. */
class UILayer : public juce::Component
{
public:
    explicit UILayer(juce::AudioProcessorValueTreeState& parameters);

    void paint(juce::Graphics&) override;
    void resized() override;

    /** Where the layer's visible children lie (the logo, the title and the controls), in the
        layer's coordinates. */
    std::vector<juce::Rectangle<int>> coveredAreas() const;

    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    KestruneLogo& getLogo() noexcept { return logo; }
    ModeSelect& getModeSelect() noexcept { return modeSelect; }
    OctaveSelect& getOctaveSelect() noexcept { return octaveSelect; }
    RmsSlider& getRmsSlider() noexcept { return rmsSlider; }

private:
    juce::Label titleLabel;
    KestruneLogo logo;
    ModeSelect modeSelect;
    OctaveSelect octaveSelect;
    RmsSlider rmsSlider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(UILayer)
};
