#include "ui/shell/HeaderComponent.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/ParameterHelpTexts.h"
#include "services/StandaloneMode.h"

#include <cmath>
#include <utility>

namespace Kordo::UI
{
namespace
{
const juce::Colour accent(KelvarisLookAndFeel::accent);
const juce::Colour greyButton(0xff555555);

constexpr float meterFloorDb = -60.0f;
constexpr float levelFallPerTick = 0.85f;
constexpr int peakHoldTickCount = 40;
constexpr float peakFallPerTick = 0.98f;
constexpr float clipThresholdDb = -0.1f;
constexpr int clipMarkTicks = 60;
constexpr float balanceSmoothing = 0.2f;

/** Cuts a column of `width` (or what remains) from the left of `area`. */
juce::Rectangle<int> take(juce::Rectangle<int>& area, int width) { return area.removeFromLeft(width); }
} // namespace

HeaderComponent::HeaderComponent(KordoAudioProcessor& owner)
    : processor(owner), tunerDisplay(owner), tempoControl(owner)
{
    for (auto* meter : meters)
        addAndMakeVisible(*meter);
    addAndMakeVisible(balanceMeter);

    logo.onClick = [this] {
        if (onLogoClicked)
            onLogoClicked();
    };
    addAndMakeVisible(logo);
    refreshStatusIndicators();

    tunerButton.setButtonText("TUNER");
    tunerButton.setClickingTogglesState(true);
    tunerButton.setColour(juce::TextButton::buttonColourId, greyButton);
    tunerButton.setColour(juce::TextButton::buttonOnColourId, accent);
    addAndMakeVisible(tunerButton);

    settingsButton.setButtonText(juce::String(juce::CharPointer_UTF8("\xe2\x9a\x99 SETTINGS")));
    settingsButton.setTooltip("Configure Soundcard Audio Hardware Settings");
    settingsButton.setColour(juce::TextButton::buttonColourId, greyButton);
    settingsButton.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    settingsButton.onClick = [this] {
        if (onSettingsClicked)
            onSettingsClicked();
    };
    const bool standalone = runsAsStandaloneApp();
    if (standalone)
        addAndMakeVisible(settingsButton);

    setupKnob(inputKnob, inputCaption, "INPUT");
    setupKnob(masterKnob, masterCaption, "MASTER");
    setupKnob(panKnob, panCaption, "PAN");
    inputKnob.setTooltip(getParameterTooltip("masterInputGain"));
    masterKnob.setTooltip("Final Output Stage (Post-Limiter)");

    limiterButton.setButtonText("LIMITER");
    limiterButton.setClickingTogglesState(true);
    limiterButton.setColour(juce::ToggleButton::textColourId, juce::Colours::white);
    limiterButton.setColour(juce::ToggleButton::tickColourId, accent);
    addAndMakeVisible(limiterButton);

    addChildComponent(tunerDisplay);

    // Runs for clicks and for the attachment's updates alike, so a host switching tunerEnabled
    // swaps the display too.
    tunerButton.onClick = [this] {
        const bool on = tunerButton.getToggleState();
        tunerDisplay.setVisible(on);
        logo.setVisible(! on);
        resized();
    };

    // Record and play start their own mode and release the other button; switched off, either stops.
    auto& looper = processor.engine.getLooper();
    const auto startOrStop = [&looper](void (LoopRecorder::*start)(), juce::TextButton& other) {
        return [&looper, start, &other](bool on) {
            if (! on)
            {
                looper.stopLooper();
                return;
            }
            (looper.*start)();
            other.setToggleState(false, juce::dontSendNotification);
        };
    };
    setupTransportButton(recordButton, juce::String(juce::CharPointer_UTF8("\xe2\x97\x8f")), juce::Colour(0xffff0000),
                         startOrStop(&LoopRecorder::startRecording, playButton));
    setupTransportButton(playButton, juce::String(juce::CharPointer_UTF8("\xe2\x96\xb6")), juce::Colour(0xff008000),
                         startOrStop(&LoopRecorder::startPlayback, recordButton));
    setupTransportButton(stopButton, juce::String(juce::CharPointer_UTF8("\xe2\x96\xa0")), juce::Colour(0xffd3d3d3),
                         [this, &looper](bool) {
                             looper.stopLooper();
                             recordButton.setToggleState(false, juce::dontSendNotification);
                             playButton.setToggleState(false, juce::dontSendNotification);
                         });
    stopButton.setClickingTogglesState(false);

    if (standalone)
        addAndMakeVisible(tempoControl);
}

HeaderComponent::~HeaderComponent() = default;

void HeaderComponent::setupKnob(juce::Slider& knob, juce::Label& caption, const juce::String& text)
{
    knob.setSliderStyle(juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    knob.setTooltip(text);
    addAndMakeVisible(knob);

    caption.setText(text, juce::dontSendNotification);
    caption.setFont(juce::Font(10.5f, juce::Font::bold));
    caption.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
    caption.setJustificationType(juce::Justification::centredTop);
    addAndMakeVisible(caption);
}

void HeaderComponent::setupTransportButton(juce::TextButton& button, const juce::String& text, juce::Colour colour,
                                           std::function<void(bool)> toggleAction)
{
    button.setButtonText(text);
    button.setClickingTogglesState(true);
    button.setColour(juce::TextButton::buttonOnColourId, colour.withAlpha(0.6f));
    button.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    button.onClick = [&button, action = std::move(toggleAction)] { action(button.getToggleState()); };
    addAndMakeVisible(button);
}

void HeaderComponent::updateMeters(float in, float outL, float outR, float gate, float comp, float lim)
{
    const float values[] { in, outL, outR, gate, comp, lim };
    for (size_t i = 0; i < meters.size(); ++i)
    {
        auto& meter = *meters[i];
        const float v = values[i];
        // NaN and zero both land on the floor, like any value below -60 dB.
        const float dB = v > 0.0f ? std::max(20.0f * std::log10(v), meterFloorDb) : meterFloorDb;
        const float n = (dB - meterFloorDb) / -meterFloorDb;
        const float newLevel = meter.kind == MeterComponent::gainReduction ? 1.0f - n : n;

        meter.level = std::max(newLevel, meter.level * levelFallPerTick);

        if (newLevel > meter.peak)
        {
            meter.peak = newLevel;
            meter.peakHoldTicks = peakHoldTickCount;
        }
        else if (meter.peakHoldTicks > 0)
        {
            --meter.peakHoldTicks;
        }
        else
        {
            meter.peak *= peakFallPerTick;
        }

        if (meter.kind != MeterComponent::gainReduction && dB > clipThresholdDb)
            meter.clipTicks = clipMarkTicks;

        meter.repaint();
    }

    const float balance = (outL < 0.0001f || outR < 0.0001f) ? 1.0f
                                                             : 1.0f - std::abs(outL - outR) / (outL + outR + 0.000001f);
    balanceMeter.displayValue += (balance - balanceMeter.displayValue) * balanceSmoothing;
    balanceMeter.repaint();

    // The engine turns a full recording into playback by itself; the buttons follow on this tick.
    const int state = processor.engine.getLooper().getState();
    recordButton.setToggleState(state == LoopRecorder::recording, juce::dontSendNotification);
    playButton.setToggleState(state == LoopRecorder::playing, juce::dontSendNotification);

    if (tempoControl.isVisible())
        tempoControl.refreshTempoDisplay();

    refreshStatusIndicators();
}

void HeaderComponent::refreshStatusIndicators()
{
    const auto& checker = processor.updateChecker;
    logo.setUpdateAvailable(checker.updateAvailableFlag.load(), checker.getUpdateInfo().latestVersion);
}

void HeaderComponent::resized()
{
    auto area = getLocalBounds().reduced(8, 4);

    tunerButton.setBounds(take(area, 70).reduced(2, 5));
    take(area, 4);

    if (settingsButton.isVisible())
    {
        settingsButton.setBounds(take(area, 85).reduced(2, 5));
        take(area, 4);
    }

    if (tunerDisplay.isVisible())
        tunerDisplay.setBounds(take(area, 220).reduced(5, 2));
    else
        logo.setBounds(take(area, 110).reduced(2, 0));

    take(area, 10);
    auto transport = take(area, 105);
    const int third = transport.getWidth() / 3;
    for (auto* button : { &recordButton, &playButton, &stopButton })
        button->setBounds(take(transport, third).reduced(2, 12));

    take(area, 10);
    if (tempoControl.isVisible())
    {
        tempoControl.setBounds(take(area, 135).reduced(2, 6));
        take(area, 10);
    }

    auto knobs = area.removeFromRight(320);
    const std::pair<juce::Slider*, juce::Label*> columns[] { { &inputKnob, &inputCaption },
                                                             { &masterKnob, &masterCaption },
                                                             { &panKnob, &panCaption } };
    for (const auto& [knob, caption] : columns)
    {
        auto column = take(knobs, 80);
        knob->setBounds(column.removeFromTop(std::min(64, column.getHeight())));
        caption->setBounds(column);
    }
    limiterButton.setBounds(knobs.reduced(5, 20));

    layOutMeters(area);
}

void HeaderComponent::layOutMeters(juce::Rectangle<int> block)
{
    const int available = block.getWidth();
    const float m = juce::jlimit(22.0f, 38.0f, static_cast<float>(std::max(available - 36, 100)) / 9.2f);
    const float k = juce::jlimit(75.0f, 135.0f, 3.2f * m);
    const int total = static_cast<int>(6.0f * m + k + 36.0f + 6.0f);
    if (total < available)
        take(block, (available - total) / 2);

    const int meterWidth = static_cast<int>(m);
    const int balanceWidth = static_cast<int>(k);
    auto place = [&block](juce::Component& meter, int width, int gapAfter) {
        meter.setBounds(take(block, width).reduced(1, 2));
        take(block, gapAfter);
    };
    place(inMeter, meterWidth, 12);
    place(balanceMeter, balanceWidth, 12);
    place(gateMeter, meterWidth, 2);
    place(compMeter, meterWidth, 2);
    place(limMeter, meterWidth, 12);
    place(leftMeter, meterWidth, 2);
    place(rightMeter, meterWidth, 0);
}
} // namespace Kordo::UI
