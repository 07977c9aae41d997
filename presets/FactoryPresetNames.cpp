/*
 * Tells factory presets from the player's by path alone, without opening a file. Both checks rest
 * on one set of relative paths built from the factory set: one matches it exactly, the other
 * through a copy that ignores case.
 */
#include "presets/FactoryPresetNames.h"

#include "presets/CaseBlind.h"
#include "presets/PresetFiles.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"

#include <set>
#include <unordered_set>

namespace Kordo::AI
{
namespace
{
/** "Category/File name.json" of every file the installer writes, exactly as it writes them. */
const std::set<juce::String>& installedPaths()
{
    // Built on the first call; C++ makes that initialisation safe when several threads arrive at
    // once.
    static const std::set<juce::String> paths = [] {
        std::set<juce::String> made;
        for (const auto& write : factoryPresetSet())
            made.insert(PresetFiles::categoryFolderName(write.category) + "/" + PresetFiles::presetFileStem(write.name) + ".json");
        return made;
    }();
    return paths;
}
} // namespace

const juce::StringArray& factoryCategoryNames()
{
    return factoryCategories();
}

const juce::StringArray& protectedFactoryPresetNames()
{
    return protectedPresetNames();
}

bool isInstalledFactoryFile(const juce::File& presetsFolder, const juce::File& file)
{
    const auto folder = file.getParentDirectory();
    // The folder must sit directly in the presets folder: "Expansions/Clean/A.json" fails here,
    // even if "Clean/A.json" is in the set.
    return folder.getParentDirectory() == presetsFolder && installedPaths().count(folder.getFileName() + "/" + file.getFileName()) > 0;
}

bool factorySetWritesInto(const juce::String& folderName, const juce::String& presetName)
{
    static const auto paths = [] {
        std::unordered_set<juce::String, CaseBlindHash, CaseBlindEqual> blind;
        for (const auto& path : installedPaths())
            blind.insert(path);
        return blind;
    }();
    const auto stem = PresetFiles::presetFileStem(presetName);
    // The folder name is compared as given, only the preset name is turned into a file stem; an
    // empty stem matches nothing.
    return stem.isNotEmpty() && paths.count(folderName + "/" + stem + ".json") > 0;
}
} // namespace Kordo::AI
