/*
 * Runs the overlay for the audio device, the control room level and, if the holder passes a mute
 * value, the input mute. A slider move goes to the engine first and then to the settings file. The
 * mute switch shares one value with the holder, so neither has to copy it to the other. The device
 * selector exists just while the overlay is shown, which is why layout has to cope without it.
 */
#include "ui/shell/AudioSettingsModal.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/HiddenButtons.h"
#include "ui/shell/OverlayPanel.h"

namespace VarnAmp
{
namespace
{
const juce::Colour orange(0xffff9f0a);
// Upper limits, not fixed sizes: getPanelBounds() shrinks the panel when the overlay is smaller.
constexpr int panelWidth = 620;
constexpr int panelHeight = 560;
} // namespace

// A null inputMute means the holder offers no mute. offersMute records that, because resized()
// must leave out the same row that is not built here.
AudioSettingsModal::AudioSettingsModal(juce::AudioDeviceManager& deviceManager, KordoAudioProcessor& owner,
                                       juce::Value* inputMute)
    : devices(deviceManager), processor(owner), offersMute(inputMute != nullptr)
{
    titleLabel.setText("AUDIO HARDWARE SETTINGS", juce::dontSendNotification);
    titleLabel.setFont(juce::Font(20.0f, juce::Font::bold));
    titleLabel.setColour(juce::Label::textColourId, orange);
    titleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(titleLabel);

    subtitleLabel.setText("Configure audio interface driver, sample rate, buffer size, and global room monitoring volume.",
                          juce::dontSendNotification);
    subtitleLabel.setFont(juce::Font(13.0f, juce::Font::plain));
    subtitleLabel.setColour(juce::Label::textColourId, juce::Colour(0xffd3d3d3));
    subtitleLabel.setJustificationType(juce::Justification::centred);
    addAndMakeVisible(subtitleLabel);

    gainLabel.setText("CONTROL ROOM MASTER:", juce::dontSendNotification);
    gainLabel.setFont(juce::Font(12.5f, juce::Font::bold));
    gainLabel.setColour(juce::Label::textColourId, orange);
    gainLabel.setJustificationType(juce::Justification::centredRight);
    addAndMakeVisible(gainLabel);

    gainSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    gainSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 65, 20);
    // Has to come before setValue(), which clamps to the range in force at that moment.
    gainSlider.setRange(controlRoomGainMinDb, controlRoomGainMaxDb, 0.1);
    gainSlider.setTextValueSuffix(" dB");
    gainSlider.setColour(juce::Slider::thumbColourId, orange);
    gainSlider.setColour(juce::Slider::trackColourId, orange.withAlpha(0.4f));
    gainSlider.setTooltip("Control Room Master Volume: Global room monitoring level that persists across preset changes.");
    // A stored level below the range (a silent start) shows as the minimum; the engine stays as it
    // is until the slider moves.
    gainSlider.setValue(processor.engine.getControlRoomLevelDb(), juce::dontSendNotification);
    // Connected after the starting value is set, and that value is set silently, so opening the
    // overlay neither touches the engine nor writes the settings file.
    gainSlider.onValueChange = [this] { controlRoomGainChanged(); };
    addAndMakeVisible(gainSlider);

    if (offersMute)
    {
        inputLabel.setText("AUDIO INPUT:", juce::dontSendNotification);
        inputLabel.setFont(juce::Font(12.5f, juce::Font::bold));
        inputLabel.setColour(juce::Label::textColourId, orange);
        inputLabel.setJustificationType(juce::Justification::centredRight);
        addAndMakeVisible(inputLabel);

        // The framework's own value: the holder mutes the input from it and stores it.
        inputMuted.referTo(*inputMute);
        // Switch, member and holder now share one value source: a click reaches the holder
        // directly, and a change made by the holder moves the switch.
        muteInputToggle.getToggleStateValue().referTo(inputMuted);
        muteInputToggle.setTooltip("Mute audio input: silences the input so that speakers heard by a microphone "
                                   "cannot feed back.");
        addAndMakeVisible(muteInputToggle);
        inputMuted.addListener(this);
        devices.addChangeListener(this);

        feedbackWarning.setFont(juce::Font(12.5f, juce::Font::plain));
        feedbackWarning.setJustificationType(juce::Justification::centredLeft);
        addAndMakeVisible(feedbackWarning);
        // Gives the warning its first text, as no change has been announced yet. It has to follow
        // referTo(): an unbound value would read as not muted.
        showMuteState();
    }

    closeButton.setButtonText("CLOSE");
    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2e2e36));
    closeButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffffb040));
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    closeButton.onClick = [this] { setVisible(false); };
    addAndMakeVisible(closeButton);
}

void AudioSettingsModal::visibilityChanged()
{
    // The device selector's input meter asks the device for its level twenty times a second for
    // as long as it exists, shown or not: the selector is made when the overlay shows and let go
    // when it hides, so a closed overlay costs nothing for the rest of the session.
    if (! isVisible())
    {
        // Also drops the selector from the child list, since a component leaves its parent when
        // destroyed.
        deviceSelector.reset();
        Kordo::UI::releaseButtonsOfHidden(*this);
        return;
    }
    if (deviceSelector != nullptr)
        return;
    // One to two inputs and outputs, no MIDI choices, channels listed as stereo pairs, and the
    // advanced options in plain view. It reads the device manager directly, so a new selector
    // shows the current device.
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent>(devices, 1, 2, 1, 2, false, false, true, false);
    addAndMakeVisible(*deviceSelector);
    // The new child has no bounds yet and the overlay's size has not changed, so the layout must
    // be run by hand.
    resized();
}

// The device manager must still be alive here. Both removals run even if no mute was offered;
// taking out a listener that was not added does nothing.
AudioSettingsModal::~AudioSettingsModal()
{
    devices.removeChangeListener(this);
    inputMuted.removeListener(this);
}

// The missing device is tested first and wins over the switch. Muted with a device gives the calm
// grey text; a live input or no device gives orange, even if the switch says muted.
void AudioSettingsModal::showMuteState()
{
    // Without a device nothing is heard and nothing can feed back, whatever the switch says.
    const bool noDevice = devices.getCurrentAudioDevice() == nullptr;
    const bool muted = static_cast<bool>(inputMuted.getValue());
    feedbackWarning.setText(noDevice ? "No audio device is open: choose an output above"
                            : muted  ? "Audio input is muted to avoid feedback loop"
                                     : "Input live: use headphones, or your speakers may feed back",
                            juce::dontSendNotification);
    feedbackWarning.setColour(juce::Label::textColourId, muted && ! noDevice ? juce::Colour(0xffd3d3d3) : orange);
}

// Runs on each change of the slider's value, so the level is heard during a drag. The engine comes
// first, so it has the new level whether or not the save succeeds.
void AudioSettingsModal::controlRoomGainChanged()
{
    const auto gainDb = static_cast<float>(gainSlider.getValue());
    processor.engine.setControlRoomGainDb(gainDb);
    saveHardwareSettings(gainDb);
}

void AudioSettingsModal::saveHardwareSettings(float gainDb)
{
    const auto file = getHardwareSettingsFile();
    // A failed write is not reported: the gain still holds for this run.
    if (! file.getParentDirectory().createDirectory())
        return;
    // Built afresh with this one attribute, so a save replaces whatever the file held before.
    juce::XmlElement settings("VARN_HARDWARE_SETTINGS");
    settings.setAttribute("controlRoomGainDb", static_cast<double>(gainDb));
    settings.writeTo(file);
}

// Centres the panel within a 20 pixel margin and shrinks it to fit. An overlay of 1000 by 500
// gives width 620 and height min(460, 560) = 460, placed at x = 20 + (960 - 620) / 2 = 190 and y =
// 20. The jmax calls keep a tiny overlay from giving negative sizes.
juce::Rectangle<int> AudioSettingsModal::getPanelBounds() const
{
    const auto area = getLocalBounds().reduced(20);
    const int width = juce::jmin(juce::jmax(0, getWidth() - 40), panelWidth);
    const int height = juce::jmin(juce::jmax(0, getHeight() - 40), panelHeight);
    return { area.getX() + (juce::jmax(0, getWidth() - 40) - width) / 2,
             area.getY() + (juce::jmax(0, getHeight() - 40) - height) / 2, width, height };
}

void AudioSettingsModal::paint(juce::Graphics& g)
{
    paintOverlayPanel(g, 0.75f, getPanelBounds().toFloat(), juce::Colour(0xff141418), orange.withAlpha(0.6f));
}

// Cuts rows off the top and bottom and leaves the middle to the device selector, so the order of
// the cuts is the order on screen. At full height 520 pixels remain inside the border; the top
// takes 64 and the bottom 86, leaving the selector 370, or 310 with the 60 pixel mute block.
void AudioSettingsModal::resized()
{
    auto panel = getPanelBounds();
    // At 40 by 40 the reduction by 20 on each side leaves exactly nothing, not a negative size.
    panel.setSize(juce::jmax(40, panel.getWidth()), juce::jmax(40, panel.getHeight()));
    auto content = panel.reduced(20);

    titleLabel.setBounds(content.removeFromTop(28));
    content.removeFromTop(4);
    subtitleLabel.setBounds(content.removeFromTop(20));
    content.removeFromTop(12);

    const auto buttonRow = content.removeFromBottom(36);
    closeButton.setBounds(buttonRow.withSizeKeepingCentre(140, 32));
    content.removeFromBottom(8);

    auto gainRow = content.removeFromBottom(34);
    gainLabel.setBounds(gainRow.removeFromLeft(160));
    gainSlider.setBounds(gainRow.reduced(4, 2));
    content.removeFromBottom(8);

    if (offersMute)
    {
        // The warning under the switch, both beside the captions' column.
        auto warningRow = content.removeFromBottom(20);
        // 160 for the caption column plus the gap of 4, so the warning lines up with the switch
        // above it and with the gain slider.
        warningRow.removeFromLeft(164);
        feedbackWarning.setBounds(warningRow);
        content.removeFromBottom(2);
        auto muteRow = content.removeFromBottom(30);
        inputLabel.setBounds(muteRow.removeFromLeft(160));
        muteRow.removeFromLeft(4);
        muteInputToggle.setBounds(muteRow.removeFromLeft(200));
        content.removeFromBottom(8);
    }

    // Null while the overlay is hidden; visibilityChanged() lays out again once it has made the
    // selector.
    if (deviceSelector != nullptr)
        deviceSelector->setBounds(content);
}
} // namespace VarnAmp
