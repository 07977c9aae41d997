#pragma once

#include "presets/PresetFiles.h"
#include "presets/PresetInfo.h"

#include <cstdint>
#include <unordered_map>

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
                            const juce::String& name, const juce::String& category);
    /** Keeps a description just read (a missing file keeps nothing) and returns it. */
    const Description& store(const juce::File& file, const PresetFiles::FileSignature& signature,
                             const juce::String& name, const juce::String& category, Description description);

    /** A complete listing starts: what it does not find or store again, `dropUnlisted` forgets. */
    void startListing() noexcept { ++listing; }
    void dropUnlisted();

private:
    struct Entry
    {
        PresetFiles::FileSignature signature;
        juce::String name, category;
        Description description;
        std::uint64_t listedIn = 0;
    };
    struct PathHash
    {
        size_t operator()(const juce::String& path) const noexcept { return static_cast<size_t>(path.hashCode64()); }
    };
    std::unordered_map<juce::String, Entry, PathHash> entries; // by full path
    Description unstored;
    std::uint64_t listing = 0;
};
} // namespace Kordo::AI
