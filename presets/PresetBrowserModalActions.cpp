// What the browser's buttons, list gestures, pack dialogs and dropped files do.
#include "presets/PresetBrowserModal.h"

#include "presets/LibraryNames.h"
#include "presets/PresetBar.h"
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

void PresetBrowserModal::confirmAndLoadPreset(const Kordo::AI::PresetIdentity& preset, int row, std::function<void(bool)> onLoaded)
{
    // From the file it was listed from: a pack's preset from its pack, a name its file name cannot
    // hold from the file that holds it.
    // The prompt closes without an answer when the browser goes first; these also check.
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    presetManager.promptDiscardUnsavedChanges(
        this,
        [self, preset, onLoaded] {
            if (self == nullptr)
                return;
            const bool loaded = self->presetManager.loadPreset(preset);
            // By identity: the list may have been refreshed while the prompt was open.
            self->lastLoadedRow = self->rowOf(self->presetManager.getCurrentPreset());
            if (onLoaded)
                onLoaded(loaded);
            if (self == nullptr)
                return;
            // Said last, so a caller's "Loaded rig" does not hide why the load failed or is silent.
            if (! loaded)
                self->setStatus("Could not load '" + preset.name + "': " + self->presetManager.getLastError());
            else if (const auto silence = self->presetManager.getLoadedSilence(); silence.isNotEmpty())
                self->setStatus(PresetBar::silentPresetText(preset.name, silence));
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
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    // A load that failed keeps the browser open, so that the reason it gives can be read.
    confirmAndLoadPreset(Kordo::AI::PresetIdentity::of(resultAt(row)), row, [self](bool loaded) {
        if (self != nullptr && loaded)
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
        Kordo::AI::LibraryNames::folderFor(Kordo::AI::PresetManager::getPresetsFolder(), "User"), name);
    if (! presetManager.duplicatePreset(Kordo::AI::PresetIdentity::of(*preset)))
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
    const auto identity = Kordo::AI::PresetIdentity::of(*preset);
    // The dialog dies with the browser, and its answer does nothing then.
    dialogs.ask("DELETE PRESET", "Are you sure you want to delete '" + identity.name + "'?", "DELETE", [this, identity] {
        const bool deleted = presetManager.deletePreset(identity);
        refreshLibrary({}, {});
        // A delete that did not happen, or left something behind, says why.
        if (! deleted)
            setStatus(presetManager.getLastError());
        else if (presetManager.getLastError().isNotEmpty())
            setStatus(presetManager.getLastError());
        else
            setStatus("Deleted preset '" + identity.name + "'.");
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

void PresetBrowserModal::changeRating(const std::function<bool(const Kordo::AI::PresetInfo&)>& change)
{
    const auto* inspected = inspectedPreset();
    if (inspected == nullptr)
        return;
    const auto preset = *inspected;
    const bool stored = change(preset);
    // The filters stay as the player set them: a rating is no reason to show another list, and
    // what the list shows keeps agreeing with the counts beside it.
    refreshLibrarySelecting(Kordo::AI::PresetIdentity::of(preset), {});
    if (! stored)
        setStatus(presetManager.getLastError());
    focusResults();
}

void PresetBrowserModal::rate(int stars)
{
    changeRating([this, stars](const Kordo::AI::PresetInfo& preset) {
        return presetManager.setPresetRating(Kordo::AI::PresetIdentity::of(preset), preset.rating == stars ? 0 : stars);
    });
}

void PresetBrowserModal::toggleFavorite()
{
    changeRating([this](const Kordo::AI::PresetInfo& preset) {
        return presetManager.setPresetFavorite(Kordo::AI::PresetIdentity::of(preset), ! preset.isFavorite);
    });
}

void PresetBrowserModal::loadSelected()
{
    const auto* preset = inspectedPreset();
    if (preset == nullptr)
        return;
    const auto name = preset->name, category = preset->category;
    juce::Component::SafePointer<PresetBrowserModal> self(this);
    confirmAndLoadPreset(Kordo::AI::PresetIdentity::of(*preset), selectedPresetIndex, [self, name, category](bool loaded) {
        if (self == nullptr || ! loaded)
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
        setStatus(juce::String(preset->expansionPack.isNotEmpty() ? "Pack preset" : "Factory preset")
                  + " metadata is read-only. Click COPY to duplicate and edit your own copy.");
        return;
    }
    auto edited = *preset;
    if (const auto name = nameEditor.getText().trim(); name.isNotEmpty())
        edited.name = name;
    // The category the box shows: one of its items, or the preset's own that it does not offer.
    edited.category = categoryBox.getText().trim();
    edited.subCategory = subCategoryEditor.getText().trim();
    edited.author = authorEditor.getText().trim();
    edited.description = descriptionEditor.getText().trim();
    const auto pack = packBox.getText().trim();
    edited.expansionPack = pack.equalsIgnoreCase("None (Core/User)") ? juce::String() : pack;

    const auto name = preset->name;
    if (! presetManager.savePresetWithMetadata(Kordo::AI::PresetIdentity::of(*preset), edited))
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

void PresetBrowserModal::importPackFile(const juce::File& archive) { importPackFiles({ archive }); }

void PresetBrowserModal::importPackFiles(juce::Array<juce::File> archives)
{
    while (! archives.isEmpty())
    {
        const auto archive = archives.removeAndReturn(0);
        if (importPack(archive, false))
            continue;
        // The installed pack of that name holds the player's own changes: replaced only when the
        // player says so. The packs dropped after it wait for the answer.
        const auto changes = presetManager.getPackChangesLeftAlone();
        if (changes.files == 0)
            continue;
        const auto files = juce::String(changes.files) + (changes.files == 1 ? " file" : " files");
        juce::Component::SafePointer<PresetBrowserModal> self(this);
        dialogs.ask("REPLACE PACK",
                    "'" + changes.packName + "' holds " + files + " you changed or added since it was installed. Importing "
                        + archive.getFileName() + " replaces the pack with the archive's presets and drops them. Replace it?",
                    "REPLACE",
                    [self, archive, archives] {
                        if (self == nullptr)
                            return;
                        self->importPack(archive, true);
                        self->importPackFiles(archives);
                    },
                    [self, changes, archives] {
                        if (self == nullptr)
                            return;
                        self->setStatus("Import cancelled: '" + changes.packName + "' stays as you left it.");
                        self->importPackFiles(archives);
                    });
        return;
    }
}

bool PresetBrowserModal::importPack(const juce::File& archive, bool replacePlayersChanges)
{
    if (! presetManager.importExpansionPack(archive, replacePlayersChanges))
    {
        if (presetManager.getPackChangesLeftAlone().files == 0)
            setStatus("Import failed: " + presetManager.getLastError() + ". Nothing was installed.");
        return false;
    }
    // Named as the sidebar names it, which is the pack's own name, not its file's; links the
    // archive held are never made, and the player hears of them.
    juce::String text = "Successfully imported Expansion Pack: " + presetManager.getLastImportedPackName();
    if (const int links = presetManager.getLastImportLinksLeftOut(); links > 0)
        text << " (" << Kordo::AI::PresetManager::linksLeftOutText(links) << ")";
    setStatus(text);
    refreshLibrary({}, {});
    return true;
}

juce::String PresetBrowserModal::exportedPackName(const juce::File& target) const
{
    // A pack's own view goes out under the pack's name; any other view under the name the player
    // gave the file (a sidebar row's id, "USER" or "FAVORITES", names no pack, and two packs of one
    // name would be listed as one).
    if (const auto row = expansionsPane.getSelectedRow(); row.isExpansion && row.packName.isNotEmpty())
        return row.packName;
    const auto chosen = target.getFileNameWithoutExtension().trim();
    return chosen.isNotEmpty() ? chosen : juce::String("Custom Expansion Pack");
}

void PresetBrowserModal::exportPackTo(const juce::File& target)
{
    // What the view shows, each preset from its own file.
    const auto shown = getResultList();
    if (! presetManager.exportPresetsAsPack(exportedPackName(target), "Varn Creator", shown, target))
    {
        setStatus("Export failed: " + presetManager.getLastError() + ".");
        return;
    }
    juce::String text = "Successfully exported Expansion Pack to: " + target.getFileName();
    if (const auto leftOut = presetManager.getLastExportLeftOut(); ! leftOut.isEmpty())
        text << " (" << (shown.size() - leftOut.size()) << " of " << shown.size() << " presets; left out, as another of the "
             << "same category and file name went in: " << leftOut.joinIntoString(", ") << ")";
    setStatus(text);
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
    juce::Array<juce::File> archives;
    for (const auto& path : files)
        if (const juce::File file(path); isPackArchive(file))
            archives.add(file);
    importPackFiles(archives);
}
} // namespace Kordo::UI
