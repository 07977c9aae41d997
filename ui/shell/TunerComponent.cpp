/*
 * Draws the tuner's note, frequency and cents needle from the atomic fields the engine publishes.
 * Each timer tick rounds the reading to what can be seen and asks for a repaint only when that
 * differs from the last one. The paint loads the fields afresh, so it may show a slightly newer
 * reading than the tick compared.
 */
#include "ui/shell/TunerComponent.h"

#include "processor/PluginProcessor.h"

#include <cmath>

namespace Kordo::UI
{
namespace
{
/** A bold font of `height`, made smaller where `text` would not fit `width`: in a narrow header
    the display is as narrow as the logo it replaces. */
juce::Font fittedBold(const juce::String& text, float height, float width)
{
    juce::Font font(height, juce::Font::bold);
    const float needed = font.getStringWidthFloat(text);
    // Text 200 wide at height 48 with 100 to fit into gets 48 * 100 / 200 * 0.98, about 23.5; the
    // factor leaves a small margin.
    if (needed > width && needed > 0.0f)
        font.setHeight(height * width / needed * 0.98f);
    return font;
}
} // namespace

TunerComponent::TunerComponent(KordoAudioProcessor& owner) : processor(owner) {}

TunerComponent::Shown TunerComponent::readingShownNow() const
{
    const auto& reading = processor.engine.getTuner().getReading();
    Shown shown;
    shown.detected = reading.detected.load(std::memory_order_relaxed);
    // Without a detection the other fields keep their defaults, so changes in them cause no
    // repaint while "PULL STRING" is shown.
    if (shown.detected)
    {
        shown.note = reading.noteNameNumber.load(std::memory_order_relaxed);
        // Matches the one decimal that paint writes: 440.04 Hz gives 4400 and 440.06 Hz gives
        // 4401, so smaller drifts draw nothing.
        shown.decihertz = juce::roundToInt(reading.frequency.load(std::memory_order_relaxed) * 10.0f);
        shown.deciCents = juce::roundToInt(reading.cents.load(std::memory_order_relaxed) * 10.0f);
    }
    return shown;
}

void TunerComponent::timerCallback()
{
    if (shownReading.changed(readingShownNow()))
        repaint();
}

void TunerComponent::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(5.0f);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(juce::Colour(0xff00ffff).withAlpha(0.2f));
    g.drawRoundedRectangle(area, 8.0f, 1.5f);

    // One look at each field: the audio thread may publish a new reading at any moment.
    const auto& reading = processor.engine.getTuner().getReading();
    const bool detected = reading.detected.load(std::memory_order_relaxed);
    const float frequency = reading.frequency.load(std::memory_order_relaxed);
    const float cents = reading.cents.load(std::memory_order_relaxed);

    if (! detected)
    {
        g.setColour(juce::Colour(0xff808080).withAlpha(0.5f));
        g.setFont(fittedBold("PULL STRING", 24.0f, w - 8.0f));
        g.drawText("PULL STRING", area, juce::Justification::centred, false);
        return;
    }

    g.setColour(juce::Colours::white);
    const auto note = reading.noteName();
    g.setFont(fittedBold(note, 48.0f, w - 8.0f));
    g.drawText(note, juce::Rectangle<float>(x, y, w, std::max(0.7f * h, 0.0f)), juce::Justification::centred,
               false);

    g.setFont(juce::Font(14.0f, juce::Font::plain));
    g.setColour(juce::Colour(0xff00ffff).withAlpha(0.7f));
    g.drawText(juce::String(frequency, 1) + " Hz", juce::Rectangle<float>(x, y + 0.6f * h, w, 20.0f),
               juce::Justification::centred, false);

    // A 200 by 100 area gives a bar 160 wide and 10 high, 85 below the top. The lower bound of
    // zero keeps a tiny display from producing a negative size.
    const juce::Rectangle<float> bar(x + 20.0f, y + 0.8f * h + 5.0f, std::max(w - 40.0f, 0.0f),
                                     std::max(0.2f * h - 10.0f, 0.0f));
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.fillRect(bar);

    // Strictly within 5 cents either way: 4.9 counts as in tune, 5.0 does not. The green tint goes
    // over the whole display, the note included.
    const bool inTune = std::abs(cents) < 5.0f;
    if (inTune)
    {
        g.setColour(juce::Colour(0xff008000).withAlpha(0.3f));
        g.fillRoundedRectangle(area, 8.0f);
    }

    g.setColour(juce::Colours::white.withAlpha(0.3f));
    g.drawVerticalLine(static_cast<int>(bar.getCentreX()), bar.getY(), bar.getBottom());

    // Half the bar stands for 50 cents: on a 160 wide bar, 25 cents sharp puts the needle 40 right
    // of centre, and anything beyond 50 stops at the bar's end.
    const float needleX = bar.getCentreX() + bar.getWidth() * 0.5f * juce::jlimit(-1.0f, 1.0f, cents / 50.0f);
    g.setColour(juce::Colour(inTune ? 0xff008000 : 0xffffa500));
    g.drawVerticalLine(static_cast<int>(needleX), bar.getY() - 5.0f, bar.getBottom() + 5.0f);
    g.drawLine(bar.getCentreX(), bar.getCentreY(), needleX, bar.getCentreY(), 2.0f);
}
} // namespace Kordo::UI
