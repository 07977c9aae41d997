#include "dsp/effects/GraphicEq.h"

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

void GraphicEq::process(float*, int) noexcept {}
} // namespace Kordo::DSP
