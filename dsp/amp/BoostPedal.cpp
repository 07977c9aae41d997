#include "dsp/amp/BoostPedal.h"

#include "engine/SmoothedValueRules.h"

#include <cmath>

namespace Kordo::DSP
{
void BoostPedal::prepare(double sampleRate) noexcept
{
    // reset(int) rather than reset(rate, seconds): the latter asserts on a zero rate, and a zero
    // rate must simply mean "no ramp".
    gain.reset(static_cast<int>(std::floor(0.02 * sampleRate)));
}

void BoostPedal::process(float* samples, int numSamples) noexcept
{
    if (samples == nullptr)
        return;
    for (int i = 0; i < numSamples; ++i)
        samples[i] *= gain.getNextValue();
}

void BoostPedal::updateParameters(float boostGainDb) noexcept
{
    varn::setTargetIfChanged(gain, juce::Decibels::decibelsToGain(boostGainDb));
}
} // namespace Kordo::DSP
