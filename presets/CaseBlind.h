#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace Kordo::AI
{
/** Hashes and compares texts ignoring case, as the library compares names, categories and tags,
    without making a lower-case copy of each: for sets and maps looked up thousands of times. */
struct CaseBlindHash
{
    size_t operator()(const juce::String& text) const noexcept
    {
        size_t hash = 0;
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            hash = hash * 31 + static_cast<size_t>(juce::CharacterFunctions::toLowerCase(p.getAndAdvance()));
        return hash;
    }
};

struct CaseBlindEqual
{
    bool operator()(const juce::String& a, const juce::String& b) const noexcept { return a.equalsIgnoreCase(b); }
};
} // namespace Kordo::AI
