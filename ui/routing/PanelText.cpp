/*
 * Turns node ids, port labels and levels into panel texts; only the level decay keeps state
 * between calls. A reading goes through the decay first, and its result is then formatted.
 */
#include "ui/routing/PanelText.h"
#include "ui/routing/PanelKind.h"

#include <cmath>

namespace Kordo::UI::Backside
{
juce::String panelTitleForId(const juce::String& nodeId)
{
    if (panelKindForId(nodeId) == PanelKind::Utility)
        return nodeId.contains("mixer") ? "MIX" : "MLT";
    if (nodeId == "master_in")
        return "MASTER IN";
    if (nodeId == "master_out")
        return "MASTER OUT";

    const auto title = nodeId.toUpperCase();
    if (title == "PROFILER")
        return "PROFILER / TRIM";
    if (title == "DUAL_CAB")
        return "DUAL MIC STUDIO";
    if (title == "DYN_EQ")
        return "DYNAMIC EQ";
    return title;
}

juce::String jackLabelForPort(const juce::String& portLabel)
{
    // "In (Mono)" reads "IN"; the oversampled preamp's "In (Mono @ 4x)" reads "IN 4X": the channel
    // note goes as on every jack, the rate stays, and the label fits above its jack whole.
    const auto label = portLabel.toUpperCase();
    const int open = label.indexOf(" (");
    if (open < 0 || ! label.endsWithChar(')'))
        return label;
    const auto name = label.substring(0, open);
    auto note = label.substring(open + 2, label.length() - 1).trim();
    for (const juce::String channel : { "MONO", "STEREO" })
    {
        if (note == channel)
            return name;
        if (note.startsWith(channel + " @"))
            note = note.fromFirstOccurrenceOf("@", false, false).trim();
    }
    // An unchanged note named no channel, so the label stays whole; "MONO @ 4X" has shrunk to "4X"
    // and gives "IN 4X".
    return note == label.substring(open + 2, label.length() - 1).trim() ? label : name + " " + note;
}

juce::String levelReadoutText(float shownLevel)
{
    // The floor of 0.0001 is -80 dB, so zero never reaches the logarithm and reads as silence; 0.5
    // gives "-6.0 dB".
    const float db = 20.0f * std::log10(juce::jmax(0.0001f, shownLevel));
    return db < -79.0f ? juce::String("SILENCE") : juce::String(db, 1) + " dB";
}

juce::String serialLineForId(const juce::String& nodeId)
{
    // Unsigned before widening, or a negative hash would print sixteen digits with leading Fs.
    const auto hash = static_cast<juce::uint32>(nodeId.hashCode());
    return "SN:" + juce::String::toHexString(static_cast<juce::int64>(hash)).toUpperCase();
}

juce::String referenceLineForId(const juce::String& nodeId)
{
    return "REF: KL-MOD-" + nodeId.substring(0, 3).toUpperCase() + "-V1.1";
}

float StaleLevelDecay::next(float reading) noexcept
{
    float level = reading;
    // lastLevel stays put while readings repeat, so a slow drift adds up until it counts as a
    // change.
    if (std::abs(lastLevel - level) < 0.0001f)
    {
        // A steady 1.0 shows as 1.0 four times, then 0.8, then 0.64.
        if (repeatCount++ >= 3)
            level = shownLevel * 0.8f;
    }
    else
    {
        repeatCount = 0;
        lastLevel = level;
    }
    shownLevel = level;
    return level;
}
} // namespace Kordo::UI::Backside
