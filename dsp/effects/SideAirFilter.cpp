/*
 * Designs a high shelf at 8.5 kHz from the sample rate and side-air amount, restarting its state
 * on prepare.
 */
#include "dsp/effects/SideAirFilter.h"

#include "core/LevelAndTempoMath.h"

#include <cmath>

namespace Kordo::DSP
{
SideAirFilter::SideAirFilter() = default;

void SideAirFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    updateHighShelf();
    highShelf.reset();
}

void SideAirFilter::updateHighShelf()
{
    // Negated so that a NaN rate also returns here, leaving the previous coefficients in place.
    if (! (sampleRate > 0.0))
        return;
    const float gain = varn::decibelsToGain(9.0f * msSideAir);
    highShelf.set(IirFilterPair::Design::makeHighShelf(sampleRate, 8500.0f, 0.707f, gain));
}
} // namespace Kordo::DSP
