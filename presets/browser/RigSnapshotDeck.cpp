/*
 * Paints a preset's rig as four equal cards in a row. setPreset stores the preset and asks for a
 * repaint; paint then builds the cards afresh from the stored summaries, with a default text where
 * one is empty, and hands each to paintCard with its slot.
 */
#include "presets/browser/RigSnapshotDeck.h"

namespace Kordo::UI
{
namespace
{
struct Card
{
    const char* title;
    juce::String value;
    juce::Colour accent;
    bool lit;
};

void paintCard(juce::Graphics& g, const Card& card, juce::Rectangle<int> area)
{
    const auto x = static_cast<float>(area.getX()), y = static_cast<float>(area.getY());
    g.setColour(juce::Colour(0xff181820));
    g.fillRoundedRectangle(area.toFloat(), 5.0f);
    g.setColour(juce::Colour(0xff2d2d3a));
    g.drawRoundedRectangle(area.toFloat(), 5.0f, 1.0f);

    if (card.lit)
    {
        // The halo and the dot drawn after it share the centre (x + 10, y + 10), so the glow is
        // even all round.
        g.setColour(card.accent.withAlpha(0.35f));
        g.fillEllipse(x + 5.0f, y + 5.0f, 10.0f, 10.0f);
    }
    g.setColour(card.lit ? card.accent : juce::Colour(0xff3d3d4a));
    g.fillEllipse(x + 7.0f, y + 7.0f, 6.0f, 6.0f);

    g.setColour(card.lit ? card.accent : juce::Colour(0xff707080));
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    // The title starts 18 pixels in, clear of the halo, which ends at 15.
    g.drawText(card.title, area.getX() + 18, area.getY() + 2, area.getWidth() - 22, 14, juce::Justification::centredLeft, true);

    g.setColour(juce::Colour(0xffd0d0dc));
    g.setFont(juce::Font(10.0f, juce::Font::plain));
    g.drawText(card.value, area.getX() + 7, area.getY() + 16, area.getWidth() - 14, area.getHeight() - 18,
               juce::Justification::centredLeft, true);
}

juce::String orDefault(const juce::String& text, const char* fallback) { return text.isEmpty() ? juce::String(fallback) : text; }
} // namespace

RigSnapshotDeck::RigSnapshotDeck() = default;
RigSnapshotDeck::~RigSnapshotDeck() = default;

void RigSnapshotDeck::setPreset(const Kordo::AI::PresetInfo& info)
{
    // A copy, so later changes to the caller's preset show only after another call.
    preset = info;
    repaint();
}

void RigSnapshotDeck::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds();
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    const Card cards[] {
        { "PREAMP", orDefault(preset.preampSummary, "Tube Stage"), juce::Colour(0xffffb040), true },
        { "CABINET", orDefault(preset.cabinetSummary, "Studio IR"), juce::Colour(0xff00d2ff), true },
        { "POST FX", orDefault(preset.postFxSummary, "Dry Rig"), juce::Colour(0xffff40d0),
          ! preset.postFxSummary.containsIgnoreCase("Dry") },
        { "SYNTH", orDefault(preset.synthSummary, preset.hasSynth ? "Oscillator Voice" : "OFF"), juce::Colour(0xff00ff90),
          preset.hasSynth },
    };

    // The 18 pixels are three gaps of 6: a width of 418 gives cards of 100 at 0, 106, 212 and 318.
    // The division rounds down, so up to 3 pixels stay free at the right.
    const int cardWidth = (bounds.getWidth() - 18) / 4;
    for (int i = 0; i < 4; ++i)
        paintCard(g, cards[i], { bounds.getX() + i * (cardWidth + 6), bounds.getY(), cardWidth, bounds.getHeight() });
}
} // namespace Kordo::UI
