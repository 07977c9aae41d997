#include "dsp/effects/VocalFormantFilter.h"

#include <cmath>

namespace Kordo::DSP
{
void VocalFormantFilter::prepare(double newSampleRate, int maximumBlockSize)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { newSampleRate, static_cast<juce::uint32>(juce::jmax(0, maximumBlockSize)), 1 };
    for (auto* filter : { &formant1, &formant2 })
    {
        filter->prepare(spec);
        filter->setType(juce::dsp::StateVariableTPTFilterType::bandpass);
        filter->setResonance(4.0f);
    }
    attackCoef = static_cast<float>(std::exp(-1.0 / (0.005 * newSampleRate)));
    releaseCoef = static_cast<float>(std::exp(-1.0 / (0.08 * newSampleRate)));
    envelope = 0.0f;
    lfoPhase = 0.0f;
}

void VocalFormantFilter::reset() noexcept
{
    formant1.reset();
    formant2.reset();
    envelope = 0.0f;
    lfoPhase = 0.0f;
}

void VocalFormantFilter::process(float*, int) noexcept {}
} // namespace Kordo::DSP
