// The routing page in a real window: dragging panels through the rack, the rack's add menu, and
// in the real editor, patching a cable with the window's own hit testing and drag routing, and
// the page surviving the graph replacing the nodes its panels show.
#include "tests/routing/CanvasTestRig.h"
#include "tests/ui/EditorTestRig.h"
#include "tests/ui/PopupMenuTestKit.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PanelText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace varn::test;
using Kordo::UI::Backside::cableColourForSource;
using Kordo::UI::Backside::cableCurve;
using Kordo::UI::Backside::JackComponent;

namespace
{
const juce::Colour rackFill(0xff0a0a0a);

juce::String orderText(const juce::StringArray& ids)
{
    juce::Array<juce::var> list;
    for (const auto& id : ids)
        list.add(id);
    return juce::JSON::toString(juce::var(list), false, 15);
}

/** The stored cables, each as "source,port,destination,port". */
juce::StringArray storedCables(KordoAudioProcessor& processor)
{
    juce::StringArray cables;
    const auto parsed = juce::JSON::parse(processor.apvts.state.getProperty("signal_graph").toString());
    if (const auto* list = parsed.getArray())
        for (const auto& cable : *list)
            if (cable.isArray()) // the list's format marker is no cable
                cables.add(cable[0].toString() + "," + cable[1].toString() + "," + cable[2].toString() + "," + cable[3].toString());
    return cables;
}

/** Somewhere on the panel's plate away from its jacks: the title strip. */
const juce::Point<int> onPlate { 60, 12 };
} // namespace

TEST(RoutingPageWindow, PressAndReleaseOnAPanelWritesTheWholeOrder)
{
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas);
    ASSERT_FALSE(rig.processor->apvts.state.hasProperty("module_order"));

    harness.pressAndHold(rig.panel("pitch"), onPlate);
    EXPECT_EQ(rig.canvas->draggedPanel, &rig.panel("pitch"));
    EXPECT_TRUE(rig.panel("pitch").isBeingDragged);
    harness.release(rig.panel("pitch"), onPlate);

    EXPECT_EQ(rig.canvas->draggedPanel, nullptr);
    EXPECT_EQ(rig.moduleOrder(), orderText(BacksideCanvas::defaultRackOrder()));
    EXPECT_TRUE(rig.moduleOrder().contains("[\r\n  \"master_in\",\r\n"));
}

TEST(RoutingPageWindow, APressOnAJackOrWithTheRightButtonMovesNoPanel)
{
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas);
    auto& jack = *rig.controller.jackRegistry.at({ "pitch", 0, false });

    harness.pressAndHold(jack, { 16, 16 });
    EXPECT_EQ(rig.canvas->draggedPanel, nullptr);
    EXPECT_TRUE(rig.controller.dragActive); // a cable drag instead
    harness.release(rig.canvas->rack, { 950, 130 });
    EXPECT_FALSE(rig.controller.dragActive);

    harness.rightClick(rig.panel("comp"), onPlate);
    EXPECT_EQ(rig.canvas->draggedPanel, nullptr);
    EXPECT_FALSE(rig.processor->apvts.state.hasProperty("module_order"));
}

TEST(RoutingPageWindow, DraggedPanelTakesTheNearestSlotAtOnceAndStaysInTheRack)
{
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas);
    auto& container = rig.canvas->moduleContainer;
    auto& profiler = rig.panel("profiler");
    const auto start = profiler.getPosition() + onPlate;

    harness.pressAndHold(profiler, onPlate);
    // Slot centres of the first row lie at x 112, 252, 414, 576 and 738: 324 px right is pitch's.
    for (const int dx : { 60, 120, 200, 280, 324 })
        harness.dragTo(container, start.translated(dx, 0));
    EXPECT_EQ(rig.panelIds().joinIntoString(",", 0, 5), "master_in,gate,pitch,profiler,sub_octave");
    EXPECT_EQ(profiler.getPosition(), juce::Point<int>(177 + 324, 50)); // under the pointer, not snapped
    EXPECT_EQ(rig.panel("gate").getPosition(), juce::Point<int>(177, 50));
    EXPECT_EQ(rig.panel("pitch").getPosition(), juce::Point<int>(339, 50));

    // Far past the top-left corner: clamped to the rack, and nearest the first slot.
    harness.dragTo(container, start.translated(-600, -400));
    EXPECT_EQ(profiler.getPosition(), juce::Point<int>(0, 0));
    EXPECT_EQ(rig.panelIds()[0], "profiler");

    // The release snaps the panel into its slot and saves the order; the posted rebuild then
    // recreates every panel, so the panels are looked up afresh.
    harness.release(container, start.translated(-600, -400));
    rig.settle();
    EXPECT_FALSE(rig.panel("profiler").isBeingDragged);
    EXPECT_EQ(rig.panel("profiler").getPosition(), juce::Point<int>(60, 50));
    EXPECT_EQ(rig.panelIds(), defaultOrderAfter({ "profiler", "master_in" }));
}

TEST(RoutingPageWindow, DropIndexIsTheNearestSlotCentreAndTheLowerOneOnTies)
{
    CanvasTestRig rig;
    auto& gate = rig.panel("gate"); // index 2, 150 wide; slot centres x 252 (index 1) and 414 (index 2)
    const std::pair<juce::Point<int>, int> cases[] {
        { { 333 - 75, 50 }, 1 },       // centre x 333: 81 from both, the lower index wins
        { { 334 - 75, 50 }, 2 },       // one pixel right of the middle
        { { 347 - 75, 50 + 245 }, 6 }, // second row, on comp's slot centre (synth's is 200 wide)
        { { 0, 0 }, 0 },
    };
    for (const auto& [position, index] : cases)
    {
        gate.setTopLeftPosition(position);
        EXPECT_EQ(rig.canvas->getDropIndex(&gate), index) << position.toString();
    }
}

TEST(RoutingPageWindow, RebuildsKeepTheScrollAndEndDragsInProgress)
{
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas);
    rig.canvas->viewport.setViewPosition(40, 300);
    rig.setProperty("module_order", R"(["delay","master_in"])");
    EXPECT_EQ(rig.canvas->viewport.getViewPosition(), juce::Point<int>(0, 300));
    EXPECT_EQ(rig.panelIds()[0], "delay");

    // A routing change arrives while a panel is held: the rebuild replaces it and the drag ends.
    auto& held = rig.panel("comp");
    const auto grip = held.getPosition() + onPlate;
    harness.pressAndHold(held, onPlate);
    rig.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_0000beef"}])");
    EXPECT_EQ(rig.canvas->draggedPanel, nullptr);
    harness.dragTo(rig.canvas->moduleContainer, grip.translated(200, 0));
    harness.release(rig.canvas->moduleContainer, grip.translated(200, 0));
    EXPECT_EQ(rig.moduleOrder(), R"(["delay","master_in"])");
    EXPECT_EQ(rig.panelIds()[rig.panelIds().size() - 1], "util_mixer_0000beef");

    // Likewise a cable drag: its jack is gone, so the drag ends as if dropped on empty rack.
    harness.pressAndHold(*rig.controller.jackRegistry.at({ "comp", 0, false }), { 16, 16 });
    ASSERT_TRUE(rig.controller.dragActive);
    rig.setProperty("utility_nodes", "[]");
    EXPECT_FALSE(rig.controller.dragActive);
    harness.release(rig.canvas->rack, { 950, 130 });
    EXPECT_FALSE(storedCables(*rig.processor).contains("comp,0,wah,0")) << "the cable picked up from comp stays out";
}

TEST(RoutingPageWindow, RackMenuAddsAMixerOrAMultAtTheEndOfTheRack)
{
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas);
    const juce::Point<int> emptyRack { 950, 130 };

    harness.click(rig.canvas->rack, emptyRack);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0) << "a left click opens no menu";

    const std::pair<int, const char*> answers[] { { 1, "util_mixer_" }, { 2, "util_mult_" } };
    for (const auto& [item, prefix] : answers)
    {
        harness.rightClick(rig.canvas->rack, emptyRack);
        auto* menu = openMenuWindow();
        ASSERT_NE(menu, nullptr);
        if (item == 1)
            harness.snapshotOf(*menu, "menu");
        closeMenuWith(*menu, item);
        rig.settle();
        EXPECT_TRUE(rig.panelIds()[rig.panelIds().size() - 1].startsWith(prefix)) << rig.panelIds().joinIntoString(",");
    }
    EXPECT_EQ(rig.panelIds().size(), 35);
}

//==================================================================================================
// The real editor on its ROUTING tab.

namespace
{
class RoutingEditorWindow : public ::testing::Test
{
protected:
    RoutingEditorWindow() : harness(*rig.editor)
    {
        harness.click(rig.tabButton(7));
        harness.waitUntilPainted();
    }

    BacksideCanvas& canvas() { return rig.child<BacksideCanvas>(); }
    JackComponent& jack(const juce::String& id, int port, bool isInput)
    {
        return *canvas().controller.jackRegistry.at({ id, port, isInput });
    }
    ModuleBackPanel* panel(const juce::String& id)
    {
        for (auto& owned : canvas().moduleContainer.panels)
            if (owned->getNodeId() == id)
                return owned.get();
        return nullptr;
    }

    EditorTestRig rig;
    WindowHarness harness;
};
} // namespace

TEST_F(RoutingEditorWindow, ACableDrawnFromOneJackToAnotherIsStoredAndConnected)
{
    auto& state = rig.processor->apvts.state;
    ASSERT_TRUE(canvas().isShowing());
    ASSERT_EQ(canvas().getWidth(), 1070);
    // Delay next to gate in the first row; gate's output free, so pressing it starts a new cable.
    auto order = BacksideCanvas::defaultRackOrder();
    order.removeString("delay");
    order.insert(order.indexOf("gate") + 1, "delay");
    state.setProperty("module_order", orderText(order), nullptr);
    state.setProperty("signal_graph", R"([["master_in",0,"profiler",0],["profiler",0,"delay",0],["delay",0,"master_out",0]])", nullptr);
    CanvasTestRig::settle();
    harness.waitUntilPainted();

    auto& rack = canvas().rack;
    auto& gateOut = jack("gate", 0, false);
    harness.pressAndHold(gateOut, { 16, 16 });
    ASSERT_TRUE(canvas().controller.dragActive);
    const auto from = rack.getLocalPoint(&gateOut, juce::Point<int>(16, 16));
    auto& delayIn = jack("delay", 0, true);
    const auto to = rack.getLocalPoint(&delayIn, juce::Point<int>(16, 16));
    for (int step = 1; step <= 4; ++step)
        harness.dragTo(rack, from + (to - from) * step / 5);
    harness.release(delayIn, { 16, 16 });

    EXPECT_FALSE(canvas().controller.dragActive);
    const auto cables = storedCables(*rig.processor);
    EXPECT_EQ(cables[cables.size() - 1], "gate,0,delay,0");
    EXPECT_FALSE(cables.contains("profiler,0,delay,0")) << "the old cable into delay is gone";
    bool connected = false;
    for (const auto& c : rig.processor->engine.graph.getConnections())
        connected = connected || (c.sourceId == "gate" && c.destinationId == "delay" && c.sourcePort == 0 && c.destinationPort == 0);
    EXPECT_TRUE(connected);

    harness.waitUntilPainted();
    harness.snapshot();
    const auto rackInWindow = harness.boundsInWindow(rack).getTopLeft();
    const auto start = rack.getLocalPoint(&gateOut, juce::Point<int>(16, 16)).toFloat();
    const auto end = rack.getLocalPoint(&delayIn, juce::Point<int>(16, 16)).toFloat();
    const auto& drawn = canvas().cableLayer.lastDrawn;
    const auto cable = std::find_if(drawn.begin(), drawn.end(), [&](const auto& info) { return info.start == start && info.end == end; });
    ASSERT_NE(cable, drawn.end()) << "the new cable is drawn";
    const auto curve = cable->route.toPath();
    const auto middle = curve.getPointAlongPath(curve.getLength() / 2.0f);
    // The row just under the centre line: inside the silent cable's core, clear of its shine.
    const juce::Point<int> probe { static_cast<int>(std::floor(middle.x)), static_cast<int>(std::ceil(middle.y - 0.3f)) };
    harness.expectPixels({
        { "rack between gate's and delay's panels", rackInWindow + juce::Point<int>(495, 60), rackFill, 4 },
        { "rack right of the first row", rackInWindow + juce::Point<int>(1010, 130), rackFill, 4 },
        { "gate's cable at its midpoint", rackInWindow + probe,
          cableColourForSource("gate").darker(0.2f).withBrightness(0.4f), 12 },
    });

    // Released over empty rack: nothing stored, the drag is over.
    harness.pressAndHold(jack("profiler", 0, false), { 16, 16 });
    ASSERT_TRUE(canvas().controller.dragActive);
    harness.dragTo(rack, { 1000, 140 });
    harness.release(rack, { 1010, 130 });
    EXPECT_FALSE(canvas().controller.dragActive);
    EXPECT_EQ(storedCables(*rig.processor), cables);
}

// The cables near the pointer are drawn highlighted, as the real pointer moves: over a cable's
// middle, away out of the window, and standing still while the rack scrolls a cable away from
// under it and back. The page is left to its own frames each time (no audio moves a level).
TEST_F(RoutingEditorWindow, TheCableUnderThePointerFollowsThePointerAndTheScroll)
{
    auto& layer = canvas().cableLayer;
    auto& viewport = canvas().viewport;
    ASSERT_GT(viewport.getViewedComponent()->getHeight(), viewport.getHeight()) << "the rack does not scroll";
    const auto highlightedCables = [&] {
        juce::StringArray shown;
        for (const auto& cable : layer.lastDrawn)
            if (cable.highlighted)
                shown.add(cable.start.toString() + " -> " + cable.end.toString());
        return shown.joinIntoString(", ");
    };
    const auto nearestCable = [&](juce::Point<float> at) {
        float nearest = std::numeric_limits<float>::max();
        for (const auto& cable : layer.lastDrawn)
        {
            juce::Point<float> onCable;
            cable.route.toPath().getNearestPoint(at, onCable);
            nearest = std::min(nearest, onCable.getDistanceFrom(at));
        }
        return nearest;
    };

    // The middle of a cable that shows in the rack's view, well inside it.
    const auto view = viewport.getViewArea().reduced(40).toFloat();
    juce::String target;
    juce::Point<float> middle;
    for (const auto& cable : layer.lastDrawn)
    {
        const auto curve = cable.route.toPath();
        middle = curve.getPointAlongPath(curve.getLength() / 2.0f);
        if (view.contains(middle))
        {
            target = cable.start.toString() + " -> " + cable.end.toString();
            break;
        }
    }
    ASSERT_TRUE(target.isNotEmpty()) << "no cable's middle shows";

    harness.movePointer(layer.localPointToGlobal(middle).roundToInt());
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return highlightedCables().contains(target); }))
        << "pointer on " << target << "; highlighted: " << highlightedCables();

    harness.movePointer(harness.window().getScreenBounds().getBottomRight() + juce::Point<int>(20, 20));
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return highlightedCables().isEmpty(); }))
        << "pointer out of the window; highlighted: " << highlightedCables();

    // Back on the cable, then the rack scrolls under the still pointer to where no cable passes
    // near it, and back again.
    harness.movePointer(layer.localPointToGlobal(middle).roundToInt());
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return highlightedCables().contains(target); }));
    const int top = viewport.getViewPositionY();
    int scrolled = 0;
    for (int by = 30; by < 240 && scrolled == 0; by += 10)
        if (top + by <= viewport.getViewedComponent()->getHeight() - viewport.getHeight()
            && nearestCable(middle.translated(0.0f, static_cast<float>(by))) > 30.0f)
            scrolled = by;
    ASSERT_NE(scrolled, 0) << "no clear spot below the cable";
    viewport.setViewPosition(0, top + scrolled);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return highlightedCables().isEmpty(); }))
        << "rack scrolled " << scrolled << " px; highlighted: " << highlightedCables();
    viewport.setViewPosition(0, top);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return highlightedCables().contains(target); }))
        << "rack scrolled back; highlighted: " << highlightedCables();
}

//==================================================================================================
// Nodes replaced under the page. Run in the address-sanitizer stage: a panel or jack that read a
// node after the graph freed it would stop the run.

namespace
{
class RoutingPageLifetime : public RoutingEditorWindow
{
protected:
    static void waitForNodeRetirement() { WindowHarness::pump(500); }
};
} // namespace

TEST_F(RoutingPageLifetime, OversamplingChangesAndRestoredStatesNeverLeaveAPanelOnAFreedNode)
{
    auto& graph = rig.processor->engine.graph;
    const std::pair<float, const char*> factors[] { { 1.0f, "IN 2X" }, { 3.0f, "IN 8X" } };
    for (const auto& [choice, label] : factors)
    {
        auto* before = graph.getNode("preamp");
        setParameterValue(*rig.processor, "oversampleFactor", choice);
        waitForNodeRetirement();
        // A slow (sanitized, loaded) run may take longer to swap the node and rebuild the panels.
        WindowHarness::pumpUntil([&] {
            auto* shown = panel("preamp");
            return graph.getNode("preamp") != before && shown != nullptr && shown->node == graph.getNode("preamp")
                   && panel("poweramp") != nullptr && panel("poweramp")->node == graph.getNode("poweramp");
        });
        ASSERT_NE(graph.getNode("preamp"), before) << "the preamp was not re-created";
        auto* preamp = panel("preamp");
        ASSERT_NE(preamp, nullptr);
        EXPECT_EQ(preamp->node, graph.getNode("preamp"));
        EXPECT_EQ(Kordo::UI::Backside::jackLabelForPort(preamp->node->getPorts()[0].label), label);
        EXPECT_EQ(panel("poweramp")->node, graph.getNode("poweramp"));
    }

    // A saved state with other utility nodes replaces the tree and every utility node.
    rig.processor->apvts.state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_00000001"}])", nullptr);
    waitForNodeRetirement();
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return panel("util_mixer_00000001") != nullptr; }));
    juce::MemoryBlock saved;
    {
        auto other = makeProcessor();
        other->apvts.state.setProperty("utility_nodes", R"([{"type":"mult","id":"util_mult_00000002"},
                                                           {"type":"mixer","id":"util_mixer_00000003"}])", nullptr);
        other->getStateInformation(saved);
    }
    rig.processor->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    waitForNodeRetirement();
    WindowHarness::pumpUntil([&] {
        return panel("util_mixer_00000001") == nullptr && panel("util_mult_00000002") != nullptr
               && panel("util_mixer_00000003") != nullptr;
    });
    EXPECT_EQ(panel("util_mixer_00000001"), nullptr);
    for (const char* id : { "util_mult_00000002", "util_mixer_00000003" })
    {
        ASSERT_NE(panel(id), nullptr) << id;
        EXPECT_EQ(panel(id)->node, graph.getNode(id));
    }
    harness.waitUntilPainted();
}

TEST(RoutingPageClosing, TheEditorClosingWithWithARebuildPostedIsClean)
{
    EditorTestRig rig;
    auto harness = std::make_unique<WindowHarness>(*rig.editor);
    harness->click(rig.tabButton(7));
    rig.processor->apvts.state.setProperty("utility_nodes", R"([{"type":"mult","id":"util_mult_0000cafe"}])", nullptr);
    rig.processor->apvts.state.setProperty("module_order", R"(["util_mult_0000cafe"])", nullptr);
    harness.reset();
    rig.editor.reset();
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return rig.processor->engine.graph.getNode("util_mult_0000cafe") != nullptr; }));
}
