/*
 * Draws the patch cables over the rack, plus the loose cable while one is being dragged. Each
 * paint looks up both jacks of every connection in the controller's registry, takes a route
 * between their centres and strokes it in several passes, coloured by source and brightened by the
 * source's peak level. Routes are cached by their end points and avoid obstacles gathered from the
 * registered jacks and their panels. The cache is emptied when a jack or the rack's visible size
 * changes, but not while `holdRoutes` is set. `lastDrawn` keeps what the latest paint drew, in
 * drawing order.
 */
#include "ui/routing/CableLayer.h"

#include "engine/SignalGraph.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PatchController.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace Kordo::UI::Backside
{
namespace
{
// How close the pointer must come to a cable's curve, in the layer's own units, to highlight it.
constexpr float pointerReach = 12.0f;
juce::PathStrokeType stroke(float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}
} // namespace

// Ids are matched exactly, and any id not listed gets the last colour. The colours are opaque;
// `paint` sets the alpha.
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
    // The layer lies over other components, so it lets every click through to what is beneath.
    setInterceptsMouseClicks(false, false);
}

CableLayer::~CableLayer() = default;

// Converts through the component hierarchy, so the jack may sit at any depth. The halving is in
// whole pixels: a width of 25 gives 12.
juce::Point<float> CableLayer::jackCentre(const JackComponent& jack) const
{
    return getLocalPoint(&jack, juce::Point<int>(jack.getWidth() / 2, jack.getHeight() / 2)).toFloat();
}

juce::Rectangle<float> CableLayer::shownRack() const
{
    // The scroll bar of the page's viewport covers the rack's right edge.
    auto shown = getLocalBounds();
    if (auto* viewport = findParentComponentOfClass<juce::Viewport>())
        shown.setWidth(juce::jmin(shown.getWidth(), viewport->getMaximumVisibleWidth()));
    return shown.toFloat();
}

// Every jack adds its socket; one sitting directly in a back panel also adds its label plate. The
// panel's title and body are added once, at its first jack, which the set keeps track of.
CableObstacles CableLayer::obstaclesOf(const std::vector<std::pair<const JackComponent*, juce::Point<float>>>& jacks) const
{
    CableObstacles obstacles;
    obstacles.rack = shownRack();
    std::set<const ModuleBackPanel*> panels;
    for (const auto& [jack, centre] : jacks)
    {
        obstacles.sockets.push_back(centre);
        if (auto* panel = dynamic_cast<const ModuleBackPanel*>(jack->getParentComponent()))
        {
            obstacles.plates.push_back(getLocalArea(panel, panel->getJackLabelArea(*jack)).toFloat());
            if (panels.insert(panel).second)
            {
                obstacles.plates.push_back(getLocalArea(panel, panel->getTitleArea()).toFloat());
                // A component's bounds are relative to its parent, so the conversion starts from
                // the parent, unlike the areas above, which are in the panel's own coordinates.
                obstacles.panels.push_back(getLocalArea(panel->getParentComponent(), panel->getBounds()).toFloat());
            }
        }
    }
    return obstacles;
}

// The key is the exact pair of end points, so a cable whose jacks stand still finds its old route.
// While routes are held, an unknown pair gets a plain hanging curve that is not stored; it is
// routed properly once the hold ends.
CableRoute CableLayer::routedWay(juce::Point<float> start, juce::Point<float> end)
{
    const auto key = std::make_tuple(start.x, start.y, end.x, end.y);
    if (const auto known = routes.find(key); known != routes.end())
        return known->second;
    if (holdRoutes)
        return CableRoute::hanging(start, end);
    return routes[key] = routeCable(start, end, routedAround);
}

// Null when nothing is being dragged or the jack the drag began at is not registered, for instance
// because its panel is gone.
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
        // Runs from the last connection down to 0. An output may feed several cables, and only the
        // newest of them is picked.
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

    // Routes hold while no jack moves (panels rebuilt, moved or laid out again) and the rack keeps
    // its size; while a panel is being moved, the cables that did not move keep theirs.
    // The jacks are told apart by where they stand and which they are (a rebuilt panel's jacks
    // may carry other labels in the same places); their labels are measured only when that changed.
    std::vector<std::pair<const JackComponent*, juce::Point<float>>> jacks;
    jacks.reserve(controller.jackRegistry.size());
    for (const auto& [key, jack] : controller.jackRegistry)
        if (jack != nullptr)
            jacks.emplace_back(jack, jackCentre(*jack));
    // Under a hold the old jacks stay recorded, so the difference is still found by the first
    // paint after it ends. Obstacles must be gathered before any cable is routed below.
    if ((jacks != routedJacks || shownRack() != routedAround.rack) && ! holdRoutes)
    {
        routedJacks = std::move(jacks);
        routedAround = obstaclesOf(routedJacks);
        routes.clear();
    }

    const auto pointer = getMouseXYRelative().toFloat();
    for (int i = 0; i < n; ++i)
    {
        const auto& c = cables[static_cast<size_t>(i)];
        CableDrawInfo info;
        info.highlighted = i == hovered;
        // Later cables are more opaque: with four cables the alphas are 0.6, 0.7, 0.8 and 0.9.
        // Full opacity is left to highlighted ones.
        float alpha = info.highlighted ? 1.0f : 0.6f + 0.4f * static_cast<float>(i) / static_cast<float>(n);

        // The key's last part tells inputs from outputs, so a node's input and output with the
        // same port number stay apart. A cable with either jack missing is skipped.
        const auto source = controller.jackRegistry.find({ c.sourceId, c.sourcePort, false });
        const auto destination = controller.jackRegistry.find({ c.destinationId, c.destinationPort, true });
        if (source == controller.jackRegistry.end() || destination == controller.jackRegistry.end()
            || source->second == nullptr || destination->second == nullptr)
            continue;

        info.start = jackCentre(*source->second);
        info.end = jackCentre(*destination->second);
        info.route = routedWay(info.start, info.end);

        // Measured to the curve itself, not to its ends, so several cables can light up together
        // where they run close to the pointer.
        juce::Point<float> nearest;
        info.route.toPath().getNearestPoint(pointer, nearest);
        if (nearest.getDistanceFrom(pointer) < pointerReach)
        {
            info.highlighted = true;
            alpha = 1.0f;
        }
        info.colour = cableColourForSource(c.sourceId).withAlpha(alpha);

        auto* node = graph.getNode(c.sourceId);
        const float level = node != nullptr ? node->getPeakLevel(c.sourcePort) : 0.0f;
        // The key names both ends, so cables sharing one output each keep their own decay. It
        // advances once per paint for each cable drawn.
        auto& decay = activityCache[c.sourceId + "_" + juce::String(c.sourcePort) + "_" + c.destinationId + "_"
                                    + juce::String(c.destinationPort)];
        float v = decay.next(juce::jlimit(0.0f, 10.0f, level));
        // Cuts off the tail of the decay, so a silent cable settles at exactly 0.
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
        // Once the drag has snapped, the end stays on the snap point instead of following the
        // pointer. The route hangs freely and is not cached, as its end keeps moving.
        drag.end = controller.snapActive ? controller.snapPoint : pointer;
        drag.route = CableRoute::hanging(drag.start, drag.end);
        drag.colour = juce::Colours::white.withAlpha(0.6f);
        drawCable(g, drag);
        lastDrawn.push_back(drag);
    }
}

// The passes go from back to front: shadow, glow, white rim, core, sheen, and last the plugs,
// which cover the cable's ends.
void CableLayer::drawCable(juce::Graphics& g, const CableDrawInfo& info)
{
    const auto curve = info.route.toPath();

    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.strokePath(curve, stroke(4.5f), juce::AffineTransform::translation(5.0f, 8.0f));

    // Activity can reach 10, but the look saturates at 1. At 0.5 an ordinary cable glows with
    // alpha 0.2 and width 5.5, a highlighted one with alpha 0.6 and width 8.5.
    const float a = juce::jlimit(0.0f, 1.0f, info.activity);
    if (a > 0.02f || info.highlighted)
    {
        g.setColour(info.colour.withAlpha(info.highlighted ? 0.6f : 0.4f * a));
        g.strokePath(curve, stroke(info.highlighted ? 5.0f * a + 6.0f : 5.0f * a + 3.0f));
    }

    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Keeps the core about 3.5 physical pixels wide at any scale, but never below 1 unit: scale 2
    // gives 1.75, scale 4 gives 1. The inner test avoids dividing by zero.
    const float core = juce::jmax(1.0f, 3.5f / (scale > 0.0f ? scale : 1.0f));

    if (info.highlighted)
    {
        g.setColour(juce::Colours::white.withAlpha(0.8f));
        // Two units wider than the core drawn over it, so one unit of white shows on each side.
        g.strokePath(curve, stroke(2.0f + core));
    }

    // Brightness follows the signal: 0.4 for a silent cable, 1.0 at full activity.
    g.setColour(info.colour.darker(0.2f).withBrightness(0.4f + 0.6f * a));
    g.strokePath(curve, stroke(core));

    g.setColour(juce::Colours::white.withAlpha(0.2f));
    g.strokePath(curve, stroke(0.4f * core), juce::AffineTransform::translation(-0.5f, -1.0f));

    for (const auto end : { info.start, info.end })
        drawPlug(g, end);
}
} // namespace Kordo::UI::Backside
