// Jacks under the pointer in a real window: hovering, pressing to start or pick up a cable, and
// handing the drag on to the rack.
#include "tests/routing/RoutingTestRig.h"

#include <gtest/gtest.h>

using namespace varn::test;

namespace
{
// Each test gets a fresh fixture, so cables and drag state set in one test never reach the next.
class JackWindow : public ::testing::Test
{
protected:
    JackWindow()
    {
        // The x position comes from the number of panels already added: boost lands at 10, drive
        // at 170, chorus at 330 and so on, which leaves 10 px between panels 150 wide.
        for (const char* id : { "boost", "drive", "chorus", "phaser", "flanger" })
            rig.addPanel(rig.addNode(id, modulePorts()), 10 + 160 * static_cast<int>(rig.panels.size()), 150);
    }

    RoutingTestRig rig;
};
} // namespace

TEST_F(JackWindow, PressPicksUpTheNewestCableAtTheJackOrStartsANewOne)
{
    // A cable reads source node, output port, target node, input port. Later entries are newer, so
    // drive to flanger is the newest of drive's three outputs.
    const juce::String cables = R"([["drive",0,"chorus",0],["drive",0,"phaser",0],["drive",0,"flanger",0],["boost",0,"drive",0]])";
    struct Case
    {
        const char* what;
        const char* pressedId;
        bool pressedInput;
        const char* left; // the cables still stored afterwards
        const char* anchorId;
        // True when the loose end seeks an output: pulling the cable off drive's output leaves it
        // held at flanger's input.
        bool anchorIsInput;
    };
    const Case cases[] {
        { "an output with three cables gives up only the newest, anchored at its input", "drive", false,
          R"([["drive",0,"chorus",0],["drive",0,"phaser",0],["boost",0,"drive",0]])", "flanger", true },
        { "a connected input gives up its cable, anchored at the source output", "drive", true,
          R"([["drive",0,"chorus",0],["drive",0,"phaser",0],["drive",0,"flanger",0]])", "boost", false },
        { "a free jack starts a new cable at itself", "chorus", false,
          R"([["drive",0,"chorus",0],["drive",0,"phaser",0],["drive",0,"flanger",0],["boost",0,"drive",0]])", "chorus", false },
    };
    WindowHarness harness(rig.rack);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The press of the previous case leaves the drag active; without this reset the check
        // below could pass on that old state.
        rig.controller.dragActive = false;
        rig.setCables(cables);
        // A stale snap target is planted so that the checks below prove the press clears it.
        rig.controller.snapActive = true;
        rig.controller.snapPoint = { 5.0f, 5.0f };

        harness.click(rig.jack(c.pressedId, 0, c.pressedInput), { 16, 16 });

        // The expected text is parsed and printed again, so spacing in the literals cannot cause a
        // mismatch.
        EXPECT_EQ(rig.storedCables(), juce::JSON::toString(juce::JSON::parse(c.left), true));
        EXPECT_TRUE(rig.controller.dragActive);
        EXPECT_EQ(rig.controller.dragNodeId, c.anchorId);
        EXPECT_EQ(rig.controller.dragPort, 0);
        EXPECT_EQ(rig.controller.dragFromInput, c.anchorIsInput);
        EXPECT_FALSE(rig.controller.snapActive);
        EXPECT_EQ(rig.controller.snapPoint, juce::Point<float>());
    }
}

TEST_F(JackWindow, HoverIsNearWithinTheSocketHoleAndKeepsTheJackAfterLeaving)
{
    WindowHarness harness(rig.rack);
    auto& jack = rig.jack("phaser", 0, true);
    struct Case
    {
        juce::Point<int> at;
        bool near;
    };
    // The hole's radius is 0.45 x 0.65 x 32 = 9.36 px around the centre (16, 16).
    const Case cases[] { { { 16, 16 }, true }, { { 25, 16 }, true }, { { 16, 7 }, true },
                         { { 25, 19 }, false }, { { 26, 16 }, false }, { { 2, 2 }, false } };
    // Distance counts, not a bounding square: (25, 16) is 9 px out and near, while (25, 19) is
    // about 9.49 px out and not. Even at (2, 2) the jack is still the hovered one.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at.toString());
        harness.mouseMove(jack, c.at);
        EXPECT_EQ(rig.controller.hoverNodeId, "phaser");
        EXPECT_EQ(rig.controller.hoverPort, 0);
        EXPECT_TRUE(rig.controller.hoverIsInput);
        EXPECT_EQ(rig.controller.hoverNear, c.near);
    }

    // The last case ended outside the hole, so the pointer goes back in first; otherwise hoverNear
    // would already be false before leaving.
    harness.mouseMove(jack, { 16, 16 });
    harness.mouseMove(rig.rack, { 5, 250 });
    EXPECT_FALSE(rig.controller.hoverNear);
    EXPECT_EQ(rig.controller.hoverNodeId, "phaser") << "leaving keeps the jack's key";
    EXPECT_TRUE(rig.controller.hoverIsInput);
}

TEST_F(JackWindow, DragAndReleaseGoToTheRackInItsCoordinates)
{
    // With no cables stored, the press must start a new one at boost.
    rig.setCables("[]");
    WindowHarness harness(rig.rack);
    auto& jack = rig.jack("boost", 0, false);

    harness.pressAndHold(jack, { 16, 16 });
    EXPECT_TRUE(rig.controller.dragActive);
    harness.dragTo(rig.rack, { 400, 150 });
    harness.dragTo(rig.rack, { 420, 160 });
    harness.release(rig.rack, { 430, 170 });

    ASSERT_FALSE(rig.rack.drags.empty());
    // Only the last drag position is compared, whereas the release must arrive exactly once.
    EXPECT_EQ(rig.rack.drags.back(), juce::Point<int>(420, 160));
    ASSERT_EQ(rig.rack.releases.size(), 1u);
    EXPECT_EQ(rig.rack.releases.back(), juce::Point<int>(430, 170));

    // Without a rack above it a jack drops the drag and the release; its drag stays active.
    rig.rack.setName({});
    rig.controller.dragActive = false;
    harness.pressAndHold(jack, { 16, 16 });
    harness.dragTo(rig.rack, { 400, 150 });
    harness.release(rig.rack, { 400, 150 });
    // The one release counted here is still that of the first drag.
    EXPECT_EQ(rig.rack.releases.size(), 1u);
    EXPECT_TRUE(rig.controller.dragActive);
}
