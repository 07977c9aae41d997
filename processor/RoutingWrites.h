#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace varn
{
/** The routing properties (`utility_nodes`, `signal_graph`) written to the state while one lives
    reach the graph together when the outermost ends, as one rebuild (see
    KordoAudioProcessor::RoutingChange): new mixers and mults never play with the cables they
    replace, which would cut the path where the old ones were. Every writer that changes both, or
    more than one routing property, writes them inside one. A state whose processor is not ours
    (a test's bare one) has no graph to rebuild: nothing waits. Message thread. */
class RoutingWrites
{
public:
    explicit RoutingWrites(juce::AudioProcessorValueTreeState& state);
    ~RoutingWrites();
    RoutingWrites(const RoutingWrites&) = delete;
    RoutingWrites& operator=(const RoutingWrites&) = delete;

private:
    // Here only by name, so the assistant and the preset library need not see the processor.
    struct Change;
    std::unique_ptr<Change> change;
};
} // namespace varn
