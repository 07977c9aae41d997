#pragma once

#include "presets/PresetBar.h"
#include "ui/shell/DesktopPointerPoll.h"
#include "ui/shell/HeaderComponent.h"
#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/NavigationComponent.h"
#include "ui/shell/QueuedXEventWake.h"
#include "ui/shell/TimerWhileShowing.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KordoAudioProcessor;

namespace VarnAmp
{
class AboutModal;
class AudioSettingsModal;
} // namespace VarnAmp

namespace Kordo::UI
{
class CabinetView;
class ExpertView;
class ModMatrixPanel;
class PostFxView;
class PresetBrowserModal;
class ProfilerView;
class RigView;
class SynthPanel;
namespace Backside
{
class BacksideCanvas;
class PatchController;
} // namespace Backside
} // namespace Kordo::UI

/** The plug-in's window: header, preset bar, tab bar, the page of the chosen tab, a status line
    at the bottom and the preset browser over everything. It owns every interface object, draws
    all of them through one look-and-feel, and runs a 30 Hz timer that feeds the meters and,
    every second tick, shows the tooltip under the pointer in the status line and refreshes the
    enabled states of the page on screen. */
class KordoAudioProcessorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit KordoAudioProcessorEditor(KordoAudioProcessor& owner);
    ~KordoAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    /** Stops the editor's own ticks, for a caller that runs them itself (a test counting ticks). */
    void holdTicks() { ticking.hold(); }

    /** Opens the standalone app's audio settings overlay (the header's SETTINGS button, and the
        app window's muted-input banner); does nothing in a plug-in host. */
    void openAudioSettings();

private:
    void showTab(Kordo::UI::NavigationComponent::Tab tab);
    /** Sets the enabled states of the shown page's controls from the parameters. */
    void refreshShownPage();
    void updateStatusLine();
    /** The overlay opened last is the front-most child, whichever of the three it is. */
    static void bringOverlayToFront(juce::Component& overlay);

    // Declaration order is construction order; destruction runs the other way, so the pages go
    // before the viewports that show them and the attachments before the header's controls.
    Kordo::UI::HeaderComponent header;
    Kordo::UI::NavigationComponent navigation;
    Kordo::UI::PresetBar presetBar;
    std::unique_ptr<Kordo::UI::PresetBrowserModal> presetBrowser;

    std::unique_ptr<juce::Viewport> rigViewport, profilerViewport, synthViewport, postFxViewport, cabinetViewport;
    std::unique_ptr<Kordo::UI::RigView> rigPage;
    std::unique_ptr<Kordo::UI::ProfilerView> profilerPage;
    std::unique_ptr<Kordo::UI::SynthPanel> synthPage;
    std::unique_ptr<Kordo::UI::CabinetView> cabinetPage;
    std::unique_ptr<Kordo::UI::PostFxView> postFxPage;
    std::unique_ptr<Kordo::UI::ModMatrixPanel> modPage;
    std::unique_ptr<Kordo::UI::ExpertView> chatPage;
    std::unique_ptr<Kordo::UI::Backside::PatchController> patchController;
    std::unique_ptr<Kordo::UI::Backside::BacksideCanvas> routingPage;
    std::unique_ptr<VarnAmp::AboutModal> aboutBox;
    std::unique_ptr<VarnAmp::AudioSettingsModal> audioSettings; // standalone only, made on first request

    KordoAudioProcessor& audioProcessor;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> tunerAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> inputAttachment, masterAttachment,
        panAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> limiterAttachment;

    juce::Label statusLine;
    juce::String lastStatusText;
    KelvarisLookAndFeel lookAndFeel;
    int tickCount = 0;
    Kordo::UI::NavigationComponent::Tab shownTab = Kordo::UI::NavigationComponent::Tab::aiGlobal;
    // The meters and the status line tick while the editor is on screen, on the displays' shared
    // tick: a closed or minimised editor costs no wake-ups.
    Kordo::UI::TimerWhileShowing ticking { *this, *this, 1000 / 30 };
    // Events the framework read off the X connection but left waiting are handled at the next
    // frame, not at the player's next gesture.
    Kordo::UI::QueuedXEventWake queuedEventWake { *this };
    // The text fields' registration with the desktop does not keep it asking where the pointer is.
    Kordo::UI::DesktopPointerPoll pointerPoll { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KordoAudioProcessorEditor)
};
