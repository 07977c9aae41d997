#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** What the catalogue says about one preset: its metadata, or what its name and values suggest
    when the file carries none. */
struct PresetInfo
{
    juce::String name;        // the stored display name, else the preset's name
    juce::String category;    // trimmed, "User" when blank
    juce::String subCategory;
    juce::StringArray tags;
    int rating = 0;           // 0 .. 5
    bool isFavorite = false;
    juce::String author { "Varn Amp" };
    juce::String description;
    juce::String expansionPack; // name of the pack the preset came from
    juce::String preampSummary;
    juce::String cabinetSummary;
    juce::String postFxSummary;
    juce::String synthSummary;
    bool hasSynth = false;
    bool isFactory = false;   // read-only in the browser, refused by deletePreset
    // The file the record was read from (empty when none was found): a listed preset is loaded,
    // rated, renamed, deleted and exported from this very file, whatever its name's legal form.
    juce::File file;
    // Listed before its file was read, from the file's name and folder alone: what only the file
    // says (a stored name, metadata, tags, values, a pack it names) is not known yet.
    bool sketched = false;
    // One of the files the factory installer writes, as its path shows: the factory's whatever it
    // holds, so never the player's, also before it is read.
    bool isInstalledFactoryFile = false;
    // Its rating and favourite are final: read from its file, or, for a sketched record, the
    // user's stored ones, which win over whatever the file says.
    bool ratingKnown = true;
};

/** One installed expansion pack: a sub-folder of the expansions folder. */
struct ExpansionPackInfo
{
    juce::String id;
    juce::String name;
    juce::String author;
    juce::String version;
    juce::String description;
    juce::File folder;
    int presetCount = 0;
    juce::StringArray categories;
};
} // namespace Kordo::AI
