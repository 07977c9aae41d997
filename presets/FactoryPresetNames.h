#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The twelve folders the factory set is written into, in their display order. */
const juce::StringArray& factoryCategoryNames();

/** The protected factory preset names, compared trimmed and ignoring case. */
const juce::StringArray& protectedFactoryPresetNames();

/** Whether the factory installer writes this file into that presets folder: one of the set's
    presets in its own category folder, named as the installer names it. Any other file of a
    category folder, a factory one's included, is one the player put there. Any thread. */
bool isInstalledFactoryFile(const juce::File& presetsFolder, const juce::File& file);
} // namespace Kordo::AI
