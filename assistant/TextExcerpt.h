#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The first maxCharacters of a text; a longer text ends there with a line that says how much
    of it there was ("shown" or "kept"). */
inline juce::String excerptOf(const juce::String& text, int maxCharacters, const char* verb = "shown")
{
    const int length = text.length();
    if (length <= maxCharacters)
        return text;
    return text.substring(0, maxCharacters) + "\n\n[Cut: the first " + juce::String(maxCharacters) + " of "
           + juce::String(length) + " characters are " + verb + ".]";
}
} // namespace Kordo::AI
