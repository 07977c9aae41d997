#include "dsp/effects/OctaveShifter.h"

#include <algorithm>

namespace Kordo::DSP
{
void OctaveShifter::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    grainLength = newSampleRate > 0.0 ? std::clamp(static_cast<int>(0.093f * newSampleRate), 512, bufferLength) : 4096;
    reset();
}

void OctaveShifter::reset() noexcept
{
    buffer.fill(0.0f);
    writeIndex = 0;
    phaseA = 0.0f;
    phaseB = 0.5f;
}
} // namespace Kordo::DSP
