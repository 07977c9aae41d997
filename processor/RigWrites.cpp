#include "processor/RigWrites.h"

#include "processor/PluginProcessor.h"

namespace varn
{
struct RigWrites::Change
{
    explicit Change(KordoAudioProcessor& processor) : scope(processor) {}
    KordoAudioProcessor::RigChange scope;
};

RigWrites::RigWrites(juce::AudioProcessorValueTreeState& state)
{
    if (auto* processor = dynamic_cast<KordoAudioProcessor*>(&state.processor))
        change = std::make_unique<Change>(*processor);
}

// The change is judged and lands here, as the last scope ends.
RigWrites::~RigWrites() = default;

void RigWrites::startsAfresh() noexcept
{
    if (change != nullptr)
        change->scope.startsAfresh();
}
} // namespace varn
