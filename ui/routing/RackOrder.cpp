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

const juce::StringArray& defaultRackOrder()
{
    static const juce::StringArray order {
        "master_in", "profiler",  "gate",    "pitch",   "sub_octave",      "synth",  "comp",         "wah",
        "vocal_formant", "boost", "fuzz",    "tamer",   "drive",           "preamp", "poweramp",     "cab",
        "dual_cab",  "post_eq",   "resonance_tamer", "dyn_eq", "chorus",   "phaser", "flanger",      "tremolo",
        "stereo_suite", "micro_pitch", "delay", "delay2", "reverb",        "reverb2", "rig_trim",    "limiter",
        "master_out"
    };
    return order;
}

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
