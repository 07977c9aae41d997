#pragma once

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

/** How far a cable from start to end hangs: 300 px up to 80 px long, 24000 / length up to 800 px,
    30 px beyond. */
float cableSag(juce::Point<float> start, juce::Point<float> end);

/** How a cable's curve is pulled at each end: how far below it (the cable hangs), and how far to
    the side (it leaves its jack sideways) the control point by its start and the one by its end
    lie. */
struct CableHang
{
    float atStart = 0.0f;
    float atEnd = 0.0f;
    float sideAtStart = 0.0f;
    float sideAtEnd = 0.0f;
};

/** One cubic segment from start to end whose control points hang below their ends, by `cableSag`
    at both or as given. */
juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end);
juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end, CableHang hang);

/** A jack as a cable must pass it: its socket's centre and the plate of its label above it, in
    the cable layer's coordinates. */
struct JackObstacle
{
    juce::Point<float> centre;
    juce::Rectangle<float> label;

    bool operator==(const JackObstacle& other) const noexcept { return centre == other.centre && label == other.label; }
    bool operator!=(const JackObstacle& other) const noexcept { return ! operator==(other); }
};

/** A cable passing closer than this to a jack's centre covers its socket (14.4 px across the ring). */
constexpr float jackClearance = 17.0f;
/** A cable passing closer than this to a label's plate runs behind it: the face layer draws the
    plate over the cable, which seems to end there (half the widest glow, and a pixel to spare). */
constexpr float labelClearance = 5.0f;

/** Whether the cable's curve (`cableCurve` with `hang`) passes over the jack: its socket, or
    behind its label plate. */
bool cablePassesOver(juce::Point<float> start, juce::Point<float> end, CableHang hang, const JackObstacle& jack);

/** How a cable from start to end hangs so that it passes over no jack of `jacks`, neither its
    socket nor its label (its own two ends are passed over): its own sag at both ends when that is
    clear, otherwise the nearest deeper or shallower one, the same or different at the two ends,
    that is; else one that also leaves a jack sideways (round a label right under it, along the
    room between two rows of the rack); or, where none is, the one over the fewest sockets, then
    labels. A cable drawn across a jack it is not plugged into, or behind that jack's label, would
    look plugged there. */
CableHang cableHangAvoiding(juce::Point<float> start, juce::Point<float> end, const std::vector<JackObstacle>& jacks);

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
    JackObstacle obstacleOf(const JackComponent& jack) const;
    /** How a plugged cable between these jack centres hangs, kept until a jack moves. */
    CableHang routedHang(juce::Point<float> start, juce::Point<float> end);

    std::map<std::tuple<float, float, float, float>, CableHang> routes;
    std::vector<std::pair<const JackComponent*, juce::Point<float>>> routedJacks; // as when the routes were made
    std::vector<JackObstacle> routedAround; // the same jacks with their labels

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CableLayer)
};
} // namespace Kordo::UI::Backside
