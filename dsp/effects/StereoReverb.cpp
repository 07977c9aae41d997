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
