// The header's meters, tap tempo and update badge, driven as the editor drives them.
#include "HeaderTestRig.h"
#include "support/MessageLoop.h"
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using varn::test::HeaderTestRig;
using varn::test::WindowHarness;
using varn::test::deliverWhatWasPosted;

namespace
{
enum Meter
{
    in = 0,
    left = 1,
    right = 2,
    gate = 3
};
}

TEST(HeaderMeters, FullScaleAndJustBelowLightTheClipMarkForSixtyTicks)
{
    HeaderTestRig rig;
    auto& h = *rig.header;

    // 0 dBFS fills IN and lights the clip mark; -0.087 dB still does, -0.18 dB does not.
    struct ClipCase
    {
        float value;
        bool clips;
    };
    for (const auto c : { ClipCase { 1.0f, true }, ClipCase { 0.99f, true }, ClipCase { 0.98f, false } })
    {
        for (int i = 0; i < 6; ++i)
            h.getMeter(i).clipTicks = 0;
        h.updateMeters(c.value, c.value, 0.0f, c.value, 1.0f, 1.0f);
        EXPECT_EQ(h.getMeter(in).clipTicks, c.clips ? 60 : 0) << c.value;
        EXPECT_EQ(h.getMeter(left).clipTicks, c.clips ? 60 : 0) << c.value;
        EXPECT_EQ(h.getMeter(gate).clipTicks, 0) << "gain reduction never clips";
    }
}

TEST(HeaderMeters, BarsFallPeaksHoldGainReductionInvertsAndBalanceGlides)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    const auto& inMeter = h.getMeter(in);

    h.updateMeters(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(inMeter.level, 1.0f);
    EXPECT_FLOAT_EQ(h.getMeter(gate).level, 0.0f) << "no reduction, empty bar";

    // Silence afterwards: the bar falls by 0.85 a tick, the peak line holds 40 ticks, then sinks 2 % a tick.
    h.updateMeters(0.0f, 0.0f, 0.0f, 0.001f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(inMeter.level, 0.85f);
    EXPECT_FLOAT_EQ(h.getMeter(gate).level, 1.0f) << "-60 dB of reduction fills the bar";
    for (int tick = 2; tick <= 40; ++tick)
        h.updateMeters(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(inMeter.peak, 1.0f);
    EXPECT_EQ(inMeter.peakHoldTicks, 0);
    h.updateMeters(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(inMeter.peak, 0.98f);
    h.updateMeters(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(inMeter.peak, 0.98f * 0.98f);

    // Balance: left at twice right heads for 1 - 1/3 by a fifth of the way each tick; one silent side heads back to 1.
    auto& balance = h.getBalanceMeter();
    float expected = balance.displayValue;
    for (int tick = 0; tick < 3; ++tick)
    {
        h.updateMeters(0.0f, 0.2f, 0.1f, 1.0f, 1.0f, 1.0f);
        expected += (2.0f / 3.0f - expected) * 0.2f;
        EXPECT_NEAR(balance.displayValue, expected, 1e-4f);
    }
    for (int tick = 0; tick < 60; ++tick)
        h.updateMeters(0.0f, 0.2f, 0.1f, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(balance.displayValue, 0.667f, 1e-3f);
    h.updateMeters(0.0f, 0.2f, 0.00005f, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(balance.displayValue, 0.667f + 0.333f * 0.2f, 1e-3f);
}

TEST(HeaderMeters, NonsenseLevelsShowTheFloor)
{
    HeaderTestRig rig;
    auto& h = *rig.header;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    h.updateMeters(nan, -1.0f, 1e-9f, nan, -1.0f, 0.0f);
    for (int i = 0; i < 6; ++i)
    {
        const auto& meter = h.getMeter(i);
        EXPECT_FLOAT_EQ(meter.level, meter.kind == Kordo::UI::MeterComponent::gainReduction ? 1.0f : 0.0f) << meter.label;
        EXPECT_EQ(meter.clipTicks, 0) << meter.label;
    }
}

TEST(HeaderMeters, ClipMarkStaysSixtyTicksHoweverOftenTheMeterIsDrawn)
{
    HeaderTestRig rig;
    auto& meter = rig.header->getMeter(in);
    meter.setSize(36, 73);
    rig.header->updateMeters(1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);

    const auto redAtTop = [&] {
        const auto image = meter.createComponentSnapshot(meter.getLocalBounds());
        return image.getPixelAt(18, 4).getRed() > 200 && image.getPixelAt(18, 4).getGreen() < 60;
    };
    // Painting does not use the mark up: it shows however often the meter is drawn.
    for (int paint = 0; paint < 3; ++paint)
        ASSERT_TRUE(redAtTop());
    for (int tick = 2; tick <= 60; ++tick)
    {
        rig.header->updateMeters(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
        ASSERT_TRUE(redAtTop()) << "tick " << tick;
    }
    rig.header->updateMeters(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(meter.clipTicks, 0);
    EXPECT_FALSE(redAtTop());
}

namespace
{
class TapTempo : public ::testing::Test
{
protected:
    TapTempo() : rig(true)
    {
        control.clock = [this] { return now; };
    }

    /** Taps at the given times (ms) and returns standaloneBpm afterwards. */
    float tapAt(std::initializer_list<juce::int64> times)
    {
        for (const auto t : times)
        {
            now = t;
            control.handleTap();
        }
        return varn::test::getParameterValue(*rig.processor, "standaloneBpm");
    }

    HeaderTestRig rig;
    Kordo::UI::BpmControlComponent& control = rig.header->getTempoControl();
    juce::int64 now = 0;
};
} // namespace

TEST_F(TapTempo, AveragesTheLastFourIntervalsAndIgnoresBouncesAndPauses)
{
    struct Case
    {
        const char* name;
        std::vector<juce::int64> intervals;
        float expected;
    };
    const Case cases[] {
        { "two taps 500 ms apart", { 500 }, 120.0f },
        { "steady 500 ms", { 500, 500, 500, 500, 500 }, 120.0f },
        { "250 ms", { 250 }, 240.0f },
        { "50 ms bounce", { 50, 50, 50 }, 100.0f },
        { "ten taps, only the last four intervals count", { 1000, 1000, 1000, 1000, 1000, 500, 500, 500, 500 }, 120.0f },
        { "a 3 s pause starts over", { 500, 3000 }, 120.0f },
        { "after the pause only new intervals count", { 500, 3000, 250 }, 240.0f },
    };
    juce::int64 start = 100000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        varn::test::setParameterValue(*rig.processor, "standaloneBpm", 100.0f);
        start += 10000; // well past any earlier sequence
        now = start;
        control.handleTap();
        for (const auto interval : c.intervals)
        {
            now += interval;
            control.handleTap();
        }
        EXPECT_NEAR(varn::test::getParameterValue(*rig.processor, "standaloneBpm"), c.expected, 0.05f);
        EXPECT_NEAR(static_cast<float>(control.getTempoSlider().getValue()), c.expected, 0.05f);
    }
}

TEST(HeaderLogo, RepeatingTheSameUpdateStateRepaintsNothingAndLeavesTheTimerAlone)
{
    struct CountingLogo : Kordo::UI::LogoComponent
    {
        void paint(juce::Graphics& g) override
        {
            ++paints;
            LogoComponent::paint(g);
        }
        int paints = 0;
    } logo;
    logo.setSize(106, 77);
    WindowHarness harness(logo);

    logo.setUpdateAvailable(true, "1.2.0");
    ASSERT_TRUE(logo.isPulsing());
    logo.holdPulse(); // hold the pulse still so only a repaint asked for by the call would paint
    harness.waitUntilPainted();
    harness.snapshot();

    logo.paints = 0;
    logo.setUpdateAvailable(true, "1.2.0");
    // Whatever the call posted has run, and what it asked to have painted has been painted
    // (frames in a row without a paint).
    ASSERT_TRUE(deliverWhatWasPosted());
    harness.waitUntilStill();
    EXPECT_EQ(logo.paints, 0);
    EXPECT_FALSE(logo.isPulsing()) << "an unchanged state must not restart the pulse";

    logo.setUpdateAvailable(true, "1.3.0");
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return logo.paints > 0; }));
    EXPECT_TRUE(logo.isPulsing());
}

// The three master knobs are automation sliders: once the editor gives them the parameter state
// and their IDs, a right-click offers the eight modulation slots.
TEST(HeaderKnobs, MasterKnobsOfferTheModulationSlots)
{
    HeaderTestRig rig;
    const std::pair<Kordo::UI::AutomationSlider*, const char*> knobs[] = {
        { &rig.header->getInputKnob(), "masterInputGain" },
        { &rig.header->getMasterKnob(), "masterVol" },
        { &rig.header->getPanKnob(), "masterPan" },
    };
    for (const auto& [knob, id] : knobs)
    {
        knob->valueTreeState = &rig.processor->apvts;
        knob->parameterId = id;
        const auto menu = knob->createAutomationMenu();
        juce::PopupMenu::MenuItemIterator items(menu);
        int routes = 0;
        while (items.next())
            if (items.getItem().text.startsWith("Route to Slot "))
                ++routes;
        EXPECT_EQ(routes, 8) << id;
    }
}
