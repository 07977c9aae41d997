// The browser's library side: reading the library, the sidebar and category rows, the result list.
#include "presets/PresetBrowserModal.h"

#include "presets/browser/LibraryRules.h"

namespace Kordo::UI
{
namespace
{
// Long enough to take a word typed at speed as one change, short enough to feel instant.
constexpr int searchDelayMs = 40;
// How often a hidden browser looks whether the editor's first catalogue is ready.
constexpr int preparePollMs = 250;

juce::String presetCount(int count) { return RowCount::text(count) + (count == 1 ? " Preset" : " Presets"); }
} // namespace

void PresetBrowserModal::refreshLibrary(const juce::String& nameToSelect, const juce::String& categoryToSelect,
                                        const juce::String& packToSelect)
{
    refreshLibrarySelecting(Kordo::AI::PresetIdentity { nameToSelect, categoryToSelect, packToSelect }, categoryToSelect);
}

void PresetBrowserModal::refreshLibrarySelecting(const Kordo::AI::PresetIdentity& toSelect, const juce::String& categoryToSelect)
{
    libraryChanged = false;
    auto librarySelection = expansionsPane.getSelectedId();
    if (librarySelection.isEmpty())
        librarySelection = "ALL";

    // The same list as the last refresh took (as when the browser was made ready while nobody
    // waited, then opened): its sidebar, pack list and categories stand as they are.
    auto listed = presetManager.refreshSharedPresetList();
    if (listed == listedPresets)
    {
        if (categoryToSelect.isNotEmpty())
            rebuildCategories(categoryToSelect);
        applyFilters(toSelect);
        return;
    }
    listedPresets = std::move(listed);
    allPresets = *listedPresets;

    packBox.clear(juce::dontSendNotification);
    packBox.addItem("None (Core/User)", 1);
    const auto packs = presetManager.getInstalledPacks();
    for (int i = 0; i < packs.size(); ++i)
        packBox.addItem(packs.getReference(i).name, i + 2);

    expansionsPane.setRows(LibraryRules::buildLibraryRows(allPresets, packs));
    expansionsPane.selectById(librarySelection);

    rebuildCategories(categoryToSelect);
    applyFilters(toSelect);
}

void PresetBrowserModal::rebuildCategories(const juce::String& categoryToSelect)
{
    auto target = categoryToSelect.isNotEmpty() ? categoryToSelect : categoriesPane.getSelectedId();
    if (target.isEmpty())
        target = "ALL_CATEGORIES";

    const auto source = expansionsPane.getSelectedRow();
    const auto categories = presetManager.getCategoriesForSource(source.isExpansion ? source.packName : source.id, allPresets);

    categoriesPane.setTitle("CATEGORIES");
    categoriesPane.setRows(LibraryRules::buildCategoryRows(source, categories, allPresets));
    categoriesPane.selectById(target);
}

const Kordo::AI::PresetInfo& PresetBrowserModal::resultAt(int row) const
{
    return allPresets.getReference(filteredRows[static_cast<size_t>(row)]);
}

int PresetBrowserModal::rowOf(const Kordo::AI::PresetIdentity& preset) const
{
    if (! preset.isEmpty())
        for (size_t row = 0; row < filteredRows.size(); ++row)
            if (preset.matches(resultAt(static_cast<int>(row))))
                return static_cast<int>(row);
    return -1;
}

juce::Array<Kordo::AI::PresetInfo> PresetBrowserModal::getResultList() const
{
    juce::Array<Kordo::AI::PresetInfo> list;
    list.ensureStorageAllocated(static_cast<int>(filteredRows.size()));
    for (size_t row = 0; row < filteredRows.size(); ++row)
        list.add(resultAt(static_cast<int>(row)));
    return list;
}

void PresetBrowserModal::applyFilters(const Kordo::AI::PresetIdentity& toSelect)
{
    // This pass reads the search box as it is now: a key still waiting is taken with it.
    stopTimer();
    filteredRows.clear();
    const auto source = expansionsPane.getSelectedRow();
    const auto category = categoriesPane.getSelectedId();
    const auto query = searchBox.getText().trim().toLowerCase();

    removePackButton.setEnabled(source.isExpansion);
    removePackButton.setColour(juce::TextButton::buttonColourId, juce::Colour(source.isExpansion ? 0xff3a1f28 : 0xff22222a));
    removePackButton.setColour(juce::TextButton::textColourOffId, juce::Colour(source.isExpansion ? 0xffff6090 : 0xff555566));

    // In memory, over the listing the last refresh took: a key costs no look at the disk.
    // Presets not read yet are listed as far as their names and folders tell; the count waits for
    // the rest (a favourite the file alone says is one is not among them yet).
    const LibraryRules::RowRule listed(source);
    const LibraryRules::CategoryRule chosen(category);
    LibraryRules::Tally shown;
    for (int i = 0; i < allPresets.size(); ++i)
    {
        const auto& preset = allPresets.getReference(i);
        const auto verdict = LibraryRules::both(LibraryRules::both(listed.judge(preset), chosen.judge(preset)),
                                                LibraryRules::judgeQuery(query, preset));
        shown.add(verdict);
        if (verdict.passes)
            filteredRows.push_back(i);
    }

    // The preset bar's previous and next then step through what the browser shows (and nothing
    // a hidden browser prepares).
    if (! preparing)
        presetManager.setNavigationList(listedPresets, filteredRows);

    resultCountLabel.setText(presetCount(shown.count()), juce::dontSendNotification);
    resultsList.updateContent();
    resultsList.repaint();

    // The row of the very preset: a pack's copy of a factory preset is not the factory one.
    const auto current = presetManager.getCurrentPreset();
    // A cancelled prompt goes back to the preset that plays, wherever this pass put its row.
    lastLoadedRow = rowOf(current);
    const int found = toSelect.isEmpty() ? lastLoadedRow : rowOf(toSelect);

    const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallbacks, true);
    if (found >= 0)
    {
        resultsList.selectRow(found, false, true);
        showPresetDetails(found, false);
    }
    else
    {
        resultsList.deselectAllRows();
        showActiveRig();
    }
    updateInspectorText();
}

void PresetBrowserModal::clearFilters()
{
    searchBox.setText({}, juce::dontSendNotification);
    expansionsPane.selectById("ALL");
    rebuildCategories("ALL_CATEGORIES");
    applyFilters({});
}

void PresetBrowserModal::textEditorTextChanged(juce::TextEditor& editor)
{
    // Filtering inside this callback would hold up the keys typed after it: the pass runs once
    // the typing pauses, over the whole text.
    fitNameFont(editor);
    if (&editor == &searchBox)
        startTimer(searchDelayMs);
}

void PresetBrowserModal::timerCallback() { applyFilters({}); }

void PresetBrowserModal::LibraryWatch::onPresetListChanged()
{
    browser.libraryChanged = true;
    browser.triggerAsyncUpdate();
}

void PresetBrowserModal::handleAsyncUpdate()
{
    // Shown at once when open (a save from the prompt, a finished check of the disk), keeping
    // what the player was looking at; a hidden browser reads the library when it opens.
    if (! libraryChanged || ! isShowing())
        return;
    // The very preset inspected (a pack's is not the library's namesake), in the category shown.
    const auto* inspected = inspectedPreset();
    refreshLibrarySelecting(inspected != nullptr ? Kordo::AI::PresetIdentity::of(*inspected) : Kordo::AI::PresetIdentity {}, {});
}

void PresetBrowserModal::prepareOnceTheCatalogueIsReady()
{
    preparePoll.onTick = [this] {
        if (isVisible())
        {
            preparePoll.stopTimer();
            return;
        }
        // The check's sketch will do: what is drawn for the first time is the same.
        if (! presetManager.hasCatalogueAtHand())
            return;
        preparePoll.stopTimer();
        // Everything the first opening would draw for the first time (the lists, fonts and glyphs
        // the rest of the editor never uses) is drawn now, off screen, while nobody waits.
        const juce::ScopedValueSetter<bool> quiet(preparing, true);
        refreshLibrary({}, {});
        juce::Image scratch(juce::Image::ARGB, juce::jmax(1, getWidth()), juce::jmax(1, getHeight()), true);
        juce::Graphics g(scratch);
        paintEntireComponent(g, true);
    };
    preparePoll.startTimer(preparePollMs);
}
} // namespace Kordo::UI
