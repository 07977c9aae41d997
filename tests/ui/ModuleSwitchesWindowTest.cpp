// Every module switch of the editor, clicked as a player clicks it in a real window over a real,
// playing processor: lit exactly while its module sounds, whether its parameter is an enable or a
// bypass, and the parameter keeps its own meaning.
#include "EditorTestRig.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

namespace
{
const juce::Colour switchLitColour(0xffffb040);

/** Whether the module sounds, as the engine runs it now. */
using Sounds = std::function<bool(AmpEngine&)>;

Sounds nodeRuns(const char* nodeId)
{
    return [nodeId](AmpEngine& engine) {
        auto* node = engine.graph.getNode(nodeId);
        return node != nullptr && ! node->isBypassed();
    };
}

/** Bypassed, the power amp neither sags nor drives (with the sag and gain set above zero and one). */
bool powerAmpShapes(AmpEngine& engine)
{
    const auto& powerAmp = engine.getPowerAmp();
    return powerAmp.sagAmount > 0.0f && powerAmp.drive != 1.0f;
}

struct ModuleSwitch
{
    int tab;
    const char* parameterId;
    Sounds sounds;
};

class ModuleSwitches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor().prepareToPlay(48000.0, 512);
        // The levels that let the delays and reverbs sound at all, a preamp gain above zero, a
        // power amp that sags and drives, and a cabinet for the dual-microphone pair.
        for (const auto& [id, value] : { std::pair { "delayMix", 0.4f }, { "delay2Mix", 0.4f }, { "reverbMix", 0.4f },
                                         { "reverb2Mix", 0.4f }, { "preampGain", 5.0f }, { "cabType", 1.0f },
                                         { "paSag", 0.3f }, { "paGain", 2.0f } })
            varn::test::setParameterValue(processor(), id, value);
    }

    KordoAudioProcessor& processor() { return *rig.processor; }

    /** What a player waits for after a change: the editor's refresh, the engine's configuration
        and a few blocks of audio. */
    void settle()
    {
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        for (int i = 0; i < 3; ++i)
        {
            WindowHarness::pump(30);
            // However busy the machine, the change has reached the engine before the next block:
            // the update is served now, and the engine's worker has done what the values need.
            processor().handleUpdateNowIfNeeded();
            processor().engine.waitForWorker();
            buffer.clear();
            processor().processBlock(buffer, midi);
        }
        harness.waitUntilPainted();
    }

    /** The button of the switch, scrolled into view: its page's toggle for the parameter, the
        post EQ's "ON", the dual-microphone panel's "DUAL MIC" or the header's LIMITER. */
    juce::Button* buttonOf(const juce::String& id)
    {
        juce::Button* button = nullptr;
        if (id == "masterLimiter")
            button = &rig.child<Kordo::UI::HeaderComponent>().getLimiterButton();
        else if (id == "postEqEnabled")
            button = &rig.child<Kordo::UI::PostFxView>().postEqPanel.enableToggle;
        else if (id == "dualMicEnabled")
            button = dynamic_cast<juce::Button*>(varn::test::findChildWithText(rig.child<Kordo::UI::CabinetView>(), "DUAL MIC"));
        else if (auto* control = varn::test::findChild<Kordo::UI::ParameterControl>(
                     *rig.editor, [&id](Kordo::UI::ParameterControl& c) { return c.parameterId == id && c.isShowing(); }))
            button = &control->toggleButton;

        if (button != nullptr)
            scrollIntoView(*button);
        return button;
    }

    static void scrollIntoView(juce::Component& component)
    {
        if (auto* viewport = component.findParentComponentOfClass<juce::Viewport>())
        {
            const auto area = viewport->getViewedComponent()->getLocalArea(&component, component.getLocalBounds());
            viewport->setViewPosition(0, std::max(0, area.getY() - 60));
        }
    }

    /** What a player sees of a change that needs no sound: the editor's refresh (15 Hz) and the
        post EQ panel's own tick have run, and the window has painted. */
    void showChanges()
    {
        WindowHarness::pump(150);
        harness.waitUntilPainted();
    }

    /** How many pixels of `area` (window coordinates) show the bright accent of a lit title. */
    int brightAccentPixels(juce::Rectangle<int> area)
    {
        return harness.countPixels(area, [](juce::Colour c) { return varn::test::colourDistance(c, switchLitColour) < 40; });
    }

    /** The lit body of a text button or the lamp of a switch, as the window shows it. */
    bool looksLit(juce::Button& button)
    {
        const auto area = harness.boundsInWindow(button);
        const bool lamp = dynamic_cast<juce::ToggleButton*>(&button) != nullptr;
        const juce::Point<int> at = lamp ? juce::Point<int>(area.getX() + 9, area.getCentreY())
                                         : juce::Point<int>(area.getX() + 4, area.getCentreY());
        return varn::test::colourDistance(harness.lastCapture().getPixelAt(at.x, at.y), switchLitColour) < 70;
    }

    EditorTestRig rig;
    WindowHarness harness { *rig.editor };
};
} // namespace

TEST_F(ModuleSwitches, EachIsLitExactlyWhileItsModuleSounds)
{
    using Tab = Kordo::UI::NavigationComponent::Tab;
    const ModuleSwitch switches[] {
        { Tab::rig, "gateEnabled", nodeRuns("gate") },
        { Tab::rig, "compEnabled", nodeRuns("comp") },
        { Tab::rig, "pitchEnabled", nodeRuns("pitch") },
        { Tab::rig, "subOctaveEnabled", nodeRuns("sub_octave") },
        { Tab::rig, "wahEnabled", nodeRuns("wah") },
        { Tab::rig, "formantEnabled", nodeRuns("vocal_formant") },
        { Tab::rig, "boostEnabled", nodeRuns("boost") },
        { Tab::rig, "fuzzEnabled", nodeRuns("fuzz") },
        { Tab::rig, "driveEnabled", nodeRuns("drive") },
        { Tab::rig, "tamerHighEnabled", nodeRuns("resonance_tamer") },
        { Tab::rig, "preEqHpfEnabled", [](AmpEngine& e) { return e.getPreamp().preEqHighPassEnabled; } },
        { Tab::rig, "deepEnabled", [](AmpEngine& e) { return e.getPreamp().deepEnabled; } },
        // Bypass parameters: the switch still lights while the module sounds.
        { Tab::rig, "preampBypass", [](AmpEngine& e) { return e.getPreamp().gain > 0.0f; } },
        { Tab::rig, "powerAmpBypass", powerAmpShapes },
        { Tab::synth, "synthEnabled", nodeRuns("synth") },
        { Tab::fx, "chorusEnabled", nodeRuns("chorus") },
        { Tab::fx, "flangerEnabled", nodeRuns("flanger") },
        { Tab::fx, "phaserEnabled", nodeRuns("phaser") },
        { Tab::fx, "tremoloEnabled", nodeRuns("tremolo") },
        { Tab::fx, "delayEnabled", nodeRuns("delay") },
        { Tab::fx, "delay2Enabled", nodeRuns("delay2") },
        { Tab::fx, "reverbEnabled", nodeRuns("reverb") },
        { Tab::fx, "reverb2Enabled", nodeRuns("reverb2") },
        { Tab::fx, "stereoEnabled", nodeRuns("stereo_suite") },
        { Tab::fx, "microPitchEnabled", nodeRuns("micro_pitch") },
        { Tab::fx, "postEqEnabled", nodeRuns("post_eq") },
        { Tab::cabinet, "dualMicEnabled", nodeRuns("dual_cab") },
        { Tab::rig, "masterLimiter", nodeRuns("limiter") },
    };

    for (const auto& s : switches)
    {
        SCOPED_TRACE(s.parameterId);
        harness.click(rig.tabButton(s.tab));
        auto* button = buttonOf(s.parameterId);
        ASSERT_NE(button, nullptr) << "no switch shown for " << s.parameterId;

        // From the parameter at 0, one click each way, as a player tries a switch.
        varn::test::setParameterValue(processor(), s.parameterId, 0.0f);
        settle();
        for (int click = 0; click < 3; ++click)
        {
            const bool sounds = s.sounds(processor().engine);
            EXPECT_EQ(button->getToggleState(), sounds) << "after click " << click;
            EXPECT_EQ(looksLit(*button), sounds) << "after click " << click;
            if (click == 2)
                break;

            const float before = varn::test::getParameterValue(processor(), s.parameterId);
            harness.click(*button);
            settle();
            EXPECT_NE(varn::test::getParameterValue(processor(), s.parameterId), before)
                << "the click did not reach the parameter";
            EXPECT_NE(s.sounds(processor().engine), sounds) << "the click did not switch the module";
        }
        if (std::string_view(s.parameterId) == "powerAmpBypass")
            harness.snapshot("power_amp_sounding");
    }
}

// A card reads as on exactly while its module is: its title bright amber then, faded otherwise, as
// its controls are. A switch that sets something inside a module (sync, stagger, the synth's dry
// path) shows its position but is not lit while the module rests.
TEST_F(ModuleSwitches, ACardAndTheSwitchesOnItFollowTheirModule)
{
    using Tab = Kordo::UI::NavigationComponent::Tab;
    struct Card
    {
        int tab;
        const char* moduleSwitch;
        const char* title; // null: the post EQ, which draws its own title
        bool onWhileParameterOff = false;
    };
    const Card cards[] {
        { Tab::fx, "chorusEnabled", "CHORUS" },
        { Tab::fx, "delay2Enabled", "DELAY 2" },
        { Tab::fx, "microPitchEnabled", "STEREO & DOUBLER" },
        { Tab::fx, "postEqEnabled", nullptr },
        { Tab::rig, "driveEnabled", "DRIVE STUDIO" },
        { Tab::rig, "powerAmpBypass", "POWER AMP", true },
        { Tab::synth, "synthEnabled", "SYSTEM MASTER" },
    };
    varn::test::setParameterValue(processor(), "stereoEnabled", 0.0f);
    for (const auto& card : cards)
    {
        SCOPED_TRACE(card.moduleSwitch);
        harness.click(rig.tabButton(card.tab));
        juce::Component* title = nullptr;
        juce::Rectangle<int> titleArea;
        if (card.title != nullptr)
        {
            title = varn::test::findChildWithText(*rig.editor, card.title);
            ASSERT_NE(title, nullptr);
            scrollIntoView(*title);
        }
        else
            scrollIntoView(rig.child<Kordo::UI::PostFxView>().postEqPanel);
        for (const bool on : { false, true })
        {
            varn::test::setParameterValue(processor(), card.moduleSwitch, on != card.onWhileParameterOff ? 1.0f : 0.0f);
            showChanges();
            if (title != nullptr)
                titleArea = harness.boundsInWindow(*title);
            else
            {
                auto& eq = rig.child<Kordo::UI::PostFxView>().postEqPanel;
                titleArea = harness.boundsInWindow(eq).withTrimmedLeft(15).withTrimmedTop(6).withSize(70, 25);
            }
            harness.capture();
            if (on)
                EXPECT_GT(brightAccentPixels(titleArea), 20) << "the title of a sounding module is lit";
            else
                EXPECT_EQ(brightAccentPixels(titleArea), 0) << "the title of a resting module is faded";
        }
        if (card.title != nullptr && juce::String(card.title) == "STEREO & DOUBLER")
            harness.snapshot("doubler_off");
    }

    // A bypassed preamp runs no clip stage but still its trim, level, gauge and engine: those stay
    // lit, the card says so, and the note fits the card without covering a control.
    harness.click(rig.tabButton(Tab::rig));
    auto& rigPage = rig.child<Kordo::UI::RigView>();
    varn::test::setParameterValue(processor(), "preampBypass", 1.0f);
    scrollIntoView(*rigPage.sectionLabels[6]); // the preamp card, whole
    showChanges();
    EXPECT_TRUE(rigPage.bypassNote.isShowing());
    EXPECT_FALSE(rigPage.findControl("preampGain")->isEnabled());
    EXPECT_TRUE(rigPage.findControl("inputGain")->isEnabled());
    varn::test::expectEverythingFits(rigPage, "rig page, preamp bypassed");
    harness.snapshot("preamp_bypassed");
    varn::test::setParameterValue(processor(), "preampBypass", 0.0f);

    struct Setting
    {
        int tab;
        const char* moduleSwitch;
        const char* settingSwitch;
        std::vector<std::pair<const char*, float>> alongside;
    };
    const Setting settings[] {
        { Tab::fx, "delayEnabled", "delayCrystalOffset", { { "delayType", 4.0f } } },
        { Tab::synth, "synthArpEnabled", "synthArpSync", { { "synthEnabled", 1.0f } } },
        { Tab::synth, "synthEnabled", "synthDryEnabled", {} },
    };
    for (const auto& setting : settings)
    {
        SCOPED_TRACE(setting.settingSwitch);
        harness.click(rig.tabButton(setting.tab));
        for (const auto& [id, value] : setting.alongside)
            varn::test::setParameterValue(processor(), id, value);
        varn::test::setParameterValue(processor(), setting.settingSwitch, 1.0f);
        auto* button = buttonOf(setting.settingSwitch);
        ASSERT_NE(button, nullptr);
        for (const bool moduleOn : { false, true })
        {
            varn::test::setParameterValue(processor(), setting.moduleSwitch, moduleOn ? 1.0f : 0.0f);
            showChanges();
            EXPECT_TRUE(button->getToggleState());
            EXPECT_EQ(button->isEnabled(), moduleOn);
            EXPECT_EQ(looksLit(*button), moduleOn) << (moduleOn ? "module on" : "module off");
            if (! moduleOn && std::string_view(setting.settingSwitch) == "delayCrystalOffset")
                harness.snapshot("stagger_on_delay_off");
        }
    }
}
