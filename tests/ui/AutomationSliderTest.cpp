// The knob's right-click routing into the modulation slots and its stepped wheel, against the
// real processor's parameters; the menu and the wheel also through a real window.
#include "support/ProcessorTestSupport.h"
#include "tests/ui/PopupMenuTestKit.h"

#include "processor/ModulationDestinations.h"
#include "ui/shell/AutomationSlider.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <gtest/gtest.h>

using Kordo::UI::AutomationSlider;
using Kordo::UI::getModDestinationIndex;
using namespace varn::test;

namespace
{
struct AutomationSliderTest : ::testing::Test
{
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    juce::AudioProcessorValueTreeState& state = processor->apvts;

    void armSlider(AutomationSlider& slider, const juce::String& id)
    {
        slider.valueTreeState = &state;
        slider.parameterId = id;
    }

    ParameterChangeLog logSlot(int slot)
    {
        const auto prefix = "modSlot" + juce::String(slot);
        return ParameterChangeLog(state, { prefix + "Dest", prefix + "Source", prefix + "Depth" });
    }
};

struct AutomationSliderWindowTest : AutomationSliderTest
{
    KelvarisLookAndFeel laf;
};
} // namespace

TEST(AutomationSliderDestinations, EveryModulatableIdGivesItsIndexAndAnythingElseZero)
{
    struct Case
    {
        const char* id;
        int index;
    };
    for (const auto& c : { Case { "preampGain", 1 }, Case { "masterVol", 148 }, Case { "aiTemperature", 176 },
                           Case { "tamerHighDepth", 0 }, Case { "PreampGain", 0 }, Case { "", 0 },
                           Case { "preampGain ", 0 } })
        EXPECT_EQ(getModDestinationIndex(c.id), c.index) << '"' << c.id << '"';

    // The knob's menu and the slots' choice lists read one table: each of its IDs finds its row.
    const auto& table = varn::getModulationDestinations();
    for (int index = 1; index < varn::numModulationDestinations; ++index)
        EXPECT_EQ(getModDestinationIndex(table[(size_t) index].parameterId), index) << table[(size_t) index].parameterId;
}

TEST_F(AutomationSliderTest, RoutingMenuOffersEightSlotsTickedWhereTheSlotAlreadyPointsHere)
{
    setParameterValue(*processor, "modSlot2Dest", 176.0f);
    setParameterValue(*processor, "modSlot5Dest", 176.0f);
    setParameterValue(*processor, "modSlot6Dest", 175.0f); // a neighbour is not this parameter

    AutomationSlider slider;
    armSlider(slider, "aiTemperature");
    const auto entries = entriesOf(slider.createAutomationMenu());
    ASSERT_EQ(entries.size(), 8u);
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto& entry = entries[(size_t) slot - 1];
        EXPECT_EQ(entry.id, slot);
        EXPECT_EQ(entry.text, "Route to Slot " + juce::String(slot));
        EXPECT_TRUE(entry.enabled);
        EXPECT_EQ(entry.ticked, slot == 2 || slot == 5) << "slot " << slot;
    }
}

TEST_F(AutomationSliderTest, RoutingMenuExplainsAnUnmodulatableParameterAndIsEmptyWhenNotArmed)
{
    AutomationSlider slider;
    armSlider(slider, "tamerHighDepth");
    const auto entries = entriesOf(slider.createAutomationMenu());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text, "Modulation not supported for this parameter");
    EXPECT_FALSE(entries[0].enabled);
    EXPECT_FALSE(entries[0].ticked);

    AutomationSlider withoutState;
    withoutState.parameterId = "preampGain";
    EXPECT_EQ(withoutState.createAutomationMenu().getNumItems(), 0);

    AutomationSlider withoutId;
    withoutId.valueTreeState = &state;
    EXPECT_EQ(withoutId.createAutomationMenu().getNumItems(), 0);
}

TEST_F(AutomationSliderTest, RoutingWritesDestinationThenSourceAndDepthOnlyIntoAnEmptySlot)
{
    struct Case
    {
        const char* what;
        float sourceBefore;
        juce::StringArray heard;
    };
    const Case cases[] {
        { "slot without source", 0.0f, { "modSlot4Dest=104.00", "modSlot4Source=1.00", "modSlot4Depth=0.50" } },
        { "slot fed by the envelope follower", 3.0f, { "modSlot4Dest=104.00" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        setParameterValue(*processor, "modSlot4Dest", 0.0f);
        setParameterValue(*processor, "modSlot4Source", c.sourceBefore);
        setParameterValue(*processor, "modSlot4Depth", -0.25f);

        AutomationSlider slider;
        armSlider(slider, "delayMix");
        auto log = logSlot(4);
        slider.routeToSlot(4);
        EXPECT_EQ(log.changes, c.heard);
        EXPECT_FLOAT_EQ(getParameterValue(*processor, "modSlot4Source"), c.sourceBefore == 0.0f ? 1.0f : c.sourceBefore);
    }

    // Routing again into a slot that already points here rewrites the same destination and
    // leaves the source it now has alone.
    AutomationSlider slider;
    armSlider(slider, "delayMix");
    slider.routeToSlot(4);
    EXPECT_FLOAT_EQ(getParameterValue(*processor, "modSlot4Dest"), 104.0f);
    EXPECT_FLOAT_EQ(getParameterValue(*processor, "modSlot4Source"), 3.0f);
}

TEST_F(AutomationSliderWindowTest, RightClickOpensTheMenuDismissingWritesNothingAndAKeyedChoiceRoutes)
{
    AutomationSlider slider;
    slider.setLookAndFeel(&laf);
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    armSlider(slider, "preampGain");
    juce::AudioProcessorValueTreeState::SliderAttachment attachment(state, "preampGain", slider);
    slider.setSize(80, 80);
    WindowHarness harness(slider);
    focusWindow(harness.window()); // the player's window has the focus when they click
    const double valueBefore = slider.getValue();
    auto log = logSlot(3);

    harness.rightClick(slider, { 40, 40 });
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr) << "no menu after a right click";
    EXPECT_EQ(slider.getValue(), valueBefore) << "the right click also dragged the knob";
    pressInMenu(*menu, juce::KeyPress(juce::KeyPress::escapeKey));
    ASSERT_TRUE(waitUntilMenusClosed());
    EXPECT_TRUE(log.changes.isEmpty()) << log.changes.joinIntoString(", ");

    harness.rightClick(slider, { 40, 40 });
    menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 3; ++i)
        pressInMenu(*menu, juce::KeyPress(juce::KeyPress::downKey));
    harness.snapshotOf(*menu, "menu");
    pressInMenu(*menu, juce::KeyPress(juce::KeyPress::returnKey));
    ASSERT_TRUE(waitUntilMenusClosed());
    EXPECT_EQ(log.changes, juce::StringArray({ "modSlot3Dest=1.00", "modSlot3Source=1.00", "modSlot3Depth=0.50" }));
    slider.setLookAndFeel(nullptr);
}

TEST_F(AutomationSliderWindowTest, SliderDestroyedWhileItsMenuIsOpenIgnoresTheLateChoice)
{
    juce::Component holder;
    holder.setSize(80, 80);
    auto slider = std::make_unique<AutomationSlider>();
    slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    armSlider(*slider, "preampGain");
    slider->setBounds(holder.getLocalBounds());
    holder.addAndMakeVisible(*slider);
    WindowHarness harness(holder);
    focusWindow(harness.window());
    auto log = logSlot(1);

    harness.rightClick(*slider, { 40, 40 });
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    juce::Component::SafePointer<juce::Component> menuAlive(menu);
    slider.reset();
    // The choice arrives after the slider has gone (a host closing the editor mid-menu).
    ASSERT_NE(menuAlive, nullptr);
    closeMenuWith(*menuAlive, 1);
    EXPECT_TRUE(waitUntilMenusClosed());
    EXPECT_TRUE(log.changes.isEmpty()) << log.changes.joinIntoString(", ");
}

TEST_F(AutomationSliderWindowTest, WheelMovesWholeStepsTrackPadsCollectAndNotchesStepOnce)
{
    AutomationSlider slider;
    slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange(0.0, 10.0, 1.0);
    slider.setValue(5.0);
    slider.setSize(60, 60);
    WindowHarness harness(slider);

    auto wheel = [&](float dx, float dy, bool smooth)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        details.isSmooth = smooth;
        harness.wheel(slider, { 30, 30 }, details);
        return slider.getValue();
    };

    // A track pad: 0.05 a time counts 0.25 each, a step once a whole one has gathered.
    EXPECT_EQ(wheel(0, 0.05f, true), 5.0);
    EXPECT_EQ(wheel(0, 0.05f, true), 5.0);
    EXPECT_EQ(wheel(0, 0.05f, true), 5.0);
    EXPECT_EQ(wheel(0, 0.05f, true), 6.0);
    EXPECT_NEAR(slider.wheelAccumulator, 0.0f, 1.0e-5f);

    // A notched wheel: one step per notch, whatever size the system gives the notch.
    EXPECT_EQ(wheel(0, 0.05f, false), 7.0);
    EXPECT_EQ(wheel(0, 3.0f, false), 8.0);
    EXPECT_EQ(wheel(0, -0.5f, false), 7.0);
    // Sideways only: right is down.
    EXPECT_EQ(wheel(0.5f, 0, false), 6.0);
    // The range still holds at the ends.
    for (int i = 0; i < 6; ++i)
        wheel(0, 1.0f, false);
    EXPECT_EQ(slider.getValue(), 10.0);
    EXPECT_EQ(wheel(0, 0, false), 10.0);
}

TEST_F(AutomationSliderWindowTest, ContinuousSliderWheelsAsTheFrameworksSliderDoes)
{
    juce::Component holder;
    holder.setSize(120, 60);
    AutomationSlider ours;
    juce::Slider framework;
    for (auto* s : { static_cast<juce::Slider*>(&ours), &framework })
    {
        s->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        s->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        s->setRange(0.0, 1.0, 0.0);
        s->setValue(0.5);
        holder.addAndMakeVisible(*s);
    }
    ours.setBounds(0, 0, 60, 60);
    framework.setBounds(60, 0, 60, 60);
    WindowHarness harness(holder);
    focusWindow(harness.window());

    for (const auto& [dx, dy, smooth] : { std::tuple { 0.0f, 0.05f, true }, std::tuple { 0.0f, 0.5f, false },
                                          std::tuple { 0.3f, 0.0f, false }, std::tuple { 0.0f, -0.2f, true } })
    {
        juce::MouseWheelDetails details {};
        details.deltaX = dx;
        details.deltaY = dy;
        details.isSmooth = smooth;
        harness.wheel(ours, { 30, 30 }, details);
        harness.wheel(framework, { 30, 30 }, details);
        EXPECT_DOUBLE_EQ(ours.getValue(), framework.getValue()) << dx << ", " << dy;
    }
    EXPECT_NE(ours.getValue(), 0.5) << "the wheel did not reach the sliders";
}

TEST_F(AutomationSliderWindowTest, AWheelNotchTurnsAKnobAHundredthOfItsTravelAndAStepwiseKnobOneStep)
{
    // Bound to the real parameters as the pages bind them, so each knob has its parameter's range.
    juce::Component holder;
    holder.setSize(180, 60);
    AutomationSlider highCut, semitones, ratio;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> attachments;
    int x = 0;
    for (const auto& [slider, id] : { std::pair { &highCut, "cabHighCut" }, { &semitones, "pitchSemitones" },
                                      { &ratio, "compRatio" } })
    {
        slider->setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        armSlider(*slider, id);
        attachments.push_back(std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, id, *slider));
        slider->setBounds(x, 0, 60, 60);
        holder.addAndMakeVisible(*slider);
        x += 60;
    }
    WindowHarness harness(holder);
    focusWindow(harness.window());

    const auto notches = [&](AutomationSlider& slider, int count) {
        juce::MouseWheelDetails details {};
        details.deltaY = count > 0 ? 0.2f : -0.2f;
        for (int i = 0; i < std::abs(count); ++i)
            harness.wheel(slider, { 30, 30 }, details);
        return getParameterValue(*processor, slider.parameterId);
    };

    // High Cut, 1 to 20 kHz, at its top: ten notches down take it a tenth of the way (1.9 kHz),
    // and ten up bring it back.
    EXPECT_NEAR(notches(highCut, -10), 18100.0f, 0.5f);
    EXPECT_NEAR(notches(highCut, 10), 20000.0f, 0.5f);
    // Whole semitones, one per notch, both ways, and the range holds at its end.
    EXPECT_EQ(notches(semitones, 3), 3.0f);
    EXPECT_EQ(notches(semitones, -5), -2.0f);
    EXPECT_EQ(notches(semitones, -40), -24.0f);
    // Ratio 1 to 20 from 4: a notch is 0.19.
    EXPECT_NEAR(notches(ratio, 1), 4.19f, 0.001f);

    // A track pad's small deltas gather into notches as before.
    juce::MouseWheelDetails swipe {};
    swipe.deltaY = 0.05f;
    swipe.isSmooth = true;
    for (int i = 0; i < 4; ++i)
        harness.wheel(semitones, { 30, 30 }, swipe);
    EXPECT_EQ(getParameterValue(*processor, "pitchSemitones"), -23.0f);
}

TEST(AutomationSliderWheel, ANotchFollowsTheKnobsSkewAndAlwaysMovesAtLeastOneInterval)
{
    AutomationSlider skewed;
    skewed.setRange(20.0, 20000.0, 0.01);
    skewed.setSkewFactorFromMidPoint(1000.0);
    skewed.setValue(1000.0);
    // Half way round the knob is 1 kHz; a hundredth further round is where the knob's own
    // mapping puts 0.51 of its travel, not 1 kHz plus a hundredth of the range.
    EXPECT_NEAR(skewed.valueAfterWheelNotches(1), skewed.proportionOfLengthToValue(0.51), 0.01);
    EXPECT_NEAR(skewed.valueAfterWheelNotches(-1), skewed.proportionOfLengthToValue(0.49), 0.01);

    // A range of a few intervals still moves by a whole interval per notch.
    AutomationSlider coarse;
    coarse.setRange(0.0, 0.05, 0.01);
    coarse.setValue(0.02);
    EXPECT_NEAR(coarse.valueAfterWheelNotches(1), 0.03, 1e-9);
    EXPECT_NEAR(coarse.valueAfterWheelNotches(-1), 0.01, 1e-9);
}
