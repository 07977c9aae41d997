// The synth and modulation pages in the real editor window: what they draw, and their dimming
// following the host within one refresh. One editor serves the whole suite.
#include "EditorTestRig.h"

#include <gtest/gtest.h>

using namespace varn::test;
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
    WindowHarness::pump(pastOneRefresh);
    EXPECT_FLOAT_EQ(synthControl(page, "synthLfoRate").getAlpha(), 0.4f);
    EXPECT_TRUE(synthControl(page, "synthLfoSyncDivision").isEnabled());
    setParameter("synthEnabled", 0.0f);
    WindowHarness::pump(pastOneRefresh);
    EXPECT_FALSE(synthControl(page, "synthLfoSyncDivision").isEnabled());
    EXPECT_TRUE(synthControl(page, "synthEnabled").isEnabled());
}
