// An editor left alone: no audio, no parameter moving, the pointer elsewhere. Nothing on any page
// changes, so nothing is drawn again; what an idle page costs in CPU is measured by the
// EditorIdle benchmark.
#include "EditorTestRig.h"

#include "support/ProcessorRigs.h"
#include "support/WindowManagerStates.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>
#include <vector>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

namespace
{
const char* const idlePageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing" };

/** Everything a page shows as its own control or display: each direct child of the page (a
    control passes up the repaints of its knob, switch and caption), and inside the panels that
    hold several controls (an EQ, the dual-microphone panel) each of those too. */
std::vector<juce::Component*> displaysOf(juce::Component& page)
{
    std::vector<juce::Component*> displays;
    for (auto* child : page.getChildren())
    {
        displays.push_back(child);
        const bool holdsControls = dynamic_cast<Kordo::UI::ParameterControl*>(child) == nullptr
                                   && child->getNumChildComponents() > 1;
        if (holdsControls)
            for (auto* inner : child->getChildren())
                displays.push_back(inner);
    }
    return displays;
}

juce::String nameOf(juce::Component& display)
{
    if (auto* control = dynamic_cast<Kordo::UI::ParameterControl*>(&display))
        return control->parameterId;
    if (auto* label = dynamic_cast<juce::Label*>(&display))
        return "label \"" + label->getText() + "\"";
    if (auto* button = dynamic_cast<juce::Button*>(&display))
        return "button \"" + button->getButtonText() + "\"";
    return juce::String(typeid(display).name()) + " " + display.getBounds().toString();
}

struct IdleRig
{
    const char* name;
    bool everyModuleOn;
};
const IdleRig idleRigs[] { { "default rig", false }, { "every module on", true } };
} // namespace

// With the default rig and with every module switched on (where each page's refresh has the most
// controls to decide), a page left alone draws nothing: not the window, not one control.
TEST(EditorIdle, NoPageAndNoControlIsDrawnAgainWhileNothingChanges)
{
    for (const auto& idle : idleRigs)
    {
        SCOPED_TRACE(idle.name);
        EditorTestRig rig;
        if (idle.everyModuleOn)
        {
            ASSERT_EQ(varn::test::applyEveryModuleOn(*rig.processor), juce::StringArray());
        }
        WindowHarness harness(*rig.editor);
        const auto pages = rig.tabPages();
        for (int tab = 0; tab < 8; ++tab)
        {
            SCOPED_TRACE(idlePageNames[tab]);
            harness.click(rig.tabButton(tab));
            harness.mouseExit();
            // No text field has the keys, so no caret blinks (typing is a change).
            rig.editor->grabKeyboardFocus();
            auto* page = pages[static_cast<size_t>(tab)];
            if (auto* viewport = dynamic_cast<juce::Viewport*>(page))
                page = viewport->getViewedComponent();
            std::vector<std::unique_ptr<varn::test::RepaintCounter>> counters;
            for (auto* display : displaysOf(*page))
                counters.push_back(std::make_unique<varn::test::RepaintCounter>(*display));

            // What still moves after the tab change comes to rest: the page's first refreshes, the
            // routing page's readouts.
            harness.waitForFrames(240);
            std::vector<int> counted;
            for (const auto& counter : counters)
                counted.push_back(counter->count());

            const int before = harness.paintCount();
            harness.waitForFrames(120); // thirty of the editor's ticks at least, fifteen refreshes
            EXPECT_EQ(harness.paintCount(), before) << "an idle " << idlePageNames[tab] << " page was drawn again";
            for (size_t i = 0; i < counters.size(); ++i)
                EXPECT_EQ(counters[i]->count(), counted[i])
                    << nameOf(counters[i]->component()) << " asked to be drawn again";
        }
    }
}

// Minimised, the editor ticks not at all: the meters stand still however the levels move, the
// update badge does not pulse, nothing is drawn. Restored, it shows the levels again.
TEST(EditorIdle, NothingTicksWhileTheWindowIsMinimised)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    harness.click(rig.tabButton(Kordo::UI::NavigationComponent::Tab::rig));
    auto& header = rig.child<Kordo::UI::HeaderComponent>();
    auto& logo = header.getLogo();
    auto& meter = header.getMeter(0);
    auto& levels = rig.processor->engine.meters;
    auto& checker = rig.processor->updateChecker;
    checker.updateAvailableFlag = true;
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return logo.isPulsing(); }));
    const auto handle = reinterpret_cast<juce::pointer_sized_uint>(harness.window().getPeer()->getNativeHandle());

    varn::test::minimiseLikeAWindowManager(handle);
    // The window's watch asks four times a second.
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! logo.isPulsing(); }, 2000));
    WindowHarness::pump(100);
    const float shown = meter.level;
    const int paints = harness.paintCount();
    levels.inputLevel.store(0.8f);
    WindowHarness::pump(500);
    EXPECT_FLOAT_EQ(meter.level, shown) << "the meters ticked behind the icon";
    EXPECT_EQ(harness.paintCount(), paints);

    varn::test::restoreLikeAWindowManager(handle);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return meter.level > shown; }, 3000)) << "restored, the meters move again";
    EXPECT_TRUE(logo.isPulsing());
    checker.updateAvailableFlag = false;
}

