#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace VarnAmp
{
/** The editor's overlays dim the whole window and draw one rounded panel with a thin outline. */
inline void paintOverlayPanel(juce::Graphics& g, float dimming, juce::Rectangle<float> panel, juce::Colour fill,
                              juce::Colour outline)
{
    g.fillAll(juce::Colours::black.withAlpha(dimming));
    g.setColour(fill);
    g.fillRoundedRectangle(panel, 12.0f);
    g.setColour(outline);
    g.drawRoundedRectangle(panel, 12.0f, 2.0f);
}
} // namespace VarnAmp
