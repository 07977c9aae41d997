#include "dsp/effects/SideAirFilter.h"

#include "core/LevelAndTempoMath.h"

#include <cmath>

namespace Kordo::DSP
{
SideAirFilter::SideAirFilter()
{
    // Second order from the start, so the state that prepare sizes always fits the shelf.
    highShelf.coefficients = new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
}

void SideAirFilter::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    updateHighShelf();
    highShelf.prepare(spec);
}

void SideAirFilter::updateHighShelf()
{
    if (! (sampleRate > 0.0))
        return;
    const float gain = varn::decibelsToGain(9.0f * msSideAir);
    *highShelf.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf(sampleRate, 8500.0f, 0.707f, gain);
}
} // namespace Kordo::DSP
