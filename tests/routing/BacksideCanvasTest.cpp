// The routing page's rack over a real processor's graph: which panels it shows, in which order,
// and where the toolbar, the panels and the rack itself go.
#include "tests/routing/CanvasTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

using namespace varn::test;

namespace
{
const juce::String mixerA = R"({"type":"mixer","id":"util_mixer_aaaa0001"})";
const juce::String multB = R"({"type":"mult","id":"util_mult_bbbb0002"})";
} // namespace

TEST(RoutingCanvasLayout, ToolbarViewportAndDefaultRowsAtTheEditorsWidth)
{
    CanvasTestRig rig(1070, 700);
    auto& canvas = *rig.canvas;

    const std::pair<juce::Component*, juce::Rectangle<int>> toolbar[] {
        { &canvas.addMixerButton, { 5, 5, 90, 30 } },      { &canvas.addMultButton, { 105, 5, 90, 30 } },
        { &canvas.resetButton, { 205, 5, 130, 30 } },      { &canvas.clearButton, { 345, 5, 110, 30 } },
        { &canvas.routingPresetBox, { 62, 45, 212, 28 } }, { &canvas.optionsButton, { 282, 45, 92, 28 } },
        { &canvas.viewport, { 0, 78, 1070, 622 } },
    };
    for (const auto& [component, bounds] : toolbar)
        EXPECT_EQ(component->getBounds(), bounds) << component->getName();

    ASSERT_EQ(rig.panelIds(), BacksideCanvas::defaultRackOrder());
    EXPECT_LT(rig.panelIds().indexOf("tamer"), rig.panelIds().indexOf("drive"));

    std::map<int, juce::StringArray> rows;
    for (const auto& panel : canvas.moduleContainer.panels)
    {
        EXPECT_EQ(panel->getHeight(), 220);
        rows[panel->getY()].add(panel->getNodeId());
    }
    std::vector<int> rowSizes;
    for (const auto& [y, ids] : rows)
        rowSizes.push_back(ids.size());
    EXPECT_EQ(rowSizes, (std::vector<int> { 5, 5, 5, 5, 5, 5, 3 }));
    EXPECT_EQ(rows.begin()->second[0], "master_in");
    EXPECT_EQ(rows.begin()->second[4], "sub_octave");
    EXPECT_EQ(rig.panel("synth").getPosition(), juce::Point<int>(60, 295));

    // Widths by kind and jack directions: one-sided compact 105, gate 150, wide 200, standard 150.
    const std::pair<const char*, int> widths[] { { "master_in", 105 }, { "master_out", 105 }, { "gate", 150 },
                                                 { "limiter", 150 },  { "preamp", 200 },     { "comp", 150 } };
    for (const auto& [id, width] : widths)
        EXPECT_EQ(rig.panel(id).getWidth(), width) << id;

    EXPECT_EQ(canvas.rack.getBounds().getHeight(), 1840);
    EXPECT_EQ(canvas.rack.getWidth(), 1070);
    EXPECT_EQ(canvas.cableLayer.getBounds(), canvas.rack.getLocalBounds());
    EXPECT_EQ(canvas.faceLayer.getBounds(), canvas.rack.getLocalBounds());
    // Cables over the panels' plates, the panels' faces and jacks over the cables.
    const int layers = canvas.rack.getNumChildComponents();
    EXPECT_EQ(canvas.rack.getIndexOfChildComponent(&canvas.moduleContainer), layers - 3);
    EXPECT_EQ(canvas.rack.getIndexOfChildComponent(&canvas.cableLayer), layers - 2);
    EXPECT_EQ(canvas.rack.getIndexOfChildComponent(&canvas.faceLayer), layers - 1);
}

TEST(RoutingCanvasLayout, NarrowCanvasWrapsAsIfItWere260AndTheRackNeverFallsShortOfIt)
{
    CanvasTestRig narrow(200, 700);
    CanvasTestRig minimum(260, 700);
    ASSERT_EQ(narrow.panelIds(), minimum.panelIds());
    for (const auto& id : narrow.panelIds())
        EXPECT_EQ(narrow.panel(id).getPosition(), minimum.panel(id).getPosition()) << id;
    // Each panel starts a row of its own, the wide ones reaching past the limit.
    EXPECT_EQ(narrow.panel("synth").getPosition(), juce::Point<int>(60, 50 + 5 * 245));

    // Short rack content: the rack is still as tall as the canvas, at least 370 with no panels.
    CanvasTestRig tall(1070, 3000);
    EXPECT_EQ(tall.canvas->rack.getHeight(), 3000);
    tall.canvas->moduleContainer.clearPanels();
    tall.canvas->setSize(1070, 200);
    EXPECT_EQ(tall.canvas->rack.getHeight(), 370);
}

TEST(RoutingCanvasOrder, ModuleOrderPlacesListedNodesAndTheOthersBesideTheirDefaultNeighbours)
{
    const juce::StringArray defaultOrder = BacksideCanvas::defaultRackOrder();
    auto masterOutFirst = defaultOrder;
    masterOutFirst.move(masterOutFirst.indexOf("master_out"), 0);
    // Delay listed first takes the nodes behind it in the default order along; gate listed after
    // it keeps the ones that follow gate.
    juce::StringArray delayThenGate { "delay", "delay2", "reverb", "reverb2", "rig_trim", "limiter", "master_out",
                                      "master_in", "profiler", "gate" };
    for (int i = defaultOrder.indexOf("pitch"); i < defaultOrder.indexOf("delay"); ++i)
        delayThenGate.add(defaultOrder[i]);

    const std::pair<juce::var, juce::StringArray> cases[] {
        { juce::var(), defaultOrder },
        { R"(["master_out","master_in"])", masterOutFirst },
        { "[\n  \"master_out\",\n  \"master_in\"\n]", masterOutFirst },
        { R"(["delay","gate"])", delayThenGate },
        { R"(["delay","delay","gate","delay"])", delayThenGate },
        { juce::var(juce::Array<juce::var> { "master_out", "master_in" }), masterOutFirst },
        { R"(["reverb","master_out"])", defaultOrder }, // listed as the default has them
        { "[]", defaultOrder },
        { "{\"gate\": 1}", defaultOrder },
        { "gate, delay", defaultOrder },
        { R"(["nope", "Gate"])", defaultOrder },
    };
    CanvasTestRig rig;
    for (const auto& [order, expected] : cases)
    {
        SCOPED_TRACE(order.toString());
        rig.setProperty("module_order", order);
        EXPECT_EQ(rig.panelIds().joinIntoString(","), expected.joinIntoString(","));
    }
}

TEST(RoutingCanvasOrder, UtilityNodesFollowTheirListUnlessNamedAndVanishWithTheirEntry)
{
    CanvasTestRig rig;
    // Entries without an id, of an unknown type, or named like a fixed node give no extra panel.
    rig.setProperty("utility_nodes", "[" + mixerA + "," + multB + R"(,{"type":"mixer"},{"type":"fader","id":"util_fader_1"},
                                          {"type":"mixer","id":"gate"}])");
    auto expected = BacksideCanvas::defaultRackOrder();
    expected.addArray({ "util_mixer_aaaa0001", "util_mult_bbbb0002" });
    EXPECT_EQ(rig.panelIds(), expected);

    rig.setProperty("module_order", R"(["util_mult_bbbb0002","master_in"])");
    EXPECT_EQ(rig.panelIds()[0], "util_mult_bbbb0002");
    EXPECT_EQ(rig.panelIds()[1], "master_in");
    EXPECT_EQ(rig.panelIds()[rig.panelIds().size() - 1], "util_mixer_aaaa0001");

    // The mult leaves utility_nodes: still named in module_order, it is no longer shown.
    rig.setProperty("utility_nodes", "[" + mixerA + "]");
    EXPECT_FALSE(rig.panelIds().contains("util_mult_bbbb0002"));
    EXPECT_EQ(rig.panelIds()[0], "master_in");
    EXPECT_EQ(rig.panelIds().size(), 34);
}

TEST(RoutingCanvasOrder, FactoryAndOlderRoutingsKeepEveryNodeBesideItsDefaultNeighbours)
{
    // The four modules newer than the factory routings' and older sessions' orders, each behind
    // the node that comes before it in the default order.
    const std::pair<const char*, const char*> newer[] {
        { "sub_octave", "pitch" }, { "vocal_formant", "wah" }, { "resonance_tamer", "post_eq" }, { "micro_pitch", "stereo_suite" }
    };
    const auto withNewerPlaced = [&](juce::StringArray ids) {
        for (const auto& [id, behind] : newer)
            ids.insert(ids.indexOf(behind) + 1, id);
        return ids;
    };
    const juce::StringArray front { "master_in", "profiler", "gate", "pitch", "synth", "comp", "wah", "boost", "fuzz",
                                    "tamer", "drive", "preamp", "poweramp", "cab", "dual_cab", "post_eq", "dyn_eq",
                                    "chorus", "phaser", "flanger", "tremolo", "stereo_suite" };
    const juce::StringArray back { "rig_trim", "limiter", "master_out" };
    auto reverbs = front;
    reverbs.addArray({ "delay", "delay2", "util_mult_reverb", "reverb", "reverb2", "util_mixer_reverb" });
    reverbs.addArray(back);
    auto delays = front;
    delays.addArray({ "util_mult_delay", "delay", "delay2", "util_mixer_delay", "reverb", "reverb2" });
    delays.addArray(back);

    CanvasTestRig rig;
    const auto expectOrder = [&](const juce::StringArray& expected) {
        CanvasTestRig::settle();
        EXPECT_EQ(rig.panelIds().joinIntoString(","), expected.joinIntoString(","));
        // Each cable of the four joins neighbouring panels: none spans the rack.
        const auto ids = rig.panelIds();
        for (const auto& cable : rig.controller.connections)
            for (const auto& [id, behind] : newer)
            {
                if (cable.sourceId == id || cable.destinationId == id)
                {
                    EXPECT_EQ(std::abs(ids.indexOf(cable.sourceId) - ids.indexOf(cable.destinationId)), 1)
                        << cable.sourceId << " -> " << cable.destinationId;
                }
            }
    };

    for (const auto& [name, listed] : { std::pair<const char*, juce::StringArray> { "Parallel Reverbs", reverbs },
                                        std::pair<const char*, juce::StringArray> { "Parallel Delays", delays } })
    {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rig.controller.applyRoutingPreset(name, false)); // Replace All
        expectOrder(withNewerPlaced(listed));
    }

    // A session saved before the four existed, its drive before its tamer as the cables run,
    // gains them in their places.
    rig.setProperty("utility_nodes", "[]");
    rig.processor->apvts.state.removeProperty("signal_graph", nullptr); // the default chain comes back
    auto older = BacksideCanvas::defaultRackOrder();
    for (const auto& [id, behind] : newer)
        older.removeString(id);
    older.move(older.indexOf("drive"), older.indexOf("tamer"));
    SCOPED_TRACE("older session");
    juce::Array<juce::var> list;
    for (const auto& id : older)
        list.add(id);
    rig.setProperty("module_order", juce::JSON::toString(juce::var(list), true));
    expectOrder(withNewerPlaced(older));
}

TEST(RoutingCanvasCables, AMixerBesideMasterOutLeavesItsInputsClear)
{
    // The page's width in the editor at the smallest, the default and the largest window: a mixer
    // mounted with its button lands right after MASTER OUT, where the limiter's cable into MASTER
    // OUT passes it.
    for (const int width : { 970, 1070, 1970 })
    {
        SCOPED_TRACE(width);
        CanvasTestRig rig(width, 700);
        rig.setProperty("utility_nodes", "[" + mixerA + "]");
        ASSERT_EQ(rig.panelIds().indexOf("util_mixer_aaaa0001"), rig.panelIds().indexOf("master_out") + 1);
        rig.paintOnce();

        const auto& drawn = rig.canvas->cableLayer.lastDrawn;
        const auto limiterOut = rig.canvas->cableLayer.getLocalPoint(rig.controller.jackRegistry.at({ "limiter", 0, false }),
                                                                      juce::Point<int>(16, 16)).toFloat();
        EXPECT_EQ(std::count_if(drawn.begin(), drawn.end(), [&](const auto& cable) { return cable.start == limiterOut; }), 1);
        for (const auto& crossing : cablesAcrossJacks(*rig.canvas))
            ADD_FAILURE() << "cable " << crossing;
    }
}
