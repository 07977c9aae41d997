#pragma once

#include "ui/shell/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The browser's status line: a label of one line that, when its text is longer than the line,
    gives up the middle of the text's path (or of the text itself, when it holds none) rather than
    its end, where a failure says why ("... Presets/…/Riff.json: No space left on device"). */
class StatusLine : public juce::Label, public DrawsTexts
{
public:
    void paint(juce::Graphics& g) override;
    std::vector<DrawnText> getDrawnTexts() const override;

    /** The text as the line shows it. */
    juce::String shownText() const;

    /** `text` when it fits `width` in `font`, else its start and end around an ellipsis, cut in the
        middle of its path's folders where it has a path. */
    static juce::String fitKeepingEnds(const juce::String& text, const juce::Font& font, float width);

private:
    DrawnText drawn() const;
};
} // namespace Kordo::UI
