// The look-and-feel as a guitarist meets it: each control drawn in a real window, read back
// from the X server, written as a snapshot and probed.
#include "support/WindowHarness.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

using varn::test::colourDistance;
using varn::test::over;
using varn::test::WindowHarness;

namespace
{
// Serves twice: as the backdrop on which translucent colours are blended to get an expected pixel,
// and as the reference from which ink is measured.
const juce::Colour background(0xff121215);
const juce::Colour accent(0xffffb040);

// A default argument is not part of a function's type, so where a one-argument predicate is wanted
// this is wrapped in a lambda, while isAmber can be passed as it is.
bool isInk(juce::Colour pixel, juce::Colour against = background) { return colourDistance(pixel, against) > 48; }

/** Amber-like: strong red, middling green, little blue; nothing else in the palette is. */
bool isAmber(juce::Colour pixel)
{
    // The accent (255, 176, 64) passes all four tests. The red lamp (255, 51, 17) fails on green,
    // and the light text (200, 200, 208) fails because red does not lead green. A faint accent
    // fails too: at 0.35 over the background its red is only about 101, so thin outlines do not
    // count as amber.
    return pixel.getRed() > 120 && pixel.getGreen() > 80 && pixel.getRed() > pixel.getGreen() + 30
           && pixel.getGreen() > pixel.getBlue() + 30;
}

/** The pixel of `area` that stands out most from the background: the full-strength ink of text. */
juce::Colour strongestInk(WindowHarness& harness, juce::Rectangle<int> area)
{
    // Reads the harness's last capture and takes no new one, so the state of interest must have
    // been captured before the call.
    const auto& image = harness.lastCapture();
    // Starting from the background means an area with nothing drawn returns exactly that colour,
    // which the case of the hidden label relies on. Antialiased letter edges are paler than their
    // cores and lose to them.
    juce::Colour best = background;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance(image.getPixelAt(x, y), background) > colourDistance(best, background))
                best = image.getPixelAt(x, y);
    return best;
}

/** Rightmost column of `area` holding ink, or -1. */
int rightmostInk(WindowHarness& harness, juce::Rectangle<int> area)
{
    // Goes from the right in strips one pixel wide and stops at the first that holds ink, so the
    // result is an x in window coordinates, not an offset into `area`.
    for (int x = area.getRight() - 1; x >= area.getX(); --x)
        if (harness.countPixels({ x, area.getY(), 1, area.getHeight() }, [](juce::Colour c) { return isInk(c); }) > 0)
            return x;
    return -1;
}

// As a fixture member the look-and-feel is built anew for each test and destroyed after the test
// body's locals, so the controls that point to it are gone first.
class LookAndFeelWindow : public ::testing::Test
{
protected:
    KelvarisLookAndFeel laf;
};
} // namespace

// The lamp's colour is chosen from the caption and the state together, so the cases pair special
// and ordinary captions with on and off.
TEST_F(LookAndFeelWindow, ToggleLampGlowsRedForNuclearAndEngineAmberOtherwiseAndShowsTheCaptionAsWritten)
{
    struct Case
    {
        const char* caption;
        bool on;
        juce::Colour lamp;
        const char* snapshot;
    };
    // "engine" in lower case gets the same red as "Nuclear Mode". The off cases expect the grey of
    // the disabled tick whatever the caption says.
    const Case cases[] {
        { "Nuclear Mode", true, juce::Colour(0xffff3311), "nuclear_on" },
        { "engine", true, juce::Colour(0xffff3311), "engine_on" },
        { "Noise Gate", true, accent, "gate_on" },
        { "Nuclear Mode", false, juce::Colour(0xff404048), "nuclear_off" },
        { "Noise Gate", false, juce::Colour(0xff404048), "gate_off" },
    };
    // Must match the font the look draws captions with, since the expected right edge of the text
    // is computed from it.
    const juce::Font captionFont(11.5f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.snapshot);
        juce::ToggleButton toggle(c.caption);
        toggle.setLookAndFeel(&laf);
        toggle.setToggleState(c.on, juce::dontSendNotification);
        toggle.setSize(180, 24);
        // Declared after the toggle and so destroyed before it: the window lets go of the control
        // while the control still exists.
        WindowHarness harness(toggle);
        harness.snapshot(c.snapshot);

        // Lamp of 8 px centred at (9, 12); the glow and the highlight dot lie off this pixel.
        harness.expectPixels({ { "lamp centre", { 9, 12 }, c.lamp } });
        // The area stops at x = 20, where the caption begins. A full disc of 8 px covers about 50
        // pixels; asking for 20 leaves room for soft edges and the highlight.
        const int litPixels = harness.countPixels({ 0, 0, 20, 24 }, [&](juce::Colour p) { return colourDistance(p, c.lamp) < 12; });
        EXPECT_GE(litPixels, 20) << "lamp smaller than its 8 px";

        // Caption starts at 20 px and ends where its own spelling ends, not the upper-case one.
        const int inkRight = rightmostInk(harness, { 20, 0, 160, 24 });
        const auto written = 20.0f + captionFont.getStringWidthFloat(c.caption);
        const auto shouted = 20.0f + captionFont.getStringWidthFloat(juce::String(c.caption).toUpperCase());
        EXPECT_NEAR(static_cast<float>(inkRight), written, 3.0f);
        // The second bound makes the first one meaningful: the upper-case spelling has to end
        // clearly elsewhere, or the 3 px tolerance could accept it.
        EXPECT_GT(std::abs(static_cast<float>(inkRight) - shouted), 4.0f);
        // Compares two truths: some amber exists exactly when the lamp is on and not red. It also
        // rules out amber in the caption, because the whole toggle is counted.
        EXPECT_EQ(harness.countPixels({ 0, 0, 180, 24 }, isAmber) > 0, c.on && c.lamp == accent);
    }
}

// An alert the editor asks the framework for (a routing preset's question) wears the editor's
// look, buttons 30 px high, and draws its icon in a column of its own left of the title, where
// the framework's big icon ran under the title.
TEST_F(LookAndFeelWindow, AnAlertAskedForWearsTheLookWithItsIconBesideTheTitle)
{
    for (const auto icon : { juce::MessageBoxIconType::QuestionIcon, juce::MessageBoxIconType::WarningIcon })
    {
        SCOPED_TRACE(icon == juce::MessageBoxIconType::QuestionIcon ? "question" : "warning");
        // The framework's factory method hands the new window to its caller, so the unique_ptr
        // takes ownership at once.
        std::unique_ptr<juce::AlertWindow> alert(laf.createAlertWindow(
            "Load Routing Preset", "How should \"Parallel Reverbs\" be applied?", "Only Affected", "Replace All", "Cancel",
            icon, 3, nullptr));
        ASSERT_NE(alert, nullptr);
        // The test has not set a look on the alert, so finding this very instance shows that the
        // factory method attached it.
        EXPECT_EQ(&alert->getLookAndFeel(), &laf);
        ASSERT_EQ(alert->getNumButtons(), 3);
        for (const char* text : { "Only Affected", "Replace All", "Cancel" })
        {
            // Null either when no child bears the text or when the one found is not a text button;
            // the assertion below covers both before the pointer is used.
            auto* button = dynamic_cast<juce::TextButton*>(varn::test::findChildWithText(*alert, text));
            ASSERT_NE(button, nullptr) << text;
            EXPECT_EQ(button->getHeight(), 30) << text;
            // The command id is the result the alert reports for a button. The order given to
            // createAlertWindow yields 1, 2 and 0, so the last button, Cancel, reports 0.
            EXPECT_EQ(button->getCommandID(), juce::String(text) == "Only Affected" ? 1 : juce::String(text) == "Cancel" ? 0 : 2)
                << text;
        }

        WindowHarness harness(*alert);
        harness.snapshot(icon == juce::MessageBoxIconType::QuestionIcon ? "question" : "warning");
        // The framework's text area starts 10 px in; the icon stands at its top left.
        const int textLeft = 10, top = 10;
        // The icon is inset 4 px from the left of the text area, while the title starts a whole
        // icon column in. What lies between the two edges is the gap checked below.
        const int iconRight = textLeft + 4 + static_cast<int>(KelvarisLookAndFeel::alertIconSize);
        const int titleLeft = textLeft + static_cast<int>(KelvarisLookAndFeel::alertIconColumn);
        const auto lamp = icon == juce::MessageBoxIconType::WarningIcon ? juce::Colour(KelvarisLookAndFeel::warningLamp) : accent;
        // The wide colour tolerance of 90 lets softened edge pixels count, as the question here is
        // only whether an icon in the right hue is there.
        EXPECT_GT(harness.countPixels({ textLeft, top, iconRight - textLeft, 34 },
                                      [&](juce::Colour c) { return colourDistance(c, lamp) < 90; }), 20)
            << "no icon drawn";
        // Starts one column past the icon's nominal edge, so antialiasing there is not mistaken
        // for the title running into it.
        EXPECT_EQ(harness.countPixels({ iconRight + 1, top, titleLeft - iconRight - 1, 24 },
                                      [](juce::Colour c) { return isInk(c); }), 0)
            << "the icon and the title touch";
        EXPECT_GT(harness.countPixels({ titleLeft, top, 120, 24 }, [](juce::Colour c) { return c.getPerceivedBrightness() > 0.45f; }), 20)
            << "no title right of the icon";
        alert->setLookAndFeel(nullptr);
    }
}

// A fully transparent button colour set on the control must not leave it without a body: the look
// falls back to its standard one.
TEST_F(LookAndFeelWindow, TextButtonWithTransparentColourGetsTheButtonBody)
{
    juce::TextButton button("Save");
    button.setLookAndFeel(&laf);
    button.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setSize(100, 30);
    WindowHarness harness(button);
    harness.snapshot();

    // Translucent colours are blended by hand to predict the screen: 0.8 of red 46 plus 0.2 of the
    // backdrop's 18 gives about 40.
    const auto body = over(juce::Colour(0xff2e2e36).withAlpha(0.8f), background);
    // Columns 8 and 91 mirror each other on a button 100 px wide and lie beside the centred text.
    // The outline gets a looser tolerance than the flat body.
    harness.expectPixels({ { "body left", { 8, 15 }, body, 3 },
                           { "body right", { 91, 15 }, body, 3 },
                           { "outline top", { 50, 0 }, over(accent.withAlpha(0.22f), background), 12 } });
}

TEST_F(LookAndFeelWindow, HoverBrightensAButtonThatIsOffButNotOneThatIsOn)
{
    for (const bool on : { false, true })
    {
        SCOPED_TRACE(on ? "toggled on" : "off");
        juce::TextButton button("Loop");
        button.setLookAndFeel(&laf);
        button.setClickingTogglesState(true);
        button.setToggleState(on, juce::dontSendNotification);
        button.setSize(100, 30);
        WindowHarness harness(button);
        // Read before the pointer moves, because it is the reference for the hovered pixel taken
        // from the same spot.
        const auto still = harness.lastCapture().getPixelAt(8, 15);
        EXPECT_LE(colourDistance(still, over(on ? accent.withAlpha(0.9f) : juce::Colour(0xff2e2e36).withAlpha(0.8f), background)), 3);

        harness.mouseMove(button, { 50, 15 });
        // Separates a pointer that never arrived from a button that was painted wrongly: without
        // hover the colour checks below would mean nothing.
        ASSERT_TRUE(button.isOver());
        // A hover only marks the button for repainting, so the capture has to wait for that paint
        // or it would show the old state.
        harness.waitUntilPainted();
        harness.snapshot(on ? "on_hovered" : "off_hovered");
        const auto hovered = harness.lastCapture().getPixelAt(8, 15);
        if (on)
            EXPECT_LE(colourDistance(hovered, still), 1) << "lit button changed under the pointer";
        else
            EXPECT_GT(hovered.getPerceivedBrightness(), still.getPerceivedBrightness() + 0.02f);

        // Takes the pointer away, so that the next round reads its resting colour from a button
        // that is not hovered.
        harness.mouseExit();
    }
}

TEST_F(LookAndFeelWindow, ClickTogglesAButtonThroughTheWindow)
{
    juce::TextButton button("TAP");
    button.setLookAndFeel(&laf);
    button.setClickingTogglesState(true);
    button.setSize(80, 28);
    WindowHarness harness(button);

    // The button starts off and toggles on a click, so a single click has to leave it on. Unlike
    // setToggleState, this goes through the window's mouse handling.
    harness.click(button);
    EXPECT_TRUE(button.getToggleState());
    // The pointer leaves first, so the body colour is that of a lit button at rest.
    harness.mouseExit();
    harness.waitUntilPainted();
    harness.snapshot();
    harness.expectPixels({ { "lit body", { 8, 14 }, over(accent.withAlpha(0.9f), background), 3 } });
}

TEST_F(LookAndFeelWindow, LargeLabelsDrawAmberWhateverTheirColourAndSmallOnesTheirOwn)
{
    struct Case
    {
        float height;
        juce::Colour own;
        juce::Colour ink;  // the background itself: nothing drawn
        const char* snapshot;
    };
    // The first two cases sit on either side of the size limit: 14 px turns white text amber, 13
    // px keeps it white. The third is large enough to turn amber, but its transparent colour wins.
    const Case cases[] {
        { 14.0f, juce::Colours::white, accent, "14px" },
        { 13.0f, juce::Colours::white, juce::Colours::white, "13px" },
        // Hidden on purpose (alert windows keep such a label for screen readers): stays hidden.
        { 16.0f, juce::Colours::transparentBlack, background, "transparent" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.snapshot);
        juce::Label label({}, "HEAVY MID");
        label.setLookAndFeel(&laf);
        label.setFont(juce::Font(c.height, juce::Font::bold));
        label.setColour(juce::Label::textColourId, c.own);
        label.setSize(140, 24);
        WindowHarness harness(label);
        harness.snapshot(c.snapshot);
        // Most pixels of a glyph edge are blends, so the strongest one is compared. For the
        // transparent label the helper returns the background itself, at distance 0.
        const auto ink = strongestInk(harness, { 0, 0, 140, 24 });
        EXPECT_LE(colourDistance(ink, c.ink), 24) << "strongest ink " << ink.toDisplayString(false);
    }
}

TEST_F(LookAndFeelWindow, EditedLabelGetsADarkFieldAndTakesTypedText)
{
    juce::Label label({}, "Crunch");
    label.setLookAndFeel(&laf);
    // Makes a single click open the editor, which is what the click below depends on.
    label.setEditable(true);
    label.setFont(juce::Font(14.0f));
    label.setSize(160, 26);
    WindowHarness harness(label);

    harness.click(label);
    ASSERT_TRUE(label.isBeingEdited());
    // The label owns this editor and deletes it when editing ends, so the pointer must not be used
    // after Return is pressed.
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findColour(juce::TextEditor::backgroundColourId), juce::Colour(0xff141418));
    EXPECT_EQ(editor->findColour(juce::TextEditor::textColourId), juce::Colour(0xffc8c8d0));

    // With the old text selected, the first typed character replaces "Crunch"; the final text is
    // then "Lead 2" alone.
    editor->selectAll();
    for (const auto character : juce::String("Lead 2"))
        harness.pressKey(juce::KeyPress(static_cast<int>(character), {}, character));
    harness.waitUntilPainted();
    harness.snapshot("editing");
    // While editing, the editor draws the field (dark, amber focus outline) and the text in the
    // main text colour, not in the label's amber heading ink.
    harness.expectPixel(*editor, { "field", { editor->getWidth() - 6, editor->getHeight() / 2 }, juce::Colour(0xff141418), 4 });
    // Shrinking the area by 3 px on each side leaves out the focus outline, so the count rests on
    // the text.
    EXPECT_GT(harness.countPixels(harness.boundsInWindow(*editor).reduced(3),
                                  [](juce::Colour p) { return colourDistance(p, juce::Colour(0xffc8c8d0)) < 24; }), 10);

    harness.pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(label.isBeingEdited());
    EXPECT_EQ(label.getText(), "Lead 2");
    harness.waitUntilPainted();
    harness.snapshot("committed");
    // The committed text is drawn by the label again, and at 14 px it takes the amber heading ink
    // in place of the editor's light one.
    EXPECT_GT(harness.countPixels(harness.boundsInWindow(label), isAmber), 10) << "14 px label text should be amber";
}

TEST_F(LookAndFeelWindow, RotaryKnobShowsItsValueArcOnlyAboveItsMinimum)
{
    struct Case
    {
        double value;
        bool accentArc;
        const char* snapshot;
    };
    // -24 is the bottom of the range and leaves the arc empty; 12 lies (12 + 24) / 48, or three
    // quarters, of the way up.
    for (const auto& c : { Case { -24.0, false, "minimum" }, Case { 12.0, true, "at_12dB" } })
    {
        SCOPED_TRACE(c.snapshot);
        juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel(&laf);
        // The range has to be set before the value: a slider clips its value to its current range,
        // and the framework's default of 0 to 10 would turn 12 into 10.
        knob.setRange(-24.0, 24.0, 0.01);
        knob.setTextValueSuffix(" dB");
        knob.setValue(c.value, juce::dontSendNotification);
        knob.setSize(90, 90);
        WindowHarness harness(knob);
        harness.snapshot(c.snapshot);

        // Zero amber at the minimum also shows that neither the pointer nor the value text uses
        // the accent at a strength that isAmber accepts.
        const int amber = harness.countPixels({ 0, 0, 90, 90 }, isAmber);
        if (c.accentArc)
            EXPECT_GT(amber, 60);
        else
            EXPECT_EQ(amber, 0);
        // The face carries the value text: light ink in the middle of the knob.
        EXPECT_GT(harness.countPixels({ 25, 30, 40, 30 }, [](juce::Colour p) { return p.getPerceivedBrightness() > 0.6f; }), 10);
    }
}

TEST_F(LookAndFeelWindow, ALevelMeterLightsAsFarAsItsLevelAndAnEmptyOneShowsNoLight)
{
    // The audio settings' input meter, at rest, half way and full.
    struct Meter : juce::Component
    {
        explicit Meter(float shown) : level(shown) {}
        // The look is found through the parent, so setting it on the row is enough for the meters
        // inside.
        void paint(juce::Graphics& g) override { getLookAndFeel().drawLevelMeter(g, getWidth(), getHeight(), level); }
        float level;
    };
    juce::Component row;
    row.setLookAndFeel(&laf);
    row.setSize(300, 40);
    std::vector<std::unique_ptr<Meter>> meters;
    for (const float level : { 0.0f, 0.5f, 1.0f })
    {
        meters.push_back(std::make_unique<Meter>(level));
        // The size is read after the push, so the first meter is number 0. The left edges are 10,
        // 105 and 200, and the last meter ends at 284, inside the row's 300.
        meters.back()->setBounds(10 + 95 * static_cast<int>(meters.size() - 1), 10, 84, 20);
        row.addAndMakeVisible(*meters.back());
    }
    WindowHarness harness(row, background);
    harness.snapshot();

    // Columns of each meter holding light (amber, or the red of the last segment).
    const auto litColumns = [&](const juce::Component& meter) {
        const auto area = harness.boundsInWindow(meter);
        int lit = 0;
        // A column counts as lit when more than half its height is, over 10 of 20 pixels, so a
        // thin horizontal outline cannot light it.
        for (int x = area.getX(); x < area.getRight(); ++x)
            lit += harness.countPixels({ x, area.getY(), 1, area.getHeight() }, [](juce::Colour c) {
                       // The last segment is red and fails isAmber on its green, so it has a test
                       // of its own; without it a full meter would come out one segment short.
                       return isAmber(c) || (c.getRed() > 150 && c.getGreen() < 90);
                   }) > area.getHeight() / 2
                       ? 1
                       : 0;
        return lit;
    };
    EXPECT_EQ(litColumns(*meters[0]), 0) << "an empty meter reads as silent";
    const int half = litColumns(*meters[1]), full = litColumns(*meters[2]);
    // Seven segments cannot be halved, so three or four lit ones are both accepted: 3/7 and 4/7
    // lie between 3/8 and 5/8.
    EXPECT_GT(half, full * 3 / 8);
    EXPECT_LT(half, full * 5 / 8);
    EXPECT_GT(full, 60) << "a full meter lights all seven segments";
    row.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelWindow, GroupOutlineIsClosedWithoutTitleAndOpensForOne)
{
    // Blended, this has a red of about 89, too weak for isAmber, so the amber counted over the
    // title later on comes from its letters and not from the frame.
    const auto outline = over(accent.withAlpha(0.3f), background);
    {
        juce::GroupComponent group("untitled", {});
        group.setLookAndFeel(&laf);
        group.setSize(200, 120);
        WindowHarness harness(group);
        harness.snapshot("untitled");
        // Walks the whole top edge between the corners, since an opening could sit anywhere. It
        // stops at the first gap, or one wide opening would report a failure per pixel.
        for (int x = 7; x < 194; ++x)
            if (colourDistance(harness.lastCapture().getPixelAt(x, 6), outline) > 10)
            {
                ADD_FAILURE() << "gap in the top edge at x = " << x;
                break;
            }
        harness.expectPixels({ { "left edge", { 6, 60 }, outline, 40 }, { "bottom edge", { 100, 113 }, outline, 40 } });
    }
    {
        juce::GroupComponent group("titled", "Amp");
        group.setLookAndFeel(&laf);
        group.setSize(200, 120);
        WindowHarness harness(group);
        harness.snapshot("titled");
        // The opening depends on the measured title, so the sample points are computed from the
        // same 13 px bold font and the title's start at x = 10.
        const int textWidth = juce::roundToInt(juce::Font(13.0f, juce::Font::bold).getStringWidthFloat("Amp"));
        harness.expectPixels({ { "edge left of the title", { 7, 6 }, outline, 10 },
                               { "gap right of the title", { 10 + textWidth + 5, 6 }, background, 4 },
                               { "edge after the gap", { 10 + textWidth + 25, 6 }, outline, 10 } });
        EXPECT_GT(harness.countPixels({ 10, 0, textWidth, 13 }, isAmber), 10) << "title not drawn in amber";
    }
}

TEST_F(LookAndFeelWindow, AlertShowsTitleAndMessageInTheDarkPanelWithA30PixelButton)
{
    juce::AlertWindow alert("Preset saved", "Your rig was stored as \"Crunch Lead\".",
                            juce::MessageBoxIconType::NoIcon);
    alert.setLookAndFeel(&laf);
    alert.addButton("OK", 1);
    WindowHarness harness(alert);
    harness.snapshot();

    auto* ok = varn::test::findChild<juce::TextButton>(alert);
    ASSERT_NE(ok, nullptr);
    // The first text button found is also the one labelled "OK", so the height checked below
    // belongs to the button that was added.
    EXPECT_EQ(ok, varn::test::findChildWithText(alert, "OK"));
    EXPECT_EQ(ok->getHeight(), 30);
    varn::test::expectInside(*ok, alert);

    const int w = alert.getWidth();
    const int h = alert.getHeight();
    // The outline at 0.35 over the background has a red of about 101, below what isAmber accepts,
    // so the frame does not disturb the count of zero that follows.
    harness.expectPixels({ { "panel, lower left", { 12, h - 12 }, background, 3 },
                           { "panel, right", { w - 12, h / 2 }, background, 3 },
                           { "outline, left edge", { 0, h / 2 }, over(accent.withAlpha(0.35f), background), 24 } });
    EXPECT_EQ(harness.countPixels({ 0, 0, w, h }, isAmber), 0) << "amber text in the alert";

    // Title and message: two separate bands of light text above the button.
    const auto buttonTop = harness.boundsInWindow(*ok).getY();
    int bands = 0;
    bool inBand = false;
    // A band begins where a row with light text follows one without, so the height of the letters
    // does not matter. A title drawn twice at different heights would give three bands.
    for (int y = 0; y < buttonTop; ++y)
    {
        // Leaves out 8 px at each side, so the frame cannot join separate lines of text into one
        // band.
        const bool ink = harness.countPixels({ 8, y, w - 16, 1 }, [](juce::Colour p) { return p.getPerceivedBrightness() > 0.45f; }) > 0;
        if (ink && ! inBand)
            ++bands;
        inBand = ink;
    }
    EXPECT_EQ(bands, 2) << "expected the title and the message, each once";
    alert.setLookAndFeel(nullptr);
}

TEST_F(LookAndFeelWindow, SymbolsTheEditorDrawsLeaveInkInTheDefaultFace)
{
    // Static because the methods of a local class cannot use the function's automatic variables.
    // `cell` is usable there as a constant read by value.
    static const char* const symbols[] { "\xe2\x9a\x99", "\xe2\x97\x8f", "\xe2\x96\xb6", "\xe2\x96\xa0", "\xc2\xb1" };
    constexpr int cell = 48;

    struct Sheet : juce::Component
    {
        explicit Sheet(juce::Typeface::Ptr face) : typeface(std::move(face)) {}
        void paint(juce::Graphics& g) override
        {
            g.setColour(juce::Colour(0xffc8c8d0));
            // Building the font from the typeface object, not from a name, ties the symbols to the
            // face the look returned.
            g.setFont(juce::Font(typeface).withHeight(32.0f));
            // The bytes are UTF-8 and need the explicit CharPointer_UTF8, as a juce::String made
            // from a plain char pointer expects ASCII.
            for (int i = 0; i < 5; ++i)
                g.drawText(juce::String(juce::CharPointer_UTF8(symbols[i])), i * cell, 0, cell, cell,
                           juce::Justification::centred, false);
        }
        juce::Typeface::Ptr typeface;
    };

    const auto face = laf.getTypefaceForFont(juce::Font(32.0f));
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->getName(), "DejaVu Sans");
    Sheet sheet(face);
    sheet.setSize(5 * cell, cell);
    WindowHarness harness(sheet);
    harness.snapshot();
    // Each symbol is counted in its own 48 px cell, so one that draws nothing cannot be hidden by
    // its neighbours.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT(harness.countPixels({ i * cell, 0, cell, cell }, [](juce::Colour p) { return isInk(p); }), 20)
            << "no ink for " << symbols[i];
}

TEST_F(LookAndFeelWindow, ContactSheetOfTheSixteenPictures)
{
    struct Sheet : juce::Component
    {
        // Keeps pointers into the look-and-feel, not copies, so the source must outlive the sheet.
        // The fixture's member does.
        explicit Sheet(KelvarisLookAndFeel& source)
            : pictures { &source.knobVintageImage,      &source.pilotLightImage,   &source.panelSteelImage,
                         &source.frontPanelTolexImage,  &source.rackScrewImage,    &source.jackSocketImage,
                         &source.industrialMeshImage,   &source.premiumTolexImage, &source.vintageClothImage,
                         &source.carbonFiberImage,      &source.cabStadiumImage,   &source.cabVintageBrightImage,
                         &source.cabVintageMuffledImage, &source.cabOpenBackImage, &source.cabDoomImage,
                         &source.cabBoxyImage }
        {
        }
        void paint(juce::Graphics& g) override
        {
            // Lays the pictures out four to a row in cells of 160 px with a 4 px margin: picture 5
            // falls in column 1, row 1, and is drawn at (164, 164).
            for (int i = 0; i < 16; ++i)
                g.drawImage(*pictures[static_cast<size_t>(i)], juce::Rectangle<float>(float(i % 4) * 160.0f + 4.0f, float(i / 4) * 160.0f + 4.0f, 152.0f, 152.0f));
        }
        std::array<juce::Image*, 16> pictures;
    };

    Sheet sheet(laf);
    sheet.setSize(640, 640);
    WindowHarness harness(sheet);
    harness.snapshot();
    // Uses the same cell arithmetic as paint, and the two must change together. The distance of 6
    // is small so that dark pictures still count, and 5000 is under a quarter of the 23104 pixels
    // in a picture.
    for (int i = 0; i < 16; ++i)
        EXPECT_GT(harness.countPixels({ (i % 4) * 160 + 4, (i / 4) * 160 + 4, 152, 152 }, [](juce::Colour p) { return colourDistance(p, background) > 6; }), 5000)
            << "picture " << i << " missing from the sheet";
}

TEST_F(LookAndFeelWindow, ControlGallery)
{
    struct Gallery : juce::Component
    {
        Gallery()
        {
            // The order is also the stacking order. The group comes first, so its frame lies
            // behind the controls placed inside it.
            for (auto* c : std::initializer_list<juce::Component*> { &group, &combo, &horizontal, &vertical, &knob, &bar,
                                                                     &button, &lit, &toggle, &nuclear, &heading, &caption, &scroll })
                addAndMakeVisible(c);
            group.setText("Preamp");
            combo.addItemList({ "Stadium Base", "Modern Base", "Vintage Glass" }, 1);
            combo.setSelectedId(2, juce::dontSendNotification);
            horizontal.setSliderStyle(juce::Slider::LinearHorizontal);
            horizontal.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            // No range is set here, so the framework's 0 to 10 applies and 0.3 lies near the left
            // end; likewise 0.7 is low on the vertical slider.
            horizontal.setValue(0.3);
            vertical.setSliderStyle(juce::Slider::LinearVertical);
            vertical.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            vertical.setValue(0.7);
            knob.setSliderStyle(juce::Slider::RotaryHorizontalVerticalDrag);
            knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
            // Has to come before setValue, which would otherwise clip 1234.5 to the default
            // maximum of 10.
            knob.setRange(20.0, 20000.0, 0.1);
            knob.setTextValueSuffix(" Hz");
            knob.setValue(1234.5);
            bar.setSliderStyle(juce::Slider::LinearBar);
            bar.setRange(40.0, 240.0, 0.1);
            bar.setValue(120.0);
            lit.setToggleState(true, juce::dontSendNotification);
            toggle.setToggleState(true, juce::dontSendNotification);
            nuclear.setToggleState(true, juce::dontSendNotification);
            // At 16 px the heading falls under the amber rule for large labels, while the 12 px
            // caption keeps its own colour, so the gallery shows both.
            heading.setFont(juce::Font(16.0f, juce::Font::bold));
            caption.setFont(juce::Font(12.0f));
            // The limits come first because the current range is kept within them. The second
            // argument below is a length, so the thumb spans 20 to 50.
            scroll.setRangeLimits(0.0, 100.0);
            scroll.setCurrentRange(20.0, 30.0);
            // Comes last because it calls resized, which places the children.
            setSize(520, 300);
        }
        void paint(juce::Graphics& g) override { g.fillAll(findColour(juce::ResizableWindow::backgroundColourId)); }
        void resized() override
        {
            group.setBounds(10, 10, 500, 280);
            heading.setBounds(24, 30, 160, 22);
            caption.setBounds(24, 54, 160, 18);
            combo.setBounds(24, 80, 160, 26);
            horizontal.setBounds(24, 116, 160, 30);
            bar.setBounds(24, 156, 160, 24);
            button.setBounds(24, 196, 76, 28);
            lit.setBounds(108, 196, 76, 28);
            toggle.setBounds(24, 236, 160, 22);
            nuclear.setBounds(200, 236, 160, 22);
            knob.setBounds(210, 40, 110, 110);
            vertical.setBounds(350, 30, 40, 180);
            scroll.setBounds(470, 30, 14, 180);
        }

        juce::GroupComponent group;
        juce::ComboBox combo;
        juce::Slider horizontal, vertical, knob, bar;
        juce::TextButton button { "Bypass" }, lit { "Loop" };
        juce::ToggleButton toggle { "Noise Gate" }, nuclear { "Nuclear Mode" };
        juce::Label heading { {}, "OUTPUT STAGE" }, caption { {}, "Presence" };
        juce::ScrollBar scroll { true };
    };

    Gallery gallery;
    // The children find the look through their parent, so it is set once, here.
    gallery.setLookAndFeel(&laf);
    WindowHarness harness(gallery);
    harness.snapshot();

    for (auto* child : gallery.getChildren())
        varn::test::expectInside(*child, gallery);
    // The group's frame overlaps its contents by design, so the overlap checks name single pairs
    // of neighbours.
    varn::test::expectNoOverlap(gallery.combo, gallery.horizontal);
    varn::test::expectNoOverlap(gallery.knob, gallery.vertical);
    EXPECT_EQ(varn::test::findChildWithText(gallery, "Nuclear Mode"), &gallery.nuclear);
    EXPECT_NE(varn::test::findChild<juce::ComboBox>(gallery), nullptr);

    const auto arrow = harness.boundsInWindow(gallery.combo);
    const auto vertical = harness.boundsInWindow(gallery.vertical);
    // The arrow is sampled 10 px in from the combo's right edge. The thumb's height comes from the
    // slider's own mapping of 0.7, added to its top in the window, so it follows a change of
    // range.
    harness.expectPixels({
        { "combo arrow", { arrow.getRight() - 10, arrow.getCentreY() - 1 }, over(accent.withAlpha(0.7f), juce::Colour(0xff1e1e24)), 12 },
        { "vertical slider thumb", { vertical.getCentreX(), vertical.getY() + juce::roundToInt(gallery.vertical.getPositionOfValue(0.7)) }, accent, 12 },
    });
    EXPECT_GT(harness.countPixels(harness.boundsInWindow(gallery.scroll), isAmber), 20) << "scroll bar thumb missing";
}
