#include "processor/RoutingWrites.h"

#include "processor/PluginProcessor.h"

namespace varn
{
struct RoutingWrites::Change
{
    explicit Change(KordoAudioProcessor& processor) : scope(processor) {}
    KordoAudioProcessor::RoutingChange scope;
};

RoutingWrites::RoutingWrites(juce::AudioProcessorValueTreeState& state)
{
    if (auto* processor = dynamic_cast<KordoAudioProcessor*>(&state.processor))
        change = std::make_unique<Change>(*processor);
}

// The change plays here, as the last scope ends.
RoutingWrites::~RoutingWrites() = default;
} // namespace varn
