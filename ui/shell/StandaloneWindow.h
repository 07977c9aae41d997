#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <memory>

namespace Kordo::UI
{
/** The standalone application's window, in place of the framework's: the same title bar with its
    Options menu, the same audio holder (device, settings file, saved state) and the editor as
    content, but a banner of our own while the audio input is muted. The framework's banner sends
    its button to the framework's plain device dialog; ours, and the Options menu's audio entry,
    open the editor's own SETTINGS overlay, which holds the input mute beside the device choice,
    so the player finds the one place that gives a first sound. Message thread only. */
class StandaloneWindow : public juce::DocumentWindow
{
public:
    /** `settings` (may be null) stores the device set-up, the input mute, the plug-in state and
        the window's place; the window does not own it. */
    StandaloneWindow(const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getPluginHolder() noexcept { return *pluginHolder; }

    /** Opens the editor's audio settings overlay (the framework's dialog for an editor that has
        none). */
    void openAudioSettings();

    /** Deletes and makes the plug-in again in its default state, as the Options menu does. */
    void resetToDefaultState();

    void closeButtonPressed() override;
    void resized() override;

    /** The strip over the editor while the input is muted; its button opens the settings. */
    class MutedInputBanner : public juce::Component
    {
    public:
        explicit MutedInputBanner(std::function<void()> openSettings);

        void paint(juce::Graphics& g) override;
        void resized() override;

        static constexpr int height = 30;

        juce::Label message;
        juce::TextButton settingsButton;
    };

    /** The banner (while the input is muted) above the editor; the window takes their size. */
    class Content : public juce::Component, private juce::Value::Listener, private juce::ComponentListener
    {
    public:
        explicit Content(StandaloneWindow& owner);
        ~Content() override;

        void resized() override;

        juce::AudioProcessorEditor* getEditor() const noexcept { return editor.get(); }
        juce::ComponentBoundsConstrainer* getEditorConstrainer() const;
        /** The window's frame and the banner around the editor. */
        juce::BorderSize<int> computeBorder() const;
        bool isBannerShown() const noexcept { return bannerShown; }

        MutedInputBanner banner;

    private:
        void valueChanged(juce::Value&) override;
        void componentMovedOrResized(juce::Component&, bool, bool) override;
        void fitToEditor();

        StandaloneWindow& owner;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::Value inputMuted;
        bool bannerShown = false;
        bool fittingEditor = false;
    };

    Content* getContent() const { return dynamic_cast<Content*>(getContentComponent()); }

private:
    /** Sizes the window through the editor's own limits, with the banner and frame added. */
    struct EditorConstrainer : juce::ComponentBoundsConstrainer
    {
        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                         const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                         bool stretchingBottom, bool stretchingRight) override;

        Content* content = nullptr;
    };

    void updateContent();
    void showOptionsMenu();
    void handleMenuResult(int result);
    juce::Rectangle<int> initialBounds() const;

    juce::TextButton optionsButton { "Options" };
    EditorConstrainer constrainer;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(StandaloneWindow)
};
} // namespace Kordo::UI
