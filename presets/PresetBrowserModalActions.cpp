// What the browser's buttons, list gestures, pack dialogs and dropped files do.
#include "presets/PresetBrowserModal.h"

#include "presets/PresetFiles.h"
#include "ui/shell/DialogFolders.h"

namespace Kordo::UI
{
namespace
{
bool isPackArchive(const juce::File& file) { return file.hasFileExtension(".zip;.varnpack"); }
} // namespace

void PresetBrowserModal::selectResultRowQuietly(int row)
{
    const juce::ScopedValueSetter<bool> quiet(suppressSelectionCallbacks, true);
    resultsList.selectRow(row, false, true);
    showPresetDetails(row, false);
}

void PresetBrowserModal::confirmAndLoadPreset(const juce::String& name, const juce::String& category, int row,
                                              std::function<void()> onLoaded)
{
    // A pack's preset loads from its pack, even where the library holds one of the same name.
    const auto pack = juce::isPositiveAndBelow(row, getNumRows()) ? resultAt(row).expansionPack : juce::String();
    // The prompt closes without an answer when the browser goes first; these also check.
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    presetManager.promptDiscardUnsavedChanges(
        this,
        [self, name, category, pack, onLoaded] {
            if (self == nullptr)
                return;
            if (! self->presetManager.loadPreset(name, category, pack))
                self->setStatus("Could not load '" + name + "': " + self->presetManager.getLastError());
            // By identity: the list may have been refreshed while the prompt was open.
            self->lastLoadedRow = self->rowOf(self->presetManager.getCurrentPreset());
            if (onLoaded)
                onLoaded();
        },
        [self] {
            if (self != nullptr && juce::isPositiveAndBelow(self->lastLoadedRow, self->getNumRows()))
                self->selectResultRowQuietly(self->lastLoadedRow);
        });
}

void PresetBrowserModal::selectedRowsChanged(int lastRowSelected)
{
    if (suppressSelectionCallbacks || ! juce::isPositiveAndBelow(lastRowSelected, getNumRows()))
        return;
    showPresetDetails(lastRowSelected, autoLoadEnabled);
}

void PresetBrowserModal::listBoxItemDoubleClicked(int row, const juce::MouseEvent&) { returnKeyPressed(row); }

void PresetBrowserModal::returnKeyPressed(int row)
{
    if (suppressSelectionCallbacks || ! juce::isPositiveAndBelow(row, getNumRows()))
        return;
    showPresetDetails(row, false);
    const auto preset = resultAt(row);
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    confirmAndLoadPreset(preset.name, preset.category, row, [self] {
        if (self != nullptr)
            self->close();
    });
}

void PresetBrowserModal::toggleAutoLoad()
{
    autoLoadEnabled = ! autoLoadEnabled;
    updateAutoLoadButton();
    setStatus(autoLoadEnabled ? "Auto-Load ON: Presets load instantly into DSP engine as you browse"
                              : "Auto-Load OFF: Click LOAD RIG or double-click to load presets");
    focusResults();
}

void PresetBrowserModal::copySelected()
{
    const auto* preset = inspectedPreset();
    if (preset == nullptr)
        return;
    const auto name = preset->name, category = preset->category;
    // The copy takes the first free "_Copy" name; say and select the one it really gets.
    const auto copyName = Kordo::AI::PresetFiles::firstFreeCopyName(
        Kordo::AI::PresetManager::getPresetsFolder().getChildFile("User"), name);
    if (! presetManager.duplicatePreset(name, category, preset->expansionPack))
    {
        setStatus("Could not copy '" + name + "': " + presetManager.getLastError());
        return;
    }
    setStatus("Copied preset '" + name + "' to User Category as '" + copyName + "'");
    refreshLibrary(copyName, "User");
    focusResults();
}

void PresetBrowserModal::deleteSelected()
{
    const auto* preset = inspectedPreset();
    if (preset == nullptr)
        return;
    const auto name = preset->name, category = preset->category, pack = preset->expansionPack;
    // The dialog dies with the browser, and its answer does nothing then.
    dialogs.ask("DELETE PRESET", "Are you sure you want to delete '" + name + "'?", "DELETE", [this, name, category, pack] {
        presetManager.deletePreset(name, category, pack);
        refreshLibrary({}, {});
        focusResults();
    });
}

void PresetBrowserModal::openPresetsFolder()
{
    const auto folder = Kordo::AI::PresetManager::getPresetsFolder();
    if (! folder.isDirectory())
        folder.createDirectory();
    // Starting a program is not showing a folder: say it opened only when an opener took it.
    if (openInFileBrowser && openInFileBrowser(folder))
        setStatus("Opened Presets folder in OS File Explorer / Finder: " + folder.getFullPathName());
    else
        setStatus("Presets folder: " + folder.getFullPathName());
}

void PresetBrowserModal::stepSelection(int direction)
{
    const int row = resultsList.getSelectedRow() + direction;
    if (resultsList.getSelectedRow() < 0 || ! juce::isPositiveAndBelow(row, getNumRows()))
        return;
    resultsList.selectRow(row, false, true);
    focusResults();
}

void PresetBrowserModal::changeRating(const std::function<void(const Kordo::AI::PresetInfo&)>& change)
{
    const auto* inspected = inspectedPreset();
    if (inspected == nullptr)
        return;
    const auto preset = *inspected;
    change(preset);
    // The category list then narrows to the preset's own category.
    refreshLibrary(preset.name, preset.category, preset.expansionPack);
    focusResults();
}

void PresetBrowserModal::rate(int stars)
{
    changeRating([this, stars](const Kordo::AI::PresetInfo& preset) {
        presetManager.setPresetRating(preset.name, preset.category, preset.rating == stars ? 0 : stars, preset.expansionPack);
    });
}

void PresetBrowserModal::toggleFavorite()
{
    changeRating([this](const Kordo::AI::PresetInfo& preset) {
        presetManager.setPresetFavorite(preset.name, preset.category, ! preset.isFavorite, preset.expansionPack);
    });
}

void PresetBrowserModal::loadSelected()
{
    const auto* preset = inspectedPreset();
    if (preset == nullptr)
        return;
    const auto name = preset->name, category = preset->category;
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    confirmAndLoadPreset(name, category, selectedPresetIndex, [self, name, category] {
        if (self == nullptr)
            return;
        self->loadRigButton.setButtonText(juce::CharPointer_UTF8("LOADED \xe2\x9c\x93"));
        self->setStatus("Loaded rig: " + name + " (" + category + ")");
        self->focusResults();
    });
}

void PresetBrowserModal::saveMetadata()
{
    const auto* preset = inspectedPreset();
    if (preset == nullptr)
        return;
    if (preset->isFactory)
    {
        setStatus("Factory preset metadata is read-only. Click COPY to duplicate and edit your own copy.");
        return;
    }
    auto edited = *preset;
    if (const auto name = nameEditor.getText().trim(); name.isNotEmpty())
        edited.name = name;
    edited.category = categoryBox.getSelectedItemIndex() >= 0 ? categoryBox.getText().trim() : juce::String();
    edited.subCategory = subCategoryEditor.getText().trim();
    edited.author = authorEditor.getText().trim();
    edited.description = descriptionEditor.getText().trim();
    const auto pack = packBox.getText().trim();
    edited.expansionPack = pack.equalsIgnoreCase("None (Core/User)") ? juce::String() : pack;

    const auto name = preset->name;
    if (! presetManager.savePresetWithMetadata(name, preset->category, edited, preset->expansionPack))
    {
        setStatus("Could not save the metadata of '" + name + "': " + presetManager.getLastError());
        return;
    }
    setStatus("Saved metadata for preset: " + edited.name);
    refreshLibrary(edited.name, edited.category, edited.expansionPack);
}

void PresetBrowserModal::removeSelectedPack()
{
    const auto row = expansionsPane.getSelectedRow();
    juce::String pack = row.isExpansion ? row.packName : juce::String();
    if (pack.isEmpty())
        if (const auto* preset = inspectedPreset())
            pack = preset->expansionPack;
    if (pack.isEmpty() || pack.equalsIgnoreCase("None"))
    {
        setStatus("Select an Expansion Pack in the left sidebar to remove it.");
        return;
    }
    dialogs.ask("REMOVE PACK", "Are you sure you want to remove '" + pack + "'?", "REMOVE", [this, pack] {
        if (! presetManager.removeExpansionPack(pack))
        {
            setStatus("Could not remove the Expansion Pack '" + pack + "': no installed pack by that name, or its folder is in use.");
            return;
        }
        setStatus("Successfully uninstalled Expansion Pack: " + pack);
        refreshLibrary({}, {});
    });
}

void PresetBrowserModal::importPackFile(const juce::File& archive)
{
    if (! presetManager.importExpansionPack(archive))
    {
        setStatus("Import failed: " + presetManager.getLastError() + ". Nothing was installed.");
        return;
    }
    setStatus("Successfully imported Expansion Pack: " + archive.getFileNameWithoutExtension());
    refreshLibrary({}, {});
}

void PresetBrowserModal::exportPackTo(const juce::File& target)
{
    juce::StringArray names;
    for (int row = 0; row < getNumRows(); ++row)
        names.add(resultAt(row).name);
    auto packName = expansionsPane.getSelectedId();
    if (packName.isEmpty() || packName.equalsIgnoreCase("ALL"))
        packName = "Custom Expansion Pack";
    if (presetManager.exportExpansionPack(packName, "Varn Creator", names, target))
        setStatus("Successfully exported Expansion Pack to: " + target.getFileName());
    else
        setStatus("Export failed: " + presetManager.getLastError() + ".");
}

void PresetBrowserModal::triggerImportFileDialog()
{
    fileChooser = VarnAmp::makeFileChooser("Select Expansion Pack (.varnpack or .zip)",
                                           juce::File::getSpecialLocation(juce::File::userHomeDirectory), "*.varnpack;*.zip");
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                             [self](const juce::FileChooser& chooser) {
                                 if (self != nullptr && chooser.getResult() != juce::File())
                                     self->importPackFile(chooser.getResult());
                             });
}

void PresetBrowserModal::triggerExportPackDialog()
{
    fileChooser = VarnAmp::makeFileChooser("Export Expansion Pack (.varnpack)",
                                           VarnAmp::existingDialogFolder().getChildFile("Custom_Expansion.varnpack"),
                                           "*.varnpack;*.zip");
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    fileChooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                             [self](const juce::FileChooser& chooser) {
                                 if (self != nullptr && chooser.getResult().getFileName().isNotEmpty())
                                     self->exportPackTo(chooser.getResult());
                             });
}

bool PresetBrowserModal::isInterestedInFileDrag(const juce::StringArray& files)
{
    for (const auto& path : files)
        if (path.endsWithIgnoreCase(".zip") || path.endsWithIgnoreCase(".varnpack") || path.endsWithIgnoreCase(".json"))
            return true;
    return false;
}

void PresetBrowserModal::filesDropped(const juce::StringArray& files, int, int)
{
    for (const auto& path : files)
        if (const juce::File file(path); isPackArchive(file))
            importPackFile(file);
}
} // namespace Kordo::UI
