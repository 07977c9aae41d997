/*
 * Offers two ways to set a tempo, with the slider as the single path to the parameter: a tap never
 * writes standaloneBpm itself but sets the slider, whose attachment passes the value on. The
 * refresh runs the other way, reading the host flag and current tempo from the processor's atomics
 * and turning them into the lock, the caption and the tooltip. Tap history and the record of the
 * last shown tempo are plain unguarded members.
 */
#include "ui/shell/BpmControlComponent.h"

#include "processor/PluginProcessor.h"

#include <numeric>

namespace Kordo::UI
{
namespace
{
const juce::Colour accent(KelvarisLookAndFeel::accent);
const juce::Colour boxColour(0xff2e2e36);
constexpr size_t maxTapIntervals = 4;
constexpr double newSequenceAfterMs = 2500.0;
constexpr double fastestTapAverageMs = 100.0;
} // namespace

juce::Font BpmControlComponent::BpmSliderLaf::getTextButtonFont(juce::TextButton&, int)
{
    return juce::Font(10.5f, juce::Font::bold);
}

BpmControlComponent::BpmControlComponent(KordoAudioProcessor& owner) : processor(owner)
{
    setTooltip("Standalone BPM & Master Tempo Sync - Drag, Scroll, or Tap to adjust tempo");

    // sliderLaf is a member declared before both children, so it outlives them; components hold a
    // look-and-feel without owning it.
    tapButton.setLookAndFeel(&sliderLaf);
    tapButton.setButtonText("TAP");
    tapButton.setColour(juce::TextButton::buttonColourId, boxColour);
    tapButton.setColour(juce::TextButton::textColourOffId, accent);
    tapButton.setColour(juce::TextButton::buttonOnColourId, accent.withAlpha(0.6f));
    tapButton.onClick = [this] { handleTap(); };
    addAndMakeVisible(tapButton);

    tempoSlider.setLookAndFeel(&sliderLaf);
    tempoSlider.setSliderStyle(juce::Slider::LinearBar);
    tempoSlider.setTextBoxStyle(juce::Slider::TextBoxLeft, false, 75, 20);
    tempoSlider.setRange(20.0, 300.0, 0.1);
    tempoSlider.setValue(120.0, juce::dontSendNotification);
    tempoSlider.setColour(juce::Slider::textBoxTextColourId, accent);
    tempoSlider.setColour(juce::Slider::textBoxBackgroundColourId, boxColour.withAlpha(0.6f));
    tempoSlider.setColour(juce::Slider::textBoxOutlineColourId, accent.withAlpha(0.3f));
    tempoSlider.setColour(juce::Slider::textBoxHighlightColourId, accent.withAlpha(0.3f));
    // Must follow the slider set-up: on construction the attachment puts the parameter's own range
    // and value in place of those given above.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processor.apvts, "standaloneBpm",
                                                                                         tempoSlider);
    addAndMakeVisible(tempoSlider);

    caption.setFont(juce::Font(10.5f, juce::Font::bold).withHeight(10.0f));
    caption.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
    caption.setJustificationType(juce::Justification::centredTop);
    caption.setText("TEMPO", juce::dontSendNotification);
    addAndMakeVisible(caption);
}

BpmControlComponent::~BpmControlComponent()
{
    tapButton.setLookAndFeel(nullptr);
    tempoSlider.setLookAndFeel(nullptr);
}

void BpmControlComponent::handleTap()
{
    const juce::int64 now = clock();

    // The first tap has no predecessor to measure from, so it only leaves its time for the next
    // one.
    if (lastTapTime <= 0)
    {
        tapIntervals.clear();
    }
    else
    {
        const auto interval = static_cast<double>(now - lastTapTime);
        // After a long pause the old intervals go, and this tap becomes the first of a new
        // sequence. Intervals below 2500 ms also mean that tapping gives tempos above 24 BPM,
        // since 60000 / 2500 = 24.
        if (interval >= newSequenceAfterMs)
        {
            tapIntervals.clear();
        }
        else
        {
            tapIntervals.push_back(interval);
            // Dropping the oldest interval lets the average follow a changing tempo. Intervals of
            // 480, 520, 500 and 500 ms average 500 ms, which sets 60000 / 500 = 120 BPM; an
            // average of 150 ms would give 400 and is held at 300.
            if (tapIntervals.size() > maxTapIntervals)
                tapIntervals.erase(tapIntervals.begin());
            const double average = std::accumulate(tapIntervals.begin(), tapIntervals.end(), 0.0)
                                   / static_cast<double>(tapIntervals.size());
            // Faster than 600 taps a minute is a bounce or a double click, not a tempo.
            if (average > fastestTapAverageMs)
                tempoSlider.setValue(juce::jlimit(20.0, 300.0, 60000.0 / average), juce::sendNotificationSync);
        }
    }
    lastTapTime = now;
}

void BpmControlComponent::refreshTempoDisplay()
{
    const bool fromHost = processor.hostTempoAvailable.load(std::memory_order_relaxed);
    const double bpm = processor.currentBpm.load(std::memory_order_relaxed);
    // The tooltip's text is made only when the tempo or its source has changed since it was made.
    if (! shownTempo.changed({ fromHost, bpm }))
        return;
    const juce::String tempo(bpm, 1);

    // The lock consists of disabling the two controls; handleTap does not itself ask whether a
    // host tempo is present.
    tapButton.setEnabled(! fromHost);
    tempoSlider.setEnabled(! fromHost);
    tapButton.setButtonText(fromHost ? "SYNC" : "TAP");
    tempoSlider.setTooltip(fromHost ? "Locked to DAW Host Tempo (" + tempo + " BPM)"
                                    : "Standalone BPM: Drag or Tap to change tempo (" + tempo + " BPM)");
}

void BpmControlComponent::resized()
{
    // The order of the cuts decides the layout. In a 160 by 40 area the caption takes the full
    // width of the bottom 11 pixels, TAP becomes 40 by 27 and the slider 116 by 27.
    auto area = getLocalBounds();
    caption.setBounds(area.removeFromBottom(11));
    tapButton.setBounds(area.removeFromRight(42).reduced(1));
    tempoSlider.setBounds(area.reduced(1));
}
} // namespace Kordo::UI
