#include "presets/PresetManager.h"

#include "presets/CaseBlind.h"
#include "presets/ExpansionPackFolders.h"
#include "presets/FactoryPresetNames.h"
#include "presets/LibraryNames.h"
#include "presets/MetadataKeys.h"
#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"

#include <unordered_set>

namespace Kordo::AI
{
namespace
{
const juce::String userCategory { "User" };
const juce::Identifier isFavoriteProperty { "isFavorite" };
const juce::Identifier ratingProperty { "rating" };

juce::String expansionPackOf(const juce::var& preset)
{
    if (auto* object = preset.getDynamicObject())
        if (object->hasProperty(PresetKeys::metadataExpansionPack))
            return object->getProperty(PresetKeys::metadataExpansionPack).toString();
    return {};
}
} // namespace

juce::File PresetManager::getPresetsFolder()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).getChildFile("Varn Amp").getChildFile("Presets");
}

juce::File PresetManager::getExpansionsFolder()
{
    auto folder = getPresetsFolder().getChildFile("Expansions");
    folder.createDirectory();
    return folder;
}

juce::File PresetManager::getMetadataFile()
{
    return getPresetsFolder().getParentDirectory().getChildFile("user_preset_metadata.json");
}

bool PresetManager::isFactoryPreset(const juce::String& name)
{
    // Asked for every file of a library of thousands: a look-up, not a walk through the names.
    static const auto names = [] {
        std::unordered_set<juce::String, CaseBlindHash, CaseBlindEqual> set;
        for (const auto& protectedName : protectedFactoryPresetNames())
            set.insert(protectedName);
        return set;
    }();
    return names.count(name.trim()) > 0;
}

juce::String PresetManager::makePresetKey(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    auto trimmedCategory = category.trim();
    if (trimmedCategory.isEmpty())
        trimmedCategory = userCategory;
    const auto key = trimmedCategory + "/" + name.trim();
    return (pack.isNotEmpty() ? pack + "::" + key : key).toLowerCase();
}

//==============================================================================
juce::File PresetManager::findInCategory(const juce::String& category, const juce::String& name) const
{
    const auto folders = LibraryNames::foldersOf(presetsFolderPath, category);
    for (const auto& folder : folders)
        if (const auto found = PresetFiles::findPresetFileIn(folder, name); PresetFiles::isRegularFile(found))
            return found;
    return PresetFiles::findPresetFileIn(folders.isEmpty() ? LibraryNames::folderFor(presetsFolderPath, category) : folders.getFirst(),
                                         name);
}

juce::File PresetManager::getPresetFile(const juce::String& name, const juce::String& category, const juce::String& pack) const
{
    const auto inCategory = findInCategory(category, name);
    // The names a file of this preset may have anywhere in a pack: as it stands, and its legal form.
    juce::StringArray fileNames;
    if (const auto exact = PresetFiles::exactPresetFileIn(juce::File(), name); exact != juce::File())
        fileNames.add(exact.getFileName());
    if (const auto stem = PresetFiles::presetFileStem(name); stem.isNotEmpty())
        fileNames.addIfNotAlreadyThere(stem + ".json");
    if (fileNames.isEmpty())
        return inCategory;

    const auto inPack = [&](const juce::File& packFolder) {
        const auto presets = packFolder.getChildFile("Presets");
        auto folders = LibraryNames::foldersOf(presets, category); // "heavy" in a pack is "Heavy"
        folders.addArray({ presets, packFolder });
        for (const auto& folder : folders)
            if (const auto candidate = PresetFiles::findPresetFileIn(folder, name); PresetFiles::isRegularFile(candidate))
                return candidate;
        for (const auto& fileName : fileNames)
            for (const auto& found : PresetFiles::filesBelow(packFolder, fileName))
                if (found.getFileName() == fileName) // a name holding "*" or "?" is a pattern to the search
                    return found;
        return juce::File();
    };

    // A pack's copy of a preset is that pack's, whatever the library's own folders hold.
    if (pack.isNotEmpty())
        for (const auto& folder : getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
            if (const auto info = PackFolders::readPack(folder); info.name.equalsIgnoreCase(pack) || info.id.equalsIgnoreCase(pack))
                if (const auto found = inPack(folder); found != juce::File())
                    return found;

    if (PresetFiles::isRegularFile(inCategory))
        return inCategory;
    for (const auto& folder : getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
        if (const auto found = inPack(folder); found != juce::File())
            return found;
    return inCategory;
}

juce::File PresetManager::getPresetFile(const PresetIdentity& preset) const
{
    // The file the catalogue listed, while it is still one of the library's preset files.
    if (preset.file != juce::File() && PresetFiles::isRegularFile(preset.file) && preset.file.isAChildOf(getPresetsFolder()))
        return preset.file;
    return getPresetFile(preset.name, preset.category, preset.pack);
}

juce::String PresetManager::packHolding(const juce::File& file) const
{
    const auto expansions = getPresetsFolder().getChildFile("Expansions");
    if (! file.isAChildOf(expansions))
        return {};
    auto folder = file.getParentDirectory();
    while (folder.getParentDirectory() != expansions)
        folder = folder.getParentDirectory();
    return PackFolders::readPack(folder).name;
}

juce::String PresetManager::keyPackOf(const juce::File& file, const juce::var& stored) const
{
    const auto holder = packHolding(file);
    return holder.isNotEmpty() ? holder : expansionPackOf(stored);
}

bool PresetManager::isFactoryContent(const juce::File& file) const
{
    // The installer rewrites exactly its own files at every start; a preset the player saved under
    // a factory preset's name has a file of its own, and is the player's like any other.
    return isInstalledFactoryFile(presetsFolderPath, file);
}

bool PresetManager::isFactoryPlace(const juce::File& folder, const juce::String& name) const
{
    return folder.getParentDirectory() == presetsFolderPath && factorySetWritesInto(folder.getFileName(), name);
}

bool PresetManager::isProtectedPreset(const juce::File& file, const juce::String& category, bool inPack,
                                      const juce::String& filePack) const
{
    // A pack's preset named like a factory one is the pack's, not the factory's; the player's own
    // preset is theirs in whatever folder they saved it.
    if (! inPack)
        return isFactoryContent(file);
    return ! PresetFiles::categoryFolderName(category).equalsIgnoreCase(userCategory) && filePack.isEmpty();
}

juce::String PresetManager::protectionOf(const juce::String& category, const juce::File& file, const juce::var& stored) const
{
    const bool inPack = packHolding(file).isNotEmpty();
    if (! isProtectedPreset(file, category, inPack, expansionPackOf(stored)))
        return {};
    return inPack ? juce::String("its file does not name its pack, and such presets outside User stay as the pack has them")
                  : juce::String("factory presets are rewritten at every start and stay as they are");
}

bool PresetManager::fail(const juce::String& sentence, const juce::String& cause)
{
    lastError = sentence;
    lastErrorCause = cause;
    return false;
}

bool PresetManager::deletePreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    return deletePreset(PresetIdentity { name, category, pack });
}

bool PresetManager::deletePreset(const PresetIdentity& preset)
{
    const auto& name = preset.name;
    const auto folderCategory = LibraryNames::categoryOf(preset.category);
    const auto file = getPresetFile(preset);
    const auto refuse = [&](const juce::String& why, const juce::String& cause) {
        return fail("Could not delete '" + name + "': " + why, cause);
    };
    if (! PresetFiles::isRegularFile(file))
        return refuse("there is no such file (" + file.getFullPathName() + ")", "File not found");

    juce::String problem;
    const auto stored = PresetFiles::readJsonObject(file, problem);
    if (const auto why = protectionOf(folderCategory, file, stored); why.isNotEmpty())
        return refuse(why, packHolding(file).isEmpty() ? "Factory preset" : "Shared preset");
    const auto keyPack = keyPackOf(file, stored);
    // Looked up while the file is still listed: a namesake's key tells them apart by their files.
    const auto place = metadataPlaceOf(file, name, folderCategory, keyPack);
    if (const auto removed = PresetFiles::removeFile(file); removed.failed())
        return refuse(file.getFullPathName() + ": " + removed.getErrorMessage(), removed.getErrorMessage());
    lastError.clear();
    lastErrorCause.clear();

    // Only this preset's own rating and favourite go: a pack's preset is keyed with its pack, a
    // namesake with its file.
    if (releaseEntry(place).has_value())
        if (const auto saved = saveUserMetadata(); saved.failed())
            lastError = "'" + name + "' was deleted, but its rating stays in " + getMetadataFile().getFullPathName() + ": "
                        + saved.getErrorMessage();

    const bool wasCurrent = currentFile != juce::File() ? file == currentFile
                                                        : LibraryNames::sameName(name, currentPresetName)
                                                              && folderCategory.equalsIgnoreCase(currentCategory)
                                                              && keyPack.equalsIgnoreCase(currentPack);
    if (wasCurrent)
    {
        currentPresetName.clear();
        currentCategory.clear();
        currentPack.clear();
        currentFile = juce::File();
        // A damaged "Default Clean" must not leave the deleted preset's rig looking current. What
        // the delete could not write is still said after the load.
        const auto note = lastError;
        if (! (getPresetFile("Default Clean", "Clean").existsAsFile() && loadPreset("Default Clean", "Clean")))
            initialiseRig();
        lastError = note;
    }
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

bool PresetManager::renamePreset(const juce::String& oldName, const juce::String& category, const juce::String& newName)
{
    // By name alone only the category's own file is renamed, never a pack's.
    return renamePreset(PresetIdentity { oldName, category, {}, findInCategory(category, oldName) }, newName);
}

bool PresetManager::renamePreset(const PresetIdentity& preset, const juce::String& typedName)
{
    const auto& oldName = preset.name;
    const auto newName = LibraryNames::presetName(typedName);
    const auto folderCategory = LibraryNames::categoryOf(preset.category);
    const auto refuse = [&](const juce::String& why, const juce::String& cause) {
        return fail("Could not rename '" + oldName + "' to '" + newName + "': " + why, cause);
    };
    if (PresetFiles::presetFileStem(newName).isEmpty())
        return refuse("a preset name needs at least one character a file name can hold", "No usable character");

    const auto source = getPresetFile(preset);
    if (! PresetFiles::isRegularFile(source))
        return refuse("there is no such file (" + source.getFullPathName() + ")", "File not found");
    juce::String problem;
    auto stored = PresetFiles::readJsonObject(source, problem);
    // Any category folder's preset may take another name, a factory one's excepted (the factory set
    // would bring it back at the next start); a pack's preset named like a factory one is the pack's.
    if (packHolding(source).isEmpty() && isFactoryContent(source))
        return refuse("factory presets are rewritten at every start and keep their names", "Factory preset");

    // In the preset's own folder: a pack's preset stays in its pack.
    const auto target = PresetFiles::presetFileIn(source.getParentDirectory(), newName);
    if (target.exists() && target != source)
        return refuse("a preset file named " + target.getFileName() + " is already there", "Name taken");
    // Where the factory set writes a preset of its own, the next start would take the file back.
    if (isFactoryPlace(source.getParentDirectory(), newName))
        return refuse("the factory set has a preset of that name in " + source.getParentDirectory().getFileName(), "Factory preset");
    // Nor beside another preset of the category listed under that name in other letters' case, or
    // in another folder of the category: two rows of one name, and nobody asked which is meant.
    if (packHolding(source).isEmpty())
        if (const auto other = findNamesake(newName, folderCategory, source); ! other.isEmpty())
            return refuse("'" + other.name + "' is already in " + other.category, "Name taken");

    const auto oldPlace = metadataPlaceOf(source, oldName, folderCategory, keyPackOf(source, stored));
    // The list shows a file's stored display name; it must follow the rename, or the preset would
    // be listed under a name that no longer finds its file. A name whose file name has to differ
    // from it is stored the same way.
    auto* object = stored.getDynamicObject();
    const bool storesName = object != nullptr
                            && (object->hasProperty(PresetKeys::metadataName) || target.getFileNameWithoutExtension() != newName);
    if (storesName)
    {
        object->setProperty(PresetKeys::metadataName, newName);
        if (const auto written = PresetFiles::writeJsonObject(target, stored); written.failed())
            return refuse(target.getFullPathName() + ": " + written.getErrorMessage(), written.getErrorMessage());
        if (target != source)
            if (const auto removed = PresetFiles::removeFile(source); removed.failed())
            {
                PresetFiles::removeFile(target);
                return refuse(source.getFullPathName() + ": " + removed.getErrorMessage(), removed.getErrorMessage());
            }
    }
    else if (const auto moved = PresetFiles::moveFileWithoutReplacing(source, target); moved.failed())
    {
        return refuse(source.getFullPathName() + ": " + moved.getErrorMessage(), moved.getErrorMessage());
    }
    lastError.clear();
    lastErrorCause.clear();

    if (const auto metadata = releaseEntry(oldPlace))
    {
        userMetadata[metadataKeyToChange(target, newName, folderCategory, keyPackOf(target, stored))] = *metadata;
        if (const auto saved = saveUserMetadata(); saved.failed())
            lastError = "'" + newName + "' was renamed, but " + getMetadataFile().getFullPathName()
                        + " still rates it under its old name: " + saved.getErrorMessage();
    }

    // Only this preset's own file was renamed: a current namesake elsewhere stays as it is.
    const bool wasCurrent = currentFile != juce::File() ? source == currentFile
                                                        : LibraryNames::sameName(oldName, currentPresetName)
                                                              && folderCategory.equalsIgnoreCase(currentCategory)
                                                              && currentPack.isEmpty();
    if (wasCurrent)
    {
        currentPresetName = newName;
        currentFile = target;
    }
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

bool PresetManager::duplicatePreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    return duplicatePreset(PresetIdentity { name, category, pack });
}

bool PresetManager::duplicatePreset(const PresetIdentity& preset)
{
    const auto& name = preset.name;
    const auto refuse = [&](const juce::String& why, const juce::String& cause) {
        return fail("Could not copy '" + name + "': " + why, cause);
    };
    const auto source = getPresetFile(preset);
    juce::String problem;
    const auto stored = PresetFiles::readJsonObject(source, problem);
    auto* object = stored.getDynamicObject();
    if (object == nullptr)
        return refuse(problem, "Not readable");

    const auto userFolder = LibraryNames::folderFor(presetsFolderPath, userCategory);
    if (const auto made = PresetFiles::createFolder(userFolder); made.failed())
        return refuse(userFolder.getFullPathName() + ": " + made.getErrorMessage(), made.getErrorMessage());

    const auto copyName = PresetFiles::firstFreeCopyName(userFolder, name);
    object->setProperty(PresetKeys::metadataName, copyName);
    object->setProperty(PresetKeys::metadataCategory, userCategory);
    object->setProperty(PresetKeys::metadataExpansionPack, juce::String());
    const auto target = PresetFiles::presetFileIn(userFolder, copyName);
    if (const auto written = PresetFiles::writeJsonObject(target, stored); written.failed())
        return refuse(target.getFullPathName() + ": " + written.getErrorMessage(), written.getErrorMessage());
    lastError.clear();
    lastErrorCause.clear();
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

//==============================================================================
bool PresetManager::setPresetRating(const juce::String& name, const juce::String& category, int rating, const juce::String& pack)
{
    return setPresetRating(PresetIdentity { name, category, pack }, rating);
}

bool PresetManager::setPresetFavorite(const juce::String& name, const juce::String& category, bool favourite,
                                      const juce::String& pack)
{
    return setPresetFavorite(PresetIdentity { name, category, pack }, favourite);
}

bool PresetManager::setPresetRating(const PresetIdentity& preset, int rating)
{
    const int clamped = juce::jlimit(0, 5, rating);
    return storeUserMetadata(preset, [clamped](UserPresetMetadata& entry) { entry.rating = clamped; },
                             PresetKeys::metadataRating, clamped);
}

bool PresetManager::setPresetFavorite(const PresetIdentity& preset, bool favourite)
{
    return storeUserMetadata(preset, [favourite](UserPresetMetadata& entry) { entry.isFavorite = favourite; },
                             PresetKeys::metadataFavorite, favourite);
}

bool PresetManager::storeUserMetadata(const PresetIdentity& preset, const std::function<void(UserPresetMetadata&)>& change,
                                      const juce::Identifier& fileKey, const juce::var& fileValue)
{
    const auto folderCategory = PresetFiles::categoryFolderName(preset.category);
    const auto file = getPresetFile(preset);
    juce::String problem;
    const auto stored = PresetFiles::isRegularFile(file) ? PresetFiles::readJsonObject(file, problem) : juce::var();
    const auto what = fileKey == PresetKeys::metadataFavorite ? juce::String("the favorite mark") : juce::String("the rating");
    const auto refuse = [&](const juce::File& where, const juce::Result& why) {
        return fail("Could not store " + what + " of '" + preset.name + "' in " + where.getFullPathName() + ": " + why.getErrorMessage(),
                    why.getErrorMessage());
    };

    // Stored in both places or in neither: the stars the browser shows are the ones a restart
    // reads. The preset's file first (a folder that takes no change refuses it before anything
    // changed), then the ratings file; when that fails, the preset's file gets its bytes back.
    auto* object = stored.getDynamicObject();
    // What the file itself says, which the preset shows where the user's metadata has no entry.
    const UserPresetMetadata filesOwn { object != nullptr && static_cast<bool>(object->getProperty(PresetKeys::metadataFavorite)),
                                        object != nullptr ? PresetFiles::ratingFrom(object->getProperty(PresetKeys::metadataRating)) : 0 };
    juce::MemoryBlock earlierBytes;
    if (object != nullptr)
    {
        file.loadFileAsData(earlierBytes);
        object->setProperty(fileKey, fileValue);
        if (const auto written = PresetFiles::writeJsonObject(file, stored); written.failed())
            return refuse(file, written);
    }

    // Keyed by the preset's identity: a pack's preset never shares its stars with the player's own
    // preset of the same name, nor the other way round, nor two namesakes of one category.
    const auto place = metadataPlaceOf(file, preset.name, folderCategory, keyPackOf(file, stored));
    const auto& key = place.settled ? place.key : place.byFile;
    const auto earlier = userMetadata.find(key);
    const bool hadEntry = earlier != userMetadata.end();
    const auto earlierEntry = hadEntry ? earlier->second : UserPresetMetadata {};
    // Kept by its file until its key is settled, starting from what the preset showed: the rating
    // changed, the favourite kept, or the other way round.
    if (! hadEntry && ! place.settled)
    {
        const auto shown = userMetadata.find(place.key);
        userMetadata[key] = shown != userMetadata.end() ? shown->second : filesOwn;
        // Its own plain entry, unless a namesake's: superseded either way once settled.
        if (shown != userMetadata.end())
            plainKeysReleased.insert(place.key);
    }
    change(userMetadata[key]);
    if (const auto saved = saveUserMetadata(); saved.failed())
    {
        if (hadEntry)
            userMetadata[key] = earlierEntry;
        else
            userMetadata.erase(key);
        if (object != nullptr)
            PresetFiles::refreshFile(file, earlierBytes);
        return refuse(getMetadataFile(), saved);
    }
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    lastError.clear();
    lastErrorCause.clear();
    return true;
}

UserPresetMetadata PresetManager::getUserMetadata(const juce::String& presetKey) const
{
    const auto found = userMetadata.find(MetadataKeys::fromStored(presetKey));
    return found != userMetadata.end() ? found->second : UserPresetMetadata {};
}

void PresetManager::loadUserMetadata()
{
    userMetadata.clear();
    juce::String problem;
    const auto stored = PresetFiles::readJsonObject(getMetadataFile(), problem);
    if (auto* object = stored.getDynamicObject())
        for (const auto& entry : object->getProperties())
            if (auto* values = entry.value.getDynamicObject())
                userMetadata[MetadataKeys::fromStored(entry.name.toString())] = { static_cast<bool>(values->getProperty(isFavoriteProperty)),
                                                                      PresetFiles::ratingFrom(values->getProperty(ratingProperty)) };
}

juce::Result PresetManager::saveUserMetadata()
{
    auto* stored = new juce::DynamicObject();
    const juce::var storedVar(stored);
    for (const auto& [key, metadata] : userMetadata)
    {
        if (! metadata.isFavorite && metadata.rating <= 0)
            continue;
        auto* values = new juce::DynamicObject();
        values->setProperty(isFavoriteProperty, metadata.isFavorite);
        values->setProperty(ratingProperty, metadata.rating);
        stored->setProperty(key, juce::var(values));
    }

    const auto file = getMetadataFile();
    if (const auto made = PresetFiles::createFolder(file.getParentDirectory()); made.failed())
        return made;
    // A file this manager could not read still holds the user's ratings: keep a copy before the
    // first save replaces it.
    juce::String problem;
    if (PresetFiles::isRegularFile(file) && PresetFiles::readJsonObject(file, problem).isVoid())
        file.copyFileTo(file.getSiblingFile(file.getFileName() + ".unreadable"));
    return PresetFiles::writeJsonObject(file, storedVar);
}

//==============================================================================
void PresetManager::migrateLoosePresets()
{
    const auto presets = getPresetsFolder();
    if (! presets.isDirectory())
        return;
    const auto userFolder = LibraryNames::folderFor(presets, userCategory);
    userFolder.createDirectory();

    for (const auto& loose : presets.findChildFiles(juce::File::findFiles, false, "*.json"))
    {
        if (! PresetFiles::isRegularFile(loose))
            continue;
        const auto target = userFolder.getChildFile(loose.getFileName());
        if (! target.exists())
            loose.moveFileTo(target);
        else if (PresetFiles::isRegularFile(target) && loose.hasIdenticalContentTo(target))
            loose.deleteFile();
        else // a different preset of the same name: both are kept
            loose.moveFileTo(PresetFiles::presetFileIn(userFolder, PresetFiles::firstFreeCopyName(userFolder, loose.getFileNameWithoutExtension())));
    }
}

void PresetManager::mergeFactoryMetadata(const juce::Array<juce::File>& factoryFiles)
{
    bool merged = false;
    for (const auto& file : factoryFiles)
    {
        juce::String problem;
        const auto preset = PresetFiles::readJsonObject(file, problem);
        auto* object = preset.getDynamicObject();
        if (object == nullptr)
            continue;
        const bool favourite = static_cast<bool>(object->getProperty(PresetKeys::metadataFavorite));
        const int rating = PresetFiles::ratingFrom(object->getProperty(PresetKeys::metadataRating));
        if (! favourite && rating <= 0)
            continue;
        // The user metadata is stored with the file's and never lags behind it: an entry the player
        // already has (a rating taken back included) stays.
        const auto key = makePresetKey(file.getFileNameWithoutExtension(), file.getParentDirectory().getFileName(), {});
        merged = userMetadata.emplace(key, UserPresetMetadata { favourite, rating }).second || merged;
    }
    if (merged)
        saveUserMetadata();
}

juce::MemoryBlock PresetManager::writeFactoryPreset(const juce::String& name, const juce::String& category,
                                                    const std::map<juce::String, float>& values)
{
    // A switch the set leaves out follows its effect's mix: an effect given a mix is meant on.
    static const std::map<juce::String, juce::String> switchOfMix { { "delayEnabled", "delayMix" },
                                                                    { "delay2Enabled", "delay2Mix" },
                                                                    { "reverbEnabled", "reverbMix" },
                                                                    { "reverb2Enabled", "reverb2Mix" } };

    const auto folder = getPresetsFolder().getChildFile(PresetFiles::categoryFolderName(category));
    if (PresetFiles::presetFileStem(name).isEmpty() || folder.createDirectory().failed())
        return {};

    auto* preset = new juce::DynamicObject();
    const juce::var presetVar(preset);
    for (const auto& tracked : trackedParameters)
    {
        float value = valueAfterLoading(tracked, {});
        if (const auto given = values.find(tracked.id); given != values.end())
            value = given->second;
        else if (const auto mixName = switchOfMix.find(tracked.id); mixName != switchOfMix.end())
            if (const auto mix = values.find(mixName->second); mix != values.end())
                value = mix->second > 0.001f ? 1.0f : 0.0f;
        preset->setProperty(tracked.id, static_cast<double>(value));
    }
    preset->setProperty(PresetKeys::utilityNodes, "[]");
    auto bytes = PresetFiles::jsonBytes(presetVar);
    if (PresetFiles::refreshFile(PresetFiles::presetFileIn(folder, name), bytes).failed())
        return {};
    return bytes;
}
} // namespace Kordo::AI
