#pragma once

#include "presets/PresetInfo.h"
#include "presets/browser/CategoryRow.h"
#include "presets/browser/LibraryRow.h"
#include "presets/browser/RowCount.h"

namespace Kordo::UI::LibraryRules
{
/** A rule's answer for one preset, and whether it is final: a preset listed before its file was
    read (`PresetInfo::sketched`) may answer otherwise once it is. */
struct Verdict
{
    bool passes = true;
    bool final = true;
};

/** Both rules' answer: final when both are, or when one that is final already says no. */
Verdict both(Verdict a, Verdict b);

/** Counts presets by their verdicts: `RowCount::notYetKnown` while any verdict is not final. */
class Tally
{
public:
    void add(Verdict verdict);
    int count() const { return known ? counted : RowCount::notYetKnown; }

private:
    int counted = 0;
    bool known = true;
};

/** Whether a library row lists the preset; the same rule counts the row. USER takes the player's
    presets in every category they saved into, FACTORY the factory set alone. Headings and an
    empty row list everything. */
bool lists(const LibraryRow& row, const Kordo::AI::PresetInfo& preset);

/** `lists` for one row, with the row's kind worked out once: a pass over a library of thousands
    asks it of every preset. */
class RowRule
{
public:
    explicit RowRule(const LibraryRow& row);
    bool operator()(const Kordo::AI::PresetInfo& preset) const;
    /** The same, with whether the answer is final. */
    Verdict judge(const Kordo::AI::PresetInfo& preset) const;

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
    Verdict judge(const Kordo::AI::PresetInfo& preset) const;

private:
    juce::String category;
    bool everything = true;
};

/** Whether a trimmed, lower-case query is part of the preset's name, category, sub-category,
    author, description, pack or a tag. */
bool matchesQuery(const juce::String& lowerCaseQuery, const Kordo::AI::PresetInfo& preset);
Verdict judgeQuery(const juce::String& lowerCaseQuery, const Kordo::AI::PresetInfo& preset);

/** The sidebar: quick filters, the factory library and one row per pack name, each counted by
    the rule that lists it (`lists`), so a row's number is what a click on it shows; a count that
    depends on a file not read yet is `RowCount::notYetKnown`. */
juce::Array<LibraryRow> buildLibraryRows(const juce::Array<Kordo::AI::PresetInfo>& presets,
                                         const juce::Array<Kordo::AI::ExpansionPackInfo>& packs);

/** "All Categories (N)" over what `source` lists, then each of `categories` and any other
    category of a preset the source lists (ignoring case), each counted by the rule that lists it
    (`lists` and `inCategory`): a row's number is what choosing it shows, or
    `RowCount::notYetKnown`. */
juce::Array<CategoryRow> buildCategoryRows(const LibraryRow& source, const juce::StringArray& categories,
                                           const juce::Array<Kordo::AI::PresetInfo>& presets);
} // namespace Kordo::UI::LibraryRules
