// Which key each preset's rating and favourite are stored under (see MetadataKeys).
#include "presets/PresetManager.h"

#include "presets/CatalogueListing.h"
#include "presets/LibraryNames.h"
#include "presets/MetadataKeys.h"

#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace Kordo::AI
{
namespace
{
using PathHash = Catalogue::Listing::PathHash;

juce::String plainKeyOf(const Catalogue::Entry& entry)
{
    // As the catalogue lists the preset: a pack's preset under the pack that holds it.
    const auto& info = entry.description->info;
    return PresetManager::makePresetKey(info.name, info.category, entry.pack.isNotEmpty() ? entry.pack : info.expansionPack);
}

/** A file's key as written: its path below the presets folder. */
juce::String fileKeyOf(const juce::String& plainKey, const juce::File& file, const juce::File& presetsFolder)
{
    return MetadataKeys::qualified(plainKey, file.getRelativePathFrom(presetsFolder).replaceCharacter('\\', '/'));
}
} // namespace

const PresetManager::ListedKeys& PresetManager::keysOf(const std::shared_ptr<const Catalogue::Listing>& listing)
{
    if (listedKeys.listing == listing)
        return listedKeys;

    ListedKeys keyed { listing, {}, {} };
    keyed.keys.reserve(static_cast<size_t>(listing->size()));
    std::vector<const Catalogue::Entry*> entries;
    entries.reserve(keyed.keys.capacity());
    std::unordered_map<juce::String, size_t, PathHash> firstWithKey;
    std::unordered_map<juce::String, std::vector<size_t>, PathHash> sharing; // keys two or more presets share
    listing->forEachEntry([&](const Catalogue::Entry& entry) {
        auto key = plainKeyOf(entry);
        const auto index = keyed.keys.size();
        if (const auto [first, isNew] = firstWithKey.emplace(key, index); ! isNew)
        {
            auto& group = sharing[key];
            if (group.empty())
                group.push_back(first->second);
            group.push_back(index);
        }
        keyed.keys.push_back(std::move(key));
        entries.push_back(&entry);
    });

    for (const auto& [key, group] : sharing)
    {
        std::vector<juce::String> stems;
        for (const auto index : group)
            stems.push_back(entries[index]->file.getFileNameWithoutExtension());
        const auto keyName = entries[group.front()]->description->info.name.trim().toLowerCase();
        const auto owner = MetadataKeys::owner(keyName, stems);
        for (size_t k = 0; k < group.size(); ++k)
        {
            if (k == owner)
                continue;
            const auto& file = entries[group[k]]->file;
            auto qualified = fileKeyOf(key, file, presetsFolderPath);
            keyed.qualifiedByPath[file.getFullPathName()] = qualified;
            keyed.keys[group[k]] = std::move(qualified);
        }
    }

    const bool moved = keepEntriesWithTheirFiles(listedKeys, keyed);
    std::unordered_set<juce::String, PathHash> plainKeys;
    if (! listing->sketched)
    {
        plainKeys.reserve(firstWithKey.size());
        for (const auto& [key, index] : firstWithKey)
            plainKeys.insert(key);
    }
    if ((! listing->sketched && settleEntries(keyed, plainKeys)) || moved)
        saveUserMetadata();
    listedKeys = std::move(keyed);
    return listedKeys;
}

bool PresetManager::keepEntriesWithTheirFiles(const ListedKeys& before, const ListedKeys& after)
{
    // Only between two listings of read files: a sketch lists each preset under its file's name.
    if (before.listing == nullptr || before.listing->sketched || after.listing->sketched)
        return false;

    // A preset whose key the change of another made qualified, or plain again (a namesake saved,
    // renamed, deleted): those qualified before or after.
    std::vector<std::pair<juce::String, juce::String>> moves;
    const auto consider = [&](const juce::String& path) {
        const auto* earlier = before.listing->find(juce::File(path));
        const auto* now = after.listing->find(juce::File(path));
        if (earlier == nullptr || now == nullptr)
            return;
        const auto plainBefore = plainKeyOf(*earlier), plainNow = plainKeyOf(*now);
        // A preset listed under another name now keeps what its new name has, as before.
        if (plainBefore != plainNow)
            return;
        const auto keyBefore = before.qualifiedByPath.count(path) > 0 ? before.qualifiedByPath.at(path) : plainBefore;
        const auto keyNow = after.qualifiedByPath.count(path) > 0 ? after.qualifiedByPath.at(path) : plainNow;
        if (keyBefore != keyNow)
            moves.emplace_back(keyBefore, keyNow);
    };
    for (const auto& [path, key] : before.qualifiedByPath)
        consider(path);
    for (const auto& [path, key] : after.qualifiedByPath)
        if (before.qualifiedByPath.count(path) == 0)
            consider(path);

    // Taken out first, then put back: one preset's new key may be another's old one.
    std::vector<std::pair<juce::String, UserPresetMetadata>> taken;
    for (const auto& [from, to] : moves)
        if (const auto entry = userMetadata.find(from); entry != userMetadata.end())
            taken.emplace_back(to, entry->second);
    for (const auto& [from, to] : moves)
        userMetadata.erase(from);
    for (const auto& [to, metadata] : taken)
        userMetadata[to] = metadata;
    return ! taken.empty();
}

bool PresetManager::settleEntries(const ListedKeys& keyed, const std::unordered_set<juce::String, PathHash>& plainKeys)
{
    // Entries kept by file: a change made before every file was read, or a namesake's whose other
    // went while the app was closed. Where the preset is now keyed plainly, the entry is its own.
    std::vector<std::pair<juce::String, juce::String>> moves;
    for (const auto& [key, metadata] : userMetadata)
    {
        const auto parts = MetadataKeys::partsOf(key);
        if (parts.plainKey.isEmpty())
            continue;
        const auto path = presetsFolderPath.getChildFile(parts.relativePath).getFullPathName();
        const auto* entry = keyed.listing->find(juce::File(path));
        // Still a namesake's, or the file now holds a preset of another name: left as it is.
        if (entry == nullptr || keyed.qualifiedByPath.count(path) > 0 || plainKeyOf(*entry) != parts.plainKey)
            continue;
        moves.emplace_back(key, parts.plainKey);
    }
    for (const auto& [from, to] : moves)
    {
        userMetadata[to] = userMetadata[from];
        userMetadata.erase(from);
    }

    // A preset deleted, renamed or moved before: its plain key was its own unless another preset
    // still has it.
    bool dropped = false;
    for (const auto& key : plainKeysReleased)
        if (plainKeys.count(key) == 0)
            dropped = userMetadata.erase(key) > 0 || dropped;
    plainKeysReleased.clear();
    return dropped || ! moves.empty();
}

PresetManager::MetadataPlace PresetManager::metadataPlaceOf(const juce::File& file, const juce::String& name,
                                                            const juce::String& category, const juce::String& pack)
{
    const auto plain = makePresetKey(name, category, pack);
    if (catalogueCache.hasListing())
    {
        const auto& keyed = keysOf(catalogueCache.listing(presetsFolderPath));
        if (const auto qualified = keyed.qualifiedByPath.find(file.getFullPathName());
            qualified != keyed.qualifiedByPath.end() && MetadataKeys::isQualifiedOf(qualified->second, plain))
            return { qualified->second, {}, true };
        return { plain, {}, true };
    }
    if (! catalogueCache.isChecking())
        return placeInItsFolder(file, name, category, plain);
    // The check is reading every file while the player sees the library: waiting for it here would
    // hold the message thread for as long as it takes.
    auto byFile = fileKeyOf(plain, file, presetsFolderPath);
    return { userMetadata.count(byFile) > 0 ? byFile : plain, byFile, false };
}

PresetManager::MetadataPlace PresetManager::placeInItsFolder(const juce::File& file, const juce::String& name,
                                                             const juce::String& category, const juce::String& plainKey)
{
    // Its namesakes lie beside it, or in another folder of its category ("clean" beside "Clean"):
    // keyed as a listing keys them (see keysOf), among the presets of those folders that share its
    // plain key, in listing order.
    const auto holder = packHolding(file);
    juce::Array<juce::File> folders { file.getParentDirectory() };
    auto listedCategory = category;
    if (holder.isEmpty() && file.getParentDirectory().getParentDirectory() == presetsFolderPath)
    {
        folders = LibraryNames::foldersOf(presetsFolderPath, category);
        listedCategory = LibraryNames::listedCategory(presetsFolderPath, category);
    }
    std::vector<juce::String> stems;
    size_t self = 0;
    for (const auto& folder : folders)
        for (const auto& found : Catalogue::jsonFilesIn(folder))
        {
            const auto info = catalogueCache.describe(found.file, LibraryNames::listedName(found.stem), listedCategory).info;
            if (makePresetKey(info.name, category, holder.isNotEmpty() ? holder : info.expansionPack) != plainKey)
                continue;
            if (found.file == file)
                self = stems.size();
            stems.push_back(found.stem);
        }
    auto byFile = fileKeyOf(plainKey, file, presetsFolderPath);
    if (stems.size() > 1 && MetadataKeys::owner(name.trim().toLowerCase(), stems) != self)
        return { std::move(byFile), {}, true };
    // An entry kept by its file (a change made while an earlier session's check was reading) is
    // newer than the plain one: it is the preset's now, before a change here could be overwritten
    // by it when the next complete listing settles it.
    if (const auto kept = userMetadata.find(byFile); kept != userMetadata.end())
    {
        userMetadata[plainKey] = kept->second;
        userMetadata.erase(byFile);
        saveUserMetadata();
    }
    return { plainKey, {}, true };
}

juce::String PresetManager::metadataKeyToChange(const juce::File& file, const juce::String& name, const juce::String& category,
                                                const juce::String& pack)
{
    const auto place = metadataPlaceOf(file, name, category, pack);
    return place.settled ? place.key : place.byFile;
}

std::optional<UserPresetMetadata> PresetManager::releaseEntry(const MetadataPlace& place)
{
    const auto found = userMetadata.find(place.key);
    if (found == userMetadata.end())
        return std::nullopt;
    const auto metadata = found->second;
    if (place.settled || place.key == place.byFile)
        userMetadata.erase(found);
    else
        plainKeysReleased.insert(place.key);
    return metadata;
}
} // namespace Kordo::AI
