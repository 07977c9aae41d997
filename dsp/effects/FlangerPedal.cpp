#include "dsp/effects/FlangerPedal.h"

namespace Kordo::DSP
{
void FlangerPedal::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    delayLine.prepare(spec);
    delayLine.setMaximumDelayInSamples(static_cast<int>(0.05 * sampleRate));
    lfoPhase = 0.0f;
}

void FlangerPedal::reset() noexcept
{
    delayLine.reset();
    lfoPhase = 0.0f;
}

void FlangerPedal::process(const juce::dsp::ProcessContextReplacing<float>&) noexcept {}
} // namespace Kordo::DSP
