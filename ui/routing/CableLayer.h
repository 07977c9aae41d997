#pragma once

#include "ui/routing/PanelText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <tuple>
#include <vector>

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

/** How far below each end a cable's curve is pulled: the control point over its start and the one
    over its end. */
struct CableHang
{
    float atStart = 0.0f;
    float atEnd = 0.0f;
};

/** One cubic segment from start to end whose control points hang below their ends, by `cableSag`
    at both or as given. */
juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end);
juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end, CableHang hang);

/** How a cable from start to end hangs so that it passes over no jack of `jacks` (centres; its
    own two ends are passed over): its own sag at both ends when that is clear, otherwise the
    nearest deeper or shallower one, the same or different at the two ends, that is; or, where none
    is, the one over the fewest jacks. A cable drawn across a jack it is not plugged into would
    look plugged there. */
CableHang cableHangAvoiding(juce::Point<float> start, juce::Point<float> end, const std::vector<juce::Point<float>>& jacks);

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
        CableHang hang; // cableSag at both ends for the dragged cable, cableHangAvoiding for a plugged one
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

    /** While the user moves a panel every step moves jacks: cables whose ends moved then hang at
        their own sag until the panel is let go, instead of being routed afresh on every step. */
    bool holdRoutes = false;

    /** What the last paint drew, for the routing page's tests: one entry per drawn cable, then
        the dragged cable when there is one. */
    std::vector<CableDrawInfo> lastDrawn;

private:
    juce::Point<float> jackCentre(const JackComponent& jack) const;
    /** How a plugged cable between these jack centres hangs, kept until a jack moves. */
    CableHang routedHang(juce::Point<float> start, juce::Point<float> end);

    std::map<std::tuple<float, float, float, float>, CableHang> routes;
    std::vector<juce::Point<float>> routedAround; // every jack centre, as when the routes were made

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableLayer)
};
} // namespace Kordo::UI::Backside
