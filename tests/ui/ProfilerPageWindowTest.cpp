// The profiler page and its acoustic EQ panel in the real editor window: the centred column, the
// acoustic card following the target character, and the panel's bands bound to their parameters.
#include "SharedEditorWindow.h"

#include <gtest/gtest.h>

using namespace varn::test;
using Kordo::UI::ProfilerView;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes
// An alpha of 0.35 is stored as 89 of 255 and reads back as about 0.349, so alphas are compared to
// within one such step and not for equality.
constexpr float alphaStep = 1.0f / 255.0f; // a component keeps its alpha in eight bits

class ProfilerPageWindow : public SharedEditorWindow<1>
{
protected:
    ProfilerView& page() { return rig->child<ProfilerView>(); }
};

// Both arrays run in band order and are read with the same index: a suffix completes the parameter
// ID ("acousticEq" + "31Hz"), and the caption at that index is the text under the band.
const juce::StringArray bandSuffixes { "31Hz", "62Hz", "125Hz", "250Hz", "500Hz", "1kHz", "2kHz", "4kHz", "8kHz", "16kHz" };
const juce::StringArray bandCaptions { "31", "62", "125", "250", "500", "1k", "2k", "4k", "8k", "16k" };
} // namespace

TEST_F(ProfilerPageWindow, BuildsBothCardsWithTheirControlsInTableOrder)
{
    // The order matters: entry i is compared with the page's control i, so a control moved, added
    // or dropped in the page's table needs the same change here.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "srcProfile", "Source Guitar" },           { "targetProfile", "Target Character" },
        { "profileDepth", "Morph Depth" },           { "cableCapacitance", "Cable Cap" },
        { "acousticPickupType", "Pickup Position" }, { "acousticDeColoration", "De-Color" },
        { "acousticPickSnap", "Pick Snap" },         { "acousticBodyPump", "Body Pump" },
        { "acousticWoodResonance", "Wood Res" },     { "acousticNotchFreq", "Notch Freq" },
        { "acousticNotchEnabled", "Anti-Feedback" }, { "acousticPhaseInvert", "Phase Invert" },
        { "acousticPiezoMicBlend", "Body / Neck Blend" }, { "acousticBoostDb", "Acoustic Boost" },
    };
    auto& p = page();
    // Fatal on a mismatch, because the loop indexes the page's controls by the length of the
    // expected list.
    ASSERT_EQ(p.controls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        const auto& c = *p.controls[i];
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(c.parameterId, expected[i].first);
        // A switch carries its caption on the button itself, the other kinds on their label.
        const bool toggle = c.buttonAttachment != nullptr;
        EXPECT_EQ(toggle ? c.toggleButton.getButtonText() : c.label.getText(), expected[i].second);
        // A control with none of the three attachments would still show its caption but move no
        // parameter.
        EXPECT_TRUE(c.sliderAttachment != nullptr || toggle || c.comboAttachment != nullptr);
        EXPECT_EQ(c.getParentComponent(), &p);
    }
    EXPECT_NE(p.findControl("targetProfile")->comboAttachment, nullptr);
    EXPECT_EQ(p.profilerTitle->getText(), "PICKUP PROFILER");
    EXPECT_EQ(p.acousticTitle->getText(), "ACOUSTIC SOUNDBOARD ENGINE & PREAMP");

    // The acoustic EQ: ten bands on the acoustic parameters and no switch of its own.
    auto& eq = *p.acousticEqPanel;
    EXPECT_EQ(eq.title, "ACOUSTIC GRAPHIC EQ");
    EXPECT_FALSE(eq.showEnableToggle);
    EXPECT_EQ(eq.enableToggle.getParentComponent(), nullptr);
    EXPECT_EQ(eq.enableAttachment, nullptr);
    ASSERT_EQ(eq.bandSliders.size(), 10u);
    ASSERT_EQ(eq.bandLabels.size(), 10u);
    for (int k = 0; k < 10; ++k)
    {
        SCOPED_TRACE(bandSuffixes[k].toStdString());
        EXPECT_EQ(eq.bandSliders[static_cast<size_t>(k)]->parameterId, "acousticEq" + bandSuffixes[k]);
        EXPECT_EQ(eq.bandLabels[static_cast<size_t>(k)]->getText(), bandCaptions[k]);
        // The bands get -5 to 4, a different value each, so a slider bound to its neighbour's
        // parameter shows up. Each band goes back to 0 before the next is tried.
        setParameterValue(processor(), "acousticEq" + bandSuffixes[k], static_cast<float>(k - 5));
        EXPECT_NEAR(eq.bandSliders[static_cast<size_t>(k)]->getValue(), k - 5, 0.01);
        setParameterValue(processor(), "acousticEq" + bandSuffixes[k], 0.0f);
    }
}

TEST_F(ProfilerPageWindow, CentresAColumnOfAtMost740AndNeeds737)
{
    // A view that has never been given a size reports 620; the layouts below replace that with
    // 737.
    EXPECT_EQ(ProfilerView(processor().apvts).contentHeight, 620);

    auto& p = page();
    struct Case
    {
        int width, cardX, cardWidth;
    };
    // The column is the width less 20 px a side, capped at 740 and centred: 1070 leaves 330, so x
    // is 165. 781 would give 741, is capped, and the odd pixel is dropped from x. At 30 the width
    // would be negative and is held at 0.
    for (const auto& c : { Case { 1070, 165, 740 }, Case { 780, 20, 740 }, Case { 781, 20, 740 },
                           Case { 700, 20, 660 }, Case { 30, 20, 0 } })
    {
        SCOPED_TRACE(c.width);
        p.setSize(c.width, 1000);
        EXPECT_EQ(p.profilerArea, juce::Rectangle<int>(c.cardX, 20, c.cardWidth, 195));
        // The first card ends at 215 and a 20 px gap follows. This one ends at 235 + 472 = 707,
        // and 30 px below it make the 737.
        EXPECT_EQ(p.acousticArea, juce::Rectangle<int>(c.cardX, 235, c.cardWidth, 472));
        EXPECT_EQ(p.contentHeight, 737);
        // With no width the inner width below would be -40, so only the cards are checked.
        if (c.cardWidth == 0)
            continue;
        const int inner = c.cardWidth - 40;
        EXPECT_EQ(p.acousticEqPanel->getBounds(), juce::Rectangle<int>(c.cardX + 20, 430, inner, 185));
        // The right of two columns with 15 px between them: for a 740 card each is (740 - 55) / 2
        // = 342 wide, which puts this one at 165 + 20 + 342 + 15 = 542.
        EXPECT_EQ(p.findControl("targetProfile")->getBounds(),
                  juce::Rectangle<int>(c.cardX + 20 + (c.cardWidth - 55) / 2 + 15, 67, (c.cardWidth - 55) / 2, 52));
        // The last of five equal columns, 10 px below the EQ panel, which ends at 430 + 185 = 615.
        // In a 740 card a column is 140 wide.
        EXPECT_EQ(p.findControl("acousticBoostDb")->getBounds(),
                  juce::Rectangle<int>(c.cardX + 20 + 4 * (inner / 5), 625, inner / 5, 64));
        // Every control sits inside its card.
        for (const auto& control : p.controls)
            EXPECT_TRUE((control->parameterId.startsWith("acoustic") ? p.acousticArea : p.profilerArea)
                            .contains(control->getBounds()))
                << control->parameterId;
    }

    // The loop sized the page by hand; laying out the editor again gives it back the full width
    // and the height it asks for.
    rig->editor->resized();
    EXPECT_EQ(p.getBounds(), juce::Rectangle<int>(0, 0, 1070, 737));
}

TEST_F(ProfilerPageWindow, OnlyTheAcousticTargetWakesTheAcousticCard)
{
    auto& p = page();
    auto& eq = *p.acousticEqPanel;
    // Checks the whole page for one state. The acoustic title only fades and stays enabled, while
    // the profiler card's controls and title must look the same in both states.
    const auto expectAcoustic = [&](bool active)
    {
        const float alpha = active ? 1.0f : 0.35f;
        EXPECT_NEAR(p.acousticTitle->getAlpha(), alpha, alphaStep);
        EXPECT_TRUE(p.acousticTitle->isEnabled());
        EXPECT_EQ(eq.isEnabled(), active);
        EXPECT_NEAR(eq.getAlpha(), alpha, alphaStep);
        for (const auto& control : p.controls)
        {
            SCOPED_TRACE(control->parameterId);
            const bool acoustic = control->parameterId.startsWith("acoustic");
            EXPECT_EQ(control->isEnabled(), acoustic ? active : true);
            EXPECT_NEAR(control->getAlpha(), acoustic ? alpha : 1.0f, alphaStep);
        }
        EXPECT_NEAR(p.profilerTitle->getAlpha(), 1.0f, alphaStep);
    };

    // The source is set away from the acoustic profile first, so the target alone has to wake the
    // card.
    setParameterValue(processor(), "srcProfile", 0.0f);
    setParameterValue(processor(), "targetProfile", 7.0f);
    // The card follows the parameter only once the message loop has run, hence the wait. If it
    // times out, the check after it fails.
    WindowHarness::pumpUntil([&] { return eq.isEnabled(); });
    expectAcoustic(true);
    harness->waitUntilPainted();
    harness->snapshot("acoustic");
    // Three pixels in from the card's edge lies within its 20 px padding, where no control covers
    // the fill.
    harness->expectPixel(p, PixelProbe { "profiler card fill", { p.profilerArea.getX() + 3, 120 },
                                         juce::Colour(0xff18181b), 6 });
    harness->expectPixel(p, PixelProbe { "acoustic card fill", { p.acousticArea.getX() + 3, 420 },
                                         juce::Colour(0xff141f23), 6 });

    // An acoustic source with an electric target changes nothing.
    for (const float target : { 0.0f, 4.0f, 6.0f })
    {
        SCOPED_TRACE(target);
        setParameterValue(processor(), "srcProfile", 7.0f);
        setParameterValue(processor(), "targetProfile", target);
        WindowHarness::pumpUntil([&] { return ! eq.isEnabled(); });
        expectAcoustic(false);
    }
    harness->waitUntilPainted();
    harness->snapshot("electric");

    // Dimmed through the page, the EQ's bands refuse a drag although the panel's own timer
    // keeps them enabled.
    auto& lowBand = *eq.bandSliders[0];
    // The band's own alpha stays full: the fading comes from the panel around it, and a JUCE
    // component counts as disabled while its parent is.
    EXPECT_NEAR(lowBand.getAlpha(), 1.0f, alphaStep);
    const auto centre = lowBand.getLocalBounds().getCentre();
    harness->pressAndHold(lowBand, centre);
    harness->dragTo(lowBand, centre.translated(0, -40));
    harness->release(lowBand, centre.translated(0, -40));
    EXPECT_EQ(getParameterValue(processor(), "acousticEq31Hz"), 0.0f);

    // The same drag with the card awake must move the band, which shows that the first one was
    // refused and did not simply miss the slider.
    setParameterValue(processor(), "targetProfile", 7.0f);
    WindowHarness::pumpUntil([&] { return eq.isEnabled(); });
    expectAcoustic(true);
    harness->pressAndHold(lowBand, centre);
    harness->dragTo(lowBand, centre.translated(0, -40));
    harness->release(lowBand, centre.translated(0, -40));
    EXPECT_GT(getParameterValue(processor(), "acousticEq31Hz"), 0.0f);
    // Leaves the band flat and the target electric again, undoing what the drag and the acoustic
    // target changed.
    setParameterValue(processor(), "acousticEq31Hz", 0.0f);
    setParameterValue(processor(), "targetProfile", 4.0f);
}
