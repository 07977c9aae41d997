#include "presets/browser/LibraryRules.h"

#include "presets/CaseBlind.h"

#include <unordered_map>
#include <utility>
#include <vector>

namespace Kordo::UI::LibraryRules
{
namespace
{
bool isUserCategory(const juce::String& category) { return category.equalsIgnoreCase("User"); }

} // namespace

Verdict both(Verdict a, Verdict b)
{
    return { a.passes && b.passes, (a.final && b.final) || (a.final && ! a.passes) || (b.final && ! b.passes) };
}

void Tally::add(Verdict verdict)
{
    counted += verdict.passes ? 1 : 0;
    known = known && verdict.final;
}

RowRule::RowRule(const LibraryRow& row)
{
    if (row.isExpansion)
    {
        kind = Kind::pack;
        packName = row.packName;
    }
    else if (row.isHeader)
        kind = Kind::everything;
    else if (row.id.equalsIgnoreCase("FAVORITES"))
        kind = Kind::favourites;
    else if (row.id.equalsIgnoreCase("USER"))
        kind = Kind::user;
    else if (row.id.equalsIgnoreCase("FACTORY"))
        kind = Kind::factory;
}

bool RowRule::operator()(const Kordo::AI::PresetInfo& preset) const
{
    switch (kind)
    {
        case Kind::pack:
            return preset.expansionPack.equalsIgnoreCase(packName);
        case Kind::favourites:
            return preset.isFavorite;
        case Kind::user:
            return isUserCategory(preset.category) || (! preset.isFactory && preset.expansionPack.isEmpty());
        case Kind::factory:
            // The factory set alone: the player's presets are theirs in whatever category they saved
            // them, and a pack's copy of a factory preset is the pack's, listed under its pack.
            return preset.expansionPack.isEmpty() && preset.isFactory;
        case Kind::everything:
            break;
    }
    return true;
}

Verdict RowRule::judge(const Kordo::AI::PresetInfo& preset) const
{
    const bool passes = (*this)(preset);
    if (! preset.sketched)
        return { passes, true };
    // What a sketch knows: its folder's category and, for a pack's file, the pack (a file of the
    // library's own folders may name a pack, which only reading it shows); that a file the factory
    // installer writes is the factory's, never the player's (whether it names a pack, only reading
    // it shows); its rating and favourite when the user's stored ones decide them.
    const bool packKnown = preset.expansionPack.isNotEmpty();
    switch (kind)
    {
        case Kind::everything: return { passes, true };
        case Kind::pack: return { passes, packKnown };
        case Kind::favourites: return { passes, preset.ratingKnown };
        case Kind::user: return { passes, isUserCategory(preset.category) || packKnown || preset.isInstalledFactoryFile };
        case Kind::factory: return { passes, packKnown };
    }
    return { passes, false };
}

bool lists(const LibraryRow& row, const Kordo::AI::PresetInfo& preset) { return RowRule(row)(preset); }

CategoryRule::CategoryRule(const juce::String& chosen)
    : category(chosen), everything(chosen.isEmpty() || chosen.equalsIgnoreCase("ALL_CATEGORIES"))
{
}

bool CategoryRule::operator()(const Kordo::AI::PresetInfo& preset) const
{
    return everything || preset.category.equalsIgnoreCase(category) || preset.subCategory.equalsIgnoreCase(category)
           || preset.tags.contains(category, true);
}

Verdict CategoryRule::judge(const Kordo::AI::PresetInfo& preset) const
{
    const bool passes = (*this)(preset);
    // A sketch's folder is its category; its sub-category and tags are the file's to say.
    return { passes, everything || ! preset.sketched || preset.category.equalsIgnoreCase(category) };
}

bool inCategory(const juce::String& category, const Kordo::AI::PresetInfo& preset)
{
    return CategoryRule(category)(preset);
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

Verdict judgeQuery(const juce::String& lowerCaseQuery, const Kordo::AI::PresetInfo& preset)
{
    // A sketch's stored name, author, description and tags are not known yet.
    return { matchesQuery(lowerCaseQuery, preset), lowerCaseQuery.isEmpty() || ! preset.sketched };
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
        {
            const RowRule listed(row);
            Tally tally;
            for (const auto& preset : presets)
                tally.add(listed.judge(preset));
            row.count = tally.count();
        }

    juce::StringArray shownPacks;
    for (const auto& pack : packs)
    {
        // Two installed folders of one pack name are one pack to the user.
        if (shownPacks.contains(pack.name, true))
            continue;
        shownPacks.add(pack.name);
        LibraryRow row { pack.id, pack.name, 0, false, true, pack.name };
        // Counted as listed, never as the pack's folders say: the number is what a click shows.
        const RowRule listed(row);
        Tally tally;
        for (const auto& preset : presets)
            tally.add(listed.judge(preset));
        row.count = tally.count();
        rows.add(row);
    }
    return rows;
}

juce::Array<CategoryRow> buildCategoryRows(const LibraryRow& source, const juce::StringArray& categories,
                                           const juce::Array<Kordo::AI::PresetInfo>& presets)
{
    // The source's categories, then any other category a preset it lists has (a favourite of the
    // player's own "User" among the favourites), so no listed preset lacks its category's row.
    // One row per category whatever the case of its letters ("clean" is "Clean").
    juce::StringArray offered;
    for (const auto& category : categories)
        offered.addIfNotAlreadyThere(category, true);
    const RowRule listed(source);
    for (const auto& preset : presets)
        if (preset.category.isNotEmpty() && listed(preset))
            offered.addIfNotAlreadyThere(preset.category, true);

    // Each row counts what choosing it lists (inCategory): the presets the source lists whose
    // category, sub-category or a tag is the row's, each once.
    std::unordered_map<juce::String, std::vector<int>, Kordo::AI::CaseBlindHash, Kordo::AI::CaseBlindEqual> rowsNamed;
    for (int i = 0; i < offered.size(); ++i)
        rowsNamed[offered[i]].push_back(i);
    std::vector<int> counts(static_cast<size_t>(offered.size()), 0);
    std::vector<int> lastCounted(counts.size(), -1); // the preset a row last counted
    Tally total;
    // Presets not read yet: one the source may or may not list leaves every row unknown; one it
    // surely lists is surely in its folder's category, but may be in any other too.
    bool undecided = false;
    juce::StringArray sketchedCategories;
    for (int p = 0; p < presets.size(); ++p)
    {
        const auto& preset = presets.getReference(p);
        const auto verdict = listed.judge(preset);
        total.add(verdict);
        // Two categories already leave every row unknown; a folder's presets come one after another.
        if (preset.sketched && (verdict.passes || ! verdict.final) && sketchedCategories.size() < 2
            && (sketchedCategories.isEmpty() || preset.category != sketchedCategories[sketchedCategories.size() - 1]))
            sketchedCategories.addIfNotAlreadyThere(preset.category, true);
        undecided = undecided || (preset.sketched && ! verdict.final);
        if (! verdict.passes)
            continue;
        const auto count = [&](const juce::String& text) {
            if (const auto found = rowsNamed.find(text); found != rowsNamed.end())
                for (const int row : found->second)
                    if (std::exchange(lastCounted[static_cast<size_t>(row)], p) != p)
                        ++counts[static_cast<size_t>(row)];
        };
        count(preset.category);
        count(preset.subCategory);
        for (const auto& tag : preset.tags)
            count(tag);
    }

    const auto known = [&](const juce::String& category) {
        return ! undecided
               && (sketchedCategories.isEmpty() || (sketchedCategories.size() == 1 && sketchedCategories[0].equalsIgnoreCase(category)));
    };
    juce::Array<CategoryRow> rows { { "ALL_CATEGORIES", "All Categories (" + RowCount::text(total.count()) + ")", total.count() } };
    for (int i = 0; i < offered.size(); ++i)
        rows.add({ offered[i], offered[i], known(offered[i]) ? counts[static_cast<size_t>(i)] : RowCount::notYetKnown });
    return rows;
}
} // namespace Kordo::UI::LibraryRules
