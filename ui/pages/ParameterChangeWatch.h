#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace Kordo::UI
{
/** Tells a page's refresh whether any parameter has changed since it last decided its controls'
    states, so a page at rest decides nothing at its fifteen refreshes a second. Every state a page
    decides follows from parameter values alone, and every change of one reaches this watch, on
    whatever thread it is made (a host automates on its audio thread; there the watch only counts,
    with one atomic increment). */
class ParameterChangeWatch : private juce::AudioProcessorParameter::Listener
{
public:
    /** Watches every parameter of `processor`, which must outlive the watch. */
    explicit ParameterChangeWatch(juce::AudioProcessor& processor);
    ~ParameterChangeWatch() override;

    /** True at the first call and whenever a parameter has changed since the last call that said
        so; the caller then decides from the values as they are now (a change made while it
        decides is told at the next call). Message thread. */
    bool takeChange();

private:
    void parameterValueChanged(int, float) override { changes.fetch_add(1, std::memory_order_release); }
    void parameterGestureChanged(int, bool) override {}

    juce::AudioProcessor& processor;
    std::atomic<juce::uint32> changes { 0 };
    juce::uint32 seen = 0;
    bool decidedOnce = false;

    JUCE_DECLARE_NON_COPYABLE(ParameterChangeWatch)
};
} // namespace Kordo::UI
