#include "dsp/effects/StereoReverb.h"

#include "engine/SmoothedValueRules.h"
#include "processor/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float twoPi = 6.283185307f;
constexpr int hallType = 3;
} // namespace

void StereoReverb::prepare(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    spring.sampleRate = plate.sampleRate = room.sampleRate = hall.sampleRate = newSampleRate;
    crystal.sampleRate = cloud.sampleRate = nonLinear.sampleRate = newSampleRate;
    crystal.shifter.prepare(newSampleRate);
    cloud.gainSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.15 * newSampleRate)));

    mixRampLength = std::max(0, static_cast<int>(std::floor(0.02 * newSampleRate)));
    mixCurrent = mixTarget;
    mixRampSteps = 0;
    reset();
}

void StereoReverb::reset() noexcept
{
    preDelayLeft.fill(0.0f);
    preDelayRight.fill(0.0f);
    preDelayWriteIndex = 0;
    duckingEnvelope = 0.0f;
    lfoPhase = 0.0f;
    spring.clear();
    plate.clear();
    room.clear();
    hall.clear();
    crystal.clear();
    cloud.clear();
    nonLinear.clear();
    spacesToClear = 0;
}

void StereoReverb::beginClear(unsigned spaceMask) noexcept
{
    preDelayWriteIndex = 0;
    duckingEnvelope = 0.0f;
    lfoPhase = 0.0f;
    spacesToClear = (spaceMask & ((1u << numSpaces) - 1u)) | (1u << numSpaces);
}

bool StereoReverb::clearStep(int& budgetSamples) noexcept
{
    // Sizes in samples: every line and all-pass is one tank buffer.
    constexpr int tank = ReverbTank::bufferLength;
    constexpr int costs[numSpaces + 1] = { 17 * tank, 24 * tank, 15 * tank, 26 * tank,
                                           27 * tank, 28 * tank, tank,      2 * preDelayLength };
    while (isClearing())
    {
        int unit = 0;
        while ((spacesToClear & (1u << unit)) == 0)
            ++unit;
        if (costs[unit] > budgetSamples)
            break;
        budgetSamples -= costs[unit];
        spacesToClear &= ~(1u << unit);
        switch (unit)
        {
            case 0: spring.clear(); break;
            case 1: plate.clear(); break;
            case 2: room.clear(); break;
            case 3: hall.clear(); break;
            case 4: crystal.clear(); break;
            case 5: cloud.clear(); break;
            case 6: nonLinear.clear(); break;
            default:
                preDelayLeft.fill(0.0f);
                preDelayRight.fill(0.0f);
                break;
        }
    }
    return ! isClearing();
}

void StereoReverb::updateParameters(const ParameterSnapshot& settings, double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    type = settings.reverbType;

    const float mix = settings.reverbMix; // not clamped: the parameter bounds it
    if (! varn::approximatelyEqualFloat(mix, mixTarget))
    {
        if (mixRampLength > 0)
        {
            mixTarget = mix;
            mixRampSteps = mixRampLength;
            mixRampIncrement = (mix - mixCurrent) / static_cast<float>(mixRampLength);
        }
        else
        {
            mixCurrent = mixTarget = mix;
            mixRampSteps = 0;
        }
    }

    size = settings.reverbSize;
    damp = settings.reverbDamp;
    duckingAmount = settings.reverbDucking;

    const double samples = static_cast<double>(settings.reverbPreDelay / 1000.0f) * newSampleRate;
    preDelay = std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 1.0, double(preDelayLength - 1))) : 1;

    highCutLeft.setup(MultiModeSvf::lowPass, settings.reverbHighCut, butterworthQ, 0.0, newSampleRate);
    highCutRight.setup(MultiModeSvf::lowPass, settings.reverbHighCut, butterworthQ, 0.0, newSampleRate);
    lowCutLeft.setup(MultiModeSvf::highPass, settings.reverbLowCut, butterworthQ, 0.0, newSampleRate);
    lowCutRight.setup(MultiModeSvf::highPass, settings.reverbLowCut, butterworthQ, 0.0, newSampleRate);

    sizeFactor = 1.5f * size + 0.5f;
    decayCeiling = type == hallType ? 0.94f : 0.92f;
    decay = juce::jlimit(0.1f, 0.985f, (0.18f * size + 0.8f) * decayCeiling);
    damping = 0.45f * damp;

    modulationDepth = settings.reverbModDepth * 18.0f;
    lfoIncrement = static_cast<float>(settings.reverbModRate * twoPi / newSampleRate);
    shimmer = settings.reverbShimmer;
}

void StereoReverb::process(float*, float*, int) noexcept {}
} // namespace Kordo::DSP
