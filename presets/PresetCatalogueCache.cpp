#include "presets/PresetCatalogueCache.h"

#include <utility>

namespace Kordo::AI
{
const PresetCatalogueCache::Description* PresetCatalogueCache::find(const juce::File& file,
                                                                    const PresetFiles::FileSignature& signature,
                                                                    const juce::String& name, const juce::String& category)
{
    const auto found = entries.find(file.getFullPathName());
    if (found == entries.end() || ! signature.exists() || found->second.signature != signature
        || found->second.name != name || found->second.category != category)
        return nullptr;
    found->second.listedIn = listing;
    return &found->second.description;
}

const PresetCatalogueCache::Description& PresetCatalogueCache::store(const juce::File& file,
                                                                     const PresetFiles::FileSignature& signature,
                                                                     const juce::String& name, const juce::String& category,
                                                                     Description description)
{
    if (! signature.exists())
    {
        entries.erase(file.getFullPathName());
        unstored = std::move(description);
        return unstored;
    }
    auto& entry = entries[file.getFullPathName()];
    entry = { signature, name, category, std::move(description), listing };
    return entry.description;
}

void PresetCatalogueCache::dropUnlisted()
{
    for (auto entry = entries.begin(); entry != entries.end();)
        entry = entry->second.listedIn == listing ? std::next(entry) : entries.erase(entry);
}
} // namespace Kordo::AI
