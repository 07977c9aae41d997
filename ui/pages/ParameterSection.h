#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

namespace Kordo::UI
{
/** One titled section of a module page: its parameters as (parameter ID, label text) pairs, in
    the order the page creates, adds and lays out their controls. */
struct ParameterSection
{
    juce::String title;
    std::vector<std::pair<juce::String, juce::String>> params;
};
} // namespace Kordo::UI
