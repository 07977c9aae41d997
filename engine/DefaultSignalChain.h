#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace Kordo::Engine
{
/** The 33 fixed nodes in the order the default routing runs them, master_in to master_out. */
inline constexpr std::array<const char*, 33> defaultChainNodeIds {
    "master_in", "profiler", "gate", "pitch", "sub_octave", "synth", "comp", "wah",
    "vocal_formant", "boost", "fuzz", "drive", "tamer", "preamp", "poweramp", "cab",
    "dual_cab", "post_eq", "resonance_tamer", "dyn_eq", "chorus", "phaser", "flanger",
    "tremolo", "stereo_suite", "micro_pitch", "delay", "delay2", "reverb", "reverb2",
    "rig_trim", "limiter", "master_out"
};

/** The default routing as the `signal_graph` property holds it: the format marker
    (RoutingListFormat.h), then one [source, 0, destination, 0] array per link of the default
    chain. */
juce::var makeDefaultSignalGraphValue();

/** makeDefaultSignalGraphValue as JSON text, in the framework's multi-line layout. */
juce::String makeDefaultSignalGraphJSON();
} // namespace Kordo::Engine
