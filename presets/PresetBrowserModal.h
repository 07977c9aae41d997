#pragma once

#include "presets/ConfirmationDialogs.h"
#include "presets/PresetManager.h"
#include "presets/browser/CategoriesListPane.h"
#include "presets/browser/ExpansionsListPane.h"
#include "presets/browser/FolderOpener.h"
#include "presets/browser/HoverListener.h"
#include "presets/browser/OpaqueUnderlay.h"
#include "presets/browser/PanelFace.h"
#include "presets/browser/RigSnapshotDeck.h"
#include "presets/browser/StatusLine.h"
#include "presets/browser/WholeRowWheel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace Kordo::UI
{
/** "RigVault", the full-window preset browser: a dimmed backdrop with a panel holding the library
    sidebar, the category list, a toolbar, the search box, the matching presets and an inspector
    that shows the chosen preset as four rig cards, edits its metadata, rates it and loads it.
    It also imports, exports and removes expansion packs and takes packs dropped onto it. Every
    change goes through the preset manager and every load through the unsaved-changes prompt.
    Each opening takes the library from the preset manager's catalogue and asks it to check the
    disk; filtering (a key, a click in the side panes) runs in memory over that listing, and a
    change of the library while the browser is open shows at once. */
class PresetBrowserModal : public juce::Component,
                           public juce::ListBoxModel,
                           public juce::TextEditor::Listener,
                           public juce::FileDragAndDropTarget,
                           private juce::Timer,
                           private juce::AsyncUpdater
{
public:
    using ExpansionsListPane = Kordo::UI::ExpansionsListPane;
    using CategoriesListPane = Kordo::UI::CategoriesListPane;
    using RigSnapshotDeck = Kordo::UI::RigSnapshotDeck;
    using HoverListener = Kordo::UI::HoverListener;

    explicit PresetBrowserModal(Kordo::AI::PresetManager& presetManager);
    ~PresetBrowserModal() override;

    /** Reads the library again and re-filters, selecting the given preset (its name, category and
        pack) and category when they are not empty (else the current preset and the category
        chosen before). */
    void refreshLibrary(const juce::String& nameToSelect, const juce::String& categoryToSelect,
                        const juce::String& packToSelect = {});

    /** The presets the result list shows, in its order. */
    juce::Array<Kordo::AI::PresetInfo> getResultList() const;

    /** What the pack choosers do with the file the user picked; a failure changes nothing. An
        installed pack of that name that the player changed is replaced only when they agree. */
    void importPackFile(const juce::File& archive);
    void exportPackTo(const juce::File& target);

    /** Shows a folder in the system's file browser; false when nothing could show it. Replaceable,
        since not every machine has one. */
    std::function<bool(const juce::File&)> openInFileBrowser = FolderOpener::open;

    /** The panel inside a browser of the given size (empty below 40 x 40). */
    static juce::Rectangle<int> panelBounds(juce::Rectangle<int> browserBounds);

    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;
    void visibilityChanged() override;
    void focusGained(FocusChangeType cause) override;

    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    void listBoxItemClicked(int, const juce::MouseEvent&) override {}
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int row) override;

    void textEditorTextChanged(juce::TextEditor& editor) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    std::function<void()> onClose;

private:
    void attachHover(juce::Component& component, const juce::String& text);
    void updateAutoLoadButton();
    void styleMetadataEditor(juce::TextEditor& editor, const juce::String& placeholder);
    void wireControls();
    /** The same for the very preset to select (a pack's is not the library's namesake), leaving
        the category as chosen when `categoryToSelect` is empty. */
    void refreshLibrarySelecting(const Kordo::AI::PresetIdentity& toSelect, const juce::String& categoryToSelect);
    // Both work over `allPresets`, the listing the last refresh took.
    void rebuildCategories(const juce::String& categoryToSelect);
    void applyFilters(const Kordo::AI::PresetIdentity& toSelect);
    const Kordo::AI::PresetInfo& resultAt(int row) const;
    /** The row listing that very preset, or -1. */
    int rowOf(const Kordo::AI::PresetIdentity& preset) const;
    /** Once the editor's first catalogue (its sketch at least) is at hand, lists and draws a
        hidden browser off screen, so that the first opening costs no more than a later one. */
    void prepareOnceTheCatalogueIsReady();
    void timerCallback() override;
    void handleAsyncUpdate() override;
    void showPresetDetails(int row, bool autoLoad);
    void showActiveRig();
    void setMetadataControlsEditable(bool editable);
    void updateInspectorText();
    /** Gives a name field the font that draws its text (NameFont). */
    void fitNameFont(juce::TextEditor& editor);
    void clearFilters();
    void saveMetadata();
    void removeSelectedPack();
    void triggerImportFileDialog();
    /** Imports the archives in turn, each asking first where it would drop the player's changes. */
    void importPackFiles(juce::Array<juce::File> archives);
    /** One import, said in the status line; false when nothing was installed. */
    bool importPack(const juce::File& archive, bool replacePlayersChanges);
    void triggerExportPackDialog();
    /** Asks about unsaved changes, then loads; onLoaded hears whether the load took. */
    void confirmAndLoadPreset(const Kordo::AI::PresetIdentity& preset, int row, std::function<void(bool)> onLoaded);
    /** The name an export gives its pack: the pack's own when a pack's view is exported, else the
        name the player gave the file. */
    juce::String exportedPackName(const juce::File& target) const;
    void selectResultRowQuietly(int row);
    void focusResults();
    void setStatus(const juce::String& text);
    const Kordo::AI::PresetInfo* inspectedPreset() const;

    // Actions of the toolbar and the inspector.
    void toggleAutoLoad();
    void copySelected();
    void deleteSelected();
    void openPresetsFolder();
    void stepSelection(int direction);
    /** Runs a rating or favourite change on the inspected preset, then shows its category (and why
        the change could not be stored, when it could not). */
    void changeRating(const std::function<bool(const Kordo::AI::PresetInfo&)>& change);
    void rate(int stars);
    void toggleFavorite();
    void loadSelected();

    void close();

    /** Says where a save meant for a factory or pack preset went, and that a save failed. */
    struct CopyNotice final : Kordo::AI::PresetManager::Listener
    {
        explicit CopyNotice(PresetBrowserModal& owner) : browser(owner) {}
        void onSavedAsCopy(juce::String originalName, juce::String copyName, juce::String copyCategory,
                           juce::String originalPack) override;
        void onSavedAsNew(juce::String name, juce::String category, juce::File file) override;
        void onSaveFailed(juce::String name, juce::String category, juce::String reason) override;
        PresetBrowserModal& browser;
    };

    /** Marks the listing out of date when the library changes, and has it shown again. */
    struct LibraryWatch final : Kordo::AI::PresetManager::Listener
    {
        explicit LibraryWatch(PresetBrowserModal& owner) : browser(owner) {}
        void onPresetListChanged() override;
        PresetBrowserModal& browser;
    };

    int lastLoadedRow = -1;
    bool suppressSelectionCallbacks = false;
    Kordo::AI::PresetManager& presetManager;
    ExpansionsListPane expansionsPane;
    CategoriesListPane categoriesPane;
    juce::TextButton clearFiltersButton { "CLEAR FILTERS" }, autoLoadButton { "AUTO-LOAD" }, reloadButton { "RELOAD" },
        copyButton { "COPY" }, deleteButton { "DELETE" }, importPackButton { "IMPORT PACK" },
        exportPackButton { "EXPORT PACK" }, removePackButton { "REMOVE PACK" }, openFolderButton { "OPEN FOLDER" },
        prevButton { "< PREV" }, nextButton { "NEXT >" };
    juce::TextEditor searchBox;
    juce::Label resultCountLabel { {}, "0" };
    bool autoLoadEnabled = true;
    juce::ListBox resultsList;
    WholeRowWheel resultsWheel { resultsList };
    juce::Label inspectorLabel { {}, "Rig Inspector & Visual Topology Snapshot" };
    // The fonts of the texts that name presets, before NameFont finds one holding a name.
    const juce::Font inspectorFont { 12.0f, juce::Font::bold }, metadataFont { 11.5f, juce::Font::plain },
        searchFont { 14.0f, juce::Font::plain };
    RigSnapshotDeck rigDeck;
    juce::TextEditor nameEditor;
    juce::ComboBox categoryBox, packBox;
    juce::TextEditor subCategoryEditor, authorEditor, descriptionEditor;
    juce::TextButton saveMetadataButton { "SAVE METADATA" }, loadRigButton { "LOAD RIG" }, favoriteButton { "FAVORITE" },
        closeButton { "CLOSE" };
    std::array<juce::TextButton, 5> starButtons;
    // What failed and why, whole where a long path leaves room for it.
    StatusLine statusLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::OwnedArray<HoverListener> hoverListeners;
    juce::Array<Kordo::AI::PresetInfo> allPresets;
    std::shared_ptr<const juce::Array<Kordo::AI::PresetInfo>> listedPresets; // what allPresets was copied from
    std::vector<int> filteredRows; // indices into allPresets, in list order
    bool libraryChanged = false;
    bool preparing = false;
    // Polls for the editor's first catalogue (prepareOnceTheCatalogueIsReady). A timer of the
    // browser's own: nothing of it is left waiting once the editor has gone.
    struct PreparePoll final : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override { onTick(); }
    } preparePoll;
    int selectedPresetIndex = -1;
    ConfirmationDialogs dialogs { *this };
    CopyNotice copyNotice { *this };
    LibraryWatch libraryWatch { *this };
    // Under the panel, which hides the editor below: the editor is not painted there.
    PanelFace panelFace;
    OpaqueUnderlay underPanel { *this, [](juce::Rectangle<int> bounds) { return panelBounds(bounds).reduced(10); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBrowserModal)
};
} // namespace Kordo::UI
