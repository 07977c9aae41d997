#pragma once

#include "ui/routing/PanelText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace Kordo::Engine
{
class SignalGraph;
}

namespace Kordo::UI::Backside
{
class JackComponent;
class PatchController;

/** The colour of a cable by the id of the node it comes from. */
juce::Colour cableColourForSource(const juce::String& sourceNodeId);

/** How far a cable from start to end hangs: 300 px up to 80 px long, 24000 / length up to 800 px,
    30 px beyond. */
float cableSag(juce::Point<float> start, juce::Point<float> end);

/** One cubic segment from start to end whose control points hang `cableSag` below both ends. */
juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end);

/** A cable's plug, seen from behind the rack, at the centre of the jack it is plugged into. */
void drawPlug(juce::Graphics& g, juce::Point<float> centre);

/** Draws every connection of the routing as a sagging patch cable between its two jacks, glowing
    with the level of the module it comes from, plus the cable being dragged. It covers the rack
    on top of the panels and never takes a click; the canvas repaints it. */
class CableLayer : public juce::Component
{
public:
    struct CableDrawInfo
    {
        juce::Point<float> start;
        juce::Point<float> end;
        juce::Colour colour;
        float activity = 0.0f;
        bool highlighted = false;
    };

    CableLayer(PatchController& controller, Kordo::Engine::SignalGraph& graph);
    ~CableLayer() override;

    void paint(juce::Graphics& g) override;
    void drawCable(juce::Graphics& g, const CableDrawInfo& info);

    /** While a drag is active, the jack its cable stays plugged into; null otherwise. */
    JackComponent* findDragSourceJack() const;

    PatchController& controller;
    Kordo::Engine::SignalGraph& graph;
    /** A cable's glow holds a stale source peak for four paints, then fades, like a readout. */
    using CableActivity = StaleLevelDecay;

    /** One smoothing state per cable key ever drawn ("gate_0_pitch_0"); never shrinks, so a cable
        plugged in again continues from where it was. */
    std::map<juce::String, CableActivity> activityCache;

    /** What the last paint drew, for the routing page's tests: one entry per drawn cable, then
        the dragged cable when there is one. */
    std::vector<CableDrawInfo> lastDrawn;

private:
    juce::Point<float> jackCentre(const JackComponent& jack) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableLayer)
};
} // namespace Kordo::UI::Backside
