#pragma once

// The editor window as the host makes it, over a real processor: createEditor on the heap, the
// editor destroyed before its processor. Children are found by type, as a user finds them by
// sight, so the editor needs no accessors for its tests.

#include "assistant/ExpertView.h"
#include "presets/PresetBar.h"
#include "presets/PresetBrowserModal.h"
#include "support/ProcessorTestSupport.h"
#include "support/WindowHarness.h"
#include "ui/pages/CabinetView.h"
#include "ui/pages/ModMatrixPanel.h"
#include "ui/pages/PostFxView.h"
#include "ui/pages/ProfilerView.h"
#include "ui/pages/RigView.h"
#include "ui/pages/SynthPanel.h"
#include "ui/routing/BacksideCanvas.h"
#include "ui/shell/NavigationComponent.h"
#include "ui/shell/PluginEditor.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace varn::test
{
class EditorTestRig
{
public:
    EditorTestRig()
    {
        processor = makeProcessor();
        open();
    }

    ~EditorTestRig()
    {
        editor.reset();
        processor.reset();
    }

    void open()
    {
        editor.reset(dynamic_cast<KordoAudioProcessorEditor*>(processor->createEditor()));
        if (editor == nullptr)
            throw std::runtime_error("createEditor made no KordoAudioProcessorEditor");
    }

    template <typename T>
    T& child()
    {
        auto* found = findChild<T>(*editor);
        if (found == nullptr)
            throw std::runtime_error(std::string("no child of type ") + typeid(T).name());
        return *found;
    }

    Kordo::UI::NavigationComponent& navigation() { return child<Kordo::UI::NavigationComponent>(); }

    juce::TextButton& tabButton(int tab)
    {
        return *dynamic_cast<juce::TextButton*>(navigation().getChildComponent(tab));
    }

    /** The label in the bottom strip: the editor's only direct child label. */
    juce::Label& statusLine()
    {
        for (auto* c : editor->getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(c))
                return *label;
        throw std::runtime_error("no status line");
    }

    /** What tab t shows: the page itself for a direct page, its viewport for a scrolled one (the
        cabinet page scrolls where the window is too short for it). */
    std::array<juce::Component*, 8> tabPages()
    {
        return { &child<Kordo::UI::ExpertView>(),
                 child<Kordo::UI::ProfilerView>().findParentComponentOfClass<juce::Viewport>(),
                 child<Kordo::UI::SynthPanel>().findParentComponentOfClass<juce::Viewport>(),
                 child<Kordo::UI::RigView>().findParentComponentOfClass<juce::Viewport>(),
                 child<Kordo::UI::PostFxView>().findParentComponentOfClass<juce::Viewport>(),
                 child<Kordo::UI::CabinetView>().findParentComponentOfClass<juce::Viewport>(),
                 &child<Kordo::UI::ModMatrixPanel>(),
                 &child<Kordo::UI::Backside::BacksideCanvas>() };
    }

    std::unique_ptr<KordoAudioProcessor> processor;
    std::unique_ptr<KordoAudioProcessorEditor> editor;
};
} // namespace varn::test
