#include "presets/FactoryPresetNames.h"

#include "presets/factory/FactoryPresetTables.h"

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
} // namespace Kordo::AI
