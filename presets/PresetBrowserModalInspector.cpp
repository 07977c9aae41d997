// The browser's inspector: the preset shown with its cards and metadata, or the active rig.
#include "presets/PresetBrowserModal.h"

#include "ui/shell/NameFont.h"

namespace Kordo::UI
{
namespace
{
const juce::Colour amber { 0xffffb040 };
const juce::String noPack { "None (Core/User)" };

/** Shows the item of that text; a text no item has (a category the player typed) is shown as it
    stands, with no item chosen. */
void showInBox(juce::ComboBox& box, const juce::String& text)
{
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText(i).equalsIgnoreCase(text))
        {
            box.setSelectedItemIndex(i, juce::dontSendNotification);
            return;
        }
    box.setText(text, juce::dontSendNotification);
}

void showPack(juce::ComboBox& box, const juce::String& pack)
{
    // A pack no longer installed is offered by no item: the box falls back to "no pack".
    showInBox(box, pack.isEmpty() ? noPack : pack);
    if (box.getSelectedItemIndex() < 0)
        box.setSelectedItemIndex(0, juce::dontSendNotification);
}
} // namespace

int PresetBrowserModal::getNumRows() { return static_cast<int>(filteredRows.size()); }

void PresetBrowserModal::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (! juce::isPositiveAndBelow(row, getNumRows()))
        return;
    const auto& preset = resultAt(row);
    paintBrowserRowBackground(g, row, width, height, selected);

    if (preset.isFavorite)
    {
        g.setColour(juce::Colour(0xffffa020));
        g.setFont(juce::Font(12.0f, juce::Font::bold));
        g.drawText("FAV", 4, 0, 24, height, juce::Justification::centred, true);
    }
    g.setColour(selected ? juce::Colours::white : juce::Colour(0xffd5d5e0));
    g.setFont(NameFont::holding(preset.name, juce::Font(12.0f, selected ? juce::Font::bold : juce::Font::plain)));
    g.drawText(preset.name, 32, 0, width - 230, height, juce::Justification::centredLeft, true);

    g.setColour(amber);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    g.drawText(juce::String::repeatedString("*", preset.rating), width - 190, 0, 55, height, juce::Justification::centredLeft, true);

    g.setColour(juce::Colour(0xff858595));
    const auto& packOrStyle = preset.expansionPack.isNotEmpty() ? preset.expansionPack : preset.subCategory;
    g.setFont(NameFont::holding(packOrStyle, juce::Font(10.5f, juce::Font::italic)));
    g.drawText(packOrStyle, width - 130, 0, 124, height, juce::Justification::centredRight, true);
}

const Kordo::AI::PresetInfo* PresetBrowserModal::inspectedPreset() const
{
    return juce::isPositiveAndBelow(selectedPresetIndex, static_cast<int>(filteredRows.size())) ? &resultAt(selectedPresetIndex)
                                                                                                : nullptr;
}

void PresetBrowserModal::setMetadataControlsEditable(bool editable)
{
    juce::Component* const controls[] { &nameEditor, &subCategoryEditor, &authorEditor, &descriptionEditor,
                                        &categoryBox, &packBox, &saveMetadataButton, &deleteButton };
    for (auto* control : controls)
    {
        control->setEnabled(editable);
        control->setInterceptsMouseClicks(editable, editable);
    }
    for (auto* editor : { &nameEditor, &subCategoryEditor, &authorEditor, &descriptionEditor })
        editor->setReadOnly(! editable);
}

void PresetBrowserModal::showPresetDetails(int row, bool autoLoad)
{
    if (! juce::isPositiveAndBelow(row, getNumRows()))
        return;
    selectedPresetIndex = row;
    if (! presetManager.hasCatalogue())
    {
        // The list is still a sketch of the library (its check has not read every file yet): the
        // preset inspected is read now, so its cards, stars and metadata are what its file holds.
        auto& listed = allPresets.getReference(filteredRows[static_cast<size_t>(row)]);
        listed = presetManager.buildPresetInfo(listed.name, listed.category, listed.expansionPack);
    }
    const auto preset = resultAt(row);
    rigDeck.setPreset(preset);
    loadRigButton.setButtonText("LOAD RIG");

    nameEditor.setText(preset.name, false);
    subCategoryEditor.setText(preset.subCategory, false);
    authorEditor.setText(preset.author, false);
    descriptionEditor.setText(preset.description, false);
    // The preset's own category, also one the player typed that the box does not offer.
    showInBox(categoryBox, preset.category);
    showPack(packBox, preset.expansionPack);

    // Factory files are rewritten at every start, and a pack's preset stays as the pack has it (the
    // catalogue says which); the player's presets, whatever their names, keep edits.
    const bool readOnly = preset.isFactory;
    setMetadataControlsEditable(! readOnly);
    copyButton.setEnabled(true);
    copyButton.setInterceptsMouseClicks(true, true);

    saveMetadataButton.setButtonText(! readOnly                          ? "SAVE METADATA"
                                     : preset.expansionPack.isNotEmpty() ? "PACK READ-ONLY"
                                                                         : "FACTORY READ-ONLY");
    favoriteButton.setButtonText(preset.isFavorite ? "[FAVORITE]" : "FAVORITE");
    for (int k = 1; k <= 5; ++k)
    {
        auto& star = starButtons[static_cast<size_t>(k - 1)];
        star.setButtonText(preset.rating >= k ? "*" : "-");
        star.setColour(juce::TextButton::textColourOffId, preset.rating >= k ? amber : juce::Colour(0xff505060));
    }
    updateInspectorText();

    if (autoLoad)
        confirmAndLoadPreset(Kordo::AI::PresetIdentity::of(preset), row, {});
}

void PresetBrowserModal::showActiveRig()
{
    selectedPresetIndex = -1;
    const auto name = presetManager.getCurrentPresetName();
    const auto info = name.isNotEmpty() ? presetManager.buildPresetInfo(presetManager.getCurrentPreset()) : Kordo::AI::PresetInfo {};
    rigDeck.setPreset(info);
    nameEditor.setText(name.isNotEmpty() ? info.name : juce::String(), false);
    subCategoryEditor.setText(name.isNotEmpty() ? info.subCategory : juce::String(), false);
    authorEditor.setText(name.isNotEmpty() ? info.author : juce::String(), false);
    descriptionEditor.setText(name.isNotEmpty() ? info.description : juce::String(), false);
    // The rig's own category and pack; none while no preset is current.
    showInBox(categoryBox, name.isNotEmpty() ? info.category : juce::String());
    showPack(packBox, name.isNotEmpty() ? info.expansionPack : juce::String());

    setMetadataControlsEditable(false);
    copyButton.setEnabled(false);
    copyButton.setInterceptsMouseClicks(false, false);

    saveMetadataButton.setButtonText("ACTIVE RIG READ-ONLY");
    favoriteButton.setButtonText("FAVORITE");
    for (int k = 1; k <= 5; ++k)
    {
        auto& star = starButtons[static_cast<size_t>(k - 1)];
        star.setButtonText(juce::String(k));
        star.setColour(juce::TextButton::textColourOffId, juce::Colour(0xff555566));
    }
    updateInspectorText();
}

void PresetBrowserModal::updateInspectorText()
{
    juce::String text { "Rig Inspector & Visual Topology Snapshot" };
    if (const auto* preset = inspectedPreset())
        text << "  *  INSPECTING: " << preset->name << " (" << preset->category << ")";
    else if (const auto name = presetManager.getCurrentPresetName(); name.isNotEmpty())
    {
        const auto category = presetManager.getCurrentCategory();
        text << "  *  ACTIVE RIG: " << name << " (" << (category.isEmpty() ? juce::String("User") : category) << ")";
    }
    else
        text << "  *  ACTIVE RIG: Initialized / Custom";
    inspectorLabel.setFont(NameFont::holding(text, inspectorFont));
    inspectorLabel.setText(text, juce::dontSendNotification);
    for (auto* field : { &nameEditor, &subCategoryEditor, &authorEditor, &descriptionEditor })
        fitNameFont(*field);
}

void PresetBrowserModal::fitNameFont(juce::TextEditor& editor)
{
    // A name typed or shown in a field, in a typeface that holds its characters.
    NameFont::fitField(editor, &editor == &searchBox ? searchFont : metadataFont);
}
} // namespace Kordo::UI
