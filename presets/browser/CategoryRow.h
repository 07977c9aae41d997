#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI
{
/** One row of the browser's category list: "ALL_CATEGORIES" or a category name, with its count. */
struct CategoryRow
{
    juce::String id;
    juce::String label;
    int count = 0;
};
} // namespace Kordo::UI
