// An editor left alone: no audio, no parameter moving, the pointer elsewhere. Nothing on any page
// changes, so nothing is drawn again; what an idle page costs in CPU is measured by the
// EditorIdle benchmark.
#include "EditorTestRig.h"

#include "support/WindowManagerStates.h"

#include <gtest/gtest.h>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

namespace
{
const char* const idlePageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing" };
} // namespace

TEST(EditorIdle, NoPageIsDrawnAgainWhileNothingChanges)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    for (int tab = 0; tab < 8; ++tab)
    {
        SCOPED_TRACE(idlePageNames[tab]);
        harness.click(rig.tabButton(tab));
        harness.mouseExit();
        // No text field has the keys, so no caret blinks (typing is a change).
        rig.editor->grabKeyboardFocus();
        // Long enough for what still moved after the tab change to come to rest: falling levels,
        // the cabinet's glow, the routing page's readouts.
        WindowHarness::pump(2500);

        const int before = harness.paintCount();
        WindowHarness::pump(1000); // thirty ticks of the editor's timer
        EXPECT_EQ(harness.paintCount(), before) << "an idle " << idlePageNames[tab] << " page was drawn again";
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
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! logo.isPulsing(); }));
    WindowHarness::pump(100);
    const float shown = meter.level;
    const int paints = harness.paintCount();
    levels.inputLevel.store(0.8f);
    WindowHarness::pump(500);
    EXPECT_FLOAT_EQ(meter.level, shown) << "the meters ticked behind the icon";
    EXPECT_EQ(harness.paintCount(), paints);

    varn::test::restoreLikeAWindowManager(handle);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return meter.level > shown; })) << "restored, the meters move again";
    EXPECT_TRUE(logo.isPulsing());
    checker.updateAvailableFlag = false;
}
