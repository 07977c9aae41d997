/*
 * Finds which nodes of a cable list make up the delay / reverb section and where signal enters and
 * leaves it. A cable is an array value with the source node's id at index 0 and the destination's
 * at index 2, and is read only after `isCable` has accepted it. `findAmbienceSection` first
 * settles the members, then sorts the cables that cross the boundary into entries and exits.
 * `findSwappableAmbienceSection` runs it with and without utilities, and `problem` words the
 * failure of whichever result it returns.
 */
#include "ui/routing/AmbienceSection.h"

#include "ui/routing/PanelText.h"
#include "ui/routing/RoutingProperties.h"

namespace Kordo::UI::Backside
{
namespace
{
using RoutingProperties::isCable;

// Gives "A", "A and B" or "A, B and C"; an empty list gives an empty string.
juce::String listOfNodes(const juce::StringArray& ids)
{
    juce::StringArray names;
    for (const auto& id : ids)
        names.add(nodeNameForMessage(id));
    // A single name must leave here, or it would come out as " and A".
    if (names.size() < 2)
        return names.joinIntoString({});
    const auto last = names[names.size() - 1];
    names.remove(names.size() - 1);
    return names.joinIntoString(", ") + " and " + last;
}
} // namespace

bool isUtilityNodeId(const juce::String& id)
{
    return id.startsWith("util_");
}

juce::String nodeNameForMessage(const juce::String& id)
{
    return isUtilityNodeId(id) ? panelTitleForId(id) + " " + id : panelTitleForId(id);
}

bool AmbienceSection::touches(const juce::var& cable) const
{
    return isCable(cable) && (members.contains(cable[0].toString()) || members.contains(cable[2].toString()));
}

juce::StringArray AmbienceSection::utilities() const
{
    juce::StringArray ids;
    for (const auto& id : members)
        if (isUtilityNodeId(id))
            ids.add(id);
    return ids;
}

juce::String AmbienceSection::problem(const juce::String& where) const
{
    // With no cable at a delay or reverb, entries and exits are both empty as well, so this one
    // sentence replaces the two below.
    if (! reached)
        return "In " + where + " no cable reaches a delay or reverb, so there is no delay / reverb section to replace.";

    juce::StringArray sentences;
    if (entries.isEmpty())
        sentences.add("In " + where + " nothing feeds the delay / reverb section.");
    else if (entries.size() > 1)
        sentences.add("In " + where + " the delay / reverb section is fed from " + juce::String(entries.size())
                      + " places: " + listOfNodes(entries) + ".");
    if (exits.isEmpty())
        sentences.add("In " + where + " the delay / reverb section feeds nothing.");
    else if (exits.size() > 1)
        sentences.add("In " + where + " the delay / reverb section feeds " + juce::String(exits.size()) + " places: "
                      + listOfNodes(exits) + ".");
    return sentences.joinIntoString(" ");
}

AmbienceSection findAmbienceSection(const juce::Array<juce::var>& cables, const juce::StringArray& ambience,
                                    bool drawInUtilities)
{
    AmbienceSection section;
    section.members = ambience;

    // A mixer or mult next to a member joins, until none is left to join.
    for (bool grew = drawInUtilities; grew;)
    {
        // One pass can miss a utility whose link joins later in the list. With util_a to util_b
        // listed before util_b to a delay, the first pass adds util_b and the second util_a.
        // Members only grow, without duplicates, so the loop ends.
        grew = false;
        for (const auto& cable : cables)
        {
            if (! isCable(cable))
                continue;
            const auto source = cable[0].toString(), destination = cable[2].toString();
            // Both directions are tried, since a splitter sits upstream of a member and a summer
            // downstream.
            for (const auto& [inside, other] : { std::pair { source, destination }, std::pair { destination, source } })
                if (section.members.contains(inside) && isUtilityNodeId(other) && ! section.members.contains(other))
                {
                    section.members.add(other);
                    grew = true;
                }
        }
    }

    for (const auto& cable : cables)
    {
        if (! isCable(cable))
            continue;
        const auto source = cable[0].toString(), destination = cable[2].toString();
        if (ambience.contains(source) || ambience.contains(destination))
            section.reached = true;
        const bool sourceInside = section.members.contains(source);
        const bool destinationInside = section.members.contains(destination);
        // A node with several cables into the section counts once; cables wholly inside or wholly
        // outside count as neither entry nor exit.
        if (! sourceInside && destinationInside)
            section.entries.addIfNotAlreadyThere(source);
        else if (sourceInside && ! destinationInside)
            section.exits.addIfNotAlreadyThere(destination);
    }
    return section;
}

AmbienceSection findSwappableAmbienceSection(const juce::Array<juce::var>& cables, const juce::StringArray& ambience)
{
    auto withUtilities = findAmbienceSection(cables, ambience, true);
    if (withUtilities.isClean())
        return withUtilities;
    // A mult or mixer that also serves a path beside the section (a dry path summed back in, a
    // split to another chain) leaves the delays and reverbs alone between one entry and one exit.
    auto alone = findAmbienceSection(cables, ambience, false);
    return alone.isClean() ? alone : withUtilities;
}
} // namespace Kordo::UI::Backside
