// The standalone app's own window as the app opens it (a real audio holder, processor and editor),
// shown in a real window: it starts with the input muted and says so in a banner whose button
// opens the editor's SETTINGS overlay, where the input mute sits beside the device choice, bound
// to the holder's own value.
#include "OverlayTestSupport.h"
#include "support/WindowHarness.h"
#include "support/XPixelReader.h"

#include "ui/shell/AudioSettingsModal.h"
#include "ui/shell/PluginEditor.h"
#include "ui/shell/StandaloneWindow.h"

#include <gtest/gtest.h>

#include <typeinfo>

using varn::test::WindowHarness;

namespace
{
/** As the app runs: its holder (registered by the window) answers for the devices and the mute. */
struct AppScope
{
    AppScope() { Kordo::UI::setStandaloneAppOverride(true); }
    ~AppScope() { Kordo::UI::setStandaloneAppOverride(std::nullopt); }
};
} // namespace

TEST(StandaloneWindow, StartsMutedWithABannerThatOpensTheSettingsWhereTheInputUnmutes)
{
    AppScope app;
    varn::test::UserFilesScope userFiles;
    // The window puts itself on the desktop as it is made, as the app's does; the harness's X
    // connection answers the server's complaints about atoms only a window manager would make.
    varn::test::XPixelReader errorsAnswered;
    Kordo::UI::StandaloneWindow window("Varn Amp", nullptr);
    auto& holder = window.getPluginHolder();
    auto* content = window.getContent();
    ASSERT_NE(content, nullptr);
    auto* editor = dynamic_cast<KordoAudioProcessorEditor*>(content->getEditor());
    ASSERT_NE(editor, nullptr);
    // Shown in the harness's window (which takes it off the desktop) for snapshots and clicks.
    WindowHarness harness(window);

    // First start: muted, and the banner says so above the editor, which keeps its size.
    ASSERT_TRUE(static_cast<bool>(holder.getMuteInputValue().getValue()));
    auto& banner = content->banner;
    EXPECT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.message.getText(), "Audio input is muted to avoid feedback loop");
    const auto editorSize = editor->getBounds().getBottomRight() - editor->getPosition();
    EXPECT_EQ(editor->getY(), Kordo::UI::StandaloneWindow::MutedInputBanner::height);
    EXPECT_EQ(content->getHeight(), editor->getHeight() + Kordo::UI::StandaloneWindow::MutedInputBanner::height);
    varn::test::expectNoOverlap(banner, *editor);
    harness.waitUntilPainted();
    harness.snapshot("muted");

    // The banner's button opens the editor's own overlay, in front, with the mute on.
    harness.click(banner.settingsButton);
    auto* settings = varn::test::findChild<VarnAmp::AudioSettingsModal>(*editor);
    ASSERT_NE(settings, nullptr) << "the banner opened no settings overlay";
    EXPECT_TRUE(settings->isVisible());
    for (auto* child : editor->getChildren())
    {
        if (! child->isAlwaysOnTop())
        {
            EXPECT_LE(editor->getIndexOfChildComponent(child), editor->getIndexOfChildComponent(settings))
                << "the settings stand in front";
        }
    }
    EXPECT_TRUE(settings->muteInputToggle.isVisible());
    EXPECT_TRUE(settings->muteInputToggle.getToggleState());
    // With no device open (as where the tests run) nothing is heard and nothing can feed back:
    // the line says so, whatever the switch. The device selector's input meter rests empty.
    const bool deviceOpen = holder.deviceManager.getCurrentAudioDevice() != nullptr;
    const juce::String noDevice = "No audio device is open: choose an output above";
    EXPECT_EQ(settings->feedbackWarning.getText(), deviceOpen ? "Audio input is muted to avoid feedback loop" : noDevice);
    harness.waitUntilPainted();
    harness.snapshot("settings_muted");
    auto* meter = varn::test::findChild<juce::Component>(*settings, [](juce::Component& c) {
        return juce::String(typeid(c).name()).contains("InputLevelMeter");
    });
    EXPECT_NE(meter, nullptr) << "the device selector shows its input meter";
    if (meter != nullptr)
    {
        EXPECT_EQ(harness.countPixels(harness.boundsInWindow(*meter), [](juce::Colour c) {
                      return c.getRed() > 120 && c.getRed() > c.getBlue() + 60;
                  }),
                  0)
            << "a silent input meter lights nothing";
    }
    varn::test::expectEverythingFits(*settings, "audio settings with the input mute");

    // Unmuted there: the holder's value follows (the holder passes input from it on), the warning
    // turns to the feedback risk, the banner goes and the window loses its height, not the editor.
    harness.click(settings->muteInputToggle);
    EXPECT_FALSE(static_cast<bool>(holder.getMuteInputValue().getValue()));
    // A value tells its listeners by a message.
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! banner.isVisible(); }));
    EXPECT_EQ(settings->feedbackWarning.getText(), deviceOpen ? "Input live: use headphones, or your speakers may feed back" : noDevice);
    EXPECT_EQ(editor->getY(), 0);
    EXPECT_EQ(content->getHeight(), editor->getHeight());
    EXPECT_EQ(editor->getBounds().getBottomRight() - editor->getPosition(), editorSize);
    harness.waitUntilPainted();
    harness.snapshot("settings_unmuted");

    // Muted again from anywhere (the framework's own dialog, a saved setting): banner and switch agree.
    holder.getMuteInputValue().setValue(true);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return banner.isVisible(); }));
    EXPECT_TRUE(settings->muteInputToggle.getToggleState());
    EXPECT_EQ(content->getHeight(), editor->getHeight() + Kordo::UI::StandaloneWindow::MutedInputBanner::height);
}
