#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Kordo::AI
{
/** The preset library. This is the least form the processor relies on: the current preset
    travels with the plug-in state, listeners hear about loads, and the manager follows the
    parameter tree when the processor replaces it. Preset files arrive with the library itself. */
class PresetManager : private juce::ValueTree::Listener
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void onPresetListChanged() {}
        virtual void onDirtyStateChanged() {}
        virtual void onPresetLoaded(juce::String name, juce::String category) { juce::ignoreUnused(name, category); }
    };

    PresetManager(juce::AudioProcessorValueTreeState& parameterState, juce::StringArray excludedParameterIds);
    ~PresetManager() override;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** Writes activePreset and activeCategory into the given tree. */
    void saveState(juce::ValueTree& tree) const;
    /** Restores the current preset from the given tree and re-evaluates the unsaved flag. */
    void loadState(const juce::ValueTree& tree);
    /** Listens to the parameter tree again after the processor replaced it. */
    void reattachToState();

    /** A blank rig: every parameter but the excluded ones at its default, the routing and the
        user's impulse responses removed, no current preset. Listeners hear it as a load of the
        unnamed preset, so the processor fades across the change. */
    void initialiseRig();

    juce::String getCurrentPresetName() const { return currentPresetName; }
    juce::String getCurrentCategory() const { return currentCategory; }
    bool hasUnsavedChanges() const noexcept { return unsavedChanges; }

private:
    void captureCleanState();
    void updateUnsavedFlag();
    juce::String snapshotOfRig() const;
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier&) override;

    juce::AudioProcessorValueTreeState& apvts;
    juce::StringArray excludedIds;
    juce::ValueTree attachedTree;
    std::vector<Listener*> listeners; // called in order of registration
    // "User" from the start, as a restored state without a category reads: a fresh instance
    // saves the same state that restoring its own saved state gives.
    juce::String currentPresetName, currentCategory { "User" };
    juce::String cleanState;
    bool unsavedChanges = false;
};
} // namespace Kordo::AI
