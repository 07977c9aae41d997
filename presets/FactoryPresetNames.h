#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The twelve folders the factory set is written into, in their display order. */
const juce::StringArray& factoryCategoryNames();

/** The protected factory preset names, compared trimmed and ignoring case. */
const juce::StringArray& protectedFactoryPresetNames();

/** Whether the factory installer writes this file into that presets folder: one of the set's
    presets in its own category folder, named as the installer names it. This alone makes a file
    of the library's own folders the factory's: any other file, whatever its name, is one the
    player put there. Any thread. */
bool isInstalledFactoryFile(const juce::File& presetsFolder, const juce::File& file);

/** Whether the installer writes a preset of this name into that category folder (the folder's
    name below the presets folder), the name's file name compared ignoring case: a preset of the
    player's of that name there would be taken for the factory's, or be its very file on a disk
    that ignores case. */
bool factorySetWritesInto(const juce::String& folderName, const juce::String& presetName);
} // namespace Kordo::AI
