// An editor left alone: no audio, no parameter moving, the pointer elsewhere. Nothing on any page
// changes, so nothing is drawn again; what an idle page costs in CPU is measured by the
// EditorIdle benchmark.
#include "EditorTestRig.h"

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
