#include "dsp/effects/MicroPitchDoubler.h"

#include <algorithm>

namespace Kordo::DSP
{
void MicroPitchDoubler::reset() noexcept
{
    std::fill(bufferA.begin(), bufferA.end(), 0.0f);
    std::fill(bufferB.begin(), bufferB.end(), 0.0f);
    writeIndex = 0;
    phaseA = 0.0f;
    phaseB = 0.0f;
}

void MicroPitchDoubler::process(float*, float*, int) noexcept {}
} // namespace Kordo::DSP
