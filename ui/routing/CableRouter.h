#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace Kordo::UI::Backside
{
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

/** The way a cable takes: cubic segments joined end to start, each as its start, its two control
    points and its end. Mostly one segment hanging between the two jacks; where no hang passes
    clear, two, joined smoothly in the room between panels. */
struct CableRoute
{
    using Segment = std::array<juce::Point<float>, 4>;
    std::vector<Segment> segments;

    /** One segment hanging from start to end as `hang` says. */
    static CableRoute hanging(juce::Point<float> start, juce::Point<float> end, CableHang hang);
    /** One segment hanging by the cable's own sag. */
    static CableRoute hanging(juce::Point<float> start, juce::Point<float> end);

    juce::Path toPath() const;
};

/** What a cable must not pass, in the cable layer's coordinates. */
struct CableObstacles
{
    /** Every jack's centre: a cable drawn across a socket looks plugged there. Its own two are
        where it belongs. */
    std::vector<juce::Point<float>> sockets;
    /** What the panels write on dark plates above the cables, that a cable must not go behind:
        the names and the jack labels, its own jacks' too (a cable coming into its jack from
        behind the label seems to end at the label). */
    std::vector<juce::Rectangle<float>> plates;
    /** The panels themselves: the room between them is where a cable that cannot hang clear runs. */
    std::vector<juce::Rectangle<float>> panels;
    /** The part of the rack the page shows: a cable that leaves it is cut off at its edge. Empty: no
        edge to keep to. */
    juce::Rectangle<float> rack;
};

/** A cable passing closer than this to a jack's centre covers its socket (14.4 px across the ring). */
constexpr float jackClearance = 17.0f;
/** A cable passing closer than this to a plate runs behind it (half the widest glow, and a pixel
    to spare). */
constexpr float plateClearance = 5.0f;

/** A cable passing closer than this to the rack's edge has its glow cut off there. */
constexpr float edgeClearance = plateClearance;

/** How much of `obstacles` the route passes over: 0 when it passes none. */
int routeCost(const CableRoute& route, const CableObstacles& obstacles);

/** The way a cable from start to end takes past `obstacles`, inside the rack: its own sag when that passes clear,
    otherwise the nearest deeper or shallower one, the same or different at the two ends; else one
    that also leaves a jack sideways (round a label right under it), or comes into its jack from
    above; else two segments through the room between the rows or beside a panel, the shortest
    that passes clear; or, where none does, the one over the fewest sockets, then plates. */
CableRoute routeCable(juce::Point<float> start, juce::Point<float> end, const CableObstacles& obstacles);
} // namespace Kordo::UI::Backside
