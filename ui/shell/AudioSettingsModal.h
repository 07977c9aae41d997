#pragma once

#include "services/HardwareSettings.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <memory>

class KordoAudioProcessor;

namespace VarnAmp
{
/** The standalone application's audio settings: the framework's device selector and the
    control-room master gain, a monitoring level after the whole chain that no preset touches.
    The gain applies at once through the engine's ramp and is kept in "hardware_settings.xml",
    which the processor reads at its next start. Message thread only. */
class AudioSettingsModal : public juce::Component
{
public:
    AudioSettingsModal(juce::AudioDeviceManager& deviceManager, KordoAudioProcessor& owner);
    ~AudioSettingsModal() override;

    void controlRoomGainChanged();
    static void saveHardwareSettings(float gainDb);

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::Rectangle<int> getPanelBounds() const;

    juce::Label titleLabel, subtitleLabel, gainLabel;
    juce::Slider gainSlider;
    juce::TextButton closeButton;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;

private:
    KordoAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSettingsModal)
};
} // namespace VarnAmp
