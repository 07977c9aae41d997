#pragma once

#include "presets/PresetCatalogueCache.h"
#include "presets/PresetIdentity.h"
#include "presets/PresetInfo.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Kordo::AI
{
struct FactoryStamp;

/** A user's rating and favourite flag of one preset; a missing entry reads as this default. */
struct UserPresetMetadata
{
    bool isFavorite = false;
    int rating = 0; // 0 .. 5
};

/** The preset library's storage: preset files under Documents/Varn Amp/Presets, the user's
    ratings and favourites, the unsaved-changes flag against the last loaded or saved preset,
    the current preset in the plug-in state and the two routing flags in the settings file.
    Message thread only. Nothing is logged; a failed load or save leaves files, rig and manager
    as they were, and `getLastError` says why. */
class PresetManager : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        /** A preset file was created, changed, renamed or removed. */
        virtual void onPresetListChanged() {}
        /** `hasUnsavedChanges` changed. */
        virtual void onDirtyStateChanged() {}
        /** A preset load or a rig reset starts setting the rig; onPresetLoaded follows when it is
            complete, and onPresetLoadEnded in every case, also when the load ended in an exception. */
        virtual void onPresetLoading() {}
        /** A preset was loaded, or the rig reset (then with two empty texts). */
        virtual void onPresetLoaded(juce::String name, juce::String category) { juce::ignoreUnused(name, category); }
        /** The load that onPresetLoading announced is over, complete or not. Must not throw. */
        virtual void onPresetLoadEnded() {}
        /** A save meant for a factory preset (the factory set is rewritten at every start) or for
            a pack's preset (`originalPack` not empty: packs stay as their authors made them) went
            to a copy in "User" instead; the copy is now the current preset. */
        virtual void onSavedAsCopy(juce::String originalName, juce::String copyName, juce::String copyCategory,
                                   juce::String originalPack)
        {
            juce::ignoreUnused(originalName, copyName, copyCategory, originalPack);
        }
        /** The unsaved-changes prompt's SAVE stored a rig that was no stored preset as a new
            preset of that name and category, in that file; it is the current preset until the
            action the prompt guarded replaces it. */
        virtual void onSavedAsNew(juce::String name, juce::String category, juce::File file)
        {
            juce::ignoreUnused(name, category, file);
        }
        /** Whether the rig plays nothing (`getLoadedSilence`) changed without a load: its routing
            was changed since. */
        virtual void onSilenceChanged() {}
        /** A save wrote nothing; `reason` says why. The rig, its unsaved changes and the current
            preset are as they were. */
        virtual void onSaveFailed(juce::String name, juce::String category, juce::String reason)
        {
            juce::ignoreUnused(name, category, reason);
        }
    };

    PresetManager(juce::AudioProcessorValueTreeState& parameterState, juce::StringArray excludedParameterIds);
    ~PresetManager() override;

    /** Listeners are called in order of registration; one may remove itself or another while
        being called, and a removed one is not called again. */
    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    juce::String getCurrentPresetName() const { return currentPresetName; }
    juce::String getCurrentCategory() const { return currentCategory; }
    /** The pack the current preset was loaded from; empty for the library's own folders. */
    juce::String getCurrentPack() const { return currentPack; }
    /** The current preset as the catalogue lists it, with the file it was loaded from or saved to:
        a pack's copy is not the library's own. */
    PresetIdentity getCurrentPreset() const { return { currentPresetName, currentCategory, currentPack, currentFile }; }
    bool hasUnsavedChanges() const noexcept { return unsavedChanges; }
    /** Why the last load, save, delete, rename, duplicate, rating, metadata edit, pack import or
        pack export failed, in words a player understands; empty after a success. */
    juce::String getLastError() const { return lastError; }
    /** The same in a few words ("Permission denied", "No space left on device", "Factory presets
        stay"), for a place too narrow for the whole sentence. */
    juce::String getLastErrorCause() const { return lastErrorCause; }
    /** Why the routing the last load put on the rig plays nothing ("it does not connect the input
        to the output: the signal stops at cab"), and the same in a few words; both empty when it
        plays, when the routing stayed locked, and after a reset. Such a preset loads as saved all
        the same: the bar and the browser say why it is silent. A change of the routing after the
        load (a cable patched, an assistant's answer) is judged again as the rig now holds it. */
    juce::String getLoadedSilence() const { return loadedSilence; }
    juce::String getLoadedSilenceCause() const { return loadedSilenceCause; }

    bool getRoutingLockOnLoad() const noexcept { return routingLockOnLoad; }
    bool getRoutingSaveWithPresets() const noexcept { return routingSaveWithPresets; }
    void setRoutingLockOnLoad(bool shouldLock);
    void setRoutingSaveWithPresets(bool shouldSave);

    static juce::File getPresetsFolder();
    /** Created when missing: packs are its sub-folders. */
    static juce::File getExpansionsFolder();

    /** Writes the rig as a preset and makes it current. A save onto a factory preset's file, or of
        a pack's preset (`pack` not empty), goes to the first free "_Copy" name in "User" instead:
        the factory set is rewritten at every start, and a pack stays as its author made it.
        Listeners hear where it went, and previous and next then go on from the preset it was
        copied from. The file takes the name's legal file-name form; where that differs from the
        name, the file stores the name, so the preset is listed, found and stepped under the name
        the player typed (a form another preset's file already has gets " (2)", " (3)" ...). The
        current preset goes back to its own file. False, with nothing changed, when the name has no
        legal file-name character or the file cannot be written; listeners hear that too. */
    bool savePreset(const juce::String& name, const juce::String& category, const juce::String& pack = {});
    /** The preset of the category a SAVE AS of that name would replace: the one listed under
        exactly that name, else the first listed under it ignoring case (names are compared without
        the blanks at either end, and a category is one whatever the case of its letters, in every
        folder of it). Empty when there is none, or when the save would go to a copy (a factory
        preset's). The player is asked before it is replaced. */
    PresetIdentity findNamesake(const juce::String& name, const juce::String& category) const;
    /** SAVE AS onto a preset the player agreed to replace (`findNamesake`): the rig goes into that
        preset's own file, under the name given; otherwise as `savePreset`. */
    bool savePresetReplacing(const juce::String& name, const juce::String& category, const PresetIdentity& replaced);
    /** Applies a preset file to the rig and makes it current. False when the file is missing or
        not a preset, names an unusable impulse response, or a load is already running. A pack's
        preset (`pack` not empty) loads from that pack, also where a preset of the same name and
        category lies in the library's own folders. */
    bool loadPreset(const juce::String& name, const juce::String& category, const juce::String& pack = {});
    /** The same for a preset as the catalogue listed it: from the file it was listed from. */
    bool loadPreset(const PresetIdentity& preset);
    /** The preset's file: in the named pack when one is given and holds it, else in its category
        folder, else in any expansion pack, else the (missing) category-folder path. In each folder
        a file named exactly as the preset comes before the legal-file-name form of the name. */
    juce::File getPresetFile(const juce::String& name, const juce::String& category, const juce::String& pack = {}) const;
    /** The file a record names when it still is a preset file of the library, else the file its
        name, category and pack lead to. */
    juce::File getPresetFile(const PresetIdentity& preset) const;
    /** Deletes a user or pack preset (a pack's from that pack) with its rating and favourite;
        deleting the current one loads "Default Clean" or resets. False, with `getLastError`
        saying why, when nothing was deleted. */
    bool deletePreset(const juce::String& name, const juce::String& category, const juce::String& pack = {});
    bool deletePreset(const PresetIdentity& preset);
    /** Gives a user or pack preset's own file (a pack's in its pack) a new name, with its rating
        and favourite. False, with `getLastError` saying why, when nothing was renamed. */
    bool renamePreset(const juce::String& oldName, const juce::String& category, const juce::String& newName);
    bool renamePreset(const PresetIdentity& preset, const juce::String& newName);
    /** Copies a preset (a pack's from that pack) into "User" under the first free "_Copy" name. */
    bool duplicatePreset(const juce::String& name, const juce::String& category, const juce::String& pack = {});
    bool duplicatePreset(const PresetIdentity& preset);

    /** A blank rig: every parameter but the excluded ones at its default, the routing and the
        user's impulse responses removed, no current preset. Listeners hear it as a load of the
        unnamed preset, so the processor fades across the change. */
    void initialiseRig();

    /** Whether the name is on the factory set's list of protected names. It does not say whose a
        file is: a file the installer did not write is the player's whatever its name. */
    static bool isFactoryPreset(const juce::String& name);
    /** Lower case; "pack::category/name" or "category/name", category "User" when blank. */
    static juce::String makePresetKey(const juce::String& name, const juce::String& category, const juce::String& pack);

    /** Rate or mark a preset (a pack's in that pack): stored under the preset's own key, and in
        its file. False, with `getLastError` saying why, when either could not be written. */
    bool setPresetRating(const juce::String& name, const juce::String& category, int rating, const juce::String& pack = {});
    bool setPresetFavorite(const juce::String& name, const juce::String& category, bool favourite,
                           const juce::String& pack = {});
    bool setPresetRating(const PresetIdentity& preset, int rating);
    bool setPresetFavorite(const PresetIdentity& preset, bool favourite);
    UserPresetMetadata getUserMetadata(const juce::String& presetKey) const;

    // The catalogue: kept as last listed, with the folders looked at again on every call (a file
    // is read again only when it changed); what only a look at each file shows is found by the
    // complete check the browser asks for at each opening.

    /** The preset as the browser shows it: the file's metadata, else what its category, name and
        values suggest. A missing or unreadable file gives only name, category and author. A pack's
        preset (`pack` not empty) is described from the pack's file, as the catalogue lists it. */
    PresetInfo buildPresetInfo(const juce::String& name, const juce::String& category, const juce::String& pack = {});
    PresetInfo buildPresetInfo(const PresetIdentity& preset);
    /** The category folders (never "Expansions"), "User" always among them, sorted ignoring case. */
    static juce::StringArray getCategories();
    /** Preset names of one category folder, sorted ignoring case. */
    juce::StringArray getPresetsInCategory(const juce::String& category) const;
    /** One record per pack; folders whose packs share a name or id are counted as one. */
    static juce::Array<ExpansionPackInfo> scanExpansions();
    /** Every preset of the category folders, then every pack preset, each described from its
        own file. */
    juce::Array<PresetInfo> refreshPresetList();
    /** The same list, shared: the very same object for as long as neither the library nor the
        ratings and favourites in it changed (nor, then, its packs), so a caller that kept the last
        one knows without looking through thousands of records whether anything did. */
    std::shared_ptr<const juce::Array<PresetInfo>> refreshSharedPresetList();
    /** The installed packs as the catalogue last listed them (`scanExpansions` reads them anew). */
    juce::Array<ExpansionPackInfo> getInstalledPacks();
    /** Lists and checks every preset file off the message thread; when the library turns out to
        differ from the catalogue, listeners hear `onPresetListChanged`. The editor asks for it
        when it opens (so the first listing is ready before the first step), the browser at each
        opening. */
    void checkLibraryInBackground();
    /** Whether the catalogue has been listed with every file read (or a finished check waits to
        be taken). Until then, a listing asked for while the first check runs is a sketch of the
        folders (every preset by its file's name, category and pack), so the message thread never
        waits for the check, and listeners hear `onPresetListChanged` when the check's listing
        replaces the sketch. */
    bool hasCatalogue() const { return catalogueCache.hasListing(); }
    /** Whether a listing, a sketch at least, is at hand: listing the catalogue now reads no file. */
    bool hasCatalogueAtHand() const { return catalogueCache.hasAnyListing(); }
    /** While the returned object lives, no check of the library reads another file; for callers
        that must know the first check has not read the library yet (tests, benchmarks). */
    std::unique_ptr<PresetCatalogueCache::Hold> holdLibraryChecks() { return catalogueCache.holdChecks(); }
    /** "CORE"/"FACTORY", "ALL", "USER", or a pack's id or name. */
    juce::StringArray getCategoriesForSource(const juce::String& source);
    /** The same over a listing the caller has just taken, so one pass lists the library once. */
    juce::StringArray getCategoriesForSource(const juce::String& source, const juce::Array<PresetInfo>& catalogue);
    /** What previous and next step through; the browser hands over its filtered list. */
    void setNavigationList(const juce::Array<PresetInfo>& list);
    void setNavigationList(juce::Array<PresetInfo>&& list);
    /** The same, as rows of shared records (a browser's filtered view of the library it keeps):
        no record is copied. */
    void setNavigationList(std::shared_ptr<const juce::Array<PresetInfo>> records, std::vector<int> rows);
    /** Loads the next (+1) or previous (-1) preset, wrapping around and stepping past any that
        cannot be loaded. False, with `getLastError` saying why, when none could be. */
    bool stepPreset(int direction);
    /** A preset a step went past because it could not be loaded, and why. */
    struct SkippedPreset
    {
        juce::String name, category, pack;
        juce::String reason, cause; // as getLastError and getLastErrorCause said it
    };
    /** What the last step that loaded a preset went past on the way, in the order it tried them. */
    const std::vector<SkippedPreset>& getSkippedByLastStep() const { return skippedByLastStep; }

    // Expansion packs: sub-folders of the expansions folder, exchanged as zip archives.

    /** Installs a ".varnpack" or ".zip" archive. A pack is one pack by its manifest's name (ignoring
        case): the same pack imported again, from an archive of any file name, replaces its installed
        folder; another pack that carries an installed pack's name (another declared id or author)
        or id is refused. A new pack goes into expansions folder / its archive's file name without
        extension ("Name (2)" where another pack has that folder). Only the archive's JSON files are
        taken; an archive that is damaged, too large, or reaches outside its folder installs nothing
        and keeps the earlier pack. */
    bool importExpansionPack(const juce::File& archive, bool replacePlayersChanges = false);
    /** What an import left alone because the player changed the installed pack since it was
        installed: files the archive lacks, or whose content differs from the archive's entry of
        that name. Such an import installs nothing unless asked to replace them; `files` is 0
        after any other import. */
    struct PackChanges
    {
        juce::String packName;
        int files = 0;
    };
    PackChanges getPackChangesLeftAlone() const { return packChangesLeftAlone; }
    /** How many entries of the last imported archive were links, which an import never makes. */
    int getLastImportLinksLeftOut() const { return lastImportLinksLeftOut; }
    /** "1 link in the archive left out", "3 links ...". */
    static juce::String linksLeftOutText(int links);
    /** The pack the last successful import installed, named as the library lists it (its
        manifest's name, or the pack it joined). */
    juce::String getLastImportedPackName() const { return lastImportedPack; }
    /** Writes the named presets (the first catalogue entry of each name) with a manifest as an
        archive; the target is replaced only by a complete archive. */
    bool exportExpansionPack(const juce::String& packName, const juce::String& author,
                             const juce::StringArray& presetNames, const juce::File& target);
    /** The same for these very presets, each from its own file, which names the pack as its own:
        imported again, its ratings and favourites are the pack's, not those of a preset of the same
        name elsewhere. Presets of one category with the same file name go in once; the second and
        later are counted in `getLastExportLeftOut`. */
    bool exportPresetsAsPack(const juce::String& packName, const juce::String& author,
                             const juce::Array<PresetInfo>& presets, const juce::File& target);
    /** The names of the presets the last export left out. */
    juce::StringArray getLastExportLeftOut() const { return lastExportLeftOut; }
    /** Removes the installed packs whose name, folder, folder without " (n)" or id is the given
        id or name (ignoring case, blanks, "_", "-" and a leading "EXP"). */
    bool removeExpansionPack(const juce::String& packIdOrName);
    /** Stores a user or pack preset's edited metadata (the preset of `sourcePack` when that is
        given), moving its file to the edited category and pack (a pack not installed is created).
        Never replaces another preset's file. False, with `getLastError` saying why, when nothing
        was stored. */
    bool savePresetWithMetadata(const juce::String& name, const juce::String& category, const PresetInfo& info,
                                const juce::String& sourcePack = {});
    bool savePresetWithMetadata(const PresetIdentity& source, const PresetInfo& info);
    /** Installs the sample pack unless its folder exists. */
    void createSampleCreatorPack();

    /** Runs `onProceed` at once on a clean rig (or without a parent); otherwise asks over the
        parent's window whether to save, discard or cancel, and runs `onProceed` after a save or a
        discard, `onCancel` after a cancel. Either may be empty. A dialog still open when `parent`
        is deleted goes away without calling either. */
    void promptDiscardUnsavedChanges(juce::Component* parent, std::function<void()> onProceed,
                                     std::function<void()> onCancel);

    /** Writes activePreset, activeCategory and activePack into the given tree. */
    void saveState(juce::ValueTree& tree) const;
    /** Restores the current preset and compares the rig with its file on disk. */
    void loadState(const juce::ValueTree& tree);
    /** Listens to the (replaced) parameter tree again and re-takes the baseline when no preset is
        current; also called by the processor after it wrote the default routing at start-up. */
    void reattachToState();

    /** The factory installer's services: carry the ratings and favourites stored in factory files
        about to be replaced into the user metadata (where it holds none for them yet), and write
        one factory preset file (a file already holding exactly its bytes is left alone). The
        result is the bytes the file holds now; empty when it could not be written. */
    void mergeFactoryMetadata(const juce::Array<juce::File>& factoryFiles);
    juce::MemoryBlock writeFactoryPreset(const juce::String& name, const juce::String& category,
                                         const std::map<juce::String, float>& values);
    /** Brings an older installation's factory folders up to date once, then writes the whole
        factory set again (presets/factory/). */
    void installFactoryPresets();

private:
    struct TrackedParameter
    {
        juce::String id;
        juce::RangedAudioParameter* parameter = nullptr;
        std::atomic<float>* rawValue = nullptr;
    };

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}

    void loadRoutingPreferences();
    void saveRoutingPreferences();
    void loadUserMetadata();
    juce::Result saveUserMetadata();
    static juce::File getMetadataFile();
    void migrateLoosePresets();
    /** Brings an older installation's folders up to date: deletes what its installer wrote (see
        FactoryPresetInstaller.cpp) and nothing else. */
    void migrateOlderInstallation(const juce::File& presetsFolder, const FactoryStamp& olderStamp);
    /** Whether a preset file holds only what a factory writer puts in one (writeFactoryPreset):
        parameter values and an empty utility list, besides the rating and favourite the library
        stores in a factory file. */
    bool holdsOnlyFactoryWriterForm(const juce::var& preset) const;
    void captureCleanState();
    void updateUnsavedFlag();
    /** Judges whether a routing plays nothing (loadedSilence); true when the verdict changed. */
    bool judgeSilence(const juce::var& signalGraph, const juce::var& utilityNodes);
    void recomputeChangedKeys();
    /** The name of the pack whose folder holds the file; empty for a file outside the expansions
        folder. */
    juce::String packHolding(const juce::File& file) const;
    /** The pack a preset's rating and favourite are keyed with: the pack holding its file, else the
        pack its file names (a library file may name one). */
    juce::String keyPackOf(const juce::File& file, const juce::var& stored) const;
    /** Whether a preset stays as it is. Outside the packs that is the factory set (written again at
        every start), which is the files its installer writes (isFactoryContent); whatever else the
        library's folders hold, whatever its name, the player put there. In a pack, a preset outside
        "User" whose file names no pack stays as the pack has it. */
    bool isProtectedPreset(const juce::File& file, const juce::String& category, bool inPack, const juce::String& filePack) const;
    /** Whether a file of the library's own folders is the factory set's: one its installer writes.
        Every test of whose a preset is (listing, counting, author, delete, rename, metadata, save)
        asks this, never a name. */
    bool isFactoryContent(const juce::File& file) const;
    /** Whether a preset of that name in that folder would stand where the factory set writes one of
        its own (its name's file, ignoring case): a save there goes to a copy, and a rename or a
        metadata edit does not take it there. */
    bool isFactoryPlace(const juce::File& folder, const juce::String& name) const;
    /** The author a preset whose file names none is shown with. */
    juce::String defaultAuthorOf(const juce::File& file, const juce::String& category, bool inPack) const;
    /** Why the preset in that file may not be deleted, in words for the player; empty when it may. */
    juce::String protectionOf(const juce::String& category, const juce::File& file, const juce::var& stored) const;
    /** Records why an operation failed; always false. */
    bool fail(const juce::String& sentence, const juce::String& cause);
    /** The name the unsaved-changes prompt saves a rig that is no stored preset under: "User
        Preset", or "User Preset 2", 3 ... where "User" holds that one already. */
    juce::String freeUserPresetName() const;
    /** savePreset, into `replacedFile` when one is given. */
    bool saveRig(const juce::String& name, const juce::String& category, const juce::String& pack, const juce::File& replacedFile);
    /** Where a save of the name into the category goes: the current preset's own file when it is
        the current preset, else the name's file in whichever of the category's folders holds it,
        else as `PresetFiles::fileForSaving` says in the folder the category saves into. */
    juce::File fileToSave(const juce::String& category, const juce::String& name) const;
    /** findNamesake, leaving one file out (the preset a rename or metadata edit moves). */
    PresetIdentity findNamesake(const juce::String& name, const juce::String& category, const juce::File& except) const;
    /** The file of the name in whichever of the category's folders holds it, else where a save of
        it into the category would put it (which may not exist). */
    juce::File findInCategory(const juce::String& category, const juce::String& name) const;
    /** The catalogue's record with the user's rating and favourite stored under `key`, as listed
        under `listedPack` when it is given. A file's own rating and favourite are taken into the
        user's metadata under a settled key only: one not settled may be a namesake's. */
    PresetInfo withUserMetadata(const PresetCatalogueCache::Description& description, const juce::String& listedPack,
                                const juce::String& key, bool keySettled = true);

    /** The key each preset of a listing keeps its rating and favourite under (see MetadataKeys):
        in listing order, and those other than its plain key by file path. */
    struct ListedKeys
    {
        std::shared_ptr<const Catalogue::Listing> listing;
        std::vector<juce::String> keys;
        std::unordered_map<juce::String, juce::String, Catalogue::Listing::PathHash> qualifiedByPath;
    };
    /** The keys of a listing, made once per listing. A preset whose key changed since the listing
        before, as another preset came to share its plain key or ceased to, takes its rating and
        favourite along. */
    const ListedKeys& keysOf(const std::shared_ptr<const Catalogue::Listing>& listing);
    /** Moves entries of presets whose keys differ between two listings; true when any moved. */
    bool keepEntriesWithTheirFiles(const ListedKeys& before, const ListedKeys& after);
    /** Where the rating and favourite of the preset in that file, listed under that name, category
        and pack, are kept. Whether it shares its plain key with a namesake shows only once every
        file was read, which the message thread never waits for: until then (`settled` false) a
        change goes under the key of its file (`byFile`), which no other preset has, and the next
        complete listing moves it to the plain key where the preset turns out to need no other. */
    struct MetadataPlace
    {
        juce::String key;    // where its entry is read: settled, its key; else `byFile` where that
                             // holds an entry, else its plain key, which may be a namesake's
        juce::String byFile; // not settled: its file's key
        bool settled = true;
    };
    MetadataPlace metadataPlaceOf(const juce::File& file, const juce::String& name, const juce::String& category,
                                  const juce::String& pack);
    /** The place as its own folder's presets decide it, each file of the folder read: for when no
        check of the library was asked for (no editor shows it), so none is under way. */
    MetadataPlace placeInItsFolder(const juce::File& file, const juce::String& name, const juce::String& category,
                                   const juce::String& plainKey);
    /** The key a change of its entry goes to (the entry as a whole: see storeUserMetadata). */
    juce::String metadataKeyToChange(const juce::File& file, const juce::String& name, const juce::String& category,
                                     const juce::String& pack);
    /** Takes the entry at a place found before its preset was deleted, renamed or moved. A plain key
        not settled may be a namesake's: it stays until a complete listing shows no preset left
        under it. */
    std::optional<UserPresetMetadata> releaseEntry(const MetadataPlace& place);
    /** Moves entries kept by file to the plain keys their presets have in a complete listing, and
        drops the plain keys released before it that no listed preset has; true when any changed. */
    bool settleEntries(const ListedKeys& keyed, const std::unordered_set<juce::String, Catalogue::Listing::PathHash>& plainKeys);
    PresetCatalogueCache::Description readDescription(const juce::File& file, const juce::String& name,
                                                      const juce::String& category) const;
    /** A preset described from its file's name and folder alone, reading nothing; any thread. */
    PresetCatalogueCache::Description sketchDescription(const juce::File& file, const juce::String& name,
                                                        const juce::String& category) const;
    /** The records of a listing, in its order, with the user's ratings and favourites. */
    juce::Array<PresetInfo> presetInfosOf(const std::shared_ptr<const Catalogue::Listing>& listing);
    std::shared_ptr<const juce::Array<PresetInfo>> sharedPresetInfosOf(const std::shared_ptr<const Catalogue::Listing>& listing);
    double loadedValue(const juce::DynamicObject& preset, const char* id) const;

    void applyPresetFile(juce::DynamicObject& preset);
    void setParameterFromFile(const TrackedParameter& tracked, const juce::var& value);
    float valueAfterLoading(const TrackedParameter& tracked, const juce::var& value) const;
    const TrackedParameter* findTracked(const juce::String& id) const;
    bool storeUserMetadata(const PresetIdentity& preset, const std::function<void(UserPresetMetadata&)>& change,
                           const juce::Identifier& fileKey, const juce::var& fileValue);
    void notify(const std::function<void(Listener&)>& call);
    /** One load of the rig as its listeners hear it: begun, and ended however it ends. */
    class LoadNotice;

    std::vector<Listener*> listeners;
    std::map<juce::String, UserPresetMetadata> userMetadata;
    juce::AudioProcessorValueTreeState& apvts;
    std::map<juce::String, float> cleanParameterValues;
    std::set<juce::String> changedKeys;
    std::map<juce::String, juce::String> cleanStateProperties;
    juce::String currentPresetName, currentCategory;
    juce::String currentPack; // the pack the current preset was loaded from; empty for the library's folders
    juce::File currentFile;   // the file it was loaded from or saved to; empty when not known
    juce::StringArray presetExcludedParameterIds;
    bool unsavedChanges = false;
    bool routingLockOnLoad = false, routingSaveWithPresets = true;
    std::atomic<bool> loadInProgress { false };

    std::vector<TrackedParameter> trackedParameters; // every non-excluded parameter, layout order
    std::map<juce::String, size_t> trackedIndex;
    juce::ValueTree attachedTree;
    bool applyingRig = false; // a load or reset publishes the flag once, when it is done
    juce::String lastError, lastErrorCause;
    juce::String loadedSilence, loadedSilenceCause;
    std::vector<SkippedPreset> skippedByLastStep;
    juce::String lastImportedPack;
    PackChanges packChangesLeftAlone;
    int lastImportLinksLeftOut = 0;
    // Where the library and its packs lie, looked up once: the catalogue's job tells a pack's file,
    // and a factory file, by them on its thread.
    const juce::File presetsFolderPath { getPresetsFolder() };
    const juce::File expansionsFolderPath { presetsFolderPath.getChildFile("Expansions") };
    juce::StringArray lastExportLeftOut;
    // What the preset bar steps through: these rows of these records.
    struct NavigationList
    {
        std::shared_ptr<const juce::Array<PresetInfo>> records;
        std::vector<int> rows;
    } navigationList;
    // The records last made from a listing, and the user metadata they were made with: the same
    // listing with the same metadata gives the same records, and a library of thousands is
    // listed on every opening of the browser and every step.
    struct ListedRecords
    {
        std::shared_ptr<const Catalogue::Listing> listing;
        std::map<juce::String, UserPresetMetadata> metadata;
        std::shared_ptr<const juce::Array<PresetInfo>> records;
    } listedRecords;
    ListedKeys listedKeys;
    // Plain keys whose presets were deleted, renamed or moved before every file was read.
    std::set<juce::String> plainKeysReleased;
    // Set while the current preset is the copy a save onto a factory or pack preset made: stepping
    // goes on from the preset it was copied from.
    PresetIdentity copySource;
    // Last: its job reads files through readDescription until the destructor stops it.
    PresetCatalogueCache catalogueCache {
        [this](const juce::File& file, const juce::String& name, const juce::String& category) {
            return readDescription(file, name, category);
        },
        [this](const juce::File& file, const juce::String& name, const juce::String& category) {
            return sketchDescription(file, name, category);
        },
        [this] { notify([](Listener& listener) { listener.onPresetListChanged(); }); }
    };
};
} // namespace Kordo::AI
