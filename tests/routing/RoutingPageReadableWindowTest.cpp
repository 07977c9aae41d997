// The routing page as a player reads it, in the real editor at the smallest, the default and the
// largest window, with the default routing, both factory routings and a mult patched into a mixer
// by hand, scrolled through the whole rack: every title, readout and jack label whole and readable
// on its plate with nothing drawn over it, every jack showing whether a cable is plugged into it,
// no cable drawn across a jack it is not plugged into and none behind a name or a jack label. Each view is snapshotted (<build>/gui-snapshots/RoutingPageReadable_*).
#include "support/TextReadability.h"
#include "tests/ui/EditorWindowSizes.h"
#include "tests/routing/CanvasTestRig.h"
#include "tests/ui/EditorTestRig.h"
#include "ui/routing/JackComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace varn::test;
using Kordo::UI::Backside::JackComponent;

namespace
{
class RoutingPageReadable : public ::testing::TestWithParam<int>
{
protected:
    EditorWindowSize windowSize() const { return editorWindowSizes[GetParam()]; }

    /** The editor in a window of `size` with the routing page shown. */
    struct RoutingPage
    {
        explicit RoutingPage(EditorWindowSize size)
            : sized((rig.editor->setSize(size.width, size.height), true)), harness(*rig.editor)
        {
            harness.click(rig.tabButton(7));
            harness.waitUntilPainted();
        }

        EditorTestRig rig;
        const bool sized; // the window opens at its size
        WindowHarness harness;
    };

    /** Every jack wholly in view shows its black hole, with a plug in it where a cable ends there:
        no cable is drawn over a socket. */
    void expectJacksShow(WindowHarness& harness, BacksideCanvas& canvas, const juce::String& where)
    {
        std::set<const JackComponent*> plugged;
        for (const auto& cable : canvas.controller.connections)
        {
            for (const auto& key : { Kordo::UI::Backside::JackKey { cable.sourceId, cable.sourcePort, false },
                                     Kordo::UI::Backside::JackKey { cable.destinationId, cable.destinationPort, true } })
            {
                if (const auto found = canvas.controller.jackRegistry.find(key); found != canvas.controller.jackRegistry.end())
                    plugged.insert(found->second);
            }
        }

        const auto view = harness.boundsInWindow(canvas.viewport).withTrimmedRight(canvas.viewport.getScrollBarThickness());
        const auto& image = harness.lastCapture();
        for (const auto& [key, jack] : canvas.controller.jackRegistry)
        {
            const auto at = harness.boundsInWindow(*jack);
            if (! view.contains(at))
                continue;
            const auto centre = at.getCentre();
            const auto what = where + ", " + key.nodeId + (key.isInput ? " in " : " out ") + juce::String(key.port);
            // The hole's lower left, away from the activity light at the upper right.
            for (const auto& offset : { juce::Point<int> { -6, 2 }, juce::Point<int> { -2, 6 }, juce::Point<int> { -5, 5 } })
                EXPECT_LT(image.getPixelAt(centre.x + offset.x, centre.y + offset.y).getBrightness(), 0.12f) << what << ": hole covered";
            const bool showsPlug = colourDistance(image.getPixelAt(centre.x, centre.y), juce::Colour(0xff808080)) < 24;
            EXPECT_EQ(showsPlug, plugged.count(jack) > 0) << what << (showsPlug ? ": shows a plug" : ": shows no plug");
        }
    }
};
} // namespace

namespace
{
/** As a player patches a parallel pair by hand: from the factory routing, a mult and a mixer
    mounted with the toolbar's buttons (they land after MASTER OUT), the limiter into the mult,
    the mult's three outputs into the mixer's three inputs, and the mixer into MASTER OUT. */
void patchMultIntoMixer(BacksideCanvas& canvas)
{
    canvas.controller.resetToFactoryRouting();
    canvas.addUtilityNode("mult");
    canvas.addUtilityNode("mixer");
    CanvasTestRig::settle();
    juce::String mult, mixer;
    for (const auto& panel : canvas.moduleContainer.panels)
    {
        if (panel->getNodeId().startsWith("util_mult_"))
            mult = panel->getNodeId();
        if (panel->getNodeId().startsWith("util_mixer_"))
            mixer = panel->getNodeId();
    }
    ASSERT_TRUE(mult.isNotEmpty() && mixer.isNotEmpty());
    auto& controller = canvas.controller;
    controller.addConnection("limiter", 0, mult, 0);
    for (int port = 0; port < 3; ++port)
        controller.addConnection(mult, port, mixer, port);
    controller.addConnection(mixer, 0, "master_out", 0);
    CanvasTestRig::settle();
}

/** The routings the page is looked at in: the default, both factory routings and a parallel pair
    patched by hand. */
const char* const routings[] { "default", "Parallel Delays", "Parallel Reverbs", "mult to mixer" };

/** Puts one of `routings` on the page and lets the page rebuild. */
void applyRouting(BacksideCanvas& canvas, const juce::String& routing)
{
    if (routing == "mult to mixer")
    {
        patchMultIntoMixer(canvas);
    }
    else if (routing != "default")
    {
        ASSERT_TRUE(canvas.controller.applyRoutingPreset(routing, false));
    }
    CanvasTestRig::settle();
}
} // namespace

TEST_P(RoutingPageReadable, EveryTextReadsAndEveryJackShowsThroughTheWholeRackInEachRouting)
{
    RoutingPage page(windowSize());
    auto& harness = page.harness;
    auto& canvas = page.rig.child<BacksideCanvas>();
    auto& viewport = canvas.viewport;
    const auto size = sizeName(windowSize());

    for (const juce::String routing : routings)
    {
        applyRouting(canvas, routing);
        if (HasFatalFailure())
            return;
        const auto where = routing + " routing at " + size;

        // A view at a time, each overlapping the last by more than any text is tall, so every
        // text is whole in one of them.
        int texts = 0, views = 0;
        const int step = viewport.getViewHeight() - 40;
        const int last = canvas.rack.getHeight() - viewport.getViewHeight();
        for (int y = 0;; y = juce::jmin(y + step, last))
        {
            viewport.setViewPosition(0, y);
            harness.waitUntilPainted();
            harness.snapshot(routing.replaceCharacter(' ', '_') + "_" + juce::String(++views));
            texts += expectTextsReadable(harness, canvas, where + ", view " + juce::String(views));
            expectJacksShow(harness, canvas, where + ", view " + juce::String(views));
            if (y >= last)
                break;
        }

        size_t faceTexts = 0;
        for (const auto& panel : canvas.moduleContainer.panels)
            faceTexts += panel->getFaceTexts().size();
        EXPECT_GE(texts, static_cast<int>(faceTexts)) << where << ": every panel's title, readout and labels seen";

        for (const auto& crossing : cablesAcrossJacks(canvas))
            ADD_FAILURE() << where << ": cable " << crossing;
    }
}

// Every cable of each routing is drawn whole inside the rack, glow and all: the cable layer covers
// the rack and no more, so a cable that swings out past the rack's edge (the chorus into the
// phaser from the end of one row to the start of the next, in the widest window) is cut off there
// and seems to end at the edge. Each routing's view of the chorus is snapshotted
// (<build>/gui-snapshots/RoutingPageReadable_EveryCableStaysInsideTheRack*).
TEST_P(RoutingPageReadable, EveryCableStaysInsideTheRack)
{
    RoutingPage page(windowSize());
    auto& harness = page.harness;
    auto& canvas = page.rig.child<BacksideCanvas>();
    const auto size = sizeName(windowSize());

    for (const juce::String routing : routings)
    {
        applyRouting(canvas, routing);
        if (HasFatalFailure())
            return;
        const auto& panels = canvas.moduleContainer.panels;
        const auto chorus = std::find_if(panels.begin(), panels.end(), [](const auto& p) { return p->getNodeId() == "chorus"; });
        ASSERT_NE(chorus, panels.end()) << panels.size() << " panels";
        canvas.viewport.setViewPosition(0, juce::jmax(0, (*chorus)->getY() - 40));
        harness.waitUntilPainted();
        harness.snapshot(routing.replaceCharacter(' ', '_'));

        const auto where = routing + " routing at " + size;
        EXPECT_EQ(canvas.cableLayer.lastDrawn.size(), canvas.controller.connections.size()) << where << ": every cable drawn";
        for (const auto& outside : cablesOutsideTheRack(canvas))
            ADD_FAILURE() << where << ": cable " << outside;
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, RoutingPageReadable, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& param) {
                             const auto& size = editorWindowSizes[param.param];
                             return std::to_string(size.width) + "x" + std::to_string(size.height);
                         });
