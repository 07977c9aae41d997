/*
 * Tracks which preset is current and whether the rig differs from it, and keeps the listeners and
 * the two routing flags. A baseline of parameter values and state texts is taken from the rig or
 * read from the preset's file, and changedKeys holds the id of whatever departs from it. Tree
 * callbacks update that set one key at a time, while a new baseline needs the whole set rebuilt.
 * The unsaved flag follows from whether the set is empty, and listeners hear only when it flips.
 * The tree listener has to be moved whenever the parameter tree is replaced.
 */
#include "presets/PresetManager.h"

#include "assistant/SettingsFile.h"
#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"

#include <algorithm>
#include <cmath>

namespace Kordo::AI
{
namespace
{
// A knob back within this distance of its saved value counts as unchanged.
constexpr float cleanTolerance = 0.001f;

// The parameter tree keeps each parameter in a child carrying this property, which is how a change
// callback tells a knob from a state property.
const juce::Identifier parameterIdProperty { "id" };
const juce::Identifier activePresetProperty { "activePreset" };
const juce::Identifier activeCategoryProperty { "activeCategory" };
// Only a pack's preset writes it: versions that do not know it read the rest as before.
const juce::Identifier activePackProperty { "activePack" };
const char* const lockOnLoadKey = "routingLockOnLoad";
const char* const saveWithPresetsKey = "routingSaveWithPresets";

bool isStateProperty(const juce::Identifier& property)
{
    const auto& all = PresetKeys::stateProperties;
    return std::find(all.begin(), all.end(), property) != all.end();
}
} // namespace

// The tracked parameters come first because the baseline is taken from them. User metadata is
// loaded before the factory set is written, since ratings merged from factory files must not
// override stored ones. The tree listener is attached last, so nothing changed during construction
// arrives as an edit.
PresetManager::PresetManager(juce::AudioProcessorValueTreeState& parameterState, juce::StringArray excludedParameterIds)
    : apvts(parameterState), presetExcludedParameterIds(std::move(excludedParameterIds))
{
    for (auto* parameter : apvts.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
            if (! presetExcludedParameterIds.contains(ranged->paramID))
                if (auto* raw = apvts.getRawParameterValue(ranged->paramID))
                    trackedParameters.push_back({ ranged->paramID, ranged, raw });
    // Stores positions rather than pointers, once the vector is complete, so its growth cannot
    // leave an entry dangling.
    for (size_t i = 0; i < trackedParameters.size(); ++i)
        trackedIndex[trackedParameters[i].id] = i;

    loadRoutingPreferences();
    loadUserMetadata();
    migrateLoosePresets();
    installFactoryPresets();
    captureCleanState();

    attachedTree = apvts.state;
    attachedTree.addListener(this);
}

// The catalogue's job calls back into this object from its own thread, so it is stopped before any
// member goes away.
PresetManager::~PresetManager()
{
    catalogueCache.stop();
    attachedTree.removeListener(this);
}

// Null and repeated registrations are ignored, so a single removeListener is enough to end the
// calls.
void PresetManager::addListener(Listener* listener)
{
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back(listener);
}

void PresetManager::removeListener(Listener* listener)
{
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void PresetManager::notify(const std::function<void(Listener&)>& call)
{
    // A listener may remove itself or another while it is called: walk a copy, and skip
    // whoever is no longer registered by the time their turn comes.
    const auto toCall = listeners;
    // The lookup compares pointers without following them, so a listener deleted after its removal
    // is not touched.
    for (auto* listener : toCall)
        if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end())
            call(*listener);
}

//==============================================================================
void PresetManager::setRoutingLockOnLoad(bool shouldLock)
{
    routingLockOnLoad = shouldLock;
    saveRoutingPreferences();
}

void PresetManager::setRoutingSaveWithPresets(bool shouldSave)
{
    routingSaveWithPresets = shouldSave;
    saveRoutingPreferences();
}

void PresetManager::loadRoutingPreferences()
{
    SettingsFile::read([this](juce::PropertiesFile& file) {
        routingLockOnLoad = file.getBoolValue(lockOnLoadKey, false);
        routingSaveWithPresets = file.getBoolValue(saveWithPresetsKey, true);
    });
}

// Writes both flags whichever one changed, so the other is stored with the value held in memory.
void PresetManager::saveRoutingPreferences()
{
    SettingsFile::write([this](juce::PropertiesFile& file) {
        file.setValue(lockOnLoadKey, routingLockOnLoad);
        file.setValue(saveWithPresetsKey, routingSaveWithPresets);
    });
}

//==============================================================================
void PresetManager::saveState(juce::ValueTree& tree) const
{
    tree.setProperty(activePresetProperty, currentPresetName, nullptr);
    tree.setProperty(activeCategoryProperty, currentCategory, nullptr);
    // The tree may still hold a pack from an earlier save, which would send a library preset to
    // that pack on the next load.
    if (currentPack.isNotEmpty())
        tree.setProperty(activePackProperty, currentPack, nullptr);
    else
        tree.removeProperty(activePackProperty, nullptr);
}

// Changes only what the manager remembers and compares with; the rig's parameters are not set
// here.
void PresetManager::loadState(const juce::ValueTree& tree)
{
    currentPresetName = tree.getProperty(activePresetProperty).toString();
    currentCategory = tree.getProperty(activeCategoryProperty).toString();
    currentPack = tree.getProperty(activePackProperty).toString();
    currentFile = juce::File();
    copySource = {};

    // With no preset to compare against, the rig as it stands becomes the baseline.
    if (currentPresetName.isEmpty())
    {
        currentPack.clear();
        captureCleanState();
        return;
    }

    // The baseline is what loading the file on disk would give now, so a project reopened after
    // its preset was edited (or with a knob moved since) shows the difference. A pack's preset is
    // compared with the pack's file, not with a library preset of the same name.
    auto file = findInCategory(currentCategory, currentPresetName);
    // getPresetFile falls back to the library's folders when the pack lacks the preset, so its
    // answer counts only if the file really lies in a pack.
    if (currentPack.isNotEmpty())
        if (const auto inPack = getPresetFile(currentPresetName, currentCategory, currentPack); packHolding(inPack).isNotEmpty())
            file = inPack;
    currentFile = PresetFiles::isRegularFile(file) ? file : juce::File();
    juce::String problem;
    const auto preset = PresetFiles::readJsonObject(file, problem);
    if (auto* object = preset.getDynamicObject())
    {
        cleanParameterValues.clear();
        // A parameter the file lacks gets a baseline too: its missing value reaches
        // valueAfterLoading as a void var.
        for (const auto& tracked : trackedParameters)
            cleanParameterValues[tracked.id] = valueAfterLoading(tracked, object->getProperty(tracked.id));
        for (const auto& property : object->getProperties())
            if (isStateProperty(property.name))
                cleanStateProperties[property.name.toString()] = PresetFiles::stateText(property.value);
    }

    // The set was measured against the previous baseline, and callbacks correct only the key that
    // moved, so it is rebuilt in full before the flag is derived.
    recomputeChangedKeys();
    updateUnsavedFlag();
}

// attachedTree is a handle of its own and stays with the old tree when apvts.state is replaced, so
// the listener is moved by hand.
void PresetManager::reattachToState()
{
    attachedTree.removeListener(this);
    attachedTree = apvts.state;
    attachedTree.addListener(this);
    // With a preset current the baseline stays, so differences from that preset still show.
    if (currentPresetName.isEmpty())
        captureCleanState();
    updateUnsavedFlag();
}

//==============================================================================
const PresetManager::TrackedParameter* PresetManager::findTracked(const juce::String& id) const
{
    const auto found = trackedIndex.find(id);
    return found == trackedIndex.end() ? nullptr : &trackedParameters[found->second];
}

// Makes the present rig the clean one. Parameters come from the raw values, which are ahead of the
// tree while JUCE's timer has yet to run.
void PresetManager::captureCleanState()
{
    cleanParameterValues.clear();
    changedKeys.clear();
    for (const auto& tracked : trackedParameters)
        cleanParameterValues[tracked.id] = tracked.rawValue->load();

    cleanStateProperties.clear();
    for (const auto& property : PresetKeys::stateProperties)
        cleanStateProperties[property.toString()] = apvts.state.getProperty(property).toString();

    updateUnsavedFlag();
}

// A key without a baseline entry is never counted as changed. Raw values are in the parameter's
// own units, so the tolerance is absolute: with 0.5 saved, 0.5008 is unchanged and 0.502 is
// changed.
void PresetManager::recomputeChangedKeys()
{
    changedKeys.clear();
    for (const auto& tracked : trackedParameters)
    {
        const auto clean = cleanParameterValues.find(tracked.id);
        if (clean != cleanParameterValues.end() && std::abs(tracked.rawValue->load() - clean->second) > cleanTolerance)
            changedKeys.insert(tracked.id);
    }
    for (const auto& property : PresetKeys::stateProperties)
    {
        const auto clean = cleanStateProperties.find(property.toString());
        if (clean != cleanStateProperties.end() && apvts.state.getProperty(property).toString() != clean->second)
            changedKeys.insert(property.toString());
    }
}

// The flag is set before listeners are called, so one that asks hasUnsavedChanges gets the new
// answer.
void PresetManager::updateUnsavedFlag()
{
    const bool nowUnsaved = ! changedKeys.empty();
    if (nowUnsaved == unsavedChanges)
        return;
    unsavedChanges = nowUnsaved;
    notify([](Listener& listener) { listener.onDirtyStateChanged(); });
}

void PresetManager::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    // JUCE hands parameter values to the tree on its own timer, so a knob arrives here a moment
    // after it moved; its real value is already the raw value then.
    juce::String key;
    // Stays false when there is no baseline for the key, which then drops out of the set.
    bool changed = false;
    if (tree.hasProperty(parameterIdProperty))
    {
        key = tree.getProperty(parameterIdProperty).toString();
        if (presetExcludedParameterIds.contains(key))
            return;
        const auto clean = cleanParameterValues.find(key);
        if (const auto* tracked = findTracked(key); tracked != nullptr && clean != cleanParameterValues.end())
            changed = std::abs(tracked->rawValue->load() - clean->second) > cleanTolerance;
    }
    else if (isStateProperty(property))
    {
        key = property.toString();
        const auto clean = cleanStateProperties.find(key);
        changed = clean != cleanStateProperties.end() && tree.getProperty(property).toString() != clean->second;
    }
    else
    {
        return;
    }

    // Erasing matters as much as inserting: turning the last moved knob back to its saved value
    // makes the rig clean again.
    if (changed)
        changedKeys.insert(key);
    else
        changedKeys.erase(key);

    // During a load or reset the set is still kept current, but the flag and the silence verdict
    // wait, so listeners do not hear half-applied states.
    if (applyingRig)
        return;
    updateUnsavedFlag();
    // A cable patched after the load (or an assistant's answer) may make the rig play again, or
    // fall silent: judged as the rig holds it now.
    if ((property == PresetKeys::signalGraph || property == PresetKeys::utilityNodes)
        && judgeSilence(apvts.state.getProperty(PresetKeys::signalGraph), apvts.state.getProperty(PresetKeys::utilityNodes)))
        notify([](Listener& listener) { listener.onSilenceChanged(); });
}
} // namespace Kordo::AI
