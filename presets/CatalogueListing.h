#pragma once

#include "presets/PresetFiles.h"
#include "presets/PresetInfo.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace Kordo::AI::Catalogue
{
/** What the catalogue read from one preset file: `readable` is false for a missing or damaged
    file, whose record holds only name, category and author. A `sketched` one was made from the
    file's name and folder alone, before anything read the file: a complete check replaces it. */
struct Description
{
    PresetInfo info;
    bool readable = false;
    bool sketched = false;
};

/** Reads one preset file into its description; must be safe to call from any thread. */
using Describe = std::function<Description(const juce::File& file, const juce::String& name, const juce::String& category)>;
/** Asked between files: true ends a listing early (it then returns nothing). */
using ShouldStop = std::function<bool()>;

/** A folder as a listing found it. A folder whose modification time is what it was when it was
    listed holds the same files; the library's own writes all end in a rename, which changes it.
    A folder changed within `unsettledSeconds` of being looked at might change again within the
    same tick of the file system's clock (two seconds on some), so it is listed again each time
    until that tick has surely passed. */
struct FolderStamp
{
    static constexpr double unsettledSeconds = 2.0;

    juce::File folder;
    PresetFiles::FileSignature signature;
    bool settled = false;

    static FolderStamp of(const juce::File& folder);
    /** Unchanged and settled: the folder holds what its listing says. */
    bool stillHolds() const;
};

/** One preset file as a listing found it. */
struct Entry
{
    juce::File file;
    juce::String name, category;
    juce::String pack; // the pack's name for a pack's preset, else empty
    PresetFiles::FileSignature signature;
    std::shared_ptr<const Description> description;
};

/** The preset files directly in one category folder, sorted by name ignoring case. */
struct CategoryFolder
{
    juce::String folderName; // as it stands on the disk
    juce::String category;   // as the catalogue lists it (LibraryNames::categoryOfFolder)
    FolderStamp stamp;
    std::vector<Entry> entries;
};

/** Every installed pack with its preset files; stamped folder by folder, the expansions folder
    and every folder below it. */
struct Packs
{
    std::vector<FolderStamp> stamps;
    juce::Array<ExpansionPackInfo> infos;
    std::vector<Entry> entries;

    bool stillHold() const;
};

/** The whole library at one moment: the category folders in the order the catalogue lists them
    ("User" always among them), then the packs. Never changed once made, so a listing can be read
    on any thread while a newer one is made. */
struct Listing
{
    FolderStamp presetsFolder;
    std::vector<std::shared_ptr<const CategoryFolder>> categories;
    std::shared_ptr<const Packs> packs;
    /** Some of its files are only sketched (see Description). */
    bool sketched = false;

    int size() const;
    template <typename Visit>
    void forEachEntry(Visit&& visit) const
    {
        for (const auto& category : categories)
            for (const auto& entry : category->entries)
                visit(entry);
        for (const auto& entry : packs->entries)
            visit(entry);
    }
    /** The entry of a file, or null. */
    const Entry* find(const juce::File& file) const;
    /** Whether both hold the same files, unchanged, under the same names, and the same packs. */
    bool sameAs(const Listing& other) const;

    struct PathHash
    {
        size_t operator()(const juce::String& path) const noexcept { return static_cast<size_t>(path.hashCode64()); }
    };
    std::unordered_map<juce::String, const Entry*, PathHash> byPath;
};

/** Lists the whole library, reading only the files that changed since `previous` (which may be
    null) and those it had only sketched; null when `stop` said so first. */
std::shared_ptr<const Listing> listEverything(const juce::File& presetsFolder, const Listing* previous,
                                              const Describe& describe, const ShouldStop& stop);

/** `current` with every folder that changed since it was listed (or changed too recently to
    tell) listed again; `current` itself when none did. Asks the file system about the folders
    only, and about the files of the folders that changed; reads only the files that changed (an
    unchanged file still sketched stays sketched). */
std::shared_ptr<const Listing> listChangedFolders(const std::shared_ptr<const Listing>& current, const juce::File& presetsFolder,
                                                  const Describe& describe);

/** Adds a text not yet in the list; an empty one never. */
void addIfNew(juce::StringArray& list, const juce::String& item);

/** A file of a folder as a listing found it. */
struct FoundFile
{
    juce::String stem; // the name without ".json"
    juce::File file;
    PresetFiles::FileSignature signature;
};

/** The "*.json" files directly in a folder (folders left out), sorted by name ignoring case, each
    looked at once. */
std::vector<FoundFile> jsonFilesIn(const juce::File& folder);
/** The same files alone. */
juce::Array<juce::File> presetFilesIn(const juce::File& folder);

/** The categories of the presets folder ("Expansions" never), "User" always, sorted ignoring case:
    folders whose names differ only in case are one category. */
juce::StringArray categoryNames(const juce::File& presetsFolder);

/** The category folders of the presets folder as they stand on the disk ("User" always, whether it
    exists or not), in the order the catalogue lists them: by category, then the folder a save of the
    category goes to first. */
juce::StringArray categoryFolderNames(const juce::File& presetsFolder);

/** A pack as its folders were found: folders whose manifests share a name or id are one pack. */
struct ScannedPack
{
    ExpansionPackInfo info;
    juce::Array<juce::File> folders;
};

/** The pack folders of the expansions folder, in the order a user reads their names. */
juce::Array<juce::File> packFoldersIn(const juce::File& expansionsFolder);

/** The packs of the expansions folder, in the order a user reads their names. */
std::vector<ScannedPack> scanPacks(const juce::File& expansionsFolder);
} // namespace Kordo::AI::Catalogue
