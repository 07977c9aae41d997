// The rig page in the real editor window, and the compressor display's repaint rule on screen.
#include "EditorTestRig.h"

#include "tests/processor/ParamsTestProcessor.h"
#include "ui/pages/CompressorGraphComponent.h"
#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/TimerWhileShowing.h"

#include <gtest/gtest.h>

#include <map>

using namespace varn::test;
using Kordo::UI::CompressorGraphComponent;
using Kordo::UI::RigView;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes

Kordo::UI::ParameterControl& controlOf(RigView& page, const juce::String& id)
{
    if (auto* found = page.findControl(id))
        return *found;
    throw std::runtime_error(("no control for " + id).toStdString());
}

/** Where the display draws an input and output level, in its own coordinates. */
juce::Point<int> displayPoint(const juce::Component& display, float inputDb, float outputDb)
{
    const auto area = display.getLocalBounds().toFloat().reduced(2.0f);
    const float x = area.getX() + area.getWidth() * (inputDb + 60.0f) / 66.0f;
    const float y = area.getBottom() - area.getHeight() * (outputDb + 60.0f) / 66.0f;
    return { static_cast<int>(x), static_cast<int>(y) };
}
} // namespace

TEST(RigPageWindow, ShowsCardsAndTheFetCurveAndDimsTheCompressorByItsSwitch)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& page = rig.child<RigView>();
    auto& processor = *rig.processor;
    harness.click(rig.tabButton(3));

    setParameterValue(processor, "compEnabled", 1.0f);
    setParameterValue(processor, "compMode", 1.0f);
    setParameterValue(processor, "compThreshold", -18.0f);
    setParameterValue(processor, "compRatio", 4.0f);
    setParameterValue(processor, "compGain", 0.0f);
    WindowHarness::pump(pastOneRefresh);
    harness.waitUntilPainted();
    harness.snapshot("rig");

    auto& display = *page.compressorGraph;
    EXPECT_EQ(display.mode, 1);
    harness.expectPixel(page, PixelProbe { "card fill", { 300, 100 }, juce::Colour(0xff18181b), 6 });
    harness.expectPixel(display, PixelProbe { "curve at -6 dB in, -15 dB out", displayPoint(display, -6.0f, -15.0f),
                                              juce::Colour(0xffffb040), 24 });
    harness.expectPixel(display, PixelProbe { "display body", displayPoint(display, -3.0f, -40.0f),
                                              juce::Colour(0xff121215), 6 });

    // Switched off by the host, the compressor dims; its own switch still answers a click.
    auto& compSwitch = controlOf(page, "compEnabled");
    setParameterValue(processor, "compEnabled", 0.0f);
    WindowHarness::pumpUntil([&] { return ! controlOf(page, "compRatio").isEnabled(); });
    EXPECT_FLOAT_EQ(display.getAlpha(), 0.4f);
    EXPECT_FALSE(controlOf(page, "compRatio").isEnabled());
    EXPECT_FLOAT_EQ(compSwitch.getAlpha(), 1.0f);
    harness.waitUntilPainted();
    harness.snapshot("comp_off");

    harness.click(compSwitch.toggleButton);
    EXPECT_EQ(getParameterValue(processor, "compEnabled"), 1.0f);
    WindowHarness::pumpUntil([&] { return controlOf(page, "compRatio").isEnabled(); });
    EXPECT_FLOAT_EQ(display.getAlpha(), 1.0f);
    EXPECT_TRUE(controlOf(page, "compRatio").isEnabled());

    // The pre-EQ's switch, captioned by what it stops, dims its low cut alone: the shelf and the
    // peaks play on, and look it, and so does the card's title.
    auto& hpfSwitch = controlOf(page, "preEqHpfEnabled");
    EXPECT_EQ(hpfSwitch.toggleButton.getButtonText(), "HPF");
    harness.click(hpfSwitch.toggleButton);
    EXPECT_EQ(getParameterValue(processor, "preEqHpfEnabled"), 0.0f);
    WindowHarness::pumpUntil([&] { return ! controlOf(page, "preEqHpfFreq").isEnabled(); });
    EXPECT_FLOAT_EQ(controlOf(page, "preEqHpfFreq").getAlpha(), 0.4f);
    for (const char* playing : { "preEqLsFreq", "preEqLsGain", "preEqP1Freq", "preEqP1Gain", "preEqP1Q", "preEqP2Freq",
                                 "preEqP2Gain", "preEqP2Q" })
    {
        EXPECT_TRUE(controlOf(page, playing).isEnabled()) << playing;
        EXPECT_FLOAT_EQ(controlOf(page, playing).getAlpha(), 1.0f) << playing;
    }
    EXPECT_FLOAT_EQ(page.sectionLabels[0]->getAlpha(), 1.0f);
    harness.waitUntilPainted();
    harness.snapshot("low_cut_off");
    harness.click(hpfSwitch.toggleButton);

    // The narrowest editor still shows three columns, the display inside its card.
    rig.editor->setSize(1000, 750);
    harness.window().setSize(1000, 750);
    harness.waitUntilPainted();
    harness.snapshot("narrowest");
    EXPECT_EQ(page.getWidth(), 970);
    EXPECT_TRUE(page.sectionBounds[1].contains(display.getBounds()));
}

namespace
{
struct CountingCompressorGraph : CompressorGraphComponent
{
    using CompressorGraphComponent::CompressorGraphComponent;
    void paint(juce::Graphics& g) override
    {
        ++paints;
        CompressorGraphComponent::paint(g);
    }
    int paints = 0;
};
} // namespace

TEST(RigPageWindow, AWheelGestureThatScrollsThePageStaysAPageScrollAsKnobsSlideUnderThePointer)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& page = rig.child<RigView>();
    harness.click(rig.tabButton(3));
    auto* viewport = page.findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE(viewport, nullptr);
    ASSERT_GT(page.getHeight(), viewport->getViewHeight()) << "the rig page scrolls at the editor's size";
    viewport->setViewPosition(0, 0);

    std::map<juce::String, double> values;
    for (const auto& control : page.controls)
        values[control->parameterId] = control->slider.getValue();
    auto knobMoved = [&] {
        for (const auto& control : page.controls)
            if (control->slider.getValue() != values[control->parameterId])
                return control->parameterId;
        return juce::String();
    };
    auto knobUnder = [&](juce::Point<int> inViewport) -> Kordo::UI::AutomationSlider* {
        auto* under = page.getComponentAt(page.getLocalPoint(viewport, inViewport));
        return dynamic_cast<Kordo::UI::AutomationSlider*>(under);
    };

    // The pointer rests near the top of the view, in the column of the preamp's Gauge knob, while
    // notch after notch scrolls the page down: the knobs of every lower row pass under it.
    const auto& gauge = controlOf(page, "stringGauge").slider;
    const juce::Point<int> pointer { viewport->getLocalPoint(&gauge, gauge.getLocalBounds().getCentre()).x, 30 };
    ASSERT_EQ(knobUnder(pointer), nullptr) << "the gesture starts over the page, not a knob";
    juce::MouseWheelDetails notch {};
    notch.deltaY = -0.25f;
    int overKnobs = 0;
    for (int i = 0; i < 200 && viewport->getViewPositionY() < page.getHeight() - viewport->getViewHeight(); ++i)
    {
        const bool overKnob = knobUnder(pointer) != nullptr;
        const int before = viewport->getViewPositionY();
        harness.wheel(*viewport, pointer, notch, i == 0 ? -1 : 40);
        ASSERT_EQ(knobMoved(), juce::String()) << "notch " << i << " turned a knob that slid under the pointer";
        ASSERT_GT(viewport->getViewPositionY(), before) << "notch " << i << (overKnob ? " over a knob" : "") << " scrolled nothing";
        overKnobs += overKnob ? 1 : 0;
    }
    EXPECT_GT(overKnobs, 0) << "knobs passed under the pointer while the page scrolled";

    // A knob under the resting pointer: after a pause the wheel is meant for it, and turns it.
    viewport->setViewPosition(0, viewport->getViewPositionY() - 200);
    int y = 0;
    while (y < viewport->getViewHeight() && knobUnder({ pointer.x, y }) == nullptr)
        ++y;
    auto* knob = knobUnder({ pointer.x, y + 10 });
    ASSERT_NE(knob, nullptr);
    const double value = knob->getValue();
    const int scrolled = viewport->getViewPositionY();
    auto turn = notch;
    turn.deltaY = value > knob->getMinimum() ? -0.25f : 0.25f;
    harness.wheel(*viewport, { pointer.x, y + 10 }, turn, 1000);
    EXPECT_NE(knob->getValue(), value) << "a new gesture over a knob turns it";
    EXPECT_EQ(viewport->getViewPositionY(), scrolled);
    harness.snapshot("knob_turned");
}

TEST(CompressorGraphWindow, RepaintsOnlyWhenAValueMovesByMoreThanAHundredth)
{
    // Continuous parameters, so a tiny step reaches the display as it is; the mode may run past
    // the four topologies.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterInt>(juce::ParameterID { "compMode", 1 }, "Mode", 0, 9, 1));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "compThreshold", 1 }, "Thresh",
                                                           juce::NormalisableRange<float>(-60.0f, 0.0f), -18.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "compRatio", 1 }, "Ratio",
                                                           juce::NormalisableRange<float>(0.5f, 20.0f), 4.0f));
    ParamsTestProcessor processor(std::move(layout));
    KelvarisLookAndFeel laf;
    CountingCompressorGraph display(processor.state);
    display.setLookAndFeel(&laf);
    display.setSize(216, 204);
    WindowHarness harness(display);
    WindowHarness::pump(100);

    const auto paintsAfter = [&](const char* id, float value)
    {
        const int before = display.paints;
        processor.set(id, value);
        // A tick of the display's timer has looked at the value, and the window has painted what
        // it asked for (frames in a row without a paint).
        const auto ticks = Kordo::UI::TimerWhileShowing::ticksSoFar();
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return Kordo::UI::TimerWhileShowing::ticksSoFar() > ticks; }));
        harness.waitUntilStill();
        return display.paints - before;
    };
    EXPECT_EQ(paintsAfter("compThreshold", -17.995f), 0);
    EXPECT_NEAR(display.threshold, -18.0f, 1.0e-4f);
    EXPECT_GT(paintsAfter("compThreshold", -17.975f), 0);
    EXPECT_NEAR(display.threshold, -17.975f, 1.0e-4f);

    // A mode past the last topology is clamped to it; a ratio below 1 draws the unity line.
    EXPECT_GT(paintsAfter("compMode", 7.0f), 0);
    EXPECT_EQ(display.mode, 3);
    EXPECT_GT(paintsAfter("compRatio", 0.5f), 0);
    EXPECT_EQ(display.makeupGain, 0.0f); // no makeup parameter: the fallback
    harness.waitUntilPainted();
    harness.snapshot("unity");
    const auto onUnity = displayPoint(display, -6.0f, -6.0f);
    harness.expectPixel(display, PixelProbe { "curve on the unity line", onUnity, juce::Colour(0xffffb040), 24 });
    display.setLookAndFeel(nullptr);
}
