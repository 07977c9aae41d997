#pragma once

#include "core/ParameterSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>

namespace varn
{
/** One target a modulation slot can move. The index of an entry in the table is the value that
    the modSlotNDest choice parameters store and that ModulationSlot::destination carries, so the
    table order is part of every saved rig. */
struct ModulationDestination
{
    enum class Rule
    {
        none,         // index 0: the slot does nothing
        continuous,   // field += sum * scale, limited to low .. high
        wholeNumbers, // field += nearest integer (halves away from zero) of sum * scale, limited
        noEffect      // selectable, but the field is a switch and is left alone
    };

    const char* parameterId; // also the name of the snapshot field; empty for index 0
    const char* label;       // the choice label
    Rule rule;
    float scale;
    float low;  // the matrix's own limits; they may differ from the parameter's range
    float high;
    float ParameterSnapshot::*floatField; // set for Rule::continuous
    int ParameterSnapshot::*intField;     // set for Rule::wholeNumbers
};

inline constexpr int numModulationDestinations = 177;

/** The whole table, index 0 ("None") to 176. Constant data: safe on any thread. */
const std::array<ModulationDestination, numModulationDestinations>& getModulationDestinations() noexcept;

/** The 177 labels in index order, "None" first: the choices of every modSlotNDest parameter. */
juce::StringArray getModulationDestinationLabels();

/** The index that modulates the given parameter, or 0 when it cannot be modulated. */
int getModulationDestinationIndex(const juce::String& parameterId) noexcept;
} // namespace varn
