#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"

#include <set>

#if defined(__linux__)
 #include <sys/stat.h>
#endif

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

/** What tells a file's present bytes from any others without reading them: its size, its inode
    (a file written again through a temporary and a rename is a new one) and its modification
    time to the nanosecond. Empty where that cannot be told, or for anything but a regular file. */
juce::String fileIdentity(const juce::File& file)
{
#if defined(__linux__)
    struct stat info {};
    if (::lstat(file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG(info.st_mode))
        return {};
    return juce::String(static_cast<juce::int64>(info.st_size)) + " " + juce::String(static_cast<juce::int64>(info.st_ino))
           + " " + juce::String(static_cast<juce::int64>(info.st_mtim.tv_sec)) + "."
           + juce::String(static_cast<juce::int64>(info.st_mtim.tv_nsec));
#else
    (void) file;
    return {};
#endif
}

/** The stamp of an installation: what the set would write (`fingerprint`), then every factory
    file with its identity; empty while any of them is missing or cannot be told. */
juce::String installationStamp(const juce::File& presets, const juce::String& fingerprint)
{
    juce::String stamp = fingerprint + "\n";
    for (const auto& write : factoryPresetSet())
    {
        const auto folder = presets.getChildFile(PresetFiles::categoryFolderName(write.category));
        if (PresetFiles::presetFileStem(write.name).isEmpty())
            continue;
        const auto file = PresetFiles::presetFileIn(folder, write.name);
        const auto identity = fileIdentity(file);
        if (identity.isEmpty())
            return {};
        stamp << file.getRelativePathFrom(presets) << '\t' << identity << '\n';
    }
    return stamp;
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
    // finds every factory file exactly as the last installation of this same set left it (the
    // stamp) skips it; any file written, replaced or removed since brings the whole set back.
    juce::String set = juce::String(factorySetVersion) + "\n" + factoryPresetSetText();
    for (const auto& tracked : trackedParameters)
        set << tracked.id << '=' << valueAfterLoading(tracked, {}) << '\n';
    const auto fingerprint = juce::String::toHexString(set.hashCode64());
    const auto stampFile = presets.getChildFile(factoryStampFileName);
    if (PresetFiles::isRegularFile(stampFile) && stampFile.getSize() < (1 << 20))
    {
        const auto stamp = installationStamp(presets, fingerprint);
        if (stamp.isNotEmpty() && stampFile.loadFileAsString() == stamp)
            return;
    }

    for (const auto& write : factoryPresetSet())
    {
        std::map<juce::String, float> values;
        for (const auto& [id, value] : write.values)
            values.emplace(id, value); // were an ID given twice, its first value counts
        writeFactoryPreset(write.name, write.category, values);
    }

    const auto stamp = installationStamp(presets, fingerprint);
    if (stamp.isEmpty())
    {
        if (PresetFiles::isRegularFile(stampFile))
            stampFile.deleteFile();
    }
    else if (! stampFile.isDirectory()) // a folder of that name is the user's
        stampFile.replaceWithText(stamp, false, false, nullptr);
}
} // namespace Kordo::AI
