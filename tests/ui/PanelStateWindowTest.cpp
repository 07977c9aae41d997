// Every page shows the state the rig plays, however the change came: a panel's own switch, a
// parameter moved as automation moves it, a preset loaded with the page showing. Each of these
// first repaints a part of a panel (the switch, a knob), and the window may draw that part before
// the panel's own tick comes to draw the rest; the tests let it do so at once. Then the window is
// left to its own ticks and compared, pixel by pixel, with a fresh paint of everything: a panel
// that kept some of the state before the change differs.
#include "EditorTestRig.h"

#include "presets/factory/FactoryPresetSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <vector>

using namespace varn::test;
using Tab = Kordo::UI::NavigationComponent::Tab;

namespace
{
class PanelState : public ::testing::Test
{
protected:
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

    void show(Tab tab)
    {
        harness->click(rig->tabButton(tab));
        harness->mouseExit();
        // No text field has the keys, so no caret blinks between the two captures.
        rig->editor->grabKeyboardFocus();
        harness->waitUntilStill();
    }

    static inline std::unique_ptr<EditorTestRig> rig;
    static inline std::unique_ptr<WindowHarness> harness;
};

/** The first `count` presets of the factory set, each once, in the set's order: the first ten
    switch the post EQ on and off and change cabinet, compressor and curve from one to the next. */
std::vector<std::pair<juce::String, juce::String>> firstFactoryPresets(size_t count)
{
    std::vector<std::pair<juce::String, juce::String>> presets;
    std::set<juce::String> seen;
    for (const auto& write : Kordo::AI::factoryPresetSet())
        if (presets.size() < count && seen.insert(write.name).second)
            presets.emplace_back(write.name, write.category);
    return presets;
}
} // namespace

TEST_F(PanelState, APanelSwitchedOnOrOffShowsItsNewStateWhole)
{
    struct Case
    {
        const char* what;
        Tab tab;
        const char* parameter;
        float on, off;
        /** The panel's own switch, where the case toggles it rather than automating the parameter. */
        std::function<juce::Button*()> panelSwitch;
    };
    const Case cases[] {
        { "post EQ by its switch", Tab::fx, "postEqEnabled", 1.0f, 0.0f,
          [] { return &rig->child<Kordo::UI::PostFxView>().postEqPanel.enableToggle; } },
        { "post EQ automated", Tab::fx, "postEqEnabled", 1.0f, 0.0f, {} },
        { "compressor curve", Tab::rig, "compEnabled", 1.0f, 0.0f, {} },
        { "cabinet picture and dual microphones", Tab::cabinet, "dualMicEnabled", 1.0f, 0.0f, {} },
        { "acoustic EQ", Tab::profiler, "targetProfile", 7.0f, 4.0f, {} }, // "Acoustic Sim", "Strat"
        { "synth", Tab::synth, "synthEnabled", 1.0f, 0.0f, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.tab);
        for (const bool on : { true, false, true, false })
        {
            const float target = on ? c.on : c.off;
            if (c.panelSwitch)
                c.panelSwitch()->setToggleState(on, juce::sendNotificationSync); // as its click does
            else
                setParameterValue(*rig->processor, c.parameter, target);
            ASSERT_FLOAT_EQ(getParameterValue(*rig->processor, c.parameter), target);
            harness->paintPendingNow();

            const auto name = juce::String(c.parameter) + (on ? "_on" : "_off");
            EXPECT_EQ(harness->pixelsUnlikeAFreshPaint(name), 0)
                << c.what << (on ? " switched on" : " switched off") << " still shows some of its previous state";
        }
    }
}

TEST_F(PanelState, EveryPresetSteppedToShowsWholeOnThePageShowing)
{
    const auto presets = firstFactoryPresets(10);
    ASSERT_EQ(presets.size(), 10u);
    for (const auto tab : { Tab::fx, Tab::rig, Tab::cabinet, Tab::profiler })
    {
        SCOPED_TRACE("tab " + std::to_string(static_cast<int>(tab)));
        show(tab);
        for (const auto& [name, category] : presets)
        {
            SCOPED_TRACE(name.toStdString());
            ASSERT_TRUE(rig->processor->presetManager->loadPreset(name, category));
            harness->paintPendingNow();
            const auto snapshot = "tab" + juce::String(static_cast<int>(tab)) + "_" + name.replaceCharacter(' ', '_');
            EXPECT_EQ(harness->pixelsUnlikeAFreshPaint(snapshot), 0) << name << " is shown partly as the preset before it";
        }
    }
}
