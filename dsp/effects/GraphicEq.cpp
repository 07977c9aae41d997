#include "dsp/effects/GraphicEq.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double bandDamping = 0.625; // Q 1.6
}

double GraphicEq::bandFrequency(int band) noexcept
{
    return 31.25 * std::pow(2.0, band);
}

void GraphicEq::updateParameters(bool isEnabled, const std::array<float, numBands>& bandGainsDb) noexcept
{
    enabled = isEnabled;
    // Without a rate there is nothing to design for; the configuration after prepare designs.
    if (! enabled || ! (sampleRate > 0.0))
        return;

    for (int k = 0; k < numBands; ++k)
    {
        const float db = bandGainsDb[static_cast<size_t>(k)];
        auto& band = bands[static_cast<size_t>(k)];
        band.setup(MultiModeSvf::bell, bandFrequency(k), 1.0 / bandDamping, db, sampleRate);
        const float linear = db > -100.0f ? std::pow(10.0f, 0.05f * db) : 0.0f;
        bandGains[static_cast<size_t>(k)] = linear;
    }
}

void GraphicEq::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0 || scratch.getNumSamples() <= 0)
        return;

    // The engine sizes the scratch for its largest block; a longer block is worked through in
    // pieces of that size rather than growing it here on the audio thread.
    const int piece = scratch.getNumSamples();
    for (int start = 0; start < numSamples; start += piece)
    {
        const int count = juce::jmin(piece, numSamples - start);
        float* x = samples + start;
        float* filtered = scratch.getWritePointer(0);

        for (int k = 0; k < numBands; ++k)
        {
            const float linear = bandGains[static_cast<size_t>(k)];
            const float db = linear > 0.0f ? juce::jmax(-100.0f, 20.0f * std::log10(linear)) : -100.0f;
            if (std::abs(db) < 0.05f)
                continue; // a flat band costs nothing and its state stands still

            std::copy(x, x + count, filtered);
            bands[static_cast<size_t>(k)].process(filtered, count);
            // Half and half: each band contributes (1 + H) / 2, so +15 dB set gives +10.4 dB.
            for (int i = 0; i < count; ++i)
                x[i] += 0.5f * (filtered[i] - x[i]);
        }
    }
}
} // namespace Kordo::DSP
