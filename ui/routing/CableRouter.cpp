#include "ui/routing/CableRouter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace Kordo::UI::Backside
{
namespace
{
constexpr int stepsPerSegment = 48;

using Polyline = std::vector<juce::Point<float>>;

Polyline pointsOf(const CableRoute& route)
{
    Polyline points;
    points.reserve(route.segments.size() * stepsPerSegment + 1);
    for (const auto& [p0, c1, c2, p3] : route.segments)
        for (int i = points.empty() ? 0 : 1; i <= stepsPerSegment; ++i)
        {
            const float t = static_cast<float>(i) / stepsPerSegment, u = 1.0f - t;
            points.push_back(p0 * (u * u * u) + c1 * (3.0f * u * u * t) + c2 * (3.0f * u * t * t) + p3 * (t * t * t));
        }
    return points;
}

/** How badly the polyline passes over the obstacles; counting stops once it is above `limit`. */
int costOf(const Polyline& points, const CableObstacles& obstacles, int limit = std::numeric_limits<int>::max())
{
    // A socket covered misleads more than a plate, so where no route is clear one that passes
    // behind plates only is preferred. A cable cut off at the rack's edge shows no way at all:
    // any route inside the rack is better than one that leaves it.
    constexpr int socketCost = 16, plateCost = 1, outsideCost = 1 << 20;
    const auto start = points.front(), end = points.back();
    const auto extent = juce::Rectangle<float>::findAreaContainingPoints(points.data(), static_cast<int>(points.size()));
    const auto bounds = extent.expanded(juce::jmax(jackClearance, plateClearance));
    int cost = 0;
    if (! obstacles.rack.isEmpty() && ! obstacles.rack.reduced(edgeClearance).contains(extent))
    {
        cost += outsideCost;
        if (cost > limit)
            return cost;
    }
    for (const auto& socket : obstacles.sockets)
    {
        // A cable's own jacks are where it belongs.
        if (! bounds.contains(socket) || socket.getDistanceFrom(start) < 1.0f || socket.getDistanceFrom(end) < 1.0f)
            continue;
        for (size_t i = 1; i < points.size(); ++i)
        {
            juce::Point<float> nearest;
            if (juce::Line<float>(points[i - 1], points[i]).getDistanceFromPoint(socket, nearest) < jackClearance)
            {
                cost += socketCost;
                break;
            }
        }
        if (cost > limit)
            return cost;
    }
    for (const auto& plate : obstacles.plates)
    {
        if (! bounds.intersects(plate))
            continue;
        const auto kept = plate.expanded(plateClearance);
        for (size_t i = 1; i < points.size(); ++i)
            if (kept.intersects(juce::Line<float>(points[i - 1], points[i])))
            {
                cost += plateCost;
                break;
            }
        if (cost > limit)
            return cost;
    }
    return cost;
}

/** The single hangs tried, nearest the cable's own first: shares of its sag at each end, deeper
    and shallower alike, the same at both ends before different ones (a cable led down steeply
    into its jack from below slips past the jack beside it); then leaving sideways at either end or
    both, as little as will do, by shares of the way across, where a cable may also come down
    into its jack from above (a negative depth). */
const std::vector<std::array<float, 4>>& singleHangs()
{
    static const auto hangs = [] {
        // Down to a nearly taut cable: one leaving a jack with another's label right under it
        // must run off sideways.
        constexpr float shares[] { 0.02f, 0.05f, 0.1f, 0.15f, 0.2f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f, 1.25f, 1.6f,
                                   2.0f, 2.5f, 3.2f, 4.0f, 5.0f, 6.5f, 8.0f, 10.0f, 12.5f, 15.0f };
        std::vector<std::array<float, 4>> straight;
        for (const float a : shares)
            for (const float b : shares)
                straight.push_back({ a, b, 0.0f, 0.0f });
        const auto distance = [](const std::array<float, 4>& p) {
            return std::abs(std::log(p[0])) + std::abs(std::log(p[1])) + (p[0] == p[1] ? 0.0f : 0.5f);
        };
        std::stable_sort(straight.begin(), straight.end(), [&](const auto& a, const auto& b) { return distance(a) < distance(b); });

        constexpr float sideShares[] { 0.02f, 0.1f, 0.3f, 1.0f, 3.0f, 8.0f, -1.0f, -3.0f };
        constexpr float sides[] { 0.0f, -0.1f, 0.1f, -0.25f, 0.25f, -0.5f, 0.5f };
        std::vector<std::array<float, 4>> sideways;
        for (const float sideAtStart : sides)
            for (const float sideAtEnd : sides)
                if (sideAtStart != 0.0f || sideAtEnd != 0.0f)
                    for (const float a : sideShares)
                        for (const float b : sideShares)
                            sideways.push_back({ a, b, sideAtStart, sideAtEnd });
        std::stable_sort(sideways.begin(), sideways.end(), [](const auto& x, const auto& y) {
            return std::abs(x[2]) + std::abs(x[3]) < std::abs(y[2]) + std::abs(y[3]);
        });
        straight.insert(straight.end(), sideways.begin(), sideways.end());
        return straight;
    }();
    return hangs;
}

/** Points in the room between panels where a cable that cannot hang clear may run: the gutters
    between the rows (and above the first and below the last) near its two ends, at the rack's
    left, past its right end, at the gaps between two panels across the cable's width and under
    its own ends; and beside the panels of its two jacks, at each jack's height. */
std::vector<juce::Point<float>> waypoints(juce::Point<float> start, juce::Point<float> end, const CableObstacles& obstacles)
{
    std::vector<juce::Point<float>> points;
    if (obstacles.panels.empty())
        return points;

    // Rows: panels that share a top.
    std::map<float, std::pair<float, std::vector<juce::Rectangle<float>>>> rows; // top -> (bottom, panels)
    float left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    for (const auto& panel : obstacles.panels)
    {
        auto& row = rows[panel.getY()];
        row.first = juce::jmax(row.first, panel.getBottom());
        row.second.push_back(panel);
        left = juce::jmin(left, panel.getX());
        right = juce::jmax(right, panel.getRight());
    }

    std::vector<float> columns { left - 20.0f, right + 20.0f, start.x, end.x };
    std::vector<float> gutters;
    float previousBottom = rows.begin()->first - 40.0f;
    for (auto& [top, row] : rows)
    {
        gutters.push_back((previousBottom + top) / 2.0f);
        previousBottom = row.first;
        auto& panels = row.second;
        std::sort(panels.begin(), panels.end(), [](const auto& a, const auto& b) { return a.getX() < b.getX(); });
        for (size_t i = 1; i < panels.size(); ++i)
            columns.push_back((panels[i - 1].getRight() + panels[i].getX()) / 2.0f);
    }
    gutters.push_back(previousBottom + 20.0f);

    // The row above the upper end and the one below the lower are as far as a detour goes.
    const float top = juce::jmin(start.y, end.y) - 250.0f, bottom = juce::jmax(start.y, end.y) + 250.0f;
    const float leftmost = juce::jmin(start.x, end.x) - 160.0f, rightmost = juce::jmax(start.x, end.x) + 160.0f;
    for (const float y : gutters)
        if (y >= top && y <= bottom)
            for (const float x : columns)
                if ((x >= leftmost && x <= rightmost) || x < left || x > right)
                    points.push_back({ x, y });

    // Beside the panels of the two jacks, in the gap on either side, at the jack's height.
    for (const auto jack : { start, end })
        for (const auto& panel : obstacles.panels)
            if (panel.contains(jack))
                for (const float x : { panel.getX() - 6.0f, panel.getRight() + 6.0f })
                    points.push_back({ x, jack.y });
    return points;
}
} // namespace

float cableSag(juce::Point<float> start, juce::Point<float> end)
{
    const float d = start.getDistanceFrom(end) / 400.0f;
    return d < 0.2f ? 300.0f : 60.0f / juce::jmin(d, 2.0f);
}

juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end)
{
    return CableRoute::hanging(start, end).toPath();
}

juce::Path cableCurve(juce::Point<float> start, juce::Point<float> end, CableHang hang)
{
    return CableRoute::hanging(start, end, hang).toPath();
}

CableRoute CableRoute::hanging(juce::Point<float> start, juce::Point<float> end, CableHang hang)
{
    return { { { start, { start.x + hang.sideAtStart, start.y + hang.atStart },
                 { end.x + hang.sideAtEnd, end.y + hang.atEnd }, end } } };
}

CableRoute CableRoute::hanging(juce::Point<float> start, juce::Point<float> end)
{
    const float sag = cableSag(start, end);
    return hanging(start, end, { sag, sag });
}

juce::Path CableRoute::toPath() const
{
    juce::Path path;
    if (segments.empty())
        return path;
    path.startNewSubPath(segments.front()[0]);
    for (const auto& [p0, c1, c2, p3] : segments)
        path.cubicTo(c1, c2, p3);
    return path;
}

int routeCost(const CableRoute& route, const CableObstacles& obstacles)
{
    return route.segments.empty() ? 0 : costOf(pointsOf(route), obstacles);
}

CableRoute routeCable(juce::Point<float> start, juce::Point<float> end, const CableObstacles& obstacles)
{
    const float own = cableSag(start, end);
    const float across = juce::jmax(std::abs(end.x - start.x), 160.0f);
    CableRoute best = CableRoute::hanging(start, end);
    int lowest = std::numeric_limits<int>::max();
    for (const auto& [atStart, atEnd, sideAtStart, sideAtEnd] : singleHangs())
    {
        auto route = CableRoute::hanging(start, end, { own * atStart, own * atEnd, across * sideAtStart, across * sideAtEnd });
        const int cost = routeCost(route, obstacles);
        if (cost == 0)
            return route;
        if (cost < lowest)
        {
            lowest = cost;
            best = std::move(route);
        }
    }

    // Two segments through a point of the room between the panels, smooth there. A cable leaves
    // and enters its jacks downwards or sideways, never upwards: above a jack is its label.
    const float diagonal = 1.0f / std::sqrt(2.0f);
    const float toward = end.x >= start.x ? 1.0f : -1.0f;
    const juce::Point<float> ways[] { { 0.0f, 1.0f }, { -1.0f, 0.0f }, { 1.0f, 0.0f }, { -diagonal, diagonal }, { diagonal, diagonal } };
    const juce::Point<float> through[] { { toward, 0.0f }, { 0.0f, 1.0f }, { 0.0f, -1.0f }, { toward * diagonal, diagonal },
                                         { toward * diagonal, -diagonal } };
    // Shortest way round first: the first that passes clear is taken.
    auto points = waypoints(start, end, obstacles);
    std::stable_sort(points.begin(), points.end(), [&](auto a, auto b) {
        return start.getDistanceFrom(a) + a.getDistanceFrom(end) < start.getDistanceFrom(b) + b.getDistanceFrom(end);
    });
    for (const auto waypoint : points)
    {
        const float first = juce::jlimit(30.0f, 200.0f, 0.4f * start.getDistanceFrom(waypoint));
        const float second = juce::jlimit(30.0f, 200.0f, 0.4f * waypoint.getDistanceFrom(end));
        for (const auto direction : through)
            for (const auto leaving : ways)
                for (const auto entering : ways)
                {
                    CableRoute route { { { start, start + leaving * first, waypoint - direction * first, waypoint },
                                         { waypoint, waypoint + direction * second, end + entering * second, end } } };
                    const int cost = costOf(pointsOf(route), obstacles, lowest - 1);
                    if (cost >= lowest)
                        continue;
                    lowest = cost;
                    best = std::move(route);
                    if (cost == 0)
                        return best;
                }
    }
    return best;
}
} // namespace Kordo::UI::Backside
