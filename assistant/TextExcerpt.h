#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
namespace TextExcerptDetail
{
inline const juce::String notePrefix { "\n\n[Cut: the first " };

/** A text that ends with the note of an earlier cut: its kept part, the length the whole text
    had, and what that cut said ("the first 65536 are sent"). */
struct EarlierCut
{
    juce::String kept;
    int total = 0;
    juce::String said;
};

inline bool readEarlierCut(const juce::String& text, EarlierCut& cut)
{
    const int noteStart = text.lastIndexOf(notePrefix);
    if (noteStart < 0 || ! text.endsWith(".]"))
        return false;
    // "<kept> of <total> characters are <said>.]"
    const auto note = text.substring(noteStart + notePrefix.length(), text.length() - 2);
    const auto keptCount = note.upToFirstOccurrenceOf(" of ", false, false);
    const auto rest = note.fromFirstOccurrenceOf(" of ", false, false);
    const auto totalCount = rest.upToFirstOccurrenceOf(" characters are ", false, false);
    const auto verb = rest.fromFirstOccurrenceOf(" characters are ", false, false);
    if (keptCount.isEmpty() || ! keptCount.containsOnly("0123456789") || totalCount.isEmpty()
        || ! totalCount.containsOnly("0123456789") || verb.isEmpty() || keptCount.getIntValue() != noteStart)
        return false;
    cut = { text.substring(0, noteStart), totalCount.getIntValue(), "the first " + keptCount + " are " + verb };
    return true;
}
} // namespace TextExcerptDetail

/** The first maxCharacters of a text; a longer text ends there with a line that says how much
    of it there was ("shown", "kept" or "sent"). A text cut before is cut by what it kept, and
    its note keeps the length the whole text had and what the earlier cut said, so a message cut
    for sending and again for the screen still tells both ("[Cut: the first 20000 of 400000
    characters are shown, the first 65536 are sent.]"). */
inline juce::String excerptOf(const juce::String& text, int maxCharacters, const char* verb = "shown")
{
    TextExcerptDetail::EarlierCut earlier;
    const bool cutBefore = TextExcerptDetail::readEarlierCut(text, earlier);
    const auto& kept = cutBefore ? earlier.kept : text;
    if (kept.length() <= maxCharacters)
        return text;

    const int total = cutBefore ? earlier.total : text.length();
    juce::String note { juce::String(verb) };
    if (cutBefore)
        note << ", " << earlier.said;
    return kept.substring(0, maxCharacters) + TextExcerptDetail::notePrefix + juce::String(maxCharacters) + " of "
           + juce::String(total) + " characters are " + note + ".]";
}
} // namespace Kordo::AI
