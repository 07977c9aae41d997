#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace varn
{
/** The parameter values and routing properties written to the state while one lives reach the
    blocks as one change when the outermost ends (see KordoAudioProcessor::RigChange): one too
    large to glide in without a click fades the blocks out first and lands at their silent point;
    a few values glide in; a routing written as it plays changes nothing. Every writer of a whole
    rig or of many values at once (an assistant's answer, a rig file, the clipboard, the A/B
    switch) writes inside one. A state whose processor is not ours (a test's bare one) has no
    blocks to fade: everything is written at once. Message thread. */
class RigWrites
{
public:
    explicit RigWrites(juce::AudioProcessorValueTreeState& state);
    ~RigWrites();
    RigWrites(const RigWrites&) = delete;
    RigWrites& operator=(const RigWrites&) = delete;

    /** The change starts the rig afresh (a reset): it fades through silence whatever it changes. */
    void startsAfresh() noexcept;

private:
    // Here only by name, so the assistant need not see the processor.
    struct Change;
    std::unique_ptr<Change> change;
};
} // namespace varn
