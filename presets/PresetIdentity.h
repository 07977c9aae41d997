#pragma once

#include "presets/PresetInfo.h"

#include <cstring>

namespace Kordo::AI
{
/** Which preset a record is: its name, category and pack. A pack's copy of a preset is another
    preset than the library's own of the same name and category (it loads from the pack), so
    whatever selects, inspects, loads or steps from "the current preset" compares all three.
    Compared as the library's keys are: ignoring case and surrounding blanks, a blank category
    being "User". */
struct PresetIdentity
{
    juce::String name, category, pack;
    // The file it was listed from or loaded from; empty when only the name is known. Two records
    // that both know their files are the same preset exactly when the files are the same.
    juce::File file {};

    static PresetIdentity of(const PresetInfo& info) { return { info.name, info.category, info.expansionPack, info.file }; }

    bool isEmpty() const noexcept { return name.isEmpty(); }

    /** The same name in the same pack (or both in none), whatever the category. */
    bool matchesNameAndPack(const PresetInfo& info) const
    {
        return info.name.trim().equalsIgnoreCase(name.trim()) && info.expansionPack.trim().equalsIgnoreCase(pack.trim());
    }

    /** The very preset the record describes. */
    bool matches(const PresetInfo& info) const
    {
        if (file.getFullPathName().isNotEmpty() && info.file.getFullPathName().isNotEmpty())
            return sameFile(file, info.file);
        return matchesNameAndPack(info) && categoryOf(info.category).equalsIgnoreCase(categoryOf(category));
    }

private:
    /** File's own comparison, made fast where it is exact on the bytes (the browser looks for
        one preset among thousands on each refresh, and paths share long folder prefixes). */
    static bool sameFile(const juce::File& a, const juce::File& b)
    {
       #if JUCE_LINUX || JUCE_BSD
        // Byte for byte from the start, stopping at the first difference: counting a path's
        // bytes first would decode every character of both.
        const auto& x = a.getFullPathName();
        const auto& y = b.getFullPathName();
        return x.getCharPointer() == y.getCharPointer() || std::strcmp(x.toRawUTF8(), y.toRawUTF8()) == 0;
       #else
        return a == b;
       #endif
    }

    static juce::String categoryOf(const juce::String& text)
    {
        const auto trimmed = text.trim();
        return trimmed.isEmpty() ? juce::String("User") : trimmed;
    }
};
} // namespace Kordo::AI
