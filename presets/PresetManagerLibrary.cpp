#include "presets/PresetManager.h"

#include "presets/CaseBlind.h"
#include "presets/ExpansionPackFolders.h"
#include "presets/FactoryPresetNames.h"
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
juce::File PresetManager::getPresetFile(const juce::String& name, const juce::String& category, const juce::String& pack) const
{
    const auto fileName = PresetFiles::presetFileStem(name) + ".json";
    const auto folderCategory = PresetFiles::categoryFolderName(category);
    const auto inCategory = PresetFiles::presetFileIn(getPresetsFolder().getChildFile(folderCategory), name);
    if (PresetFiles::presetFileStem(name).isEmpty())
        return inCategory;

    const auto inPack = [&](const juce::File& packFolder) {
        const auto presets = packFolder.getChildFile("Presets");
        for (const auto& candidate : { PresetFiles::presetFileIn(presets.getChildFile(folderCategory), name),
                                       PresetFiles::presetFileIn(presets, name), PresetFiles::presetFileIn(packFolder, name) })
            if (candidate.existsAsFile())
                return candidate;
        const auto anywhere = PresetFiles::filesBelow(packFolder, fileName);
        return anywhere.isEmpty() ? juce::File() : anywhere.getFirst();
    };

    // A pack's copy of a preset is that pack's, whatever the library's own folders hold.
    if (pack.isNotEmpty())
        for (const auto& folder : getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
            if (const auto info = PackFolders::readPack(folder); info.name.equalsIgnoreCase(pack) || info.id.equalsIgnoreCase(pack))
                if (const auto found = inPack(folder); found != juce::File())
                    return found;

    if (inCategory.existsAsFile())
        return inCategory;
    for (const auto& folder : getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
        if (const auto found = inPack(folder); found != juce::File())
            return found;
    return inCategory;
}

juce::String PresetManager::packHolding(const juce::File& file, const juce::String& requested) const
{
    const auto expansions = getPresetsFolder().getChildFile("Expansions");
    if (! file.isAChildOf(expansions))
        return {};
    auto folder = file.getParentDirectory();
    while (folder.getParentDirectory() != expansions)
        folder = folder.getParentDirectory();
    const auto pack = PackFolders::readPack(folder);
    return requested.isNotEmpty() && (pack.name.equalsIgnoreCase(requested) || pack.id.equalsIgnoreCase(requested)) ? requested
                                                                                                                  : pack.name;
}

bool PresetManager::deletePreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    if (isFactoryPreset(name))
        return false;

    const auto folderCategory = PresetFiles::categoryFolderName(category);
    const auto file = getPresetFile(name, folderCategory, pack);
    if (! folderCategory.equalsIgnoreCase(userCategory))
    {
        // Outside "User" only a pack's own presets may go; the rest is factory or shared content.
        juce::String problem;
        if (expansionPackOf(PresetFiles::readJsonObject(file, problem)).isEmpty())
            return false;
    }
    const auto filePack = packHolding(file, pack);
    if (! file.existsAsFile() || ! file.deleteFile())
        return false;

    if (userMetadata.erase(makePresetKey(name, folderCategory, {})) > 0)
        saveUserMetadata();

    if (name == currentPresetName && folderCategory == currentCategory && filePack.equalsIgnoreCase(currentPack))
    {
        currentPresetName.clear();
        currentCategory.clear();
        currentPack.clear();
        // A damaged "Default Clean" must not leave the deleted preset's rig looking current.
        if (! (getPresetFile("Default Clean", "Clean").existsAsFile() && loadPreset("Default Clean", "Clean")))
            initialiseRig();
    }
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

bool PresetManager::renamePreset(const juce::String& oldName, const juce::String& category, const juce::String& newName)
{
    if (isFactoryPreset(oldName))
        return false;
    if (PresetFiles::presetFileStem(newName).isEmpty())
    {
        lastError = "A preset name needs at least one character a file name can hold.";
        return false;
    }

    const auto folderCategory = PresetFiles::categoryFolderName(category);
    const auto folder = getPresetsFolder().getChildFile(folderCategory);
    const auto source = PresetFiles::presetFileIn(folder, oldName);
    const auto target = PresetFiles::presetFileIn(folder, newName);
    if (! source.existsAsFile() || target.exists() || ! source.moveFileTo(target))
    {
        lastError = "Could not rename " + source.getFullPathName() + " to " + target.getFileName();
        return false;
    }
    lastError.clear();

    // The browser shows a file's stored display name; it must follow the rename, or the preset
    // would be listed under a name that no longer finds its file.
    juce::String problem;
    const auto renamed = PresetFiles::readJsonObject(target, problem);
    if (auto* object = renamed.getDynamicObject(); object != nullptr && object->hasProperty(PresetKeys::metadataName))
    {
        object->setProperty(PresetKeys::metadataName, newName);
        PresetFiles::writeJsonObject(target, renamed);
    }

    const auto oldKey = makePresetKey(oldName, folderCategory, {});
    if (const auto entry = userMetadata.find(oldKey); entry != userMetadata.end())
    {
        const auto metadata = entry->second;
        userMetadata.erase(entry);
        userMetadata[makePresetKey(newName, folderCategory, {})] = metadata;
        saveUserMetadata();
    }

    // Only the library's own file is renamed: a current pack preset of that name stays as it is.
    if (oldName == currentPresetName && folderCategory == currentCategory && currentPack.isEmpty())
        currentPresetName = newName;
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

bool PresetManager::duplicatePreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    const auto source = getPresetFile(name, category, pack);
    if (! source.existsAsFile())
        return false;

    const auto userFolder = getPresetsFolder().getChildFile(userCategory);
    userFolder.createDirectory();

    const auto preset = PresetFiles::readJsonObject(source, lastError);
    auto* object = preset.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto copyName = PresetFiles::firstFreeCopyName(userFolder, name);
    object->setProperty(PresetKeys::metadataName, copyName);
    object->setProperty(PresetKeys::metadataCategory, userCategory);
    object->setProperty(PresetKeys::metadataExpansionPack, juce::String());
    const auto target = PresetFiles::presetFileIn(userFolder, copyName);
    if (! PresetFiles::writeJsonObject(target, preset))
    {
        lastError = "Could not write the preset file " + target.getFullPathName();
        return false;
    }
    lastError.clear();
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

//==============================================================================
void PresetManager::setPresetRating(const juce::String& name, const juce::String& category, int rating, const juce::String& pack)
{
    const int clamped = juce::jlimit(0, 5, rating);
    storeUserMetadata(name, category, pack, [clamped](UserPresetMetadata& entry) { entry.rating = clamped; },
                      PresetKeys::metadataRating, clamped);
}

void PresetManager::setPresetFavorite(const juce::String& name, const juce::String& category, bool favourite,
                                      const juce::String& pack)
{
    storeUserMetadata(name, category, pack, [favourite](UserPresetMetadata& entry) { entry.isFavorite = favourite; },
                      PresetKeys::metadataFavorite, favourite);
}

void PresetManager::storeUserMetadata(const juce::String& name, const juce::String& category, const juce::String& pack,
                                      const std::function<void(UserPresetMetadata&)>& change,
                                      const juce::Identifier& fileKey, const juce::var& fileValue)
{
    const auto folderCategory = PresetFiles::categoryFolderName(category);
    const auto file = getPresetFile(name, folderCategory, pack);
    juce::String problem;
    const auto preset = file.existsAsFile() ? PresetFiles::readJsonObject(file, problem) : juce::var();

    change(userMetadata[makePresetKey(name, folderCategory, expansionPackOf(preset))]);
    saveUserMetadata();

    if (auto* object = preset.getDynamicObject())
    {
        object->setProperty(fileKey, fileValue);
        PresetFiles::writeJsonObject(file, preset);
    }
    notify([](Listener& listener) { listener.onPresetListChanged(); });
}

UserPresetMetadata PresetManager::getUserMetadata(const juce::String& presetKey) const
{
    const auto found = userMetadata.find(presetKey.toLowerCase());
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
                userMetadata[entry.name.toString().toLowerCase()] = { static_cast<bool>(values->getProperty(isFavoriteProperty)),
                                                                      PresetFiles::ratingFrom(values->getProperty(ratingProperty)) };
}

void PresetManager::saveUserMetadata()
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
    file.getParentDirectory().createDirectory();
    // A file this manager could not read still holds the user's ratings: keep a copy before the
    // first save replaces it.
    juce::String problem;
    if (PresetFiles::isRegularFile(file) && PresetFiles::readJsonObject(file, problem).isVoid())
        file.copyFileTo(file.getSiblingFile(file.getFileName() + ".unreadable"));
    PresetFiles::writeJsonObject(file, storedVar);
}

//==============================================================================
void PresetManager::migrateLoosePresets()
{
    const auto presets = getPresetsFolder();
    if (! presets.isDirectory())
        return;
    const auto userFolder = presets.getChildFile(userCategory);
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

void PresetManager::mergeFactoryMetadata()
{
    const auto presets = getPresetsFolder();
    if (! presets.isDirectory())
        return;

    bool merged = false;
    for (const auto& category : factoryCategoryNames())
    {
        const auto folder = presets.getChildFile(category);
        if (! folder.isDirectory())
            continue;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.json"))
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
            userMetadata[makePresetKey(file.getFileNameWithoutExtension(), category, {})] = { favourite, rating };
            merged = true;
        }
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
    if (! PresetFiles::refreshFile(PresetFiles::presetFileIn(folder, name), bytes))
        return {};
    return bytes;
}
} // namespace Kordo::AI
