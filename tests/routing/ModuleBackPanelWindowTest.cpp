// Module back panels as the routing page shows them: in a real window with the editor's
// look-and-feel, over test nodes whose ports and peaks the test sets.
#include "tests/routing/RoutingTestRig.h"
#include "ui/routing/BacksideCanvas.h"
#include "tests/ui/PopupMenuTestKit.h"
#include "support/MessageLoop.h"
#include "support/TextReadability.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace varn::test;

namespace
{
const juce::Colour readoutInk(0xffffb040);

/** The readout's amber, as drawn at alpha 0.9 over a dark plate. */
bool isReadoutInk(juce::Colour pixel)
{
    return pixel.getRed() > 110 && pixel.getRed() > pixel.getGreen() + 25 && pixel.getGreen() > pixel.getBlue() + 25;
}

/** Leftmost and rightmost columns of `area` (window coordinates) holding readout ink. */
juce::Range<int> inkColumns(WindowHarness& harness, juce::Rectangle<int> area)
{
    int left = -1, right = -1;
    for (int x = area.getX(); x < area.getRight(); ++x)
    {
        if (harness.countPixels({ x, area.getY(), 1, area.getHeight() }, isReadoutInk) == 0)
            continue;
        if (left < 0)
            left = x;
        right = x + 1;
    }
    return left < 0 ? juce::Range<int>() : juce::Range<int>(left, right);
}

/** The steel picture as a panel `width` wide stretches it over its bounds. */
juce::Image steelUnder(KelvarisLookAndFeel& laf, int width)
{
    juce::Image steel(juce::Image::RGB, width, RoutingTestRig::panelHeight, true);
    juce::Graphics g(steel);
    g.drawImageWithin(laf.panelSteelImage, 0, 0, width, RoutingTestRig::panelHeight, juce::RectanglePlacement::fillDestination);
    return steel;
}

class ModuleBackPanelWindow : public ::testing::Test
{
protected:
    RoutingTestRig rig;
};
} // namespace

TEST_F(ModuleBackPanelWindow, JacksSitInColumnsByDirectionAndPanelWidth)
{
    struct Case
    {
        const char* id;
        std::vector<NodePort> ports;
        int width;
        std::vector<juce::Point<int>> inputs; // top-left corners of the 32 px jacks, in port order
        std::vector<juce::Point<int>> outputs;
    };
    const std::vector<Case> cases {
        { "master_in", outputsOnly(), 105, {}, { { 36, 45 } } },
        { "master_out", inputsOnly(), 105, { { 36, 45 } }, {} },
        { "comp", modulePorts(), 150, { { 38, 45 } }, { { 80, 45 } } },
        { "preamp", modulePorts("In (Mono @ 4x)", "Out (Mono @ 4x)"), 200, { { 63, 45 } }, { { 105, 45 } } },
        { "gate", modulePorts(), 95, { { 10, 45 } }, { { 52, 45 } } },
        // A mixer or mult: inputs left, outputs right, from the top in steps of 44.
        { "util_mixer_00000001", mixerPorts(), 110, { { 14, 45 }, { 14, 89 }, { 14, 133 } }, { { 64, 45 } } },
        { "util_mult_00000002", multPorts(), 110, { { 14, 45 } }, { { 64, 45 }, { 64, 89 }, { 64, 133 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto& panel = rig.addPanel(rig.addNode(c.id, c.ports), 0, c.width);
        std::vector<juce::Point<int>> inputs, outputs;
        for (auto& jack : panel.jacks)
        {
            EXPECT_EQ(jack->getWidth(), 32);
            EXPECT_EQ(jack->getHeight(), 32);
            (jack->isInput ? inputs : outputs).push_back(jack->getPosition());
        }
        EXPECT_EQ(inputs, c.inputs);
        EXPECT_EQ(outputs, c.outputs);
    }
}

TEST_F(ModuleBackPanelWindow, RackShowsTitlesReadoutsAndPortLabelsReadably)
{
    auto& mixer = rig.addPanel(rig.addNode("util_mixer_1a2b3c4d", mixerPorts(), 0.5f), 10, 110);
    auto& mult = rig.addPanel(rig.addNode("util_mult_1a2b3c4d", multPorts()), 132, 110);
    auto& preamp = rig.addPanel(rig.addNode("preamp", modulePorts("In (Mono @ 4x)", "Out (Mono @ 4x)"), 1.0f), 254, 200);
    auto& gate = rig.addPanel(rig.addNode("gate", modulePorts("In (Mono)", "Out (Mono)"), 0.00012f), 466, 150);
    rig.addPanel(rig.addNode("profiler", modulePorts()), 628, 150);
    rig.addPanel(rig.addNode("master_out", inputsOnly(), 20.0f), 790, 105);
    WindowHarness harness(rig.rack);
    harness.snapshot();

    // Every title, readout and label (a title and a readout per panel, then the jacks' labels)
    // whole and at 4.5:1 or more on its plate.
    EXPECT_EQ(expectTextsReadable(harness, rig.rack, "panels"), 6 * 2 + 4 + 4 + 2 + 2 + 2 + 1);

    // Each label is drawn in the readout's amber on a plate as wide as its own text, centred over
    // its jack; the oversampled preamp's are whole too.
    const juce::Font labelFont("Consolas", 10.0f, juce::Font::plain);
    struct Label
    {
        ModuleBackPanel& panel;
        size_t jack;
        const char* text;
    };
    const Label labels[] {
        { mixer, 0, "IN 1" }, { mixer, 1, "IN 2" }, { mixer, 2, "IN 3" }, { mixer, 3, "SUM OUT" },
        { mult, 0, "IN" },    { mult, 3, "OUT 3" }, { gate, 0, "IN" },    { gate, 1, "OUT" },
        { preamp, 0, "IN 4X" }, { preamp, 1, "OUT 4X" },
    };
    for (const auto& label : labels)
    {
        SCOPED_TRACE(label.text);
        auto& jack = *label.panel.jacks[label.jack];
        const auto jackInWindow = harness.boundsInWindow(jack);
        const auto texts = label.panel.getFaceTexts();
        const auto plate = std::find_if(texts.begin(), texts.end(), [&](const auto& t) {
            return t.text == label.text && t.area.getBottom() == jack.getY()
                   && std::abs(t.area.getCentreX() - jack.getBounds().getCentreX()) <= 1;
        });
        ASSERT_NE(plate, texts.end()) << "no label right above the jack";
        EXPECT_NEAR(plate->area.getWidth(), labelFont.getStringWidthFloat(label.text) + 6.0f, 1.0f);
        const auto ink = inkColumns(harness, plate->area + harness.boundsInWindow(label.panel).getPosition());
        ASSERT_FALSE(ink.isEmpty()) << "no amber on the plate";
        EXPECT_NEAR(ink.getLength(), labelFont.getStringWidthFloat(label.text), 3.0f);
        EXPECT_NEAR(ink.getStart() + ink.getLength() / 2.0, jackInWindow.getCentreX(), 2.0);
    }

    EXPECT_EQ(mixer.getLevelText(), "-6.0 dB");
    EXPECT_EQ(preamp.getLevelText(), "0.0 dB");
    EXPECT_EQ(gate.getLevelText(), "-78.4 dB");
    EXPECT_EQ(rig.panels[5]->getLevelText(), "20.0 dB") << "a peak of 20 is read as 10";
    EXPECT_EQ(mult.getLevelText(), "SILENCE");

    // Readout box from x = 10 on a compact panel, 15 on the others, dark right through (no steel
    // shows in it); its text is centred in it.
    for (auto* panel : { &gate, &preamp })
    {
        const bool compact = panel == &gate;
        const auto at = harness.boundsInWindow(*panel);
        const juce::Rectangle<int> box(at.getX() + (compact ? 10 : 15), at.getBottom() - 42,
                                       panel->getWidth() - (compact ? 20 : 30), 18);
        const auto text = inkColumns(harness, box);
        const juce::Font readoutFont("Consolas", 10.0f, juce::Font::bold);
        EXPECT_NEAR(text.getLength(), readoutFont.getStringWidthFloat(panel->getLevelText()), 3.0f) << panel->getNodeId();
        EXPECT_NEAR(text.getStart() + text.getLength() / 2.0, box.getCentreX(), 2.0) << panel->getNodeId();
        const juce::Point<int> left { box.getX() + 3 - at.getX(), box.getCentreY() - at.getY() };
        harness.expectPixel(*panel, { "readout box", left, juce::Colour(0xff121316), 4 });
    }

    // Serial lines, right-aligned 15 px from the edge in dark ink stamped into the steel under the
    // readout box and clear of it; the utility panels have none.
    const auto gateAt = harness.boundsInWindow(gate);
    const auto plate = steelUnder(rig.laf, gate.getWidth());
    const auto inkColumnsWhere = [&](juce::Rectangle<int> areaInPanel, auto isInk) {
        juce::Range<int> ink;
        for (int x = areaInPanel.getX(); x < areaInPanel.getRight(); ++x)
            for (int y = areaInPanel.getY(); y < areaInPanel.getBottom(); ++y)
                if (isInk(harness.lastCapture().getPixelAt(gateAt.getX() + x, gateAt.getY() + y), plate.getPixelAt(x, y)))
                    ink = ink.isEmpty() ? juce::Range<int>(x, x + 1) : ink.getUnionWith(x);
        return ink;
    };
    const auto greyOverTheBox = [](juce::Colour seen, juce::Colour) { return seen.getSaturation() < 0.2f && seen.getBrightness() > 0.12f; };
    const auto darkerThanSteel = [](juce::Colour seen, juce::Colour steel) { return seen.getBrightness() < steel.getBrightness() - 0.1f; };
    const juce::Font serialFont("Consolas", 8.0f, juce::Font::plain);
    const int W = gate.getWidth(), H = gate.getHeight();
    EXPECT_TRUE(inkColumnsWhere(juce::Rectangle<int>(12, H - 40, W - 24, 14), greyOverTheBox).isEmpty())
        << "nothing is written over the readout";
    const auto serial = inkColumnsWhere(juce::Rectangle<int>(15, H - 23, W - 30, 10), darkerThanSteel);
    const auto reference = inkColumnsWhere(juce::Rectangle<int>(15, H - 13, W - 30, 10), darkerThanSteel);
    EXPECT_NEAR(serial.getEnd(), W - 15, 2);
    EXPECT_NEAR(serial.getLength(), serialFont.getStringWidthFloat("SN:304CCB"), 3.0f);
    EXPECT_NEAR(reference.getEnd(), W - 15, 2);
    EXPECT_NEAR(reference.getLength(), serialFont.getStringWidthFloat("REF: KL-MOD-GAT-V1.1"), 3.0f);

    // The master's title in its orange.
    auto& master = *rig.panels[5];
    EXPECT_GT(harness.countPixels(master.getTitleArea() + harness.boundsInWindow(master).getPosition(),
                                  [](juce::Colour c) { return colourDistance(c, juce::Colour(0xffff9900)) < 40; }),
              20);
}

TEST_F(ModuleBackPanelWindow, NoTextOrJackSitsOnAnother)
{
    // One panel of every kind and shape, as wide as the rack makes it.
    const std::pair<const char*, std::vector<NodePort>> nodes[] {
        { "master_in", outputsOnly() },
        { "master_out", inputsOnly() },
        { "gate", modulePorts() },
        { "comp", modulePorts() },
        { "dyn_eq", modulePorts() },
        { "preamp", modulePorts("In (Mono @ 16x)", "Out (Mono @ 16x)") },
        { "util_mixer_1a2b3c4d", mixerPorts() },
        { "util_mult_1a2b3c4d", multPorts() },
    };
    for (const auto& [id, ports] : nodes)
    {
        SCOPED_TRACE(id);
        auto& panel = rig.addPanel(rig.addNode(id, ports), 0, 100);
        panel.setSize(Kordo::UI::Backside::BacksideCanvas::panelWidth(panel), RoutingTestRig::panelHeight);

        // The texts' plates and the jacks, all inside the panel and clear of one another (a
        // mixer's fourth jack once sat on its readout).
        std::vector<std::pair<juce::String, juce::Rectangle<int>>> parts;
        for (const auto& text : panel.getFaceTexts())
            parts.emplace_back("\"" + text.text + "\"", text.area);
        for (const auto& jack : panel.jacks)
            parts.emplace_back("jack", jack->getBounds());
        for (size_t i = 0; i < parts.size(); ++i)
        {
            EXPECT_TRUE(panel.getLocalBounds().contains(parts[i].second)) << parts[i].first;
            for (size_t j = i + 1; j < parts.size(); ++j)
                EXPECT_FALSE(parts[i].second.intersects(parts[j].second)) << parts[i].first << " on " << parts[j].first;
        }
    }
}

TEST(ModuleBackPanelTitles, EveryTitleIsShownWholeAndReadable)
{
    juce::StringArray ids = Kordo::UI::Backside::BacksideCanvas::defaultRackOrder();
    ids.add("util_mixer_1a2b3c4d");
    ids.add("util_mult_1a2b3c4d");
    // A window's worth of panels at a time, each as wide as the rack makes it.
    for (int first = 0; first < ids.size(); first += 7)
    {
        RoutingTestRig rig(1260, 240);
        int x = 10;
        for (int i = first; i < juce::jmin(first + 7, ids.size()); ++i)
        {
            const auto& id = ids[i];
            auto ports = id == "master_in"           ? outputsOnly()
                         : id == "master_out"        ? inputsOnly()
                         : id.contains("util_mixer") ? mixerPorts()
                         : id.contains("util_mult")  ? multPorts()
                                                     : modulePorts();
            auto& panel = rig.addPanel(rig.addNode(id, std::move(ports)), x, 200);
            panel.setSize(Kordo::UI::Backside::BacksideCanvas::panelWidth(panel), RoutingTestRig::panelHeight);
            x += panel.getWidth() + 12;
        }
        WindowHarness harness(rig.rack);
        harness.snapshot(juce::String(first / 7));

        // On screen every title is drawn whole, as wide as it is in its font (no "MASTE..."), and
        // reads at 4.5:1 or more on its plate, clear of the screws.
        expectTextsReadable(harness, rig.rack, "panels from " + ids[first]);
        for (auto& panel : rig.panels)
        {
            SCOPED_TRACE(panel->getNodeId());
            EXPECT_GE(panel->getTitleFont().getHeight(), 10.0f) << "still readable";
            // Screw heads are 8 px across: at the top corners, or at the top centre of a utility panel.
            const int w = panel->getWidth();
            const auto screws = panel->kind == Kordo::UI::Backside::PanelKind::Utility
                                    ? std::vector<juce::Rectangle<int>> { { w / 2 - 4, 6, 8, 8 } }
                                    : std::vector<juce::Rectangle<int>> { { 6, 6, 8, 8 }, { w - 14, 6, 8, 8 } };
            for (const auto& screw : screws)
                EXPECT_FALSE(panel->getTitleArea().intersects(screw)) << "the title plate on a screw";
        }
    }
}

TEST_F(ModuleBackPanelWindow, StalePeakReadsTheSameForFourPaintsThenFallsToSilence)
{
    auto& node = rig.addNode("comp", modulePorts(), 0.5f);
    auto& panel = rig.addPanel(node, 0, 150);

    // The text follows on every second paint: paints 1, 3, 5 ...
    const char* expected[] { "-6.0 dB", "-6.0 dB", "-6.0 dB", "-6.0 dB", "-8.0 dB", "-8.0 dB", "-11.8 dB" };
    for (size_t paint = 0; paint < std::size(expected); ++paint)
    {
        rig.paintOnce();
        EXPECT_EQ(panel.getLevelText(), expected[paint]) << "paint " << paint + 1;
    }

    int paints = 7;
    while (panel.getLevelText() != "SILENCE" && paints < 100)
    {
        rig.paintOnce();
        ++paints;
    }
    EXPECT_EQ(panel.getLevelText(), "SILENCE");
    EXPECT_LT(paints, 60);

    // A moving peak is read afresh at once.
    node.peak = 1.0f;
    rig.paintOnce();
    ++paints;
    if (paints % 2 == 0) // the text waits for the next odd paint
        rig.paintOnce();
    EXPECT_EQ(panel.getLevelText(), "0.0 dB");
}

TEST_F(ModuleBackPanelWindow, JackHaloShowsTheNodesPeakOrangeOnOutputsGreenOnInputs)
{
    auto& node = rig.addNode("comp", modulePorts(), 1.0f);
    auto& panel = rig.addPanel(node, 10, 150);
    WindowHarness harness(rig.rack);

    const auto isOrange = [](juce::Colour c) { return c.getRed() > 130 && c.getGreen() > 50 && c.getRed() > c.getGreen() + 40 && c.getBlue() < 60; };
    const auto isGreen = [](juce::Colour c) { return c.getGreen() > 130 && c.getGreen() > c.getRed() + 50 && c.getGreen() > c.getBlue() + 50; };
    // The indicator sits at (cx + 0.7 r, cy - 0.7 r), about (26, 6) on a 32 px jack.
    const auto indicatorArea = [&](const JackComponent& jack) {
        const auto at = harness.boundsInWindow(jack);
        return juce::Rectangle<int>(at.getX() + 20, at.getY(), 12, 12);
    };
    auto& input = *panel.jacks[0];
    auto& output = *panel.jacks[1];
    // What the X server shows may lag the window's paint on a busy machine: the capture is taken
    // again until it shows the state looked for (a limit ends a hung test); the checks then say
    // what was seen.
    const auto waitForCapture = [&](const std::function<bool()>& seen) {
        harness.waitUntilPainted();
        WindowHarness::pumpUntil([&] { harness.capture(); return seen(); });
    };

    waitForCapture([&] { return harness.countPixels(indicatorArea(output), isOrange) > 1
                                && harness.countPixels(indicatorArea(input), isGreen) > 1; });
    harness.snapshot("peak_1");
    EXPECT_GT(harness.countPixels(indicatorArea(output), isOrange), 1) << "output halo at peak 1";
    EXPECT_GT(harness.countPixels(indicatorArea(input), isGreen), 1) << "input halo at peak 1";
    EXPECT_EQ(harness.countPixels(indicatorArea(input), isOrange), 0);

    node.peak = 0.0f;
    waitForCapture([&] { return harness.countPixels(indicatorArea(output), isOrange) == 0
                                && harness.countPixels(indicatorArea(input), isGreen) == 0; });
    harness.snapshot("peak_0");
    EXPECT_EQ(harness.countPixels(indicatorArea(output), isOrange), 0) << "no halo at silence";
    EXPECT_EQ(harness.countPixels(indicatorArea(input), isGreen), 0);
}

TEST_F(ModuleBackPanelWindow, PlateIsTheSteelPictureWithTheEditorsLookAndTheDrawnPlateWithout)
{
    ASSERT_TRUE(rig.laf.panelSteelImage.isValid());
    auto& panel = rig.addPanel(rig.addNode("comp", modulePorts()), 10, 150);
    const juce::Point<int> plain { 75, 130 }; // below the jacks, above the readout

    const auto steel = steelUnder(rig.laf, 150);
    // The drawn plate's gradient runs from 0xff3a3a3a at the top to 0xff222222 at the foot.
    const auto drawn = juce::Colour(0xff3a3a3a).interpolatedWith(juce::Colour(0xff222222), plain.y / 220.0f);

    {
        WindowHarness harness(rig.rack);
        harness.snapshot("steel");
        // The brushed texture may lie over the probe: white at alpha 0.04 adds up to 8 levels.
        harness.expectPixel(panel, { "steel picture", plain, steel.getPixelAt(plain.x, plain.y), 12 });
    }

    // While the canvas moves it, the panel is see-through inside an amber outline.
    panel.isBeingDragged = true;
    {
        WindowHarness harness(rig.rack);
        harness.snapshot("moving");
        const auto seeThrough = [&](juce::Point<int> at) {
            return over(steel.getPixelAt(at.x, at.y).withAlpha(0.7f), juce::Colour(0xff121215));
        };
        const juce::Point<int> edge { 1, 110 };
        harness.expectPixel(panel, { "plate at 0.7", plain, seeThrough(plain), 12 });
        harness.expectPixel(panel, { "amber outline", edge, over(readoutInk.withAlpha(0.8f), seeThrough(edge)), 12 });
    }
    panel.isBeingDragged = false;

    panel.setLookAndFeel(&juce::LookAndFeel::getDefaultLookAndFeel());
    {
        WindowHarness harness(rig.rack);
        harness.snapshot("drawn");
        harness.expectPixel(panel, { "drawn plate", plain, drawn, 10 });
        // The rounded plate leaves the corner pixel to the backdrop.
        harness.expectPixel(panel, { "outside the rounded plate", { 0, 0 }, juce::Colour(0xff121215), 12 });
    }
    panel.setLookAndFeel(nullptr);
}

TEST_F(ModuleBackPanelWindow, RightPressOnAUtilityPanelOffersUnmountAndOnItsJackStartsACable)
{
    rig.processor->apvts.state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_1a2b3c4d"}])", nullptr);
    auto& mixer = rig.addPanel(rig.addNode("util_mixer_1a2b3c4d", mixerPorts()), 10, 110);
    auto& comp = rig.addPanel(rig.addNode("comp", modulePorts()), 140, 150);
    WindowHarness harness(rig.rack);
    focusWindow(harness.window());

    // A right press on a jack of the utility panel starts a cable drag; no menu opens.
    harness.rightClick(*mixer.jacks[1], { 16, 16 });
    ASSERT_TRUE(deliverWhatWasPosted()); // a menu the press posted would be open by now
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    EXPECT_TRUE(rig.controller.dragActive);
    EXPECT_EQ(rig.controller.dragNodeId, "util_mixer_1a2b3c4d");
    EXPECT_EQ(rig.controller.dragPort, 1);
    EXPECT_TRUE(rig.controller.dragFromInput);
    rig.controller.dragActive = false;

    // Other panels and the left button open nothing.
    harness.rightClick(comp, { 75, 140 });
    harness.click(mixer, { 55, 215 });
    ASSERT_TRUE(deliverWhatWasPosted());
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);

    harness.rightClick(mixer, { 55, 215 });
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    harness.snapshotOf(*menu, "menu");
    closeMenuWith(*menu, 1);
    const auto left = juce::JSON::parse(rig.processor->apvts.state.getProperty("utility_nodes").toString());
    ASSERT_TRUE(left.isArray());
    EXPECT_EQ(left.getArray()->size(), 0) << "unmounted";
}

TEST_F(ModuleBackPanelWindow, MenuAnsweredAfterItsPanelWasRebuiltAwayDoesNothing)
{
    const juce::String two = R"([{"type":"mixer","id":"util_mixer_1a2b3c4d"},{"type":"mult","id":"util_mult_5e6f7a8b"}])";
    rig.processor->apvts.state.setProperty("utility_nodes", two, nullptr);
    auto& mixer = rig.addPanel(rig.addNode("util_mixer_1a2b3c4d", mixerPorts()), 10, 110);
    WindowHarness harness(rig.rack);
    focusWindow(harness.window());

    harness.rightClick(mixer, { 55, 215 });
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    rig.panels.clear(); // the routing changed by another path while the menu was open
    closeMenuWith(*menu, 1);

    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(rig.processor->apvts.state.getProperty("utility_nodes").toString()), true),
              juce::JSON::toString(juce::JSON::parse(two), true));
}
