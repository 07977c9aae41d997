#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Kordo::Engine
{
/** A `utility_nodes` value read the one way the graph plays it. Everyone who asks what a list
    makes (the graph when it rebuilds, the assistant's check of a routing before it is written, a
    preset's silence reason) reads it here, so what is judged is what plays:

    - an element that is no object makes nothing;
    - the first object of an ID decides that ID; a later object of the same ID makes nothing and
      changes nothing (it is a repeat, which whoever can refuse a list refuses);
    - an object named like a fixed node makes nothing and leaves the fixed node alone;
    - an object whose type is neither "mixer" nor "mult" makes nothing and is applied to nothing;
    - every other object makes its mixer or mult, with the object as its settings. */
struct UtilityNodeList
{
    struct Node
    {
        juce::String type; // "mixer" or "mult"
        juce::String id;   // as written, case kept
        juce::var settings;
    };

    enum class Unmade
    {
        notAnObject,
        repeatedId,
        fixedId,
        unknownType
    };

    struct Skipped
    {
        Unmade why;
        juce::String type, id; // empty for an element that is no object
    };

    /** Text is parsed as JSON; anything that is no list makes nothing. */
    explicit UtilityNodeList(const juce::var& value);

    static bool isNodeType(const juce::String& type) { return type == "mixer" || type == "mult"; }

    /** IDs listed by more than one object, each once, in the order of their first repeat. */
    juce::StringArray repeatedIds() const;

    bool isList = false;
    std::vector<Node> nodes; // in list order
    std::vector<Skipped> skipped;
};
} // namespace Kordo::Engine
