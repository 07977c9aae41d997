#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI
{
/** One row of the browser's library sidebar: a quick filter, the factory library, an installed
    pack, or a heading above a group of these. */
struct LibraryRow
{
    juce::String id;      // "HEADER_QUICK", "ALL", "FAVORITES", "USER", "HEADER_CORE", "FACTORY", "HEADER_EXP" or a pack's id
    juce::String label;
    int count = 0;        // -1 on headings, which show none
    bool isHeader = false;
    bool isExpansion = false;
    juce::String packName; // the pack's name on an expansion row
};
} // namespace Kordo::UI
