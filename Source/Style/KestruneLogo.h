#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The maker's logo: an SVG document carried in the plug-in, turned into a drawable once and shown
    at its natural size in the component's top-left corner. */
class KestruneLogo : public juce::Component
{
public:
    /** The logo from the embedded document. */
    KestruneLogo();
    /** A logo from another SVG document; one that does not parse shows nothing. */
    explicit KestruneLogo(const juce::String& svgDocument);
    ~KestruneLogo() override;

    void paint(juce::Graphics&) override;
    void resized() override;

    /** The drawable shown, or null when the document did not give one. */
    const juce::Drawable* getDrawable() const noexcept { return logoDrawable.get(); }

    /** The embedded document's text. */
    static juce::String getEmbeddedDocument();

private:
    std::shared_ptr<juce::Drawable> logoDrawable;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KestruneLogo)
};
