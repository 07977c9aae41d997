#pragma once

#include "presets/PresetFiles.h"
#include "presets/PresetInfo.h"

#include <map>
#include <set>

namespace Kordo::AI
{
/** What the catalogue read from each preset file, kept for as long as the file stays as it was:
    the same size, modification time and file (every write through a temporary file makes a new
    one). A listing of thousands of presets then costs a look at each file rather than a parse of
    each, and still shows every change made on disk, by this library or by anyone else. */
class PresetCatalogueCache
{
public:
    /** A description read from a file: `readable` is false for a missing or damaged file, whose
        record holds only name, category and author. */
    struct Description
    {
        PresetInfo info;
        bool readable = false;
    };

    /** The description read earlier from this file for this name and category, or null when the
        file was never read or has changed since. */
    const Description* find(const juce::File& file, const PresetFiles::FileSignature& signature,
                            const juce::String& name, const juce::String& category) const;
    void store(const juce::File& file, const PresetFiles::FileSignature& signature, const juce::String& name,
               const juce::String& category, const Description& description);
    /** Drops what is known of files a complete listing no longer found. */
    void keepOnly(const std::set<juce::String>& paths);

private:
    struct Entry
    {
        PresetFiles::FileSignature signature;
        juce::String name, category;
        Description description;
    };
    std::map<juce::String, Entry> entries; // by full path
};
} // namespace Kordo::AI
