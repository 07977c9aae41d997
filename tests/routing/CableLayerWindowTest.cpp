// The cable layer over module panels in a real window: colours, fading with age, glow that
// follows the source's peak, highlights under the pointer and the cable being dragged.
#include "tests/routing/RoutingTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace varn::test;
using Kordo::UI::Backside::cableColourForSource;
using Kordo::UI::Backside::cableCurve;
using Kordo::UI::Backside::cableSag;

namespace
{
const juce::Colour modulation(0xff00ccff);
const juce::Colour amber(0xfff39c12);

/** A chain of panels in one row: delay, delay2, reverb2, preamp, a mixer and comp. */
class CableLayerWindow : public ::testing::Test
{
protected:
    CableLayerWindow() : rig(1000, 280)
    {
        int x = 10;
        for (const auto& [id, width] : std::vector<std::pair<const char*, int>> {
                 { "delay", 150 }, { "delay2", 150 }, { "reverb2", 150 }, { "preamp", 200 }, { "comp", 150 } })
        {
            rig.addPanel(rig.addNode(id, modulePorts()), x, width);
            x += width + 12;
        }
        rig.addPanel(rig.addNode("util_mixer_1a2b3c4d", mixerPorts()), x, 70);
        rig.addCableLayer();
    }

    /** The cables the last paint drew, in list order, then the dragged one. */
    const std::vector<CableLayer::CableDrawInfo>& drawn() { return rig.layer->lastDrawn; }

    RoutingTestRig rig;
};
} // namespace

TEST(CableLayer, SagFollowsTheCableLength)
{
    const std::pair<float, float> cases[] { { 0.0f, 300.0f },  { 40.0f, 300.0f },  { 79.9f, 300.0f }, { 80.0f, 300.0f },
                                            { 400.0f, 60.0f }, { 800.0f, 30.0f }, { 1000.0f, 30.0f } };
    for (const auto& [length, sag] : cases)
    {
        SCOPED_TRACE(length);
        const juce::Point<float> start { 100.0f, 50.0f };
        const auto end = start.translated(length * 0.6f, length * 0.8f);
        EXPECT_NEAR(cableSag(start, end), sag, 0.01f);

        // Both control points hang `sag` below their ends: a level cable's lowest point is 3/4 of it down.
        const auto level = cableCurve(start, start.translated(length, 0.0f));
        EXPECT_NEAR(level.getPointAlongPath(level.getLength() / 2.0f).y, start.y + 0.75f * sag, 1.0f);
    }
}

TEST(CableLayer, ColourComesFromTheSourceNode)
{
    const std::pair<const char*, juce::uint32> cases[] {
        { "synth", 0xffcc00ff },      { "pitch", 0xff00ccff },        { "delay", 0xff00ccff },
        { "reverb", 0xff00ccff },     { "stereo_suite", 0xff00ccff }, { "master_in", 0xffd3d3d3 },
        { "dyn_eq", 0xffd3d3d3 },     { "post_eq", 0xffd3d3d3 },      { "master_out", 0xffff9900 },
        { "delay2", 0xfff39c12 },     { "reverb2", 0xfff39c12 },      { "preamp", 0xfff39c12 },
        { "util_mixer_1a2b3c4d", 0xfff39c12 }, { "Delay", 0xfff39c12 },
    };
    for (const auto& [id, argb] : cases)
        EXPECT_EQ(cableColourForSource(id).getARGB(), argb) << id;
}

TEST_F(CableLayerWindow, OlderCablesAreFainterAndTakeTheirSourcesColour)
{
    rig.setCables(R"([["delay",0,"delay2",0],["delay2",0,"reverb2",0],["reverb2",0,"preamp",0],
                      ["preamp",0,"util_mixer_1a2b3c4d",0],["util_mixer_1a2b3c4d",0,"comp",0]])");
    WindowHarness harness(rig.rack);
    harness.snapshot();
    rig.paintOnce();

    const float alphas[] { 0.6f, 0.68f, 0.76f, 0.84f, 0.92f };
    const juce::Colour colours[] { modulation, amber, amber, amber, amber };
    ASSERT_EQ(drawn().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(drawn()[i].colour.getFloatAlpha(), alphas[i], 0.005f);
        EXPECT_EQ(drawn()[i].colour.withAlpha(1.0f), colours[i]);
        EXPECT_FALSE(drawn()[i].highlighted);
    }
    EXPECT_EQ(drawn()[0].start, rig.jackCentre("delay", 0, false).toFloat());
    EXPECT_EQ(drawn()[0].end, rig.jackCentre("delay2", 0, true).toFloat());
    EXPECT_EQ(drawn()[3].end, rig.jackCentre("util_mixer_1a2b3c4d", 0, true).toFloat());
}

TEST_F(CableLayerWindow, CoreAtTheCurvesMidpointIsTheDarkenedSourceColour)
{
    rig.setCables("[]");
    WindowHarness harness(rig.rack);
    const auto before = harness.capture();

    // One silent cable: no glow, a core at brightness 0.4 with the newest-of-one alpha 0.6.
    rig.setCables(R"([["delay",0,"delay2",0]])");
    harness.waitUntilPainted();
    harness.snapshot();

    const auto start = rig.jackCentre("delay", 0, false).toFloat();
    const auto end = rig.jackCentre("delay2", 0, true).toFloat();
    const auto curve = cableCurve(start, end);
    const auto middle = curve.getPointAlongPath(curve.getLength() / 2.0f);
    // The row just under the centre line: inside the 3.5 px core, clear of the shine above it.
    const juce::Point<int> probe { static_cast<int>(std::floor(middle.x)), static_cast<int>(std::ceil(middle.y - 0.3f)) };
    const auto rackInWindow = harness.boundsInWindow(rig.rack).getTopLeft();
    const auto core = modulation.darker(0.2f).withBrightness(0.4f).withAlpha(0.6f);
    harness.expectPixels({ { "cable core at the curve's midpoint", probe + rackInWindow,
                             over(core, before.getPixelAt(probe.x + rackInWindow.x, probe.y + rackInWindow.y)), 10 } });
}

TEST_F(CableLayerWindow, PointerOrHoveredJackHighlightsEveryCableNearIt)
{
    rig.setCables(R"([["delay",0,"delay2",0],["delay",0,"reverb2",0],["preamp",0,"comp",0]])");
    WindowHarness harness(rig.rack);

    const auto delayOut = rig.jackCentre("delay", 0, false);
    const auto first = cableCurve(delayOut.toFloat(), rig.jackCentre("delay2", 0, true).toFloat());
    const auto firstMiddle = first.getPointAlongPath(first.getLength() / 2.0f).roundToInt();
    struct Case
    {
        const char* where;
        juce::Point<int> pointer;
        std::vector<bool> highlighted;
    };
    const Case cases[] {
        { "far from every cable", { 990, 5 }, { false, false, false } },
        { "11 px beside the jack both cables leave", delayOut.translated(-11, 0), { true, true, false } },
        { "11 px under the first cable's lowest point", firstMiddle.translated(0, 11), { true, false, false } },
        { "13 px under it", firstMiddle.translated(0, 13), { false, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.where);
        rig.pointerAt(c.pointer);
        rig.paintOnce();
        ASSERT_EQ(drawn().size(), 3u);
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(drawn()[i].highlighted, c.highlighted[i]) << "cable " << i;
            if (c.highlighted[i])
            {
                EXPECT_EQ(drawn()[i].colour.getAlpha(), 255);
            }
        }
    }
    RoutingTestRig::parkPointer();
    WindowHarness::pump(50); // the pointer's leaving reaches the window before the hover below

    // The hover record, not the pointer: the newest cable at the hovered jack only.
    harness.mouseMove(rig.jack("delay", 0, false), { 16, 16 });
    ASSERT_TRUE(rig.controller.hoverNear);
    rig.paintOnce();
    EXPECT_EQ(drawn()[0].highlighted, false);
    EXPECT_EQ(drawn()[1].highlighted, true);
    EXPECT_EQ(drawn()[2].highlighted, false);
    harness.waitUntilPainted();
    harness.snapshot("hovered");
}

TEST_F(CableLayerWindow, StalePeakGlowsForFourPaintsThenFadesAndAMissingJackDisturbsNothing)
{
    // The second cable goes into a node that has no panel: it is not drawn, yet counts for the
    // fading by age. The last comes from a panel whose node the graph does not know: no glow.
    // (Both are nodes of the rig, so the processor keeps their cables.)
    rig.addNode("reverb", modulePorts());
    rig.addPanel(rig.addNode("chorus", modulePorts(), 1.0f, false), 10, 150, 240);
    rig.setCables(R"([["delay",0,"delay2",0],["comp",0,"reverb",0],["preamp",0,"comp",0],["chorus",0,"delay",0]])");
    auto& delay = *rig.nodes[0];
    auto& preamp = *rig.nodes[3];
    delay.peak = 0.5f;

    const float stale[] { 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.32f, 0.256f };
    for (size_t paint = 0; paint < std::size(stale); ++paint)
    {
        SCOPED_TRACE(paint + 1);
        preamp.peak = paint % 2 == 0 ? 0.9f : 0.7f; // a live source moves on every block
        rig.paintOnce();
        ASSERT_EQ(drawn().size(), 3u);
        EXPECT_NEAR(drawn()[0].activity, stale[paint], 1.0e-5f);
        EXPECT_NEAR(drawn()[1].activity, preamp.peak.load(), 1.0e-6f);
        EXPECT_NEAR(drawn()[1].colour.getFloatAlpha(), 0.6f + 0.4f * 2.0f / 4.0f, 0.005f);
        EXPECT_EQ(drawn()[2].activity, 0.0f);
    }
    EXPECT_EQ(rig.layer->activityCache.count("comp_0_reverb_0"), 0u);
    EXPECT_EQ(rig.layer->activityCache.count("delay_0_delay2_0"), 1u);

    // Peaks under 0.005 give no glow; peaks over 1 are kept up to 10 for the smoothing.
    preamp.peak = 0.004f;
    rig.paintOnce();
    EXPECT_EQ(drawn()[1].activity, 0.0f);
    preamp.peak = 40.0f;
    rig.paintOnce();
    EXPECT_EQ(drawn()[1].activity, 10.0f);
}

TEST_F(CableLayerWindow, DraggedCableEndsAtThePointerOrTheSnappedJack)
{
    rig.setCables(R"([["delay2",0,"reverb2",0],["delay2",0,"preamp",0],["delay2",0,"comp",0]])");
    WindowHarness harness(rig.rack);

    // Picking up delay2's newest cable leaves two drawn and drags one from comp's input.
    harness.pressAndHold(rig.jack("delay2", 0, false), { 16, 16 });
    const juce::Point<int> loose { 500, 250 };
    rig.pointerAt(loose);
    rig.paintOnce();
    ASSERT_EQ(drawn().size(), 3u);
    const auto& dragged = drawn().back();
    EXPECT_EQ(dragged.start, rig.jackCentre("comp", 0, true).toFloat());
    EXPECT_EQ(dragged.end, loose.toFloat());
    EXPECT_EQ(dragged.colour, juce::Colours::white.withAlpha(0.6f));
    EXPECT_EQ(dragged.activity, 0.0f);
    EXPECT_FALSE(dragged.highlighted);
    harness.waitUntilPainted();
    harness.snapshot("loose");

    // The rack snaps the loose end to a jack's centre while the pointer is near it.
    rig.controller.snapActive = true;
    rig.controller.snapPoint = rig.jackCentre("reverb2", 0, false).toFloat();
    rig.paintOnce();
    EXPECT_EQ(drawn().back().end, rig.controller.snapPoint);

    // An anchor with no jack on screen draws no dragged cable.
    rig.controller.dragNodeId = "nowhere";
    rig.paintOnce();
    EXPECT_EQ(drawn().size(), 2u);
    harness.release(rig.rack, loose);
    RoutingTestRig::parkPointer();
}
