#include "presets/PresetCatalogueCache.h"

namespace Kordo::AI
{
const PresetCatalogueCache::Description* PresetCatalogueCache::find(const juce::File& file,
                                                                    const PresetFiles::FileSignature& signature,
                                                                    const juce::String& name,
                                                                    const juce::String& category) const
{
    const auto found = entries.find(file.getFullPathName());
    if (found == entries.end() || ! signature.exists() || found->second.signature != signature
        || found->second.name != name || found->second.category != category)
        return nullptr;
    return &found->second.description;
}

void PresetCatalogueCache::store(const juce::File& file, const PresetFiles::FileSignature& signature,
                                 const juce::String& name, const juce::String& category, const Description& description)
{
    if (signature.exists())
        entries[file.getFullPathName()] = { signature, name, category, description };
    else
        entries.erase(file.getFullPathName());
}

void PresetCatalogueCache::keepOnly(const std::set<juce::String>& paths)
{
    for (auto entry = entries.begin(); entry != entries.end();)
        entry = paths.count(entry->first) > 0 ? std::next(entry) : entries.erase(entry);
}
} // namespace Kordo::AI
