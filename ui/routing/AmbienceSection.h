#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI::Backside
{
/** Whether a node id names a mixer or mult: every utility node's id begins "util_". */
bool isUtilityNodeId(const juce::String& id);

/** The delay / reverb section of a cable list, the part "Only Affected" swaps: its nodes, the
    nodes outside it that feed it and the nodes it feeds. A section with exactly one of each sits
    between them like one module, and can be swapped for another. */
struct AmbienceSection
{
    juce::StringArray members; // the delays and reverbs, then any mixers and mults drawn in
    juce::StringArray entries; // nodes outside with a cable into the section, in cable order
    juce::StringArray exits;   // nodes outside with a cable out of the section, in cable order
    bool reached = false;      // some cable has an end at a delay or reverb

    bool isClean() const noexcept { return entries.size() == 1 && exits.size() == 1; }
    /** Whether the cable has an end in the section. */
    bool touches(const juce::var& cable) const;
    /** The mixers and mults among the members. */
    juce::StringArray utilities() const;
    /** Why the section cannot be swapped, as a sentence about `where` ("your current routing",
        or a preset's name in quotes); empty when it is clean. */
    juce::String problem(const juce::String& where) const;
};

/** The section of `cables` around the `ambience` nodes. With `drawInUtilities`, a mixer or mult
    joined by a cable to a member becomes a member too, and so on from it: a parallel block with
    its splitter and its summer is then one section, fed from where the splitter is fed. */
AmbienceSection findAmbienceSection(const juce::Array<juce::var>& cables, const juce::StringArray& ambience,
                                    bool drawInUtilities);

/** The section as a swap takes it: with its mixers and mults where that gives one entry and one
    exit, else the delays and reverbs alone where those have one of each, else (for the reason it
    gives) the section with its mixers and mults. */
AmbienceSection findSwappableAmbienceSection(const juce::Array<juce::var>& cables, const juce::StringArray& ambience);

/** A node as a message names it: its panel's title, a mixer's or mult's with its id. */
juce::String nodeNameForMessage(const juce::String& id);
} // namespace Kordo::UI::Backside
