// The header bar as a player meets it: a real window over a real processor that the test plays
// audio through, read back from the X server, snapshotted and probed.
#include "HeaderTestRig.h"
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

#include <cmath>

using varn::test::colourDistance;
using varn::test::HeaderTestRig;
using varn::test::over;
using varn::test::WindowHarness;

namespace
{
// Translucent fills are checked as one opaque colour, so the expected value is worked out by
// laying the fill over this colour with over().
const juce::Colour backdrop(0xff121215);

// Holds a reference, so the component has to outlive the list. The bounds are in the parent's
// coordinates, as getBounds() gives them, not in the window's.
struct Placement
{
    const char* name;
    juce::Component& component;
    juce::Rectangle<int> bounds;
};

void expectPlacements(std::initializer_list<Placement> placements)
{
    // EXPECT rather than ASSERT, so one run names every component that has moved and not just the
    // first.
    for (const auto& p : placements)
        EXPECT_EQ(p.component.getBounds(), p.bounds) << p.name;
}

/** Every pair of visible children apart, every one inside the header. */
void expectTidy(juce::Component& header)
{
    const auto children = header.getChildren();
    // Hidden children are skipped on both sides because they may keep bounds that overlap a
    // visible one, as the logo and the tuner display do when they take turns. Starting j at i + 1
    // compares each pair once and never a child with itself.
    for (int i = 0; i < children.size(); ++i)
    {
        if (! children[i]->isVisible())
            continue;
        varn::test::expectInside(*children[i], header);
        for (int j = i + 1; j < children.size(); ++j)
            if (children[j]->isVisible())
                varn::test::expectNoOverlap(*children[i], *children[j]);
    }
}

/** Pixels of `area` (window coordinates) far from `body`: the ink of a glyph drawn on it. */
int inkPixels(WindowHarness& harness, juce::Rectangle<int> area, juce::Colour body)
{
    // The distance has to exceed 60, so faint shading of the body and the palest edge pixels of a
    // glyph do not count as ink.
    return harness.countPixels(area, [body](juce::Colour c) { return colourDistance(c, body) > 60; });
}
} // namespace

// Pins the plug-in layout to exact pixels at 1100 px, then checks how the meter block shrinks at
// 1000 px. A deliberate layout change has to update these numbers.
TEST(HeaderWindow, PluginLayoutLeavesOutSettingsAndTempoAndCentresTheMeters)
{
    HeaderTestRig rig(false, 1100);
    auto& h = *rig.header;
    // Declared after the rig, so it is destroyed first, while the header it was given still
    // exists. The other tests here keep the same order.
    WindowHarness harness(h);
    harness.snapshot();

    EXPECT_FALSE(h.getSettingsButton().isVisible());
    EXPECT_FALSE(h.getTempoControl().isVisible());
    // The numbers hang together: record, play and stop are 31 px wide and 4 px apart (204 + 31 + 4
    // = 239, 239 + 31 + 4 = 274), and a meter 73 px high at y 6 leaves 6 px below it in the 85 px
    // header.
    expectPlacements({ { "TUNER", h.getTunerButton(), { 10, 9, 66, 67 } },
                       { "logo", h.getLogo(), { 84, 4, 106, 77 } },
                       { "record", h.getRecordButton(), { 204, 16, 31, 53 } },
                       { "play", h.getPlayButton(), { 239, 16, 31, 53 } },
                       { "stop", h.getStopButton(), { 274, 16, 31, 53 } },
                       { "INPUT", h.getInputKnob(), { 772, 4, 80, 64 } },
                       { "LIMITER", h.getLimiterButton(), { 1017, 24, 70, 37 } },
                       { "IN meter", h.getMeter(0), { 350, 6, 36, 73 } },
                       { "R meter", h.getMeter(2), { 703, 6, 36, 73 } } });
    expectTidy(h);

    // The narrowest editor: the block is 355 px, one short of the columns at their widths; the
    // balance meter gives up the pixel, so every meter keeps its width.
    h.setSize(1000, 85);
    const auto& in = h.getMeter(0);
    const auto& right = h.getMeter(2);
    // A meter sits one pixel inside its column on each side, so the block runs from one pixel left
    // of IN to one pixel right of R. A column of 34 px therefore means a meter of 32 px, against
    // 36 px at a width of 1100.
    EXPECT_EQ((right.getRight() + 1) - (in.getX() - 1), 355);
    EXPECT_EQ(in.getWidth() + 2, 34);
    EXPECT_EQ(right.getWidth() + 2, 34);
    expectTidy(h);
}

// Goes through twelve layouts: plug-in and standalone, tuner off and on, three widths each.
TEST(HeaderWindow, EveryMeterStaysVisibleAndLabelledAtEveryWidthWithAndWithoutTheTuner)
{
    // Labels are measured in this font, so the width checks below mean something only while the
    // meters draw their labels in it.
    const juce::Font meterLabelFont(9.5f, juce::Font::bold);
    for (const bool standalone : { false, true })
    {
        // Built anew for each mode, because the rig sets the standalone override before it creates
        // the header and clears it again in its destructor.
        HeaderTestRig rig(standalone, 1100);
        auto& h = *rig.header;
        WindowHarness harness(h);
        for (const bool tuner : { false, true })
        {
            // The notification is what tells the header to swap the logo and the tuner display; a
            // silent change of state would leave the old one showing. The next line needs the swap
            // to have happened by the time the call returns.
            h.getTunerButton().setToggleState(tuner, juce::sendNotification);
            ASSERT_EQ(h.getTunerDisplay().isVisible(), tuner);
            for (const int width : { 1000, 1100, 2000 })
            {
                const auto where = juce::String(standalone ? "standalone" : "plug-in") + (tuner ? ", tuner on, " : ", ")
                                   + juce::String(width) + " px";
                SCOPED_TRACE(where);
                h.setSize(width, 85);
                // The header and its window are sized separately. Waiting for the paint afterwards
                // keeps the snapshot from showing the width of the previous round.
                harness.window().setSize(width, 85);
                harness.waitUntilPainted();
                harness.snapshot(juce::String(standalone ? "standalone" : "plugin") + (tuner ? "_tuner_" : "_")
                                 + juce::String(width));

                for (int i = 0; i < 6; ++i)
                {
                    const auto& meter = h.getMeter(i);
                    // A failed ASSERT leaves the whole test, so the remaining widths and modes are
                    // not run after a hidden meter.
                    ASSERT_TRUE(meter.isVisible()) << meter.label;
                    // The label strip is the meter inset by a pixel on each side.
                    EXPECT_GE(static_cast<float>(meter.getWidth() - 2), meterLabelFont.getStringWidthFloat(meter.label))
                        << meter.label << " is " << meter.getWidth() << " px wide";
                    EXPECT_GE(meter.getHeight(), 60) << meter.label;
                }
                // The text width is rounded up to whole pixels and given 20 px to spare: a label
                // measuring 31.2 px would need 32 + 20 = 52 px inside, so a meter of at least 54
                // px.
                EXPECT_GE(h.getBalanceMeter().getWidth() - 2,
                          static_cast<int>(std::ceil(meterLabelFont.getStringWidthFloat("PHASE"))) + 20);
                expectTidy(h);
                varn::test::expectEverythingFits(h, where);
            }
        }
    }
}

// Starts without a play head, where the tempo can be edited, then adds a host that reports 128 BPM
// and expects the same controls to lock.
TEST(HeaderWindow, StandaloneShowsSettingsAndTempoAndTheTempoLocksToAHostTempo)
{
    HeaderTestRig rig(true, 1200);
    auto& h = *rig.header;
    WindowHarness harness(h);

    ASSERT_TRUE(h.getSettingsButton().isVisible());
    ASSERT_TRUE(h.getTempoControl().isVisible());
    // The label begins with a three-byte UTF-8 character. CharPointer_UTF8 makes juce::String
    // decode it; the plain char constructor is meant for ASCII text.
    EXPECT_EQ(h.getSettingsButton().getButtonText(), juce::String(juce::CharPointer_UTF8("\xe2\x9a\x99 SETTINGS")));
    EXPECT_EQ(h.getSettingsButton().getBounds(), juce::Rectangle<int>(84, 9, 81, 67));
    // Comes to 173: the settings button ends at 84 + 81 = 165 and the logo starts 8 px later, 89
    // px to the right of its place in the plug-in layout.
    EXPECT_EQ(h.getLogo().getX(), 84 + 85 + 4);
    expectTidy(h);

    int settingsClicks = 0;
    h.onSettingsClicked = [&] { ++settingsClicks; };
    harness.click(h.getSettingsButton());
    EXPECT_EQ(settingsClicks, 1);

    // 0.05 s is 2205 samples, which play() rounds up to two blocks of 2048. The processor has to
    // run before the tick, or the header would be checked against a state from before any audio.
    rig.play(0.0, 0.05);
    rig.tick();
    auto& tempo = h.getTempoControl();
    EXPECT_EQ(tempo.getTapButton().getButtonText(), "TAP");
    EXPECT_TRUE(tempo.getTapButton().isEnabled());
    EXPECT_EQ(tempo.getTempoSlider().getTooltip(), "Standalone BPM: Drag or Tap to change tempo (120.0 BPM)");
    harness.waitUntilPainted();
    harness.snapshot("tap");

    // Supplies a tempo and leaves the other fields of the position unset, so the lock has to come
    // from the tempo alone.
    struct HostTransport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setBpm(128.0);
            return info;
        }
    } host;
    rig.processor->setPlayHead(&host);
    rig.play(0.0, 0.05);
    rig.tick();
    EXPECT_EQ(tempo.getTapButton().getButtonText(), "SYNC");
    EXPECT_FALSE(tempo.getTapButton().isEnabled());
    EXPECT_FALSE(tempo.getTempoSlider().isEnabled());
    EXPECT_EQ(tempo.getTempoSlider().getTooltip(), "Locked to DAW Host Tempo (128.0 BPM)");
    harness.waitUntilPainted();
    harness.snapshot("sync");
    // The host is a local declared after the rig, so it is destroyed before the processor.
    // Clearing the pointer keeps the processor from holding a dangling play head.
    rig.processor->setPlayHead(nullptr);
}

TEST(HeaderWindow, FixedMeterValuesTransportColoursAndGlyphsShowAsDrawn)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    WindowHarness harness(h);
    harness.click(h.getRecordButton());
    harness.mouseExit();
    // The gate value 0.001 is -60 dB of reduction, which fills the GATE bar, so a pixel near its
    // top must be coloured. IN is probed near the bottom, which a level of 0.5 reaches.
    h.updateMeters(0.5f, 0.3f, 0.15f, 0.001f, 1.0f, 0.5f);
    harness.waitUntilPainted();
    harness.snapshot();

    // Bars: the meter's area inset by 1, the 13 px label strip off the bottom, then inset by 2.
    const auto bar = [&](int index) {
        // removeFromBottom() shortens the area in place and returns the strip it cut off, hence
        // the separate statement. A 36 x 73 meter becomes 34 x 71, then 34 x 58, and finally a bar
        // of 30 x 54.
        auto area = harness.boundsInWindow(h.getMeter(index)).reduced(1);
        area.removeFromBottom(13);
        return area.reduced(2);
    };
    const auto inBar = bar(0), gateBar = bar(3);
    const auto record = harness.boundsInWindow(h.getRecordButton());
    harness.expectPixels({ { "IN bar bottom", { inBar.getCentreX(), inBar.getBottom() - 2 }, juce::Colour(0xff0091ea) },
                           { "GATE bar top", { gateBar.getCentreX(), gateBar.getY() + 3 }, juce::Colour(0xffffa500) },
                           { "record on", { record.getX() + 4, record.getCentreY() }, over(juce::Colour(0xffff0000).withAlpha(0.6f), backdrop), 10 } });

    // Red at 60 % over the backdrop comes to about (160, 7, 8).
    const auto recordBody = over(juce::Colour(0xffff0000).withAlpha(0.6f), backdrop);
    // The body of an unlit button is sampled from the capture, 4 px in from the left edge at
    // mid-height. Play serves for stop too, as both are off here.
    const auto offBody = harness.lastCapture().getPixelAt(harness.boundsInWindow(h.getPlayButton()).getX() + 4,
                                                           harness.boundsInWindow(h.getPlayButton()).getCentreY());
    struct Glyph { const char* name; juce::Component& button; juce::Colour body; };
    // Cutting 6 px off each side turns a 31 x 53 button into 19 x 41, so its outline is not
    // counted as part of the glyph.
    for (const auto& glyph : { Glyph { "record", h.getRecordButton(), recordBody },
                               Glyph { "play", h.getPlayButton(), offBody },
                               Glyph { "stop", h.getStopButton(), offBody } })
        EXPECT_GT(inkPixels(harness, harness.boundsInWindow(glyph.button).reduced(6), glyph.body), 15) << glyph.name;
}

TEST(HeaderWindow, MetersFollowTheAudioThatIsPlayed)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    WindowHarness harness(h);

    rig.play(110.0, 0.5);
    rig.tick();
    EXPECT_GT(h.getMeter(0).level, 0.5f) << "a 110 Hz sine at -10 dBFS shows on IN";
    EXPECT_GT(h.getMeter(1).level, 0.0f);
    EXPECT_GT(h.getMeter(2).level, 0.0f);
    harness.waitUntilPainted();
    harness.snapshot("playing");

    // Copied now, because getMeter() refers to the live meter and the ticks below change its
    // level.
    const float playing = h.getMeter(0).level;
    rig.play(0.0, 0.5);
    // At 0.85 a tick, 30 ticks leave under 1 % of the level, well below the 10 % limit. The peak
    // line holds for 40 ticks, so it is still up when checked.
    for (int i = 0; i < 30; ++i)
        rig.tick();
    EXPECT_LT(h.getMeter(0).level, playing * 0.1f) << "IN falls back after the string stops";
    EXPECT_GT(h.getMeter(0).peak, 0.0f);
    EXPECT_EQ(h.getMeter(0).clipTicks, 0);
}

TEST(HeaderWindow, TransportDrivesTheLooperAndFollowsIt)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    auto& looper = rig.processor->engine.getLooper();
    auto& record = h.getRecordButton();
    auto& play = h.getPlayButton();
    WindowHarness harness(h);

    harness.click(record);
    EXPECT_EQ(looper.getState(), LoopRecorder::recording);
    EXPECT_TRUE(record.getToggleState());
    rig.play(110.0, 0.5);
    // Length of the first take, about 0.5 s. The second lasts about half as long, so a shorter
    // loop later proves that the new take replaced this one.
    const int recorded = looper.getLoopLength();
    EXPECT_GT(recorded, 0);

    harness.click(play);
    EXPECT_EQ(looper.getState(), LoopRecorder::playing);
    EXPECT_FALSE(record.getToggleState());
    EXPECT_TRUE(play.getToggleState());

    // Record again, then a second record click stops: the fresh take stays.
    harness.click(record);
    EXPECT_FALSE(play.getToggleState());
    rig.play(110.0, 0.25);
    harness.click(record);
    EXPECT_EQ(looper.getState(), LoopRecorder::idle);
    EXPECT_FALSE(record.getToggleState());
    // Runs a few blocks while the looper is idle, so the length read next shows that the take
    // outlives further processing.
    rig.play(0.0, 0.1);
    EXPECT_GT(looper.getLoopLength(), 0);
    EXPECT_LT(looper.getLoopLength(), recorded);

    harness.click(play);
    harness.click(h.getStopButton());
    EXPECT_EQ(looper.getState(), LoopRecorder::idle);
    EXPECT_FALSE(record.getToggleState());
    EXPECT_FALSE(play.getToggleState());
    EXPECT_FALSE(h.getStopButton().getToggleState()) << "stop does not latch";

    // A recording that fills the whole loop turns into playback in the engine; the next tick shows it.
    harness.click(record);
    // The extra 0.1 s carries the recording past its limit. No button is clicked, so the buttons
    // can learn of the change only from the tick.
    rig.play(110.0, LoopRecorder::maxLoopSeconds + 0.1);
    EXPECT_EQ(looper.getState(), LoopRecorder::playing);
    rig.tick();
    EXPECT_TRUE(play.getToggleState());
    EXPECT_FALSE(record.getToggleState());
}

namespace
{
/** Columns of `area` holding a pixel that passes `test`; their mean x, or -1 when none does. */
float meanInkX(WindowHarness& harness, juce::Rectangle<int> area, const std::function<bool(juce::Colour)>& test)
{
    // Each column counts once, however many of its pixels match, so a needle at x 100 to 102 gives
    // 101 whatever its height.
    float sum = 0.0f;
    int count = 0;
    for (int x = area.getX(); x < area.getRight(); ++x)
        if (harness.countPixels({ x, area.getY(), 1, area.getHeight() }, test) > 0)
        {
            sum += static_cast<float>(x);
            ++count;
        }
    // Real columns are not negative here, so -1 cannot be mistaken for a position, and the check
    // also avoids dividing by zero. Callers test for a result below 0 to show that a colour is
    // absent.
    return count > 0 ? sum / static_cast<float>(count) : -1.0f;
}

bool isNeedleGreen(juce::Colour c) { return colourDistance(c, juce::Colour(0xff008000)) < 24; }
bool isNeedleOrange(juce::Colour c) { return colourDistance(c, juce::Colour(0xffffa500)) < 24; }
} // namespace

TEST(HeaderWindow, TunerReplacesTheLogoAndShowsWhatThePlayerPlays)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    // As the editor binds it.
    juce::AudioProcessorValueTreeState::ButtonAttachment tunerBinding(rig.processor->apvts, "tunerEnabled",
                                                                      h.getTunerButton());
    WindowHarness harness(h);
    auto& display = h.getTunerDisplay();
    ASSERT_TRUE(h.getLogo().isVisible());
    ASSERT_FALSE(display.isVisible());

    // The click passes through the attachment to the parameter, which is why tunerEnabled is
    // checked as well as the display.
    harness.click(h.getTunerButton());
    EXPECT_TRUE(display.isVisible());
    EXPECT_FALSE(h.getLogo().isVisible());
    EXPECT_EQ(display.getBounds(), juce::Rectangle<int>(87, 6, 210, 73));
    EXPECT_GT(varn::test::getParameterValue(*rig.processor, "tunerEnabled"), 0.5f);
    expectTidy(h);

    harness.click(h.getTunerButton());
    EXPECT_TRUE(h.getLogo().isVisible());
    EXPECT_FALSE(display.isVisible());

    varn::test::setParameterValue(*rig.processor, "tunerEnabled", 1.0f); // the host switches it on
    // Runs the message loop, so anything the parameter change posted reaches the button before the
    // display is checked.
    WindowHarness::pump(50);
    ASSERT_TRUE(display.isVisible()) << "host automation of the tuner switch swaps the display";

    // Display area: bounds inset by 5; the bar lies 0.8 of the way down, 20 px in from each side.
    const auto area = harness.boundsInWindow(display).toFloat().reduced(5.0f);
    const float barCentre = area.getCentreX();
    // The 210 px display leaves an area of 200 px, so half the bar is (200 - 40) / 2 = 80 px.
    const float halfBar = (area.getWidth() - 40.0f) * 0.5f;
    // The 5 px the needle stands above the bar, clear of the line joining it to the centre.
    const float barTop = area.getY() + 0.8f * area.getHeight() + 5.0f;
    const auto needleBand = juce::Rectangle<float>(area.getX(), barTop - 4.0f, area.getWidth(), 3.0f).toNearestInt();
    // Kept as a reference, so each load() below reads what the tuner published after the latest
    // play().
    const auto& reading = rig.processor->engine.getTuner().getReading();

    rig.play(0.0, 0.3);
    harness.waitUntilPainted();
    harness.snapshot("silence");
    EXPECT_FALSE(reading.detected.load());
    EXPECT_GT(harness.countPixels(area.reduced(40.0f, 20.0f).toNearestInt(),
                                  [](juce::Colour c) { return c.getBrightness() > 0.2f; }),
              40)
        << "PULL STRING";

    rig.play(440.0, 4.0); // the reading glides; give it time to settle
    harness.waitUntilPainted();
    harness.snapshot("a440");
    ASSERT_TRUE(reading.detected.load());
    EXPECT_EQ(reading.noteName(), "A4");
    EXPECT_NEAR(reading.frequency.load(), 440.0f, 1.5f);
    EXPECT_NEAR(meanInkX(harness, needleBand, isNeedleGreen), barCentre, 3.0f) << "green needle at the centre";
    EXPECT_LT(meanInkX(harness, needleBand, isNeedleOrange), 0.0f);

    // 30 cents above A4 is 440 x 2^(30/1200), about 447.7 Hz. With half the bar at 80 px, the
    // needle has to stand between 32 and 64 px right of the centre.
    rig.play(440.0 * std::pow(2.0, 30.0 / 1200.0), 4.0);
    harness.waitUntilPainted();
    harness.snapshot("sharp");
    EXPECT_NEAR(reading.cents.load(), 30.0f, 4.0f);
    const float needle = meanInkX(harness, needleBand, isNeedleOrange);
    EXPECT_GT(needle, barCentre + 0.4f * halfBar) << "orange needle right of centre";
    EXPECT_LT(needle, barCentre + 0.8f * halfBar);
}

TEST(HeaderWindow, LogoClickOpensAboutAndShowsTheUpdateTheCheckerFound)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    auto& checker = rig.processor->updateChecker;
    WindowHarness harness(h);

    int aboutOpened = 0;
    h.onLogoClicked = [&] { ++aboutOpened; };
    harness.click(h.getLogo());
    EXPECT_EQ(aboutOpened, 1);
    EXPECT_EQ(h.getLogo().getTooltip(), "Varn Amp - Click for Version & Support info");
    EXPECT_FALSE(h.getLogo().isPulsing());

    struct Case
    {
        bool available;
        const char* version;
        const char* tooltip;
    };
    // Covers a known version, an available update without one, where the brackets disappear, and a
    // version with no update, which must be ignored. The last case leaves the flag off, and the
    // badge check below relies on that for its baseline.
    for (const auto& c : { Case { true, "1.2.0", "Varn Amp - Update Available (v1.2.0)! Click to open update window." },
                           Case { true, "", "Varn Amp - Update Available! Click to open update window." },
                           Case { false, "1.2.0", "Varn Amp - Click for Version & Support info" } })
    {
        SCOPED_TRACE(c.tooltip);
        {
            // The inner braces release the lock before the tick, so it covers just the write to
            // currentInfo.
            const juce::ScopedLock hold(checker.lock);
            checker.currentInfo.latestVersion = c.version;
        }
        checker.updateAvailableFlag = c.available;
        rig.tick();
        EXPECT_EQ(h.getLogo().getTooltip(), c.tooltip);
        EXPECT_EQ(h.getLogo().isPulsing(), c.available) << "the badge pulses only while an update waits";
    }

    const auto logo = harness.boundsInWindow(h.getLogo());
    // Above the icon's top-right corner, clear of the waveform and the lettering.
    const juce::Rectangle<int> badgeCorner(logo.getX() + 24, logo.getY(), 17, 24);
    // The blue limit rules out white lettering and the green limit rules out pure red.
    const auto amberish = [](juce::Colour p) { return p.getRed() > 200 && p.getGreen() > 140 && p.getBlue() < 120; };
    harness.waitUntilPainted();
    // Baseline taken with no update waiting, so amber pixels the logo has anyway are not credited
    // to the badge.
    const int before = harness.countPixels(badgeCorner, amberish);

    checker.updateAvailableFlag = true;
    rig.tick();
    // Gives the pulse time to run, so the capture is not taken at the very start of the animation.
    WindowHarness::pump(300);
    harness.waitUntilPainted();
    harness.snapshot("update_badge");
    EXPECT_GT(harness.countPixels(badgeCorner, amberish), before + 10) << "the download badge lights up";
}
