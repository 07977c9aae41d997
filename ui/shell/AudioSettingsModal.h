#pragma once

#include "services/HardwareSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class KordoAudioProcessor;

namespace VarnAmp
{
/** The standalone application's audio settings: the framework's device selector, the input mute
    that guards against a feedback loop, and the control-room master gain, a monitoring level
    after the whole chain that no preset touches. The gain applies at once through the engine's
    ramp and is kept in "hardware_settings.xml", which the processor reads at its next start. The
    mute is the standalone holder's own value, which the holder stores with the device set-up and
    which the app window's banner shows. Message thread only. */
class AudioSettingsModal : public juce::Component, private juce::Value::Listener, private juce::ChangeListener
{
public:
    /** `inputMute`, the holder's mute value, may be null: then the overlay offers no mute. */
    AudioSettingsModal(juce::AudioDeviceManager& deviceManager, KordoAudioProcessor& owner,
                       juce::Value* inputMute = nullptr);
    ~AudioSettingsModal() override;

    void controlRoomGainChanged();
    static void saveHardwareSettings(float gainDb);

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    juce::Rectangle<int> getPanelBounds() const;

    juce::Label titleLabel, subtitleLabel, gainLabel;
    juce::Label inputLabel, feedbackWarning;
    juce::ToggleButton muteInputToggle { "Mute audio input" };
    juce::Slider gainSlider;
    juce::TextButton closeButton;
    /** The framework's device selector, while the overlay is shown. */
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;

private:
    void valueChanged(juce::Value&) override { showMuteState(); }
    /** The device manager opened or closed a device. */
    void changeListenerCallback(juce::ChangeBroadcaster*) override { showMuteState(); }
    /** The line under the mute: no device open, the input muted, or the input live. */
    void showMuteState();

    juce::AudioDeviceManager& devices;
    KordoAudioProcessor& processor;
    juce::Value inputMuted;
    bool offersMute = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSettingsModal)
};
} // namespace VarnAmp
