#pragma once

#include "presets/PresetInfo.h"

namespace Kordo::AI::PackFolders
{
inline const juce::String manifestName { "expansion.json" };

/** The manifest of a pack folder: the one nearest the folder's top when an archive nested its
    folders; folder / "expansion.json" (which may not exist) when there is none. */
juce::File manifestOf(const juce::File& folder);

/** One pack folder as the catalogue reads it: its manifest's values over the defaults (the
    manifest nearest the folder's top wins), its preset count and categories. */
ExpansionPackInfo readPack(const juce::File& folder);
} // namespace Kordo::AI::PackFolders
