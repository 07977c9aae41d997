#include "dsp/effects/PitchShifterPedal.h"

#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
}

float PitchShifterPedal::ratioForSemitones(int shift) noexcept
{
    return std::pow(2.0f, static_cast<float>(shift) / 12.0f);
}

void PitchShifterPedal::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    bufferSize = static_cast<int>(2.0 * sampleRate);
    delayBuffer.assign(static_cast<size_t>(std::max(0, bufferSize)), 0.0f);
    writePos = 0;

    wetHighPass.setup(MultiModeSvf::highPass, 20.0, butterworthQ, 0.0, sampleRate);
    wetLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, 20000.0), butterworthQ, 0.0, sampleRate);
    brightBell.setup(MultiModeSvf::bell, std::min(0.49 * sampleRate, 3200.0), 1.0, 0.0, sampleRate);

    ratio.reset(sampleRate, 0.005);
    mixSmoothed.reset(sampleRate, 0.005);
    semitones = 0;
    mix = 1.0f;
    reset();
}

void PitchShifterPedal::reset() noexcept
{
    std::fill(delayBuffer.begin(), delayBuffer.end(), 0.0f);
    writePos = 0;
    ratio.setCurrentAndTargetValue(ratioForSemitones(semitones));
    mixSmoothed.setCurrentAndTargetValue(mix);
    wetHighPass.reset();
    wetLowPass.reset();
    brightBell.reset();
    lastInput = 0.0f;
    transientHold = 0;
    periodSamples = 0;
}

void PitchShifterPedal::updateParameters(int type, int newSemitones, float newMix) noexcept
{
    mode = type;
    semitones = newSemitones;
    mix = newMix;

    const float newRatio = ratioForSemitones(newSemitones);
    if (! varn::approximatelyEqualFloat(newRatio, static_cast<float>(ratio.getTargetValue())))
        ratio.setTargetValue(newRatio);
    varn::setTargetIfChanged(mixSmoothed, newMix);
}

void PitchShifterPedal::process(float*, int) noexcept {}
} // namespace Kordo::DSP
