#pragma once

#include "presets/PresetInfo.h"
#include "presets/browser/CategoryRow.h"
#include "presets/browser/LibraryRow.h"

namespace Kordo::UI::LibraryRules
{
/** Whether a library row lists the preset; the same rule counts the row. A preset of a custom
    category outside any pack is neither "User" nor factory-made, so both USER and FACTORY take
    it. Headings and an empty row list everything. */
bool lists(const LibraryRow& row, const Kordo::AI::PresetInfo& preset);

/** `lists` for one row, with the row's kind worked out once: a pass over a library of thousands
    asks it of every preset. */
class RowRule
{
public:
    explicit RowRule(const LibraryRow& row);
    bool operator()(const Kordo::AI::PresetInfo& preset) const;

private:
    enum class Kind { pack, everything, favourites, user, factory };
    Kind kind = Kind::everything;
    juce::String packName;
};

/** Whether the category list's choice lets the preset through: every preset under
    "ALL_CATEGORIES", else one whose category, sub-category or a tag is that choice. */
bool inCategory(const juce::String& category, const Kordo::AI::PresetInfo& preset);

/** `inCategory` for one choice, "every category" worked out once. */
class CategoryRule
{
public:
    explicit CategoryRule(const juce::String& category);
    bool operator()(const Kordo::AI::PresetInfo& preset) const;

private:
    juce::String category;
    bool everything = true;
};

/** Whether a trimmed, lower-case query is part of the preset's name, category, sub-category,
    author, description, pack or a tag. */
bool matchesQuery(const juce::String& lowerCaseQuery, const Kordo::AI::PresetInfo& preset);

/** The sidebar: quick filters, the factory library and one row per pack name, each counted by
    the rule that lists it (`lists`), so a row's number is what a click on it shows. */
juce::Array<LibraryRow> buildLibraryRows(const juce::Array<Kordo::AI::PresetInfo>& presets,
                                         const juce::Array<Kordo::AI::ExpansionPackInfo>& packs);

/** "All Categories (N)" over what `source` lists, then each of `categories` and any other
    category of a preset the source lists (ignoring case), each counted by the rule that lists it
    (`lists` and `inCategory`): a row's number is what choosing it shows. */
juce::Array<CategoryRow> buildCategoryRows(const LibraryRow& source, const juce::StringArray& categories,
                                           const juce::Array<Kordo::AI::PresetInfo>& presets);
} // namespace Kordo::UI::LibraryRules
