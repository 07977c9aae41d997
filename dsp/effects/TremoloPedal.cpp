#include "dsp/effects/TremoloPedal.h"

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

void TremoloPedal::process(float*, float*, int) noexcept {}
} // namespace Kordo::DSP
