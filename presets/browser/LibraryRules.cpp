#include "presets/browser/LibraryRules.h"

#include <map>

namespace Kordo::UI::LibraryRules
{
namespace
{
bool isUserCategory(const juce::String& category) { return category.equalsIgnoreCase("User"); }
} // namespace

bool lists(const LibraryRow& row, const Kordo::AI::PresetInfo& preset)
{
    if (row.isExpansion)
        return preset.expansionPack.equalsIgnoreCase(row.packName);
    if (row.isHeader)
        return true;
    if (row.id.equalsIgnoreCase("FAVORITES"))
        return preset.isFavorite;
    if (row.id.equalsIgnoreCase("USER"))
        return isUserCategory(preset.category) || (! preset.isFactory && preset.expansionPack.isEmpty());
    // A pack's copy of a factory preset is the pack's: it is listed under its pack, not here.
    if (row.id.equalsIgnoreCase("FACTORY"))
        return preset.expansionPack.isEmpty() && (preset.isFactory || ! isUserCategory(preset.category));
    return true;
}

bool inCategory(const juce::String& category, const Kordo::AI::PresetInfo& preset)
{
    if (category.isEmpty() || category.equalsIgnoreCase("ALL_CATEGORIES"))
        return true;
    return preset.category.equalsIgnoreCase(category) || preset.subCategory.equalsIgnoreCase(category)
           || preset.tags.contains(category, true);
}

bool matchesQuery(const juce::String& lowerCaseQuery, const Kordo::AI::PresetInfo& preset)
{
    if (lowerCaseQuery.isEmpty())
        return true;
    for (const auto* field : { &preset.name, &preset.category, &preset.subCategory, &preset.author, &preset.description,
                               &preset.expansionPack })
        if (field->containsIgnoreCase(lowerCaseQuery))
            return true;
    for (const auto& tag : preset.tags)
        if (tag.containsIgnoreCase(lowerCaseQuery))
            return true;
    return false;
}

juce::Array<LibraryRow> buildLibraryRows(const juce::Array<Kordo::AI::PresetInfo>& presets,
                                         const juce::Array<Kordo::AI::ExpansionPackInfo>& packs)
{
    const auto heading = [](const char* id, const char* label) { return LibraryRow { id, label, -1, true, false, {} }; };
    juce::Array<LibraryRow> rows {
        heading("HEADER_QUICK", "QUICK FILTERS"), { "ALL", "All Presets", 0, false, false, {} },
        { "FAVORITES", "Favorites (FAV)", 0, false, false, {} }, { "USER", "User Presets", 0, false, false, {} },
        heading("HEADER_CORE", "CORE LIBRARY"), { "FACTORY", "Factory Presets", 0, false, false, {} },
        heading("HEADER_EXP", "EXPANSION PACKS"),
    };
    for (auto& row : rows)
        if (! row.isHeader)
            for (const auto& preset : presets)
                row.count += lists(row, preset) ? 1 : 0;

    juce::StringArray shownPacks;
    for (const auto& pack : packs)
    {
        // Two installed folders of one pack name are one pack to the user.
        if (shownPacks.contains(pack.name, true))
            continue;
        shownPacks.add(pack.name);
        rows.add({ pack.id, pack.name, pack.presetCount, false, true, pack.name });
    }
    return rows;
}

juce::Array<CategoryRow> buildCategoryRows(const LibraryRow& source, const juce::StringArray& categories,
                                           const juce::Array<Kordo::AI::PresetInfo>& presets)
{
    std::map<juce::String, int> perCategory;
    int total = 0;
    for (const auto& preset : presets)
        if (lists(source, preset))
        {
            ++perCategory[preset.category];
            ++total;
        }

    juce::Array<CategoryRow> rows { { "ALL_CATEGORIES", "All Categories (" + juce::String(total) + ")", total } };
    for (const auto& category : categories)
    {
        const auto counted = perCategory.find(category);
        rows.add({ category, category, counted == perCategory.end() ? 0 : counted->second });
    }
    return rows;
}
} // namespace Kordo::UI::LibraryRules
