#include "dsp/amp/AcousticBodySimulator.h"

namespace Kordo::DSP
{
// Interim pass-through: stores its settings; the acoustic stages follow.
void AcousticBodySimulator::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    delayLine.setSize(2, delayLineLength);
    delayLine.clear();
}

void AcousticBodySimulator::designFixed(double) noexcept {}

void AcousticBodySimulator::updateParameters(const std::array<float, numBands>&, bool enableNotch, bool invertPhase,
                                             double, float, float newBlend) noexcept
{
    notchEnabled = enableNotch;
    phaseInvert = invertPhase;
    blend = newBlend;
}

void AcousticBodySimulator::reset() noexcept {}

void AcousticBodySimulator::process(float* outLeft, float* outRight, int, bool, float inLeft, float inRight, float) noexcept
{
    *outLeft = inLeft;
    if (outRight != nullptr)
        *outRight = inRight;
}

float AcousticBodySimulator::processChannel(int, float x) noexcept { return x; }
} // namespace Kordo::DSP
