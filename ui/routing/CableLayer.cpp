#include "ui/routing/CableLayer.h"

#include "engine/SignalGraph.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PatchController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace Kordo::UI::Backside
{
namespace
{
constexpr float pointerReach = 12.0f;
constexpr int routeSteps = 48;

using Polyline = std::array<juce::Point<float>, routeSteps + 1>;

/** The curve as a polyline of the cubic's points. */
Polyline curvePoints(juce::Point<float> start, juce::Point<float> end, CableHang hang)
{
    Polyline points;
    const juce::Point<float> c1 { start.x + hang.sideAtStart, start.y + hang.atStart };
    const juce::Point<float> c2 { end.x + hang.sideAtEnd, end.y + hang.atEnd };
    for (int i = 0; i <= routeSteps; ++i)
    {
        const float t = static_cast<float>(i) / routeSteps, u = 1.0f - t;
        points[static_cast<size_t>(i)] = start * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + end * (t * t * t);
    }
    return points;
}

/** What the curve passes over of one jack, its own two ends left out: its socket, its label. */
struct Crossing
{
    bool socket = false;
    bool label = false;
};

Crossing crossingOf(const Polyline& points, juce::Point<float> start, juce::Point<float> end, const JackObstacle& jack)
{
    // A cable's own jacks and their labels are where it belongs.
    Crossing crossing;
    if (jack.centre.getDistanceFrom(start) < 1.0f || jack.centre.getDistanceFrom(end) < 1.0f)
        return crossing;
    const auto plate = jack.label.expanded(labelClearance);
    for (size_t i = 0; i < static_cast<size_t>(routeSteps) && ! (crossing.socket && crossing.label); ++i)
    {
        const juce::Line<float> segment { points[i], points[i + 1] };
        juce::Point<float> nearest;
        crossing.socket = crossing.socket || segment.getDistanceFromPoint(jack.centre, nearest) < jackClearance;
        crossing.label = crossing.label || (! jack.label.isEmpty() && (plate.contains(points[i]) || plate.intersects(segment)));
    }
    return crossing;
}

/** How badly the curve passes over `jacks`, its own two ends left out: 0 for clear of them all.
    A socket covered misleads more than a label, so where no route is clear one that covers
    labels only is preferred. */
int routeCost(juce::Point<float> start, juce::Point<float> end, CableHang hang, const std::vector<JackObstacle>& jacks)
{
    constexpr int socketCost = 16, labelCost = 1;
    const auto points = curvePoints(start, end, hang);
    const auto bounds = juce::Rectangle<float>::findAreaContainingPoints(points.data(), routeSteps + 1)
                            .expanded(juce::jmax(jackClearance, labelClearance));
    int cost = 0;
    for (const auto& jack : jacks)
        if (bounds.contains(jack.centre) || bounds.intersects(jack.label))
        {
            const auto crossing = crossingOf(points, start, end, jack);
            cost += (crossing.socket ? socketCost : 0) + (crossing.label ? labelCost : 0);
        }
    return cost;
}

juce::PathStrokeType stroke(float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

juce::Colour cableColourForSource(const juce::String& id)
{
    if (id == "synth")
        return juce::Colour(0xffcc00ff);
    for (const char* modulation : { "pitch", "chorus", "phaser", "flanger", "tremolo", "delay", "reverb", "stereo_suite" })
        if (id == modulation)
            return juce::Colour(0xff00ccff);
    for (const char* front : { "master_in", "profiler", "gate", "tamer", "post_eq", "dyn_eq" })
        if (id == front)
            return juce::Colour(0xffd3d3d3);
    if (id == "master_out")
        return juce::Colour(0xffff9900);
    return juce::Colour(0xfff39c12);
}

float cableSag(juce::Point<float> start, juce::Point<float> end)
{
    const float d = start.getDistanceFrom(end) / 400.0f;
    return d < 0.2f ? 300.0f : 60.0f / juce::jmin(d, 2.0f);
}

juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end)
{
    const float sag = cableSag(start, end);
    return cableCurve(start, end, { sag, sag });
}

juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end, CableHang hang)
{
    juce::Path path;
    path.startNewSubPath(start);
    path.cubicTo(start.x + hang.sideAtStart, start.y + hang.atStart, end.x + hang.sideAtEnd, end.y + hang.atEnd, end.x, end.y);
    return path;
}

bool cablePassesOver(juce::Point<float> start, juce::Point<float> end, CableHang hang, const JackObstacle& jack)
{
    const auto crossing = crossingOf(curvePoints(start, end, hang), start, end, jack);
    return crossing.socket || crossing.label;
}

CableHang cableHangAvoiding(juce::Point<float> start, juce::Point<float> end, const std::vector<JackObstacle>& jacks)
{
    // Shares of the cable's own sag, tried at each end, from the closest to its own hang outwards:
    // deeper and shallower alike, the same at both ends before different ones (a cable led down
    // steeply into its jack from below slips past the jack beside it).
    static const auto tries = [] {
        // Down to a nearly taut cable: one leaving a jack with another's label right under it
        // must run off sideways.
        constexpr float shares[] { 0.02f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f, 1.25f, 1.6f,
                                   2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.5f, 8.0f, 10.0f, 12.5f, 15.0f };
        std::vector<std::pair<float, float>> pairs;
        for (const float a : shares)
            for (const float b : shares)
                pairs.emplace_back(a, b);
        const auto distance = [](std::pair<float, float> p) {
            return std::abs(std::log(p.first)) + std::abs(std::log(p.second)) + (p.first == p.second ? 0.0f : 0.5f);
        };
        std::stable_sort(pairs.begin(), pairs.end(), [&](auto a, auto b) { return distance(a) < distance(b); });
        return pairs;
    }();

    // Then leaving sideways at either end or both, sideways as little as will do, by shares of the
    // way across; a cable may then also come down into its jack from above (a negative depth): a
    // cable from one row to the next runs along the room between them.
    static const auto sidewaysTries = [] {
        constexpr float shares[] { 0.02f, 0.1f, 0.3f, 1.0f, 3.0f, 8.0f, -1.0f, -3.0f };
        constexpr float sides[] { 0.0f, -0.1f, 0.1f, -0.25f, 0.25f, -0.5f, 0.5f };
        std::vector<std::array<float, 4>> sideways;
        for (const float sideAtStart : sides)
            for (const float sideAtEnd : sides)
                if (sideAtStart != 0.0f || sideAtEnd != 0.0f)
                    for (const float a : shares)
                        for (const float b : shares)
                            sideways.push_back({ a, b, sideAtStart, sideAtEnd });
        std::stable_sort(sideways.begin(), sideways.end(), [](const auto& x, const auto& y) {
            return std::abs(x[2]) + std::abs(x[3]) < std::abs(y[2]) + std::abs(y[3]);
        });
        return sideways;
    }();

    const float own = cableSag(start, end);
    CableHang best { own, own };
    int lowest = std::numeric_limits<int>::max();
    const auto clear = [&](const CableHang& hang) {
        const int cost = routeCost(start, end, hang, jacks);
        if (cost < lowest)
        {
            lowest = cost;
            best = hang;
        }
        return cost == 0;
    };
    for (const auto& [atStart, atEnd] : tries)
        if (clear({ own * atStart, own * atEnd }))
            return best;
    const float across = juce::jmax(std::abs(end.x - start.x), 160.0f);
    for (const auto& [atStart, atEnd, sideAtStart, sideAtEnd] : sidewaysTries)
        if (clear({ own * atStart, own * atEnd, across * sideAtStart, across * sideAtEnd }))
            return best;
    return best;
}

void drawPlug(juce::Graphics& g, juce::Point<float> centre)
{
    const auto plug = juce::Rectangle<float>(8.0f, 8.0f).withCentre(centre);
    g.setColour(juce::Colour(0xff808080));
    g.fillEllipse(plug);
    g.setColour(juce::Colour(0xffc0c0c0));
    g.drawEllipse(plug, 1.0f);
}

CableLayer::CableLayer(PatchController& owner, Kordo::Engine::SignalGraph& signalGraph)
    : controller(owner), graph(signalGraph)
{
    setInterceptsMouseClicks(false, false);
}

CableLayer::~CableLayer() = default;

juce::Point<float> CableLayer::jackCentre(const JackComponent& jack) const
{
    return getLocalPoint(&jack, juce::Point<int>(jack.getWidth() / 2, jack.getHeight() / 2)).toFloat();
}

JackObstacle CableLayer::obstacleOf(const JackComponent& jack) const
{
    JackObstacle obstacle { jackCentre(jack), {} };
    if (auto* panel = dynamic_cast<const ModuleBackPanel*>(jack.getParentComponent()))
        obstacle.label = getLocalArea(panel, panel->getJackLabelArea(jack)).toFloat();
    return obstacle;
}

CableHang CableLayer::routedHang(juce::Point<float> start, juce::Point<float> end)
{
    const auto key = std::make_tuple(start.x, start.y, end.x, end.y);
    if (const auto known = routes.find(key); known != routes.end())
        return known->second;
    if (holdRoutes)
    {
        const float sag = cableSag(start, end);
        return { sag, sag };
    }
    return routes[key] = cableHangAvoiding(start, end, routedAround);
}

JackComponent* CableLayer::findDragSourceJack() const
{
    if (! controller.dragActive)
        return nullptr;
    const auto found = controller.jackRegistry.find({ controller.dragNodeId, controller.dragPort, controller.dragFromInput });
    return found != controller.jackRegistry.end() ? found->second : nullptr;
}

void CableLayer::paint(juce::Graphics& g)
{
    lastDrawn.clear();
    const auto& cables = controller.connections;
    const int n = static_cast<int>(cables.size());

    // The cable plugged into the hovered jack, newest first, follows the hover record.
    int hovered = -1;
    if (controller.hoverNear)
    {
        for (int i = n; --i >= 0;)
        {
            const auto& c = cables[static_cast<size_t>(i)];
            const bool plugged = controller.hoverIsInput
                                     ? (c.destinationId == controller.hoverNodeId && c.destinationPort == controller.hoverPort)
                                     : (c.sourceId == controller.hoverNodeId && c.sourcePort == controller.hoverPort);
            if (plugged)
            {
                hovered = i;
                break;
            }
        }
    }

    // Routes hold while no jack moves (panels rebuilt, moved or laid out again); while a panel is
    // being moved, the cables that did not move keep theirs.
    // The jacks are told apart by where they stand and which they are (a rebuilt panel's jacks
    // may carry other labels in the same places); their labels are measured only when that changed.
    std::vector<std::pair<const JackComponent*, juce::Point<float>>> jacks;
    jacks.reserve(controller.jackRegistry.size());
    for (const auto& [key, jack] : controller.jackRegistry)
        if (jack != nullptr)
            jacks.emplace_back(jack, jackCentre(*jack));
    if (jacks != routedJacks && ! holdRoutes)
    {
        routedJacks = std::move(jacks);
        routedAround.clear();
        for (const auto& [jack, centre] : routedJacks)
            routedAround.push_back(obstacleOf(*jack));
        routes.clear();
    }

    const auto pointer = getMouseXYRelative().toFloat();
    for (int i = 0; i < n; ++i)
    {
        const auto& c = cables[static_cast<size_t>(i)];
        CableDrawInfo info;
        info.highlighted = i == hovered;
        float alpha = info.highlighted ? 1.0f : 0.6f + 0.4f * static_cast<float>(i) / static_cast<float>(n);

        const auto source = controller.jackRegistry.find({ c.sourceId, c.sourcePort, false });
        const auto destination = controller.jackRegistry.find({ c.destinationId, c.destinationPort, true });
        if (source == controller.jackRegistry.end() || destination == controller.jackRegistry.end()
            || source->second == nullptr || destination->second == nullptr)
            continue;

        info.start = jackCentre(*source->second);
        info.end = jackCentre(*destination->second);
        info.hang = routedHang(info.start, info.end);

        juce::Point<float> nearest;
        cableCurve(info.start, info.end, info.hang).getNearestPoint(pointer, nearest);
        if (nearest.getDistanceFrom(pointer) < pointerReach)
        {
            info.highlighted = true;
            alpha = 1.0f;
        }
        info.colour = cableColourForSource(c.sourceId).withAlpha(alpha);

        auto* node = graph.getNode(c.sourceId);
        const float level = node != nullptr ? node->getPeakLevel(c.sourcePort) : 0.0f;
        auto& decay = activityCache[c.sourceId + "_" + juce::String(c.sourcePort) + "_" + c.destinationId + "_"
                                    + juce::String(c.destinationPort)];
        float v = decay.next(juce::jlimit(0.0f, 10.0f, level));
        if (v < 0.005f)
            v = 0.0f;
        decay.shownLevel = v;
        info.activity = v;

        drawCable(g, info);
        lastDrawn.push_back(info);
    }

    if (auto* anchor = findDragSourceJack())
    {
        CableDrawInfo drag;
        drag.start = jackCentre(*anchor);
        drag.end = controller.snapActive ? controller.snapPoint : pointer;
        const float sag = cableSag(drag.start, drag.end);
        drag.hang = { sag, sag };
        drag.colour = juce::Colours::white.withAlpha(0.6f);
        drawCable(g, drag);
        lastDrawn.push_back(drag);
    }
}

void CableLayer::drawCable(juce::Graphics& g, const CableDrawInfo& info)
{
    const auto curve = cableCurve(info.start, info.end, info.hang);

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(curve, stroke(4.5f), juce::AffineTransform::translation(5.0f, 8.0f));

    const float a = juce::jlimit(0.0f, 1.0f, info.activity);
    if (a > 0.02f || info.highlighted)
    {
        g.setColour(info.colour.withAlpha(info.highlighted ? 0.6f : 0.4f * a));
        g.strokePath(curve, stroke(info.highlighted ? 5.0f * a + 6.0f : 5.0f * a + 3.0f));
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    const float core = juce::jmax(1.0f, 3.5f / (scale > 0.0f ? scale : 1.0f));

    if (info.highlighted)
    {
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        g.strokePath(curve, stroke(2.0f + core));
    }

    g.setColour(info.colour.darker(0.2f).withBrightness(0.4f + 0.6f * a));
    g.strokePath(curve, stroke(core));

    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.strokePath(curve, stroke(0.4f * core), juce::AffineTransform::translation(-0.5f, -1.0f));

    for (const auto end : { info.start, info.end })
        drawPlug(g, end);
}
} // namespace Kordo::UI::Backside
