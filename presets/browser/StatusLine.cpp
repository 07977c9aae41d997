#include "presets/browser/StatusLine.h"

#include "ui/shell/NameFont.h"

namespace Kordo::UI
{
namespace
{
const juce::String ellipsis { juce::CharPointer_UTF8("\xe2\x80\xa6") };
} // namespace

juce::String StatusLine::fitKeepingEnds(const juce::String& text, const juce::Font& font, float width)
{
    if (font.getStringWidthFloat(text) <= width)
        return text;

    // The folders of a path ("/home/…/Presets/User/") go first: the file's name and what follows it
    // say more. Without a path, the middle of the text.
    const int firstSlash = text.indexOfChar('/');
    const int lastSlash = text.lastIndexOfChar('/');
    const bool hasFolders = firstSlash >= 0 && lastSlash > firstSlash;
    const int spanStart = hasFolders ? firstSlash + 1 : 0;
    const int spanEnd = hasFolders ? lastSlash : text.length();
    int left = (spanStart + spanEnd) / 2, right = left;

    const auto shortened = [&] { return text.substring(0, left) + ellipsis + text.substring(right); };
    while ((left > 0 || right < text.length()) && font.getStringWidthFloat(shortened()) > width)
    {
        // Evenly from both sides of the cut, within the span first, then beyond it.
        const bool leftInSpan = left > spanStart, rightInSpan = right < spanEnd;
        if (leftInSpan && (! rightInSpan || right - (spanStart + spanEnd) / 2 >= (spanStart + spanEnd) / 2 - left))
            --left;
        else if (rightInSpan)
            ++right;
        else if (left > 0 && (right >= text.length() || left >= text.length() - right))
            --left;
        else
            ++right;
    }
    return shortened();
}

DrawnText StatusLine::drawn() const
{
    const auto area = getBorderSize().subtractedFrom(getLocalBounds());
    // A preset's name in the text (Japanese, an emoji) in a typeface that holds it.
    const auto shownFont = NameFont::holding(getText(), getFont());
    return { fitKeepingEnds(getText(), shownFont, static_cast<float>(area.getWidth())), shownFont, area, getJustificationType(),
             findColour(textColourId) };
}

juce::String StatusLine::shownText() const { return drawn().text; }

void StatusLine::paint(juce::Graphics& g)
{
    g.fillAll(findColour(backgroundColourId));
    if (! isBeingEdited())
        drawn().draw(g);
}

std::vector<DrawnText> StatusLine::getDrawnTexts() const { return { drawn() }; }
} // namespace Kordo::UI
