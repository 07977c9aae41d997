#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace Kordo::UI
{
/** One text a component paints itself (not through a label or button): what it says, in which
    font and colour, and the room it is written in, in the component's coordinates. */
struct DrawnText
{
    juce::String text;
    juce::Font font;
    juce::Rectangle<int> area;
    juce::Justification justification = juce::Justification::centred;
    juce::Colour colour;

    /** Writes the text on one line into its room (an ellipsis where it would not fit). */
    void draw(juce::Graphics& g) const
    {
        g.setColour(colour);
        g.setFont(font);
        g.drawText(text, area, justification, true);
    }
};

/** A component that paints texts of its own lists them here, exactly as its paint draws them, so
    that what it writes can be checked against what is shown: whole, and readable on what lies
    behind it. */
class DrawsTexts
{
public:
    virtual ~DrawsTexts() = default;
    virtual std::vector<DrawnText> getDrawnTexts() const = 0;
};
} // namespace Kordo::UI
