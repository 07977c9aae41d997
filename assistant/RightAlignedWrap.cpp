#include "assistant/RightAlignedWrap.h"

namespace Kordo::UI
{
namespace
{
/** The longest start of a word that fits the width, at least one character. */
int charactersThatFit(const juce::Font& font, const juce::String& word, float width)
{
    int low = 1, high = word.length();
    while (low < high)
    {
        const int middle = (low + high + 1) / 2;
        if (font.getStringWidthFloat(word.substring(0, middle)) <= width)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

/** One paragraph (no line breaks) wrapped as the editor wraps words: a blank that does not fit
    ends the line, a word that does not fit starts the next one, a word longer than a line is
    split where the width ends. */
void wrapParagraph(const juce::String& paragraph, const juce::Font& font, float width, juce::StringArray& lines)
{
    juce::String line;
    float lineWidth = 0.0f;
    const auto endLine = [&] {
        lines.add(line.trimEnd());
        line.clear();
        lineWidth = 0.0f;
    };

    for (auto p = paragraph.getCharPointer(); ! p.isEmpty();)
    {
        // The editor's atoms: a run of blanks, or a run of anything else.
        const auto start = p;
        const bool blank = p.isWhitespace();
        while (! p.isEmpty() && p.isWhitespace() == blank)
            ++p;
        auto atom = juce::String(start, p);
        auto atomWidth = font.getStringWidthFloat(atom);

        if (lineWidth + atomWidth <= width)
        {
            line += atom;
            lineWidth += atomWidth;
            continue;
        }
        if (blank)
        {
            if (line.isNotEmpty())
                endLine(); // the blank goes with the break
            continue;
        }
        if (line.isNotEmpty())
            endLine();
        while (atomWidth > width)
        {
            const int fit = charactersThatFit(font, atom, width);
            lines.add(atom.substring(0, fit));
            atom = atom.substring(fit);
            atomWidth = font.getStringWidthFloat(atom);
        }
        line = atom;
        lineWidth = atomWidth;
    }
    lines.add(line.trimEnd());
}
} // namespace

juce::String wrapForRightAlignment(const juce::String& text, const juce::Font& font, float maxWidth)
{
    // Room for the blank each line ends with, and a pixel for sums the editor rounds otherwise.
    const float width = juce::jmax(1.0f, maxWidth - font.getStringWidthFloat(" ") - 1.0f);
    juce::StringArray lines;
    for (const auto& paragraph : juce::StringArray::fromLines(text))
        wrapParagraph(paragraph, font, width, lines);
    return lines.joinIntoString(" \n") + " ";
}
} // namespace Kordo::UI
