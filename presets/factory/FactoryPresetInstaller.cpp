#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"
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

/** The file names an older set's installer gave its presets: every name of the set and every
    retired one, as the writer names files. */
const std::set<juce::String>& olderFactoryFileNames()
{
    static const std::set<juce::String> names = [] {
        std::set<juce::String> files;
        for (const auto* table : { &factoryPresetNames(), &retiredPresetNames() })
            for (const auto& name : *table)
                files.insert(PresetFiles::presetFileStem(name) + ".json");
        for (const auto& write : factoryPresetSet())
            files.insert(PresetFiles::presetFileStem(write.name) + ".json");
        return files;
    }();
    return names;
}
} // namespace

bool PresetManager::holdsOnlyFactoryWriterForm(const juce::var& preset) const
{
    auto* object = preset.getDynamicObject();
    if (object == nullptr)
        return false;
    bool utilityNodes = false, parameters = false;
    for (const auto& member : object->getProperties())
    {
        if (member.name == PresetKeys::utilityNodes)
        {
            if (! member.value.isString() || member.value.toString() != "[]")
                return false;
            utilityNodes = true;
        }
        else if (member.name == PresetKeys::metadataFavorite || member.name == PresetKeys::metadataRating)
            continue;
        else if (apvts.getParameter(member.name.toString()) != nullptr
                 && (member.value.isDouble() || member.value.isInt() || member.value.isInt64()))
            parameters = true;
        else
            return false; // routing, an impulse response, the player's metadata, or nothing we know
    }
    return utilityNodes && parameters;
}

void PresetManager::migrateOlderInstallation(const juce::File& presets, const FactoryStamp& olderStamp)
{
    // Only what the older installer wrote goes: a file its stamp lists with the bytes it still holds,
    // or one its writer made (as writeFactoryPreset makes them) under a factory or retired name.
    // Every other file may be the player's, saved there by them: it stays where it is, byte for
    // byte, and keeps its ratings and favourites, which are stored by where it is.
    std::map<juce::String, juce::uint64> stamped;
    for (const auto& file : olderStamp.files)
        stamped.emplace(file.path, file.digest);
    const auto installerWrote = [&](const juce::File& file) {
        // Only a stamped file or one of a factory name is read: the player's own are never opened.
        const auto entry = stamped.find(file.getParentDirectory().getFileName() + "/" + file.getFileName());
        const bool factoryName = olderFactoryFileNames().count(file.getFileName()) > 0;
        juce::MemoryBlock bytes;
        if ((entry == stamped.end() && ! factoryName) || ! PresetFiles::isRegularFile(file)
            || file.getSize() > PresetFiles::maximumFileBytes || ! file.loadFileAsData(bytes))
            return false;
        if (entry != stamped.end() && entry->second == FactoryStamp::digestOf(bytes.getData(), bytes.getSize()))
            return true;
        return factoryName
               && holdsOnlyFactoryWriterForm(juce::JSON::parse(juce::String::fromUTF8(static_cast<const char*>(bytes.getData()),
                                                                                       static_cast<int>(bytes.getSize()))));
    };

    juce::Array<juce::File> replaced;
    for (const auto& category : factoryCategories())
        for (const auto& file : presets.getChildFile(category).findChildFiles(juce::File::findFiles, false, "*.json"))
            if (installerWrote(file))
                replaced.add(file);
    // Ratings and favourites stored inside the old files reach the metadata file before the files go.
    mergeFactoryMetadata(replaced);
    // Earlier updates moved retired presets of the set into "User"; the player's own presets of
    // those names stay.
    const auto user = presets.getChildFile("User");
    for (const auto& name : retiredPresetNames())
        if (const auto file = PresetFiles::presetFileIn(user, name); installerWrote(file))
            replaced.add(file);
    for (const auto& file : replaced)
        file.deleteFile();

    // A file of the player's where the set writes one of its own is kept beside it, under the next
    // free number, rather than be written over.
    for (const auto& write : factoryPresetSet())
    {
        const auto folder = presets.getChildFile(PresetFiles::categoryFolderName(write.category));
        if (const auto file = PresetFiles::presetFileIn(folder, write.name); PresetFiles::isRegularFile(file))
            file.moveFileTo(PresetFiles::firstFreeNumbered(folder, file.getFileNameWithoutExtension(), ".json"));
    }
}

void PresetManager::installFactoryPresets()
{
    const auto presets = getPresetsFolder();
    presets.createDirectory();
    const auto user = presets.getChildFile("User");
    user.createDirectory();

    // The stamp the last installation left: which files it wrote, also for a migration.
    const auto stampFile = presets.getChildFile(factoryStampFileName);
    FactoryStamp previous;
    if (PresetFiles::isRegularFile(stampFile) && stampFile.getSize() < (1 << 20))
        previous = FactoryStamp::fromText(stampFile.loadFileAsString());

    const auto marker = presets.getChildFile(factorySetVersionFileName);
    if (! installationIsCurrent(marker))
    {
        migrateOlderInstallation(presets, previous);
        if (! marker.isDirectory()) // a folder of that name is the user's, not ours to replace
            marker.replaceWithText(factorySetVersion, false, false, nullptr);
    }

    // Every start restores the whole set, so an edited or deleted factory preset comes back.
    // Building every preset's text is most of what opening an instance costs, so a start that
    // finds every factory file as the last installation left it, by a program known to write
    // exactly those bytes, skips it (see FactoryStamp).
    const auto program = FactoryStamp::programSignature();
    if (previous.showsCurrentInstallation(presets, program))
        return;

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
