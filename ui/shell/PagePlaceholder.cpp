/*
 * Draws the framed title of a page and keeps the refresh counts of module pages. One counter
 * shared by every page numbers the refreshes, so comparing two pages' last numbers tells which was
 * refreshed later.
 */
#include "ui/shell/PagePlaceholder.h"

#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI
{
namespace
{
// Message thread only, like every refresh.
juce::uint64 controlStateTurns = 0;
} // namespace

PagePlaceholder::PagePlaceholder(const juce::String& pageTitle) : title(pageTitle) {}

PagePlaceholder::~PagePlaceholder() = default;

void PagePlaceholder::paint(juce::Graphics& g)
{
    // Half a pixel in, the one-pixel outline falls on whole pixels inside the bounds.
    const auto frame = getLocalBounds().toFloat().reduced(0.5f);
    g.setColour(juce::Colour(KelvarisLookAndFeel::buttonBody).withAlpha(0.35f));
    g.fillRoundedRectangle(frame, 6.0f);
    g.setColour(juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.25f));
    g.drawRoundedRectangle(frame, 6.0f, 1.0f);

    g.setColour(juce::Colour(KelvarisLookAndFeel::accent));
    g.setFont(juce::Font(22.0f, juce::Font::bold));
    g.drawText(title, getLocalBounds().removeFromTop(60).reduced(20, 0), juce::Justification::centredLeft, true);
}

bool ControlStateRefreshLog::noteControlStateRefresh(bool parametersChanged)
{
    ++controlStateUpdates;
    // Raised before it is stored: the first refresh gets 1, which leaves 0 for a page never
    // refreshed.
    lastControlStateTurn = ++controlStateTurns;
    if (parametersChanged)
        ++controlStateDecisions;
    return parametersChanged;
}

void ModulePagePlaceholder::updateControlStates(juce::AudioProcessorValueTreeState&)
{
    // Always true, so here decisions and updates stay equal.
    noteControlStateRefresh(true);
}
} // namespace Kordo::UI
