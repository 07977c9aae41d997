#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"
#include "presets/factory/FactoryStamp.h"

#include <map>
#include <set>

namespace Kordo::AI
{
namespace
{
bool installationIsCurrent(const juce::File& marker)
{
    // A marker someone opened and saved again may have gained a line end or blanks.
    if (! PresetFiles::isRegularFile(marker) || marker.getSize() > 1024)
        return false;
    return marker.loadFileAsString().trim() == factorySetVersion;
}

const std::set<juce::String>& factoryFileNames()
{
    static const std::set<juce::String> names = [] {
        std::set<juce::String> files;
        for (const auto& name : factoryPresetNames())
            files.insert(PresetFiles::presetFileStem(name) + ".json");
        return files;
    }();
    return names;
}

/** Empties the category folders of an older installation: its factory files go, whatever the
    user kept there moves to "User". A user file whose twin already lies in "User" is dropped
    only when the two are the same bytes; a different one stays where it is rather than be lost. */
void emptyCategoryFolders(const juce::File& presets, const juce::File& user)
{
    for (const auto& category : factoryCategories())
    {
        const auto folder = presets.getChildFile(category);
        if (! folder.isDirectory())
            continue;
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.json"))
        {
            const auto fileName = file.getFileName();
            if (factoryFileNames().count(fileName) > 0)
            {
                file.deleteFile();
                continue;
            }
            const auto inUser = user.getChildFile(fileName);
            if (! inUser.exists())
                file.moveFileTo(inUser);
            else if (PresetFiles::isRegularFile(file) && PresetFiles::isRegularFile(inUser)
                     && file.hasIdenticalContentTo(inUser))
                file.deleteFile();
        }
    }
}

void deleteRetiredPresets(const juce::File& user)
{
    for (const auto& name : retiredPresetNames())
    {
        const auto file = PresetFiles::presetFileIn(user, name);
        if (file.existsAsFile())
            file.deleteFile();
    }
}
} // namespace

void PresetManager::installFactoryPresets()
{
    const auto presets = getPresetsFolder();
    presets.createDirectory();
    const auto user = presets.getChildFile("User");
    user.createDirectory();

    const auto marker = presets.getChildFile(factorySetVersionFileName);
    if (! installationIsCurrent(marker))
    {
        // Ratings and favourites stored inside the old files must reach the metadata file before
        // those files are deleted or moved.
        mergeFactoryMetadata();
        emptyCategoryFolders(presets, user);
        deleteRetiredPresets(user);
        if (! marker.isDirectory()) // a folder of that name is the user's, not ours to replace
            marker.replaceWithText(factorySetVersion, false, false, nullptr);
    }

    // Every start restores the whole set, so an edited or deleted factory preset comes back.
    // Building every preset's text is most of what opening an instance costs, so a start that
    // finds every factory file as the last installation left it, by a program known to write
    // exactly those bytes, skips it (see FactoryStamp).
    const auto stampFile = presets.getChildFile(factoryStampFileName);
    const auto program = FactoryStamp::programSignature();
    FactoryStamp previous;
    if (PresetFiles::isRegularFile(stampFile) && stampFile.getSize() < (1 << 20))
    {
        previous = FactoryStamp::fromText(stampFile.loadFileAsString());
        if (previous.showsCurrentInstallation(presets, program))
            return;
    }

    FactoryStamp stamp;
    std::map<juce::String, size_t> fileOfPath;
    bool everyFileWritten = true;
    for (const auto& write : factoryPresetSet())
    {
        std::map<juce::String, float> values;
        for (const auto& [id, value] : write.values)
            values.emplace(id, value); // were an ID given twice, its first value counts
        const auto bytes = writeFactoryPreset(write.name, write.category, values);
        if (bytes.isEmpty())
        {
            everyFileWritten = false;
            continue;
        }
        // A name written twice is one file, holding the later write.
        const auto folderName = PresetFiles::categoryFolderName(write.category);
        const auto path = folderName + "/"
                          + PresetFiles::presetFileIn(presets.getChildFile(folderName), write.name).getFileName();
        const auto [entry, isNew] = fileOfPath.emplace(path, stamp.files.size());
        if (isNew)
            stamp.files.push_back({ path, 0, {} });
        stamp.files[entry->second].digest = FactoryStamp::digestOf(bytes.getData(), bytes.getSize());
    }
    for (auto& file : stamp.files)
        file.signature = PresetFiles::signatureOf(presets.getChildFile(file.path));
    stamp.fingerprint = FactoryStamp::fingerprintOf(stamp.files);
    if (program.isNotEmpty())
        stamp.programs.add(program);
    // Other programs that wrote exactly these bytes stay known to write them.
    if (previous.fingerprint == stamp.fingerprint)
        for (const auto& other : previous.programs)
            if (stamp.programs.size() < FactoryStamp::maximumPrograms)
                stamp.programs.addIfNotAlreadyThere(other);

    if (! everyFileWritten || stamp.programs.isEmpty())
    {
        if (PresetFiles::isRegularFile(stampFile))
            stampFile.deleteFile();
    }
    else if (! stampFile.isDirectory()) // a folder of that name is the user's
        stampFile.replaceWithText(stamp.toText(), false, false, nullptr);
}
} // namespace Kordo::AI
