#include "presets/FactoryPresetNames.h"

#include "presets/PresetFiles.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"

#include <set>

namespace Kordo::AI
{
const juce::StringArray& factoryCategoryNames()
{
    return factoryCategories();
}

const juce::StringArray& protectedFactoryPresetNames()
{
    // A preset bearing one of these names is factory content wherever it lies: it cannot be
    // deleted or renamed, and a save onto its factory file goes to a copy instead.
    return protectedPresetNames();
}

bool isInstalledFactoryFile(const juce::File& presetsFolder, const juce::File& file)
{
    // "Category/File name.json" of every file the installer writes, exactly as it writes them.
    static const std::set<juce::String> installed = [] {
        std::set<juce::String> paths;
        for (const auto& write : factoryPresetSet())
            paths.insert(PresetFiles::categoryFolderName(write.category) + "/" + PresetFiles::presetFileStem(write.name) + ".json");
        return paths;
    }();
    const auto folder = file.getParentDirectory();
    return folder.getParentDirectory() == presetsFolder && installed.count(folder.getFileName() + "/" + file.getFileName()) > 0;
}
} // namespace Kordo::AI
