#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The twelve folders the factory set is written into, in their display order. */
const juce::StringArray& factoryCategoryNames();

/** The protected factory preset names, compared trimmed and ignoring case. */
const juce::StringArray& protectedFactoryPresetNames();
} // namespace Kordo::AI
