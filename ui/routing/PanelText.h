#pragma once

#include <juce_core/juce_core.h>

// The texts a module's back panel shows, as pure functions of what the node reports.
namespace Kordo::UI::Backside
{
/** The panel's title: "MIX"/"MLT" on utility panels, "MASTER IN"/"MASTER OUT", otherwise the id in
    capitals with three friendlier names. */
juce::String panelTitleForId(const juce::String& nodeId);

/** A port label as the jack shows it: capitals, " (MONO)" and " (STEREO)" dropped, and of an
    oversampled port's " (MONO @ 4X)" the rate kept: "IN 4X". Other notes in parentheses stay. */
juce::String jackLabelForPort(const juce::String& portLabel);

/** The level readout of a shown (linear) level: "SILENCE" below -79 dB, else "-6.0 dB". */
juce::String levelReadoutText(float shownLevel);

/** "SN:" and the upper-case hex of the id's 32-bit string hash; "REF: KL-MOD-" + first three
    characters in capitals + "-V1.1". */
juce::String serialLineForId(const juce::String& nodeId);
juce::String referenceLineForId(const juce::String& nodeId);

/** A level read from the audio thread that stays within 0.0001 of its last reading is held for
    four paints and then falls by 0.8 per paint: a node that is no longer processed keeps
    publishing its last peak. One instance per readout. */
struct StaleLevelDecay
{
    /** Takes this paint's reading and returns the level to show. */
    float next(float reading) noexcept;

    float lastLevel = -1.0f;
    int repeatCount = 0;
    float shownLevel = 0.0f;
};
} // namespace Kordo::UI::Backside
