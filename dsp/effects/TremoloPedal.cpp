#include "dsp/effects/TremoloPedal.h"

#include "dsp/effects/ReverbTank.h"

#include <juce_core/juce_core.h>

#include <algorithm>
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
    // The phases a piece at a time (each step depends on the one before), then the sines and
    // gains in vector lanes: the polynomial sine stays within 1e-6 of the library's over the
    // phase's 0 .. 2 pi, where the library call per sample cost more than the rest.
    constexpr int pieceLength = 64;
    float gains[pieceLength];
    for (int offset = 0; offset < numSamples; offset += pieceLength)
    {
        const int n = std::min(pieceLength, numSamples - offset);
        float phase = lfoPhase;
        for (int i = 0; i < n; ++i)
        {
            gains[i] = phase;
            phase += increment;
            if (phase > twoPi)
                phase -= twoPi;
        }
        lfoPhase = phase;

        // 1 at the sine's trough, 1 - depth at its peak: the level only ever dips.
        for (int i = 0; i < n; ++i)
            gains[i] = 1.0f - depth * 0.5f * (ReverbTank::lfoSineInLanes(gains[i]) + 1.0f);

        float* l = left + offset;
        for (int i = 0; i < n; ++i)
            l[i] *= gains[i];
        if (right != nullptr)
        {
            float* r = right + offset;
            for (int i = 0; i < n; ++i)
                r[i] *= gains[i];
        }
    }
}
} // namespace Kordo::DSP
