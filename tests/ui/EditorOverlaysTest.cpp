// The editor's overlays in a real window: the one opened last stands in front, SETTINGS opens the
// standalone audio settings over a device manager the test makes, and the control-room gain
// reaches the engine and "hardware_settings.xml".
#include "EditorTestRig.h"
#include "OverlayTestSupport.h"

#include "ui/shell/AboutModal.h"
#include "ui/shell/AudioSettingsModal.h"

#include <gtest/gtest.h>

#include <cmath>

using varn::test::EditorTestRig;
using varn::test::StandaloneScope;
using varn::test::UserFilesScope;
using varn::test::WindowHarness;
using VarnAmp::AudioSettingsModal;

namespace
{
// JUCE keeps children in back-to-front order, so a higher index is painted later and lies in
// front. Always-on-top children are skipped, because they stay above ordinary siblings whatever is
// brought forward. The overlay must be a direct child of the editor: otherwise indexOf gives -1
// and the comparisons fail.
void expectFrontMost(KordoAudioProcessorEditor& editor, juce::Component& overlay)
{
    EXPECT_TRUE(overlay.isVisible());
    const auto& children = editor.getChildren();
    for (auto* c : children)
        if (c != &overlay && ! c->isAlwaysOnTop())
        {
            EXPECT_GT(children.indexOf(&overlay), children.indexOf(c))
                << typeid(*c).name() << " is above " << typeid(overlay).name();
        }
}

// Reads the file afresh at each call. A file that cannot be opened reads as an empty string, so a
// missing file shows up as a failed comparison.
juce::String hardwareFileText()
{
    return VarnAmp::getHardwareSettingsFile().loadFileAsString();
}
} // namespace

TEST(EditorOverlays, TheOverlayOpenedLastIsInFrontAndSettingsReusesItsOverlay)
{
    // Declared before the scope and the rig, and therefore destroyed after them: the pointer
    // handed to the scope stays valid for as long as the editor lives.
    juce::AudioDeviceManager devices;
    StandaloneScope standalone(true, &devices);
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& header = rig.child<Kordo::UI::HeaderComponent>();

    harness.click(header.getSettingsButton());
    auto& settings = rig.child<AudioSettingsModal>();
    expectFrontMost(*rig.editor, settings);
    EXPECT_EQ(settings.getBounds(), rig.editor->getLocalBounds());

    // The settings cover the preset bar; its hooks stand for the clicks a player makes in turn.
    rig.child<Kordo::UI::PresetBar>().onOpenBrowser();
    expectFrontMost(*rig.editor, rig.child<Kordo::UI::PresetBrowserModal>());

    header.onLogoClicked();
    expectFrontMost(*rig.editor, rig.child<VarnAmp::AboutModal>());

    header.onSettingsClicked();
    expectFrontMost(*rig.editor, settings);
    EXPECT_EQ(&rig.child<AudioSettingsModal>(), &settings);
    // The equal address alone would not rule out a second overlay, since the lookup by type
    // returns a single match. Counting the direct children does.
    int overlaysOfThatKind = 0;
    for (auto* c : rig.editor->getChildren())
        overlaysOfThatKind += dynamic_cast<AudioSettingsModal*>(c) != nullptr ? 1 : 0;
    EXPECT_EQ(overlaysOfThatKind, 1);
}

TEST(EditorOverlays, APluginOrAMissingDeviceManagerNeverCreatesTheSettings)
{
    juce::AudioDeviceManager devices;
    // Each case lacks exactly one of the two conditions: the first has devices but is no
    // standalone, the second is standalone with a null manager.
    const struct
    {
        const char* name;
        bool standalone;
        juce::AudioDeviceManager* manager;
    } cases[] { { "plug-in", false, &devices }, { "standalone without devices", true, nullptr } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StandaloneScope scope(c.standalone, c.manager);
        EditorTestRig rig;
        rig.child<Kordo::UI::HeaderComponent>().onSettingsClicked();
        // findChild is used directly because null is the expected answer here; rig.child would
        // throw.
        EXPECT_EQ(varn::test::findChild<AudioSettingsModal>(*rig.editor), nullptr);
    }
}

TEST(EditorOverlays, AudioSettingsLayOutAndTheGainReachesEngineAndFile)
{
    // Declared first so that it outlasts the rig, whose gain changes write the hardware settings
    // file.
    UserFilesScope files;
    juce::AudioDeviceManager devices;
    StandaloneScope standalone(true, &devices);
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    harness.click(rig.child<Kordo::UI::HeaderComponent>().getSettingsButton());
    auto& settings = rig.child<AudioSettingsModal>();

    // The panel is centred in the 1100 x 880 editor: (1100 - 620) / 2 = 240 and (880 - 560) / 2 =
    // 160. The button and slider bounds below are in the overlay's coordinates too, so the
    // button's x is 240 + (620 - 140) / 2 = 480.
    EXPECT_EQ(settings.getPanelBounds(), juce::Rectangle<int>(240, 160, 620, 560));
    EXPECT_EQ(settings.closeButton.getBounds(), juce::Rectangle<int>(480, 666, 140, 32));
    EXPECT_EQ(settings.gainSlider.getBounds(), juce::Rectangle<int>(424, 624, 412, 30));
    EXPECT_DOUBLE_EQ(settings.gainSlider.getValue(), 0.0);
    harness.waitUntilPainted();
    harness.snapshot();

    // The synchronous notification runs the slider's callback inside setValue, so the engine and
    // the file can be checked straight away without a message loop.
    settings.gainSlider.setValue(-48.0, juce::sendNotificationSync);
    // Decibels become a linear gain by 10^(dB / 20): -48 / 20 = -2.4, which gives about 0.00398.
    // The slider's lowest position is therefore very quiet but not zero.
    EXPECT_NEAR(rig.processor->engine.getControlRoomTarget(), std::pow(10.0f, -2.4f), 1e-7f);
    EXPECT_NEAR(rig.processor->engine.getControlRoomTarget(), 0.00398f, 1e-5f);
    // Comparing the whole text pins the XML header, the CRLF line ends and the single decimal of
    // the stored value.
    EXPECT_EQ(hardwareFileText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"-48.0\"/>\r\n");

    // Typed out of range, the slider limits the value before anything sees it.
    settings.gainSlider.setValue(20.0, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ(settings.gainSlider.getValue(), 6.0);
    EXPECT_FLOAT_EQ(rig.processor->engine.getControlRoomLevelDb(), 6.0f);
    EXPECT_TRUE(hardwareFileText().contains("controlRoomGainDb=\"6.0\""));

    harness.click(settings.closeButton);
    // Closing hides the overlay and does not delete it, so the reference is still good here.
    EXPECT_FALSE(settings.isVisible());
}

TEST(EditorOverlays, StoredGainStartsTheNextStandaloneRunAndShowsInTheOverlay)
{
    // A level below the slider's range starts silent; the slider then sits at its minimum and
    // opening the overlay neither changes the engine nor rewrites the file.
    const struct
    {
        // The stored level and the slider position differ only below the slider's range: -12.5 dB
        // shows as it is and gives a target of about 0.237, while -120 dB shows as -48 with a
        // target of 0.
        float storedDb;
        double sliderDb;
        float target;
    } cases[] { { -12.5f, -12.5, std::pow(10.0f, -12.5f / 20.0f) }, { -120.0f, -48.0, 0.0f } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.storedDb);
        UserFilesScope files;
        juce::AudioDeviceManager devices;
        StandaloneScope standalone(true, &devices);
        // Saved before the rig exists, because the processor takes up the stored level while it is
        // being made.
        AudioSettingsModal::saveHardwareSettings(c.storedDb);
        const auto written = hardwareFileText();

        EditorTestRig rig;
        EXPECT_FLOAT_EQ(rig.processor->engine.getControlRoomLevelDb(), c.storedDb);
        rig.child<Kordo::UI::HeaderComponent>().onSettingsClicked();
        EXPECT_DOUBLE_EQ(rig.child<AudioSettingsModal>().gainSlider.getValue(), c.sliderDb);
        EXPECT_NEAR(rig.processor->engine.getControlRoomTarget(), c.target, 1e-6f);
        // In the -120 case a save triggered by placing the slider would leave -48.0 in the file,
        // and this comparison would catch it.
        EXPECT_EQ(hardwareFileText(), written);
    }
}

TEST(EditorOverlays, StartUpReadKeepsADamagedFileFromMakingTheOutputLouder)
{
    UserFilesScope files;
    const auto file = VarnAmp::getHardwareSettingsFile();
    // Too loud is capped: 60 becomes 6 dB, a gain of 10^0.3 or about 2. Too quiet is kept, so -120
    // stays. Non-finite numbers, a missing attribute and text that is not XML fall back to 0 dB.
    // The root tag's name does not matter, so OTHER with -3 still counts. In the last case the
    // file is valid, but a plug-in ignores it.
    const struct
    {
        const char* content;
        bool standalone;
        float levelDb;
        float target;
    } cases[] {
        { "<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"60\"/>", true, 6.0f, std::pow(10.0f, 0.3f) },
        { "<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"nan\"/>", true, 0.0f, 1.0f },
        { "<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"inf\"/>", true, 0.0f, 1.0f },
        { "<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"-120\"/>", true, -120.0f, 0.0f },
        { "<OTHER controlRoomGainDb=\"-3\"/>", true, -3.0f, std::pow(10.0f, -0.15f) },
        { "<VARN_HARDWARE_SETTINGS/>", true, 0.0f, 1.0f },
        { "not xml at all <", true, 0.0f, 1.0f },
        { "<VARN_HARDWARE_SETTINGS controlRoomGainDb=\"-12.5\"/>", false, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.content);
        StandaloneScope scope(c.standalone);
        ASSERT_TRUE(file.getParentDirectory().createDirectory());
        // A failed write must end the test, or the processor would read the content left by the
        // previous case.
        ASSERT_TRUE(file.replaceWithText(c.content));
        // The read happens as a processor is made, so each case needs a new one. No editor is
        // opened, which shows that the level does not depend on the overlay.
        auto processor = varn::test::makeProcessor();
        EXPECT_FLOAT_EQ(processor->engine.getControlRoomLevelDb(), c.levelDb);
        EXPECT_NEAR(processor->engine.getControlRoomTarget(), c.target, 1e-6f);
    }
}
