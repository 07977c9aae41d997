#pragma once

#include "processor/PluginProcessor.h"

#include <optional>

namespace Kordo::UI::Backside
{
/** The routing properties the page writes while one lives reach the graph together when it ends,
    as one rebuild (see KordoAudioProcessor::RoutingChange): a preset's mixers and mults never
    play with the cables they replace. */
class RoutingWrites
{
public:
    explicit RoutingWrites(juce::AudioProcessorValueTreeState& state)
    {
        if (auto* processor = dynamic_cast<KordoAudioProcessor*>(&state.processor))
            change.emplace(*processor);
    }

private:
    std::optional<KordoAudioProcessor::RoutingChange> change;
};
} // namespace Kordo::UI::Backside
