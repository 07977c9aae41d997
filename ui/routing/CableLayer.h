#pragma once

#include "ui/routing/CableRouter.h"
#include "ui/routing/PanelText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <tuple>
#include <utility>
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
        CableRoute route; // its own sag for the dragged cable, routeCable for a plugged one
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
    /** The part of the layer the page shows, in which every cable is drawn whole. */
    juce::Rectangle<float> shownRack() const;
    /** The sockets, names and labels of the panels of these jacks, and the panels. */
    CableObstacles obstaclesOf(const std::vector<std::pair<const JackComponent*, juce::Point<float>>>& jacks) const;
    /** The way a plugged cable between these jack centres takes, kept until a jack moves. */
    CableRoute routedWay(juce::Point<float> start, juce::Point<float> end);

    std::map<std::tuple<float, float, float, float>, CableRoute> routes;
    std::vector<std::pair<const JackComponent*, juce::Point<float>>> routedJacks; // as when the routes were made
    CableObstacles routedAround; // what those jacks' panels show, and the rack the routes keep to

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableLayer)
};
} // namespace Kordo::UI::Backside
