#pragma once

#include "presets/PresetInfo.h"

namespace Kordo::AI::PackFolders
{
inline const juce::String manifestName { "expansion.json" };

/** One pack folder as the catalogue reads it: its manifest's values over the defaults (the
    manifest nearest the folder's top wins), its preset count and categories. */
ExpansionPackInfo readPack(const juce::File& folder);
} // namespace Kordo::AI::PackFolders
