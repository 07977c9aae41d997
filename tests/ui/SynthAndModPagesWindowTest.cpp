// The synth and modulation pages in the real editor window: what they draw, and their dimming
// following the host within one refresh. One editor serves the whole suite.
#include "EditorTestRig.h"

#include <gtest/gtest.h>

using namespace varn::test;
using Kordo::UI::ModMatrixPanel;
using Kordo::UI::ParameterControl;
using Kordo::UI::SynthPanel;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes
const juce::Colour amber(0xffffb040);
const juce::Colour cardFill(0xff151518);

struct PagesWindow : ::testing::Test
{
    static void SetUpTestSuite()
    {
        rig = std::make_unique<EditorTestRig>();
        harness = std::make_unique<WindowHarness>(*rig->editor);
    }
    static void TearDownTestSuite()
    {
        harness.reset();
        rig.reset();
    }

    static void showTab(int tab)
    {
        harness->click(rig->tabButton(tab));
        WindowHarness::pump(pastOneRefresh);
    }

    static void setParameter(const juce::String& id, float value) { setParameterValue(*rig->processor, id, value); }

    /** True where a pixel is visibly not the card's own fill. */
    static bool inked(juce::Colour c) { return colourDistance(c, cardFill) > 24; }

    static inline std::unique_ptr<EditorTestRig> rig;
    static inline std::unique_ptr<WindowHarness> harness;
};

ParameterControl& synthControl(SynthPanel& page, const juce::String& id)
{
    if (auto* found = page.findControl(id))
        return *found;
    throw std::runtime_error(("no control for " + id).toStdString());
}
} // namespace

TEST_F(PagesWindow, SynthPageShowsItsCardsAndStandingFadersAndFollowsTheHost)
{
    auto& page = rig->child<SynthPanel>();
    auto& viewport = *page.findParentComponentOfClass<juce::Viewport>();
    showTab(2);
    ASSERT_TRUE(viewport.isVisible());
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(0, 0, 1070, 1100));

    setParameter("synthEnabled", 1.0f);
    setParameter("synthOsc1Wave", 2.0f); // pulse: its width knob lights up
    WindowHarness::pump(pastOneRefresh);
    viewport.setViewPosition(0, 0);
    harness->waitUntilPainted();
    harness->snapshot("synth_top");

    EXPECT_TRUE(synthControl(page, "synthOsc1PWM").isEnabled());
    harness->expectPixel(page, PixelProbe { "OSC 1 card fill", { 300, 440 }, cardFill, 4 });
    harness->expectPixel(page, PixelProbe { "OSC 1 card outline", { 15, 400 }, over(amber.withAlpha(0.3f), cardFill), 16 });
    const auto card = harness->boundsInWindow(page).getPosition() + page.sectionBounds[2].getPosition();
    EXPECT_GT(harness->countPixels({ card.x + 20, card.y + 34, 300, 3 }, [](juce::Colour c) { return c.getRed() > c.getBlue() + 20; }), 250)
        << "the amber rule under the OSC 1 title";

    // The mixer at the bottom: a level fader at full is a tall thin amber bar, not a knob.
    viewport.setViewPosition(0, page.getHeight() - viewport.getHeight());
    harness->waitUntilPainted();
    harness->snapshot("synth_bottom");
    for (const juce::String id : { "synthOsc1Level", "synthMix" })
    {
        const auto& fader = synthControl(page, id).slider;
        const auto area = harness->boundsInWindow(fader);
        ASSERT_EQ(area.getHeight(), 180 - 15 - 4) << id;
        const int column = harness->countPixels(area.withX(area.getCentreX() - 1).withWidth(2), inked);
        const int row = harness->countPixels(area.withY(area.getCentreY()).withHeight(1), inked);
        EXPECT_GT(column, 2 * (area.getHeight() - 12) * 3 / 4) << id << ": the bar runs top to bottom";
        EXPECT_LE(row, 6) << id << ": and is only a few pixels wide";
    }

    // The host switches the LFO to tempo sync: one refresh later its rate dims, its division lights.
    setParameter("synthLfoSync", 1.0f);
    WindowHarness::pumpUntil([&] { return ! synthControl(page, "synthLfoRate").isEnabled(); });
    EXPECT_FLOAT_EQ(synthControl(page, "synthLfoRate").getAlpha(), 0.4f);
    EXPECT_TRUE(synthControl(page, "synthLfoSyncDivision").isEnabled());
    setParameter("synthEnabled", 0.0f);
    WindowHarness::pumpUntil([&] { return ! synthControl(page, "synthLfoSyncDivision").isEnabled(); });
    EXPECT_FALSE(synthControl(page, "synthLfoSyncDivision").isEnabled());
    EXPECT_TRUE(synthControl(page, "synthEnabled").isEnabled());
}

TEST_F(PagesWindow, ModPageDrawsItsBoxesAndArrowsAndDimsEachLfoBySync)
{
    auto& page = rig->child<ModMatrixPanel>();
    showTab(6);
    ASSERT_TRUE(page.isShowing());
    EXPECT_EQ(page.getBounds(), juce::Rectangle<int>(15, 183, 1070, 652));

    setParameter("modLfo1Sync", 1.0f);
    setParameter("modLfo2Sync", 0.0f);
    setParameter("modSlot3Source", 1.0f);
    setParameter("modSlot3Dest", 5.0f);
    setParameter("modSlot3Depth", 0.5f);
    WindowHarness::pump(pastOneRefresh);
    harness->waitUntilPainted();
    harness->snapshot("mod");

    const auto& lfo1 = page.sections[0].controls;
    const auto& lfo2 = page.sections[1].controls;
    EXPECT_FALSE(lfo1[0]->isEnabled());
    EXPECT_FLOAT_EQ(lfo1[0]->getAlpha(), 0.4f);
    EXPECT_TRUE(lfo1[3]->isEnabled());
    EXPECT_TRUE(lfo2[0]->isEnabled());
    EXPECT_FLOAT_EQ(lfo2[3]->getAlpha(), 0.4f);
    EXPECT_EQ(page.slotRows[2].destination->destinationButton.getButtonText(),
              rig->processor->apvts.getParameter("modSlot3Dest")->getCurrentValueAsText());

    // Box fill below the matrix's last slot, the outline on the matrix box's left edge.
    const auto matrix = page.matrixArea;
    harness->expectPixel(page, PixelProbe { "matrix box fill", { matrix.getCentreX(), matrix.getBottom() - 10 }, cardFill, 4 });
    harness->expectPixel(page, PixelProbe { "matrix box outline", { matrix.getX(), matrix.getCentreY() },
                                            over(amber.withAlpha(0.2f), cardFill), 16 });
    harness->expectPixel(page, PixelProbe { "LFO 1 box fill", { page.sections[0].area.getRight() - 10, 100 }, cardFill, 4 });
    // Every arrow's glyph is drawn: amber ink inside each arrow label.
    for (const auto& row : page.slotRows)
        EXPECT_GT(harness->countPixels(harness->boundsInWindow(*row.arrow),
                                       [](juce::Colour c) { return c.getRed() > c.getBlue() + 40; }), 10)
            << row.slotLabel->getText();

    // The host frees LFO 1: its rate returns within one refresh.
    setParameter("modLfo1Sync", 0.0f);
    WindowHarness::pumpUntil([&] { return lfo1[0]->isEnabled(); });
    EXPECT_TRUE(lfo1[0]->isEnabled());
    EXPECT_FALSE(lfo1[3]->isEnabled());

    // The narrowest editor: the page still holds both columns.
    rig->editor->setSize(1000, 750);
    harness->window().setSize(1000, 750);
    harness->waitUntilPainted();
    harness->snapshot("mod_narrowest");
    EXPECT_EQ(page.getWidth(), 970);
    EXPECT_EQ(page.slotRows[0].depth->getX(), 888);
    rig->editor->setSize(1100, 880);
    harness->window().setSize(1100, 880);
}
