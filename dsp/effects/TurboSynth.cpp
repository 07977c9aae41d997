#include "dsp/effects/TurboSynth.h"

namespace Kordo::DSP
{
void TurboSynth::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
}

void TurboSynth::reset() noexcept {}

void TurboSynth::process(float*, float*, int, const ParameterSnapshot*, float, double) noexcept {}
} // namespace Kordo::DSP
