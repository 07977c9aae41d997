#pragma once

#include "ui/shell/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI::Backside
{
class PatchController;

/** The routing page's top layer: every panel's face (name, readout, jack labels) and its jacks,
    drawn over the cables, so that a cable never hides what a player reads or where a cable goes.
    Cables run under the jacks and show their plug in the jack they are plugged into. It covers
    the rack above the cable layer and never takes a click; a panel being moved is drawn here
    whole, see-through, over everything.

    It draws the panels among `panels`' children, in their stacking order. */
class PanelFaceLayer : public juce::Component, public Kordo::UI::DrawsTexts
{
public:
    PanelFaceLayer(juce::Component& panels, PatchController& controller);

    void paint(juce::Graphics& g) override;
    /** The faces' texts in this layer's coordinates; a panel being moved is left out. */
    std::vector<Kordo::UI::DrawnText> getDrawnTexts() const override;

private:
    juce::Component& panels;
    PatchController& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PanelFaceLayer)
};
} // namespace Kordo::UI::Backside
