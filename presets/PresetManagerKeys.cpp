// Which key each preset's rating and favourite are stored under (see MetadataKeys).
#include "presets/PresetManager.h"

#include "presets/MetadataKeys.h"

#include <unordered_map>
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
            auto qualified = MetadataKeys::qualified(key, file.getRelativePathFrom(presetsFolderPath).replaceCharacter('\\', '/'));
            keyed.qualifiedByPath[file.getFullPathName()] = qualified;
            keyed.keys[group[k]] = std::move(qualified);
        }
    }

    if (keepEntriesWithTheirFiles(listedKeys, keyed))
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

juce::String PresetManager::metadataKeyOf(const juce::File& file, const juce::String& name, const juce::String& category,
                                          const juce::String& pack)
{
    const auto plain = makePresetKey(name, category, pack);
    const auto& keyed = keysOf(catalogueCache.listing(presetsFolderPath));
    if (const auto qualified = keyed.qualifiedByPath.find(file.getFullPathName());
        qualified != keyed.qualifiedByPath.end() && MetadataKeys::isQualifiedOf(qualified->second, plain))
        return qualified->second;
    return plain;
}
} // namespace Kordo::AI
