// The browser's library side: reading the library, the sidebar and category rows, the result list.
#include "presets/PresetBrowserModal.h"

#include "presets/browser/LibraryRules.h"

namespace Kordo::UI
{
void PresetBrowserModal::refreshLibrary(const juce::String& nameToSelect, const juce::String& categoryToSelect,
                                        const juce::String& packToSelect)
{
    auto librarySelection = expansionsPane.getSelectedId();
    if (librarySelection.isEmpty())
        librarySelection = "ALL";

    allPresets = presetManager.refreshPresetList();

    packBox.clear(juce::dontSendNotification);
    packBox.addItem("None (Core/User)", 1);
    const auto packs = Kordo::AI::PresetManager::scanExpansions();
    for (int i = 0; i < packs.size(); ++i)
        packBox.addItem(packs.getReference(i).name, i + 2);

    expansionsPane.setRows(LibraryRules::buildLibraryRows(allPresets, packs));
    expansionsPane.selectById(librarySelection);

    rebuildCategories(categoryToSelect, allPresets);
    applyFilters({ nameToSelect, categoryToSelect, packToSelect }, allPresets);
}

void PresetBrowserModal::rebuildCategories(const juce::String& categoryToSelect, const juce::Array<Kordo::AI::PresetInfo>& library)
{
    auto target = categoryToSelect.isNotEmpty() ? categoryToSelect : categoriesPane.getSelectedId();
    if (target.isEmpty())
        target = "ALL_CATEGORIES";

    const auto source = expansionsPane.getSelectedRow();
    const auto categories = presetManager.getCategoriesForSource(source.isExpansion ? source.packName : source.id, library);

    categoriesPane.setTitle("CATEGORIES");
    categoriesPane.setRows(LibraryRules::buildCategoryRows(source, categories, library));
    categoriesPane.selectById(target);
}

void PresetBrowserModal::applyFilters(const Kordo::AI::PresetIdentity& toSelect)
{
    applyFilters(toSelect, presetManager.refreshPresetList());
}

void PresetBrowserModal::applyFilters(const Kordo::AI::PresetIdentity& toSelect, const juce::Array<Kordo::AI::PresetInfo>& library)
{
    filteredPresets.clear();
    const auto source = expansionsPane.getSelectedRow();
    const auto category = categoriesPane.getSelectedId();
    const auto query = searchBox.getText().trim().toLowerCase();

    removePackButton.setEnabled(source.isExpansion);
    removePackButton.setColour(juce::TextButton::buttonColourId, juce::Colour(source.isExpansion ? 0xff3a1f28 : 0xff22222a));
    removePackButton.setColour(juce::TextButton::textColourOffId, juce::Colour(source.isExpansion ? 0xffff6090 : 0xff555566));

    for (const auto& preset : library)
        if (LibraryRules::lists(source, preset) && LibraryRules::inCategory(category, preset)
            && LibraryRules::matchesQuery(query, preset))
            filteredPresets.add(preset);

    // The preset bar's previous and next then step through what the browser shows.
    presetManager.setNavigationList(filteredPresets);

    resultCountLabel.setText(juce::String(filteredPresets.size()) + " Presets", juce::dontSendNotification);
    resultsList.updateContent();
    resultsList.repaint();

    // The row of the very preset: a pack's copy of a factory preset is not the factory one.
    const auto target = toSelect.isEmpty() ? presetManager.getCurrentPreset() : toSelect;
    int found = -1;
    if (! target.isEmpty())
        for (int i = 0; i < filteredPresets.size() && found < 0; ++i)
            if (target.matches(filteredPresets.getReference(i)))
                found = i;

    if (found >= 0)
    {
        const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallbacks, true);
        resultsList.selectRow(found, false, true);
        showPresetDetails(found, false);
        lastLoadedRow = found;
    }
    else
    {
        const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallbacks, true);
        resultsList.deselectAllRows();
        showActiveRig();
        lastLoadedRow = -1;
    }
    updateInspectorText();
}

void PresetBrowserModal::clearFilters()
{
    searchBox.setText({}, juce::dontSendNotification);
    expansionsPane.selectById("ALL");
    const auto library = presetManager.refreshPresetList();
    rebuildCategories("ALL_CATEGORIES", library);
    applyFilters({}, library);
}

void PresetBrowserModal::textEditorTextChanged(juce::TextEditor& editor)
{
    if (&editor == &searchBox)
        applyFilters({});
}
} // namespace Kordo::UI
