#include "dsp/effects/TremoloPedal.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace Kordo::DSP
{
void TremoloPedal::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    lfoPhase = 0.0f;
}

void TremoloPedal::reset() noexcept
{
    lfoPhase = 0.0f;
}

void TremoloPedal::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0)
        return;

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const float increment = rate * twoPi / static_cast<float>(sampleRate);
    for (int i = 0; i < numSamples; ++i)
    {
        // 1 at the sine's trough, 1 - depth at its peak: the level only ever dips.
        const float gain = 1.0f - depth * 0.5f * (std::sin(lfoPhase) + 1.0f);
        lfoPhase += increment;
        if (lfoPhase > twoPi)
            lfoPhase -= twoPi;

        left[i] *= gain;
        if (right != nullptr)
            right[i] *= gain;
    }
}
} // namespace Kordo::DSP
