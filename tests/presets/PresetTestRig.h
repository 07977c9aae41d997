#pragma once

// A real processor (on the heap, temporary HOME) with its preset manager, an empty preset library
// and a settings file without routing flags, plus a listener that counts what it hears.
#include "assistant/NetworkClientTestKit.h"
#include "assistant/SettingsFile.h"
#include "presets/PresetManager.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace varn::test
{
struct CountingPresetListener final : Kordo::AI::PresetManager::Listener
{
    int listChanged = 0, dirtyChanged = 0, loaded = 0, saveFailed = 0;
    juce::String lastName, lastCategory, lastFailure;
    juce::StringArray copies; // "original (pack) -> category/copy" per save that went to a copy
    std::function<void()> onLoaded;

    void onPresetListChanged() override { ++listChanged; }
    void onDirtyStateChanged() override { ++dirtyChanged; }
    void onPresetLoaded(juce::String name, juce::String category) override
    {
        ++loaded;
        lastName = name;
        lastCategory = category;
        if (onLoaded)
            onLoaded();
    }
    void onSavedAsCopy(juce::String originalName, juce::String copyName, juce::String copyCategory,
                       juce::String originalPack) override
    {
        copies.add(originalName + " (" + originalPack + ") -> " + copyCategory + "/" + copyName);
    }
    void onSaveFailed(juce::String, juce::String, juce::String reason) override
    {
        ++saveFailed;
        lastFailure = reason;
    }
    /** What changed the library or the rig; failures change neither. */
    int total() const { return listChanged + dirtyChanged + loaded; }
    void reset()
    {
        listChanged = dirtyChanged = loaded = saveFailed = 0;
        copies.clear();
    }
};

class PresetTest : public ::testing::Test
{
protected:
    static bool freshLibrary()
    {
        Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
        Kordo::AI::SettingsFile::write([](juce::PropertiesFile& file) {
            file.removeValue("routingLockOnLoad");
            file.removeValue("routingSaveWithPresets");
        });
        return true;
    }

    static bool clearFactorySet()
    {
        for (const auto& folder : Kordo::AI::PresetManager::getPresetsFolder().findChildFiles(
                 juce::File::findDirectories, false))
            if (folder.getFileName() != "User")
                folder.deleteRecursively();
        return true;
    }

    // The library is emptied before the processor exists, so its manager starts from nothing.
    bool fresh = freshLibrary();
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    Kordo::AI::PresetManager& presets = *processor->presetManager;
    // Making the processor installs the factory set; these tests start from a library without it
    // (the version marker stays, so a second manager does not migrate again).
    bool factorySetCleared = clearFactorySet();
    CountingPresetListener heard;

    void SetUp() override { presets.addListener(&heard); }
    void TearDown() override
    {
        presets.removeListener(&heard);
        freshLibrary();
    }

    static juce::File presetsFolder() { return Kordo::AI::PresetManager::getPresetsFolder(); }
    static juce::File presetFile(const juce::String& category, const juce::String& name)
    {
        return presetsFolder().getChildFile(category).getChildFile(name + ".json");
    }

    /** Writes a preset file by hand, as another program or an older version would. */
    static juce::File writePreset(const juce::String& category, const juce::String& name, const juce::String& text)
    {
        const auto file = presetFile(category, name);
        file.getParentDirectory().createDirectory();
        file.replaceWithText(text);
        return file;
    }

    float value(const juce::String& id) { return getParameterValue(*processor, id); }
    float raw(const juce::String& id) { return processor->apvts.getRawParameterValue(id)->load(); }
    void set(const juce::String& id, float plain) { setParameterValue(*processor, id, plain); }
    juce::String property(const juce::Identifier& name) { return processor->apvts.state.getProperty(name).toString(); }

    /** JUCE hands parameter values to the tree on a timer; copying the state hands them at once,
        so the manager has seen every change when this returns. */
    bool dirty()
    {
        processor->apvts.copyState();
        return presets.hasUnsavedChanges();
    }

    bool takeFadeRequest() { return processor->engine.transitionRequested.exchange(false); }

    /** The non-excluded parameter IDs in layout order. */
    juce::StringArray storedIds()
    {
        const auto excluded = KordoAudioProcessor::presetExcludedParameterIds();
        juce::StringArray ids;
        for (auto* parameter : processor->getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                if (! excluded.contains(withId->paramID))
                    ids.add(withId->paramID);
        return ids;
    }

    static juce::var parse(const juce::File& file) { return juce::JSON::parse(file.loadFileAsString()); }
    static juce::StringArray keysOf(const juce::var& object) { return VarnTest::memberNames(object); }
};
} // namespace varn::test
