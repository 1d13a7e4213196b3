/*
 * Turns SVG text into a drawable once, at construction, and adds it as a child component, which
 * paints itself, so paint() has nothing to do. Text that gives no drawable leaves the pointer
 * null, and resized() checks for that before it sets the child's bounds.
 */
#include "Style/KestruneLogo.h"

#include <TolvaneBinaryData.h>

namespace
{
std::unique_ptr<juce::Drawable> createDrawable(const juce::String& svgDocument)
{
    const auto svg = juce::XmlDocument::parse(svgDocument);
    return svg != nullptr ? juce::Drawable::createFromSVG(*svg) : nullptr;
}
} // namespace

KestruneLogo::KestruneLogo() : KestruneLogo(getEmbeddedDocument())
{
}

KestruneLogo::KestruneLogo(const juce::String& svgDocument) : logoDrawable(createDrawable(svgDocument))
{
    if (logoDrawable != nullptr)
        addAndMakeVisible(*logoDrawable);
}

KestruneLogo::~KestruneLogo()
{
    logoDrawable.reset();
}

juce::String KestruneLogo::getEmbeddedDocument()
{
    // The size is passed along, so the text's end does not depend on a terminating zero.
    return juce::String::fromUTF8(TolvaneBinaryData::KestruneLogo_svg,
                                  TolvaneBinaryData::KestruneLogo_svgSize);
}

void KestruneLogo::paint(juce::Graphics&)
{
}

void KestruneLogo::resized()
{
    // The artwork keeps the size its document defines; the bounds only clip it.
    if (logoDrawable != nullptr)
        logoDrawable->setBounds(getLocalBounds());
}
