#include "ui/pages/SectionBox.h"

namespace Kordo::UI
{
void paintSectionBox(juce::Graphics& g, juce::Rectangle<float> bounds, float ruleOffset)
{
    const juce::Colour amber(0xffffb040);
    g.setColour(juce::Colour(0xff151518));
    g.fillRoundedRectangle(bounds, 6.0f);
    g.setColour(amber.withAlpha(0.6f));
    g.drawRoundedRectangle(bounds, 6.0f, 1.0f);
    g.setColour(amber.withAlpha(0.3f));
    // The pixel row right above the controls that start at the offset, not their first row.
    g.fillRect(bounds.getX(), bounds.getY() + ruleOffset - 1.0f, bounds.getWidth(), 1.0f);
}
} // namespace Kordo::UI
