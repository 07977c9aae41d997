/*
 * Draws the header's level bars and phase dot, and asks for a repaint only when the picture would
 * differ. The values are public fields; once they are written, repaintIfMoved reduces them to what
 * would be seen and compares that with what was recorded before. barArea and dotCentre serve both
 * the comparison and the painting. The bar top and peak line formulas stand in both
 * whatWouldBeDrawn and paint, so they must be changed together.
 */
#include "ui/shell/MeterComponent.h"

#include <algorithm>

namespace Kordo::UI
{
namespace
{
// Takes a plain int, so the default covers gainReduction and any number outside the enum.
juce::Colour topColourOf(int kind)
{
    switch (kind)
    {
        case MeterComponent::inputLevel: return juce::Colour(0xff00e5ff);
        case MeterComponent::outputLevel: return juce::Colour(0xff7c4dff);
        default: return juce::Colour(0xffffa500);
    }
}

juce::Colour bottomColourOf(int kind)
{
    switch (kind)
    {
        case MeterComponent::inputLevel: return juce::Colour(0xff0091ea);
        case MeterComponent::outputLevel: return juce::Colour(0xff6200ee);
        default: return juce::Colour(0xffff4500);
    }
}

void paintMeterBody(juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRoundedRectangle(area, 4.0f);
    g.setColour(juce::Colours::white.withAlpha(0.12f));
    g.drawRoundedRectangle(area, 4.0f, 1.0f);
}

/** The bar's area inside a meter's bounds (below it, the label strip). */
juce::Rectangle<float> barArea(juce::Rectangle<int> bounds, bool hasLabel, juce::Rectangle<float>* strip = nullptr)
{
    // A labelled meter of 20 x 100 shrinks to 18 x 98, gives 13 to the label and loses 2 on each
    // side: the bar is 14 wide and runs from y = 3 to 84. The std::min calls keep a tiny meter
    // from getting a negative size.
    auto area = bounds.toFloat().reduced(1.0f);
    if (hasLabel)
    {
        const auto labelStrip = area.removeFromBottom(std::min(13.0f, area.getHeight()));
        if (strip != nullptr)
            *strip = labelStrip;
    }
    return area.reduced(std::min(2.0f, area.getWidth() / 2.0f), std::min(2.0f, area.getHeight() / 2.0f));
}

// Both the comparison and the painting must use this limit, or the peak line could appear or
// vanish without a repaint.
constexpr float peakShownAbove = 0.01f;

void paintMeterLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> strip)
{
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    // Squeezed rather than cut: "COMP" must still read as COMP in the narrowest meter.
    g.drawFittedText(text, strip.toNearestInt(), juce::Justification::centred, 1, 0.6f);
}
} // namespace

MeterComponent::MeterComponent(int meterKind, const juce::String& labelText)
    : kind(meterKind), topColour(topColourOf(meterKind)), bottomColour(bottomColourOf(meterKind)), label(labelText)
{
}

MeterComponent::Drawn MeterComponent::whatWouldBeDrawn() const
{
    const auto bar = barArea(getLocalBounds(), label.isNotEmpty());
    Drawn d;
    // Part of the comparison, so a resize counts as a change even at the same level.
    d.bounds = getLocalBounds();
    // level and peak are fractions of the bar's height, not clamped here. On a bar from y = 3 to
    // 84, a level of 0.25 gives 63.75, rounded to 64; the peak line below is cut to 63 instead, as
    // paint does. A peakLine of -1 means no line.
    d.barTop = juce::roundToInt(bar.getBottom() - level * bar.getHeight());
    d.peakLine = peak > peakShownAbove ? static_cast<int>(bar.getBottom() - bar.getHeight() * peak) : -1;
    d.clip = clipTicks > 0;
    return d;
}

void MeterComponent::repaintIfMoved()
{
    if (shown.changed(whatWouldBeDrawn()))
        repaint();
}

void MeterComponent::paint(juce::Graphics& g)
{
    paintMeterBody(g, getLocalBounds().toFloat().reduced(1.0f));

    juce::Rectangle<float> strip;
    const auto bar = barArea(getLocalBounds(), label.isNotEmpty(), &strip);

    // The gradient spans the whole bar, not the filled part, so a colour belongs to a height: a
    // low level shows little but the bottom colour.
    g.setGradientFill(juce::ColourGradient(bottomColour, 0.0f, bar.getBottom(), topColour, 0.0f, bar.getY(), false));
    g.fillRoundedRectangle(bar.withTop(bar.getBottom() - level * bar.getHeight()), 2.0f);

    if (peak > peakShownAbove)
    {
        g.setColour(juce::Colours::white.withAlpha(0.75f));
        g.drawHorizontalLine(static_cast<int>(bar.getBottom() - bar.getHeight() * peak), bar.getX(), bar.getRight());
    }

    if (clipTicks > 0)
    {
        g.setColour(juce::Colour(0xffff0000));
        // Painted over the fill and the peak line, so the red mark stays visible at full level.
        g.fillRect(bar.withHeight(3.0f));
    }

    if (label.isNotEmpty())
        paintMeterLabel(g, label, strip);
}

// On a meter 102 px wide, values of -1, 0 and +1 put the dot at x = 9, 51 and 93. Vertically it
// sits halfway down the centre line that paint draws.
juce::Point<float> CorrelationMeter::dotCentre() const
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float usable = h - std::min(13.0f, h);
    const float v = juce::jlimit(-1.0f, 1.0f, displayValue);
    // Right limit first: on a meter narrower than 12 px the dot sits at its left limit.
    return { std::max(x + 6.0f, std::min(x + w - 6.0f, x + w / 2.0f + v * (w - 16.0f) * 0.5f)),
             y + 11.0f + (usable - 12.0f) * 0.5f };
}

void CorrelationMeter::repaintIfMoved()
{
    // The sign is compared separately because a value crossing zero can change the dot's colour
    // while moving it less than a quarter pixel.
    if (shown.changed({ (dotCentre() * 4.0f).roundToInt(), displayValue < 0.0f }))
        repaint();
}

void CorrelationMeter::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat().reduced(1.0f);
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    paintMeterBody(g, area);

    g.setFont(juce::Font(8.5f, juce::Font::plain));
    g.setColour(juce::Colour(0xff808080).withAlpha(0.7f));
    const int top = static_cast<int>(y + 1.0f);
    g.drawText("-1", static_cast<int>(x + 2.0f), top, 16, 11, juce::Justification::centredLeft, false);
    g.drawText("0", static_cast<int>(x + w / 2.0f - 8.0f), top, 16, 11, juce::Justification::centred, false);
    g.drawText("+1", static_cast<int>(x + w - 18.0f), top, 16, 11, juce::Justification::centredRight, false);

    const float stripHeight = std::min(13.0f, h);
    const float usable = h - stripHeight;

    g.setColour(juce::Colours::white.withAlpha(0.18f));
    g.drawVerticalLine(static_cast<int>(x + w / 2.0f), y + 11.0f, y + usable - 1.0f);

    const float v = juce::jlimit(-1.0f, 1.0f, displayValue);
    const auto centre = dotCentre();
    const float dotX = centre.x, dotY = centre.y;
    // Zero counts as positive, matching the `displayValue < 0.0f` test in repaintIfMoved.
    const auto dot = juce::Colour(v >= 0.0f ? 0xff00e676 : 0xffff0000);
    g.setColour(dot.withAlpha(0.35f));
    g.fillEllipse(dotX - 5.0f, dotY - 5.0f, 10.0f, 10.0f);
    g.setColour(dot.withAlpha(0.9f));
    g.fillEllipse(dotX - 3.0f, dotY - 3.0f, 6.0f, 6.0f);

    paintMeterLabel(g, "PHASE", area.withTop(area.getBottom() - stripHeight));
}
} // namespace Kordo::UI
