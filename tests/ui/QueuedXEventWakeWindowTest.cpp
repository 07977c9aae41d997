// Events the framework has read off the X connection into Xlib's queue, with nothing more coming
// on the socket: the editor's window handles them on its own, with no gesture to bring them in.
#include "EditorTestRig.h"

#include "support/XlibQueue.h"

#include <gtest/gtest.h>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

TEST(QueuedXEventWakeWindow, AnExposeLeftInXlibsQueueIsPaintedWithoutAnyFurtherEvent)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    harness.waitUntilStill();

    for (const auto area : { juce::Rectangle<int>(0, 0, rig.editor->getWidth(), rig.editor->getHeight()),
                             juce::Rectangle<int>(40, 300, 120, 80) })
    {
        SCOPED_TRACE(area.toString().toStdString());
        const int paintsBefore = harness.paintCount();
        varn::test::leaveAnExposeInXlibsQueue(harness.window(), area);
        ASSERT_GT(varn::test::eventsInXlibsQueue(), 0) << "the Expose should wait in Xlib's queue, not on the socket";

        // Nothing else happens on the X connection: no pointer, no key, no paint asked for.
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return harness.paintCount() > paintsBefore; }))
            << "the exposed area was never painted again";
        // The paint itself brings events (its completion), and they too are handled in turn.
        EXPECT_TRUE(WindowHarness::pumpUntil([] { return varn::test::eventsInXlibsQueue() == 0; }));
    }
}
