#pragma once

#include "HeldLibraryChecks.h"

#include "presets/PresetBar.h"
#include "presets/PresetBrowserModal.h"
#include "processor/PluginProcessor.h"
#include "support/WindowHarness.h"

#include <memory>

namespace varn::test
{
/** A fresh editor in a window, its browser opened from the preset bar as a player opens it, while
    the library's first check is held before it reads a file. The editor goes first. */
struct OpenedBeforeTheCheck
{
    explicit OpenedBeforeTheCheck(KordoAudioProcessor& processor)
        : held(*processor.presetManager), editor(processor.createEditor()), harness(*editor),
          browser(*findChild<Kordo::UI::PresetBrowserModal>(*editor))
    {
        harness.click(*findChild<Kordo::UI::PresetBar>(*editor)->getChildComponent(0));
    }

    ~OpenedBeforeTheCheck() { editor.reset(); }

    HeldChecks held;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    WindowHarness harness;
    Kordo::UI::PresetBrowserModal& browser;
};
} // namespace varn::test
