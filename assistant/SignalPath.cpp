#include "assistant/SignalPath.h"

#include "engine/DefaultSignalChain.h"
#include "engine/MixerNode.h"
#include "engine/RoutingListFormat.h"
#include "engine/UtilityNodeList.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace Kordo::AI
{
namespace
{
const juce::String masterInId { "master_in" };
const juce::String masterOutId { "master_out" };

/** A routing property's value as the graph reads it: text parsed as JSON, anything else as is. */
juce::var routingValueAsRead(const juce::var& value)
{
    return value.isString() ? juce::JSON::parse(value.toString()) : value;
}

/** A link end as the graph reads it: lower case, the old name "input" for the profiler. */
juce::String linkEndId(const juce::var& item)
{
    const auto id = item.toString().toLowerCase();
    return id == "input" ? juce::String("profiler") : id;
}

/** The nodes a routing has, as the graph creates them from a utility-node list (read the one way
    the graph reads it): the fixed ones, then each mixer and mult it makes; per mixer, the gains
    of its inputs that are too low to carry anything. */
struct RoutingNodes
{
    explicit RoutingNodes(const juce::var& utilityNodes) : list(utilityNodes)
    {
        for (const auto* id : Kordo::Engine::defaultChainNodeIds)
            ids.insert(id);
        for (const auto& node : list.nodes)
        {
            ids.insert(node.id);
            if (node.type != "mixer")
                continue;
            // The mixer itself reads its gains, so a gain counts exactly as it will sound.
            Kordo::Engine::MixerNode mixer(node.id);
            mixer.applySettings(node.settings);
            for (int input = 0; input < Kordo::Engine::MixerNode::numInputs; ++input)
                if (const auto gain = mixer.getGain(input); ! Kordo::Engine::MixerNode::isAudibleGain(gain))
                    mutedMixerInputs[node.id][input] = gain;
        }
    }

    bool has(const juce::String& id) const { return ids.count(id) > 0; }

    /** A cable into a mixer input whose gain drops it carries nothing. */
    bool carries(const juce::String& destination, int input) const { return ! mutedGain(destination, input).has_value(); }

    /** The gain of a mixer input too low to carry anything; nothing for an input that carries. */
    std::optional<float> mutedGain(const juce::String& destination, int input) const
    {
        const auto muted = mutedMixerInputs.find(destination);
        if (muted == mutedMixerInputs.end())
            return std::nullopt;
        const auto gain = muted->second.find(input);
        return gain == muted->second.end() ? std::nullopt : std::optional<float>(gain->second);
    }

    /** A utility node whose ID differs from the name a cable uses only in letter case: cables
        name nodes in lower case, so they never find it. Empty when there is none. */
    juce::String namedInOtherCase(const juce::String& name) const
    {
        for (const auto& id : ids)
            if (id != name && id.toLowerCase() == name)
                return id;
        return {};
    }

    /** The type the entry of this ID was given, when that type makes no node. */
    std::optional<juce::String> unknownTypeOf(const juce::String& name) const
    {
        for (const auto& entry : list.skipped)
            if (entry.why == Kordo::Engine::UtilityNodeList::Unmade::unknownType && entry.id == name)
                return entry.type;
        return std::nullopt;
    }

    Kordo::Engine::UtilityNodeList list;
    std::set<juce::String> ids;
    std::map<juce::String, std::map<int, float>> mutedMixerInputs;
};

/** What a cable does for the signal as the graph plays it, from best to worst: each later kind
    lets less through. */
enum class CableCarry
{
    sound,      // both ends exist and the input it feeds passes sound
    mutedInput, // into a mixer input whose gain drops it
    missingEnd  // an end names no node of the rig, so the graph leaves the cable out
};

struct PathCable
{
    juce::String from, to;
    int input = 0; // the destination's input; a mixer clamps it to the ones it has
    CableCarry carry = CableCarry::sound;
};

/** The nodes reached from the starts along cables no worse than `worst`, the starts included;
    backwards follows cables from their destination to their source. */
std::set<juce::String> reachedAlong(const std::vector<PathCable>& cables, std::vector<juce::String> pending, CableCarry worst, bool backwards)
{
    // Looked up by node, so a list of hundreds of cables is walked once per node, not per step.
    std::multimap<juce::String, const juce::String*> onwards;
    for (const auto& cable : cables)
        if (cable.carry <= worst)
            onwards.emplace(backwards ? cable.to : cable.from, backwards ? &cable.from : &cable.to);

    std::set<juce::String> reached(pending.begin(), pending.end());
    while (! pending.empty())
    {
        const auto node = pending.back();
        pending.pop_back();
        const auto [first, last] = onwards.equal_range(node);
        for (auto next = first; next != last; ++next)
            if (reached.insert(*next->second).second)
                pending.push_back(*next->second);
    }
    return reached;
}

/** "a", "a and b", "a, b and c"; past four names the rest are counted. */
juce::String joinedNames(const juce::StringArray& names)
{
    constexpr int namedAtMost = 4;
    juce::StringArray shown;
    for (int i = 0; i < juce::jmin(namedAtMost, names.size()); ++i)
        shown.add(names[i]);
    if (names.size() > namedAtMost)
        shown.add(juce::String(names.size() - namedAtMost) + " more");
    if (shown.size() <= 1)
        return shown.joinIntoString({});
    return shown.joinIntoString(", ", 0, shown.size() - 1) + " and " + shown[shown.size() - 1];
}

/** Names of nodes the rig does not have, and the likeliest reason when it is letter case or an
    entry of a type that makes no node. */
juce::String missingNodesText(const juce::StringArray& names, const RoutingNodes& nodes)
{
    auto text = joinedNames(names) + (names.size() == 1 ? ", a node the rig does not have" : ", nodes the rig does not have");
    for (const auto& name : names)
    {
        if (const auto other = nodes.namedInOtherCase(name); other.isNotEmpty())
            return text + " (the utility node is called " + other + ", and cables find a node only by its name in lower case)";
        if (const auto type = nodes.unknownTypeOf(name))
            return text + " (" + name + " is listed with the type \"" + *type
                   + "\", and only a mixer or a mult makes a node)";
    }
    return text;
}

/** A gain as the player wrote it: "0", "0.0005", "-1". */
juce::String gainText(float gain)
{
    return juce::String(gain, 6).trimCharactersAtEnd("0").trimCharactersAtEnd(".");
}

/** Mixer inputs that drop the signal, each with the gain that drops it. A gain of 0 is a turned
    down input; a tiny one and a negative one are not, and say so. */
juce::String mutedInputsText(const juce::StringArray& inputs, const std::vector<float>& gains)
{
    const bool allAtZero = std::all_of(gains.begin(), gains.end(), [](float gain) { return gain == 0.0f; });
    if (allAtZero)
        return "every way from the input to the output runs through a mixer input at gain 0: " + joinedNames(inputs);

    juce::StringArray named;
    for (int i = 0; i < inputs.size(); ++i)
    {
        const auto gain = gains[static_cast<size_t>(i)];
        auto item = inputs[i] + " at gain " + gainText(gain);
        if (gain < 0.0f)
            item << " (negative: a mixer input drops the signal rather than invert it)";
        else if (gain > 0.0f)
            item << " (too low to pass sound: a mixer input plays from above "
                 << gainText(Kordo::Engine::MixerNode::minimumAudibleGain) << ")";
        named.add(item);
    }
    return "every way from the input to the output runs through a mixer input that passes nothing: " + joinedNames(named);
}
} // namespace

SignalPath::SignalPath(const juce::var& signalGraph, const juce::var& utilityNodes)
{
    const RoutingNodes nodes(utilityNodes);
    const auto list = signalGraph.isVoid() ? Kordo::Engine::makeDefaultSignalGraphValue() : routingValueAsRead(signalGraph);
    const auto* elements = list.getArray();
    if (elements == nullptr)
    {
        // The graph connects nothing.
        shape = Shape::noPath;
        reason = "it does not connect the input to the output: its cable list cannot be read";
        return;
    }

    std::vector<PathCable> cables;
    bool listsAnything = false;
    for (const auto& element : *elements)
    {
        if (Kordo::Engine::isRoutingFormatMarker(element))
            continue;
        listsAnything = true;
        if (! element.isArray() || element.size() < 4)
            continue; // the graph skips it
        PathCable cable { linkEndId(element[0]), linkEndId(element[2]),
                          juce::jlimit(0, Kordo::Engine::MixerNode::numInputs - 1, static_cast<int>(element[3])) };
        if (! nodes.has(cable.from) || ! nodes.has(cable.to))
            cable.carry = CableCarry::missingEnd;
        else if (! nodes.carries(cable.to, cable.input))
            cable.carry = CableCarry::mutedInput;
        cables.push_back(std::move(cable));
    }
    playsDefaultChainInstead = listsAnything && std::all_of(cables.begin(), cables.end(), [](const PathCable& cable) {
                                   return cable.carry == CableCarry::missingEnd;
                               });

    // The graph runs every node the input reaches, loops included (a cable that closes one reads
    // the previous block). Letting through first only the cables that sound, then also those into
    // muted mixer inputs, then also those the graph leaves out finds what the way out lacks.
    for (const auto worst : { CableCarry::sound, CableCarry::mutedInput, CableCarry::missingEnd })
    {
        const auto forward = reachedAlong(cables, { masterInId }, worst, false);
        if (forward.count(masterOutId) == 0)
            continue;
        if (worst == CableCarry::sound)
            return;
        const auto backward = reachedAlong(cables, { masterOutId }, worst, true);
        juce::StringArray named;
        std::vector<float> mutedGains;
        for (const auto& cable : cables)
        {
            if (cable.carry != worst || forward.count(cable.from) == 0 || backward.count(cable.to) == 0)
                continue;
            if (worst == CableCarry::mutedInput)
            {
                if (named.addIfNotAlreadyThere(cable.to + " In " + juce::String(cable.input + 1)))
                    mutedGains.push_back(nodes.mutedGain(cable.to, cable.input).value_or(0.0f));
            }
            else
            {
                for (const auto& end : { cable.from, cable.to })
                    if (! nodes.has(end))
                        named.addIfNotAlreadyThere(end);
            }
        }
        shape = worst == CableCarry::mutedInput ? Shape::mutedInputs : Shape::missingNode;
        mutedAtZero = std::all_of(mutedGains.begin(), mutedGains.end(), [](float gain) { return gain == 0.0f; });
        reason = worst == CableCarry::mutedInput ? mutedInputsText(named, mutedGains)
                                                 : "its way to the output runs through " + missingNodesText(named, nodes);
        return;
    }

    // No way through even with every listed cable: where does the signal end up?
    const auto reached = reachedAlong(cables, { masterInId }, CableCarry::missingEnd, false);
    std::set<juce::String> withWayOn;
    for (const auto& cable : cables)
        withWayOn.insert(cable.from);
    shape = Shape::noPath;
    if (withWayOn.count(masterInId) == 0)
    {
        reason = "it does not connect the input to the output: no cable leaves the input";
        return;
    }

    const auto isOnALoop = [&cables](const juce::String& node) {
        std::vector<juce::String> next;
        for (const auto& cable : cables)
            if (cable.from == node)
                next.push_back(cable.to);
        return reachedAlong(cables, std::move(next), CableCarry::missingEnd, false).count(node) > 0;
    };
    juce::StringArray deadEnds, missing, onLoops;
    for (const auto& cable : cables)
    {
        if (reached.count(cable.to) == 0)
            continue;
        if (withWayOn.count(cable.to) == 0)
            (nodes.has(cable.to) ? deadEnds : missing).addIfNotAlreadyThere(cable.to);
        else if (! onLoops.contains(cable.to) && isOnALoop(cable.to))
            onLoops.add(cable.to);
    }
    if (! missing.isEmpty())
    {
        // A typo or a renamed node: the cable leads nowhere.
        shape = Shape::missingNode;
        reason = "a cable goes to " + missingNodesText(missing, nodes);
    }
    else if (! deadEnds.isEmpty())
    {
        reason = "it does not connect the input to the output: the signal stops at " + joinedNames(deadEnds);
    }
    else
    {
        // Every node reached has a cable on, yet none leads to the output: round and round.
        shape = Shape::closedLoop;
        reason = "the signal goes round a loop with no way out to the output: " + joinedNames(onLoops);
    }
}

juce::String SignalPath::brief() const
{
    switch (shape)
    {
        case Shape::noPath: return "no path to the output";
        case Shape::mutedInputs: return mutedAtZero ? "mixer inputs at 0" : "mixer inputs silent";
        case Shape::missingNode: return "cable to a missing node";
        case Shape::closedLoop: return "loop with no way out";
        case Shape::carries:
        default: return {};
    }
}
} // namespace Kordo::AI
