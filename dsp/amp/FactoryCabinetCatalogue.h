#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One built-in cabinet impulse response as the cabinet choice list and the engine know it. */
struct FactoryCabinet
{
    juce::String name;         // shown in the cabinet choice list
    juce::String description;  // one line about the sound
    juce::String resourceName; // embedded resource holding the impulse response
    juce::String spare;        // unused, empty for every factory entry
};

/** The 30 factory cabinets. The cabType choice selects entry cabType - 1 for cabType 1 .. 30, so
    the order is part of every saved rig and must never change.

    Returns a fresh list on every call: callers may keep or change their copy freely. It allocates,
    so keep it off the audio thread. */
std::vector<FactoryCabinet> getFactoryCabinetCatalogue();
