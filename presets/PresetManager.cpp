#include "presets/PresetManager.h"

#include <algorithm>
#include <cmath>

namespace Kordo::AI
{
PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterState, juce::StringArray excludedParameterIds)
    : apvts(parameterState), excludedIds(std::move(excludedParameterIds))
{
    attachedTree = apvts.state;
    attachedTree.addListener(this);
    captureCleanState();
}

PresetManager::~PresetManager()
{
    attachedTree.removeListener(this);
}

void PresetManager::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void PresetManager::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void PresetManager::saveState(juce::ValueTree& tree) const
{
    tree.setProperty("activePreset", currentPresetName, nullptr);
    tree.setProperty("activeCategory", currentCategory, nullptr);
}

void PresetManager::loadState(const juce::ValueTree& tree)
{
    currentPresetName = tree.getProperty("activePreset").toString();
    currentCategory = tree.getProperty("activeCategory").toString();
    if (currentCategory.isEmpty())
        currentCategory = "User";
    // Without preset files the restored rig itself is the baseline for unsaved changes.
    captureCleanState();
    updateUnsavedFlag();
}

void PresetManager::reattachToState()
{
    attachedTree.removeListener(this);
    attachedTree = apvts.state;
    attachedTree.addListener(this);
    if (currentPresetName.isEmpty())
        captureCleanState();
    updateUnsavedFlag();
}

void PresetManager::initialiseRig()
{
    for (auto* parameter : apvts.processor.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
        if (withId == nullptr || excludedIds.contains(withId->paramID))
            continue;
        // A choice with a single entry has an empty range and reports NaN as its default.
        const float value = parameter->getDefaultValue();
        parameter->setValueNotifyingHost(std::isnan(value) ? 0.0f : value);
    }

    // Removing signal_graph makes the processor build the default chain; the others leave no
    // utility nodes, no user impulse responses and the default rack order.
    for (const char* property : { "signal_graph", "utility_nodes", "cabFilePath", "dualMicIrA", "dualMicIrB", "module_order" })
        apvts.state.removeProperty(property, nullptr);

    currentPresetName.clear();
    currentCategory.clear();
    captureCleanState();
    updateUnsavedFlag();

    const auto toCall = listeners;
    for (auto* listener : toCall)
        listener->onPresetLoaded({}, {});
}

juce::String PresetManager::snapshotOfRig() const
{
    juce::String text;
    for (auto* parameter : apvts.processor.getParameters())
    {
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            if (! excludedIds.contains(withId->paramID))
                text << withId->paramID << '=' << juce::String(parameter->getValue(), 6) << ';';
    }
    return text;
}

void PresetManager::captureCleanState()
{
    cleanState = snapshotOfRig();
}

void PresetManager::updateUnsavedFlag()
{
    const bool nowUnsaved = snapshotOfRig() != cleanState;
    if (nowUnsaved != unsavedChanges)
    {
        unsavedChanges = nowUnsaved;
        const auto toCall = listeners;
        for (auto* listener : toCall)
            listener->onDirtyStateChanged();
    }
}

void PresetManager::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) {}
} // namespace Kordo::AI
