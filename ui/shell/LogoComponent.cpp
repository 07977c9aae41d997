/*
 * Paints the header logo as an icon, an optional badge and two lines of text, all placed from the
 * one icon square that paint works out. setUpdateAvailable switches the badge: it stores the
 * state, swaps the tooltip and creates or destroys the timer holder. Each tick moves pulsePhase in
 * timerCallback and repaints, and paintBadge turns that angle into sizes and colours.
 */
#include "ui/shell/LogoComponent.h"

#include <algorithm>
#include <cmath>

namespace Kordo::UI
{
namespace
{
const juce::Colour amber(0xffff9f0a);
const juce::String plainTooltip("Varn Amp - Click for Version & Support info");
constexpr float twoPi = 6.2831855f;

juce::Rectangle<int> roundedRect(float x, float y, float w, float h)
{
    return { juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w), juce::roundToInt(h) };
}
} // namespace

LogoComponent::LogoComponent()
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip(plainTooltip);
}

void LogoComponent::setUpdateAvailable(bool available, const juce::String& version)
{
    if (available == updateAvailable && version == latestVersion)
        return;

    updateAvailable = available;
    latestVersion = version;

    if (available)
    {
        // The interval is 33 by integer division, about thirty ticks a second. pulsePhase is not
        // reset here, so a later pulse starts at the angle where the last one stopped.
        pulse = std::make_unique<TimerWhileShowing>(*this, *this, 1000 / 30);
        setTooltip(version.isEmpty() ? juce::String("Varn Amp - Update Available! Click to open update window.")
                                     : "Varn Amp - Update Available (v" + version + ")! Click to open update window.");
    }
    else
    {
        pulse.reset();
        setTooltip(plainTooltip);
    }
    repaint();
}

void LogoComponent::mouseUp(const juce::MouseEvent& event)
{
    // A press that turned into a drag does not count as a click, so dragging across the logo opens
    // nothing. Calling an empty std::function would throw, hence the test of onClick.
    if (event.mouseWasClicked() && onClick)
        onClick();
}

void LogoComponent::timerCallback()
{
    // A full pulse takes about 70 ticks (6.283 / 0.09), a little over two seconds. Subtracting a
    // turn instead of setting zero keeps the remainder, so the sine runs on without a jump.
    pulsePhase += 0.09f;
    if (pulsePhase > twoPi)
        pulsePhase -= twoPi;
    repaint();
}

void LogoComponent::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (bounds.getWidth() <= 0.0f || bounds.getHeight() <= 0.0f)
        return;

    // The square is capped at 32 px and otherwise leaves 1 px above and below: a logo 28 px high
    // gets a 26 px icon.
    const float side = std::min(32.0f, bounds.getHeight() - 2.0f);
    const juce::Rectangle<float> icon(bounds.getX() + 2.0f, bounds.getY() + (bounds.getHeight() - side) / 2.0f, side, side);

    paintIcon(g, icon);
    // Comes after the icon because the badge overlaps its top right corner.
    if (updateAvailable)
        paintBadge(g, icon);
    paintText(g, icon);
}

void LogoComponent::paintIcon(juce::Graphics& g, juce::Rectangle<float> icon) const
{
    const auto glow = icon.expanded(3.5f);
    // Radial: the amber fades out at the distance of the glow's corner, not its edge. For a 32 px
    // icon that is 27.6 px from the centre, so a trace of colour remains at the middle of each
    // side, 19.5 px out.
    g.setGradientFill(juce::ColourGradient(amber.withAlpha(0.2f), icon.getCentre(), amber.withAlpha(0.0f),
                                           glow.getBottomRight(), true));
    g.fillRoundedRectangle(glow, 12.0f);

    g.setGradientFill(juce::ColourGradient(amber.withAlpha(0.16f), icon.getTopLeft(), amber.withAlpha(0.02f),
                                           icon.getBottomRight(), false));
    g.fillRoundedRectangle(icon, 8.0f);
    g.setColour(amber.withAlpha(0.65f));
    g.drawRoundedRectangle(icon, 8.0f, 1.4f);

    // Fractions of the icon's side, so the wave scales with it. y grows downwards: 0.258 is the
    // crest and 0.742 the trough.
    static constexpr float wave[][2] { { 0.125f, 0.5f },      { 0.25f, 0.5f },      { 0.375f, 0.258333f },
                                       { 0.541667f, 0.741667f }, { 0.708333f, 0.341667f }, { 0.791667f, 0.5f },
                                       { 0.875f, 0.5f } };
    juce::Path line;
    const float s = icon.getWidth();
    line.startNewSubPath(icon.getX() + wave[0][0] * s, icon.getY() + wave[0][1] * s);
    for (size_t i = 1; i < std::size(wave); ++i)
        line.lineTo(icon.getX() + wave[i][0] * s, icon.getY() + wave[i][1] * s);
    g.setColour(juce::Colour(0xffffa81e));
    g.strokePath(line, juce::PathStrokeType(2.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void LogoComponent::paintBadge(juce::Graphics& g, juce::Rectangle<float> icon) const
{
    // Maps the sine from -1..1 to 0..1. Everything that pulses below is linear in p, so it all
    // swells together: the halo reaches 3 px past the badge at alpha 0.35 when p is 0, and 5.8 px
    // at alpha 0.8 when p is 1.
    const float p = 0.5f * std::sin(pulsePhase) + 0.5f;
    const juce::Rectangle<float> badge(icon.getRight() - 6.93f, icon.getY() - 6.27f, 16.5f, 16.5f);
    const auto centre = badge.getCentre();

    const float r = 2.8f * p + 3.0f;
    const auto halo = badge.expanded(r);
    g.setGradientFill(juce::ColourGradient(amber.withAlpha(0.45f * p + 0.35f), centre, amber.withAlpha(0.0f),
                                           halo.getBottomRight(), true));
    g.fillEllipse(halo);

    // The dark disc covers the middle of the halo and the icon's corner, so the arrow stands on a
    // plain ground.
    g.setColour(juce::Colour(0xff0c0c10));
    g.fillEllipse(badge);
    g.setColour(amber.interpolatedWith(juce::Colour(0xffffda55), 0.65f * p));
    g.drawEllipse(badge, 0.3f * p + 1.5f);

    const float cx = centre.x, cy = centre.y;
    juce::Path arrow;
    // A downward arrow traced from its tip: the head is 8.4 px wide and the shaft 3.2 px.
    arrow.startNewSubPath(cx, cy + 4.8f);
    arrow.lineTo(cx - 4.2f, cy - 0.2f);
    arrow.lineTo(cx - 1.6f, cy - 0.2f);
    arrow.lineTo(cx - 1.6f, cy - 4.4f);
    arrow.lineTo(cx + 1.6f, cy - 4.4f);
    arrow.lineTo(cx + 1.6f, cy - 0.2f);
    arrow.lineTo(cx + 4.2f, cy - 0.2f);
    arrow.closeSubPath();
    g.setColour(juce::Colour(0xffffba33).interpolatedWith(juce::Colours::white, 0.2f * p));
    g.fillPath(arrow);
}

void LogoComponent::paintText(juce::Graphics& g, juce::Rectangle<float> icon) const
{
    const float tx = icon.getRight() + 8.0f;
    // With a 32 px icon the text starts at x = 42, so a logo 62 px wide or less shows no text.
    const float tw = static_cast<float>(getWidth()) - tx;
    if (tw <= 20.0f)
        return;

    const float centreY = icon.getCentreY();
    const juce::Font title(17.0f, juce::Font::bold);
    const float titleWidth = title.getStringWidthFloat("VARN");
    // The gradient spans the measured word, not the room left for it, so the last letters turn
    // amber at any logo width. The extra stop holds white over the first 60 percent.
    juce::ColourGradient shine(juce::Colours::white, tx, 0.0f, juce::Colour(0xffffaf2d), tx + titleWidth, 0.0f, false);
    shine.addColour(0.6, juce::Colours::white);
    g.setGradientFill(shine);
    g.setFont(title);
    g.drawText("VARN", roundedRect(tx, centreY - 14.0f, tw, 16.0f), juce::Justification::topLeft, false);

    g.setFont(juce::Font(10.5f, juce::Font::plain));
    g.setColour(juce::Colour(0xff9e9fa9));
    g.drawText("RIVIVUR", roundedRect(tx, centreY + 1.5f, tw, 12.0f), juce::Justification::topLeft, false);
}
} // namespace Kordo::UI
