#include "ui/routing/RackOrder.h"

namespace Kordo::UI::Backside
{
namespace
{
/** Where `fixedIds[index]` goes in `rack`: behind the nearest placed node before it in the
    default order, else in front of the nearest placed one after it, else at the end. */
int placeInDefaultOrder(const juce::StringArray& rack, const juce::StringArray& fixedIds, int index)
{
    for (int before = index - 1; before >= 0; --before)
        if (const int at = rack.indexOf(fixedIds[before]); at >= 0)
            return at + 1;
    for (int after = index + 1; after < fixedIds.size(); ++after)
        if (const int at = rack.indexOf(fixedIds[after]); at >= 0)
            return at;
    return rack.size();
}
} // namespace

juce::StringArray arrangeRack(const juce::StringArray& fixedIds, const juce::StringArray& utilityIds,
                              const juce::Array<juce::var>& listed)
{
    juce::StringArray rack;
    for (const auto& entry : listed)
    {
        const auto id = entry.toString();
        if ((fixedIds.contains(id) || utilityIds.contains(id)) && ! rack.contains(id))
            rack.add(id);
    }

    // Walking the default order, so that several missing neighbours keep their order among
    // themselves: each one finds the one placed just before it.
    for (int i = 0; i < fixedIds.size(); ++i)
        if (! rack.contains(fixedIds[i]))
            rack.insert(placeInDefaultOrder(rack, fixedIds, i), fixedIds[i]);
    for (const auto& id : utilityIds)
        if (! rack.contains(id))
            rack.add(id);
    return rack;
}
} // namespace Kordo::UI::Backside
