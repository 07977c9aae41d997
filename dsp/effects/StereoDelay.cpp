#include "dsp/effects/StereoDelay.h"

#include "engine/SmoothedValueRules.h"
#include "processor/ParameterSnapshot.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float twoPi = 6.283185307f;
constexpr int diffusionLengths[StereoDelay::numDiffusionLines] = { 227, 307, 563, 673, 443, 557, 347, 449 };

void clearLine(StereoDelay::StereoLine& line) noexcept
{
    for (auto& channel : line)
        channel.fill(0.0f);
}
} // namespace

void StereoDelay::ShimmerStage::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    for (auto& shifter : shifters)
        shifter.prepare(newSampleRate);
    for (int i = 0; i < numDiffusionLines; ++i)
    {
        auto& d = diffusion[static_cast<size_t>(i)];
        d.buffer.assign(static_cast<size_t>(diffusionLengths[i]), 0.0f);
        d.index = 0;
        d.feedback = 0.6f;
    }
    lowPassCoefficient = static_cast<float>(std::exp(-31415.928 / newSampleRate));
    brightness = 0.7f;
    reset();
}

void StereoDelay::ShimmerStage::reset() noexcept
{
    clearLine(line);
    for (auto& shifter : shifters)
        shifter.reset();
    for (auto& d : diffusion)
    {
        std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
        d.index = 0;
    }
    lowPassLeft = 0.0f;
    lowPassRight = 0.0f;
}

void StereoDelay::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    shimmerStage.prepare(newSampleRate);
    mixRampLength = std::max(0, static_cast<int>(std::floor(0.02 * newSampleRate)));
    mixCurrent = mixTarget;
    mixRampSteps = 0;
    reset();
}

void StereoDelay::reset() noexcept
{
    for (auto* line : { &mainLines, &analogWobbleLines, &tapeWobbleLines, &pingPongLines, &reverseLines, &multiTapLines })
        clearLine(*line);
    shimmerStage.reset();
    writeIndex = 0;
    modulationPhase = 0.0f;
    duckingEnvelope = 0.0f;
    nextUnitToClear = numClearUnits;
}

void StereoDelay::beginClear() noexcept
{
    writeIndex = 0;
    modulationPhase = 0.0f;
    duckingEnvelope = 0.0f;
    shimmerStage.lowPassLeft = 0.0f;
    shimmerStage.lowPassRight = 0.0f;
    nextUnitToClear = 0;
}

bool StereoDelay::clearStep(int& budgetSamples) noexcept
{
    StereoLine* const lines[] = { &mainLines,    &analogWobbleLines, &tapeWobbleLines,   &pingPongLines,
                                  &reverseLines, &multiTapLines,     &shimmerStage.line };
    constexpr int numLineUnits = 2 * static_cast<int>(std::size(lines));
    static_assert(numLineUnits + 1 == numClearUnits);

    while (isClearing())
    {
        const int unit = nextUnitToClear;
        const int cost = unit < numLineUnits ? lineLength : 2 * OctaveShifter::bufferLength;
        if (cost > budgetSamples)
            break;
        budgetSamples -= cost;
        ++nextUnitToClear;
        if (unit < numLineUnits)
        {
            (*lines[unit / 2])[static_cast<size_t>(unit % 2)].fill(0.0f);
            continue;
        }
        for (auto& shifter : shimmerStage.shifters)
            shifter.reset();
        for (auto& d : shimmerStage.diffusion)
        {
            std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
            d.index = 0;
        }
    }
    return ! isClearing();
}

void StereoDelay::updateParameters(const ParameterSnapshot& settings, double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    type = settings.delayType;

    const double samples = static_cast<double>(settings.delayTime / 1000.0f) * newSampleRate;
    baseDelayLeft = std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 1.0, double(maxDelaySamples))) : 1;
    baseDelayRight = baseDelayLeft + static_cast<int>(0.0025 * newSampleRate);

    feedback = settings.delayFeedback < 0.0f ? 0.0f : std::min(0.985f, settings.delayFeedback);

    const float mix = juce::jlimit(0.0f, 1.0f, settings.delayMix);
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

    shimmer = juce::jlimit(0.0f, 1.0f, settings.delayShimmer);
    duckingAmount = juce::jlimit(0.0f, 1.0f, settings.delayDucking);
    crystalStagger = settings.delayCrystalOffset;
    modulationDepth = static_cast<float>(settings.delayModDepth * 0.012 * newSampleRate);
    modulationIncrement = static_cast<float>(settings.delayModRate * twoPi / newSampleRate);

    highCutLeft.setup(MultiModeSvf::lowPass, settings.delayHighCut, butterworthQ, 0.0, newSampleRate);
    highCutRight.setup(MultiModeSvf::lowPass, settings.delayHighCut, butterworthQ, 0.0, newSampleRate);
    lowCutLeft.setup(MultiModeSvf::highPass, settings.delayLowCut, butterworthQ, 0.0, newSampleRate);
    lowCutRight.setup(MultiModeSvf::highPass, settings.delayLowCut, butterworthQ, 0.0, newSampleRate);
}

void StereoDelay::process(float*, float*, int) noexcept {}
} // namespace Kordo::DSP
