#include "dsp/effects/StereoDelay.h"

#include "dsp/effects/WetCutFilter.h"

#include "engine/SmoothedValueRules.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <iterator>

// The chunked voices are built for eight-lane vectors too, but without fused multiply-adds: a
// chunk must round as the same samples one at a time in the baseline build.
#if defined(__GNUC__) && ! defined(__clang__)
 #pragma GCC optimize("fp-contract=off")
#endif

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float twoPi = 6.283185307f;

float followerStep(double seconds, double sampleRate) noexcept
{
    return static_cast<float>(1.0 - std::exp(-1.0 / (sampleRate * seconds)));
}
} // namespace

void StereoDelay::setStageRates(double newSampleRate) noexcept
{
    sampleRate = stageRate = newSampleRate;
    analogStage.setSampleRate(newSampleRate);
    tapeStage.setSampleRate(newSampleRate);
    loFiStage.setSampleRate(newSampleRate);
    crystalVoice.setSampleRate(newSampleRate);
    duckAttackStep = followerStep(0.002, newSampleRate);
    duckReleaseStep = followerStep(0.28, newSampleRate);
}

void StereoDelay::prepare(double newSampleRate)
{
    crystalVoice.prepare(newSampleRate);
    setStageRates(newSampleRate);
    mixRampLength = std::max(0, static_cast<int>(std::floor(0.02 * newSampleRate)));
    mixCurrent = mixTarget;
    mixRampSteps = 0;
    reset();
    // A fresh preparation also starts the parts a reset leaves running, so two instances prepared
    // alike play alike whatever each played before.
    for (auto* filter : { &highCutLeft, &highCutRight, &lowCutLeft, &lowCutRight })
        filter->reset();
    loFiStage.holdCounter[0] = loFiStage.holdCounter[1] = 0;
}

void StereoDelay::reset() noexcept
{
    // Only lines that ran since their last clear hold anything: skipping the others keeps a reset
    // on the audio thread short.
    DelayLine::clear(mainLines, mainLinesUsed);
    mainLinesUsed = 0;
    analogStage.clear();
    tapeStage.clear();
    loFiStage.clear();
    pingPongVoice.clear();
    crystalVoice.clear();
    reverseVoice.clear();
    multiTapVoice.clear();
    clearCutFilters();
    writeIndex = 0;
    modulationPhase = 0.0f;
    duckingEnvelope = 0.0f;
    nextUnitToClear = numClearUnits;
}

void StereoDelay::clearCutFilters() noexcept
{
    // The wet path's cuts ring on what went through them: a clear delay has nothing to ring with.
    for (auto* filter : { &highCutLeft, &highCutRight, &lowCutLeft, &lowCutRight })
        filter->reset();
}

void StereoDelay::beginClear() noexcept
{
    clearCutFilters();
    writeIndex = 0;
    modulationPhase = 0.0f;
    duckingEnvelope = 0.0f;
    nextUnitToClear = 0;
}

bool StereoDelay::clearStep(int& budgetSamples) noexcept
{
    // A unit costs what its two channel lines were written since its last clear; one larger than
    // what is left of the budget is cleared in slices from the top of that down.
    DelayLine::StereoLine* const lines[numClearUnits] = { &mainLines,           &analogStage.wobble.lines,
                                                          &tapeStage.wobble.lines, nullptr,
                                                          &pingPongVoice.lines, &crystalVoice.lines,
                                                          &reverseVoice.lines,  &multiTapVoice.lines };
    int* const usedCounts[numClearUnits] = { &mainLinesUsed,           &analogStage.wobble.used, &tapeStage.wobble.used,
                                             nullptr,                  &pingPongVoice.linesUsed, &crystalVoice.linesUsed,
                                             &reverseVoice.linesUsed,  &multiTapVoice.linesUsed };

    while (isClearing() && budgetSamples > 0)
    {
        const int unit = nextUnitToClear;
        const int cost = usedCounts[unit] != nullptr ? 2 * *usedCounts[unit] : 0;
        if (cost > budgetSamples && lines[unit] != nullptr)
        {
            // What stays below the slice is cleared with the unit's own clear, once it fits.
            int& count = *usedCounts[unit];
            const int n = std::min(count - 1, std::max(1, budgetSamples / 2));
            for (auto& channel : *lines[unit])
                std::fill_n(channel.begin() + (count - n), n, 0.0f);
            count -= n;
            budgetSamples -= 2 * n;
            break;
        }
        budgetSamples -= cost;
        ++nextUnitToClear;
        switch (unit)
        {
            case 0:
                DelayLine::clear(mainLines, mainLinesUsed);
                mainLinesUsed = 0;
                break;
            case 1: analogStage.clear(); break;
            case 2: tapeStage.clear(); break;
            case 3: loFiStage.clear(); break;
            case 4: pingPongVoice.clear(); break;
            case 5: crystalVoice.clear(); break;
            case 6: reverseVoice.clear(); break;
            default: multiTapVoice.clear(); break;
        }
    }
    return ! isClearing();
}

using S = ParameterSnapshot;
const StereoDelay::SnapshotView StereoDelay::firstDelay {
    &S::delayType,     &S::delayTime,   &S::delaySync,   &S::delaySyncDivision, &S::delayFeedback,
    &S::delayMix,      &S::delayShimmer, &S::delayModDepth, &S::delayModRate,   &S::delayLowCut,
    &S::delayHighCut,  &S::delayDucking, &S::delayCrystalOffset
};
const StereoDelay::SnapshotView StereoDelay::secondDelay {
    &S::delay2Type,    &S::delay2Time,   &S::delay2Sync,   &S::delay2SyncDivision, &S::delay2Feedback,
    &S::delay2Mix,     &S::delay2Shimmer, &S::delay2ModDepth, &S::delay2ModRate,   &S::delay2LowCut,
    &S::delay2HighCut, &S::delay2Ducking, &S::delay2CrystalOffset
};

void StereoDelay::updateParameters(const Settings& settings, double newSampleRate) noexcept
{
    type = settings.type;

    const double samples = static_cast<double>(settings.timeMs / 1000.0f) * newSampleRate;
    baseDelayLeft = std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 1.0, double(maxDelaySamples))) : 1;
    baseDelayRight = baseDelayLeft + static_cast<int>(0.0025 * newSampleRate);

    feedback = settings.feedback < 0.0f ? 0.0f : std::min(0.985f, settings.feedback);

    const float mix = juce::jlimit(0.0f, 1.0f, settings.mix);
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

    shimmer = juce::jlimit(0.0f, 1.0f, settings.shimmer);
    duckingAmount = juce::jlimit(0.0f, 1.0f, settings.ducking);
    crystalStagger = settings.crystalOffset;
    modulationDepth = static_cast<float>(settings.modDepth * 0.012 * newSampleRate);
    modulationIncrement = static_cast<float>(settings.modRate * twoPi / newSampleRate);

    // The stages' coefficients follow the rate alone: worked out again only when it moves.
    if (newSampleRate != stageRate)
        setStageRates(newSampleRate);

    if (cutCorners.change(settings.lowCut, settings.highCut, newSampleRate))
    {
        highCutLeft.setup(MultiModeSvf::lowPass, settings.highCut, butterworthQ, 0.0, newSampleRate);
        highCutRight.setup(MultiModeSvf::lowPass, settings.highCut, butterworthQ, 0.0, newSampleRate);
        lowCutLeft.setup(MultiModeSvf::highPass, settings.lowCut, butterworthQ, 0.0, newSampleRate);
        lowCutRight.setup(MultiModeSvf::highPass, settings.lowCut, butterworthQ, 0.0, newSampleRate);
    }
}

WetPair StereoDelay::cut(WetPair wet) noexcept
{
    return { cutSample<false>(highCutLeft, cutSample<true>(lowCutLeft, wet.left)),
             cutSample<false>(highCutRight, cutSample<true>(lowCutRight, wet.right)) };
}

WetPair StereoDelay::plainRoad(float inLeft, float inRight, float delayLeft, float delayRight) noexcept
{
    WetPair read { DelayLine::readBehind(mainLines[0], writeIndex, delayLeft),
                   DelayLine::readBehind(mainLines[1], writeIndex, delayRight) };
    switch (type)
    {
        case analog:
            read.left = analogStage.process(0, read.left);
            read.right = analogStage.process(1, read.right);
            break;
        case tape:
            read.left = tapeStage.process(0, read.left);
            read.right = tapeStage.process(1, read.right);
            break;
        case loFi:
            read.left = loFiStage.process(0, read.left);
            read.right = loFiStage.process(1, read.right);
            break;
        default:
            break;
    }
    // The cuts and the character sit inside the loop: every repeat is filtered and coloured again.
    const WetPair wet = cut(read);
    mainLines[0][static_cast<size_t>(writeIndex)] = wet.left * feedback + inLeft;
    mainLines[1][static_cast<size_t>(writeIndex)] = wet.right * feedback + inRight;
    return wet;
}

VARN_INLINE_INTO_CLONES StereoDelay::FrameStep StereoDelay::frameStep(float inLeft, float inRight) noexcept
{
    const float level = std::max(std::abs(inLeft), std::abs(inRight));
    duckingEnvelope += (level - duckingEnvelope) * (level > duckingEnvelope ? duckAttackStep : duckReleaseStep);
    const float duck = duckingEnvelope * duckingAmount * 4.5f;

    modulationPhase += modulationIncrement;
    if (modulationPhase > twoPi)
        modulationPhase -= twoPi;
    float delayLeft = static_cast<float>(baseDelayLeft);
    float delayRight = static_cast<float>(baseDelayRight);
    if (modulationDepth != 0.0f)
    {
        delayLeft += std::sin(modulationPhase) * modulationDepth;
        delayRight += std::cos(modulationPhase) * modulationDepth;
    }

    if (mixRampSteps > 0)
    {
        if (--mixRampSteps == 0)
            mixCurrent = mixTarget;
        else
            mixCurrent += mixRampIncrement;
    }
    const float m = mixCurrent;
    return { delayLeft, delayRight, m, duck < 0.0f ? m : m * (1.0f - std::min(1.0f, duck)) };
}

template <typename Road>
void StereoDelay::run(float* left, float* right, int numSamples, Road&& road) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        // A non-finite input would stay in the lines and filter states for good; the dry share of
        // such a sample is zeroed by the node anyway.
        const float xL = finiteOrZero(left[i]);
        const float xR = right != nullptr ? finiteOrZero(right[i]) : xL;
        const FrameStep frame = frameStep(xL, xR);
        const WetPair wet = road(xL, xR, frame.delayLeft, frame.delayRight);

        left[i] = xL * (1.0f - frame.mix) + wet.left * frame.wetGain;
        if (right != nullptr)
            right[i] = xR * (1.0f - frame.mix) + wet.right * frame.wetGain;
        writeIndex = writeIndex + 1 == lineLength ? 0 : writeIndex + 1;
    }
}

template <typename Voice>
VARN_INLINE_INTO_CLONES void StereoDelay::runInChunks(float* left, float* right, int numSamples, Voice&& voice) noexcept
{
    constexpr int chunk = FrameChunk::length;
    FrameChunk c;
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        float* chunkLeft = left + start;
        float* chunkRight = right != nullptr ? right + start : nullptr;
        // frameStep over the chunk, the same values: the inputs made finite, the delays and the wet
        // gains run in vector lanes; what remains sample by sample are the three recurrences
        // (ducking follower, modulation phase, mix ramp), side by side in one loop so that each
        // one's latency hides the others', in locals (as members they would go through memory
        // every sample, since the chunk's stores might alias them).
        using Samples = FrameChunk::Samples;
        for (int i = 0; i < n; ++i)
            c.inLeft[static_cast<size_t>(i)] = finiteOrZeroInLanes(chunkLeft[i]);
        if (chunkRight != nullptr)
            for (int i = 0; i < n; ++i)
                c.inRight[static_cast<size_t>(i)] = finiteOrZeroInLanes(chunkRight[i]);
        else
            c.inRight = c.inLeft;
        Samples levels, envelopes, phases;
        for (int i = 0; i < n; ++i)
            levels[static_cast<size_t>(i)] = std::max(std::abs(c.inLeft[static_cast<size_t>(i)]),
                                                      std::abs(c.inRight[static_cast<size_t>(i)]));
        struct
        {
            float envelope, phase, mix;
            int rampSteps;
        } r { duckingEnvelope, modulationPhase, mixCurrent, mixRampSteps };
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const float level = levels[k];
            r.envelope += (level - r.envelope) * (level > r.envelope ? duckAttackStep : duckReleaseStep);
            envelopes[k] = r.envelope;

            r.phase += modulationIncrement;
            if (r.phase > twoPi)
                r.phase -= twoPi;
            phases[k] = r.phase;

            if (r.rampSteps > 0)
            {
                if (--r.rampSteps == 0)
                    r.mix = mixTarget;
                else
                    r.mix += mixRampIncrement;
            }
            c.mixes[k] = r.mix;
        }
        duckingEnvelope = r.envelope;
        modulationPhase = r.phase;
        mixCurrent = r.mix;
        mixRampSteps = r.rampSteps;

        const float baseLeft = static_cast<float>(baseDelayLeft);
        const float baseRight = static_cast<float>(baseDelayRight);
        if (modulationDepth != 0.0f)
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t>(i);
                c.delaysLeft[k] = baseLeft + std::sin(phases[k]) * modulationDepth;
                c.delaysRight[k] = baseRight + std::cos(phases[k]) * modulationDepth;
            }
        else
            for (int i = 0; i < n; ++i)
            {
                c.delaysLeft[static_cast<size_t>(i)] = baseLeft;
                c.delaysRight[static_cast<size_t>(i)] = baseRight;
            }
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const float duck = envelopes[k] * duckingAmount * 4.5f;
            const float m = c.mixes[k];
            c.wetGains[k] = duck < 0.0f ? m : m * (1.0f - std::min(1.0f, duck));
        }

        voice(c, n);

        cutChunk(lowCutLeft, highCutLeft, lowCutRight, highCutRight, c.wetLeft.data(), c.wetRight.data(), n);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            chunkLeft[i] = c.inLeft[k] * (1.0f - c.mixes[k]) + c.wetLeft[k] * c.wetGains[k];
            if (chunkRight != nullptr)
                chunkRight[i] = c.inRight[k] * (1.0f - c.mixes[k]) + c.wetRight[k] * c.wetGains[k];
        }
        writeIndex = DelayLine::wrap(writeIndex + n);
    }
}

VARN_VECTOR_CLONES void StereoDelay::runCrystal(float* left, float* right, int numSamples) noexcept
{
    static_assert(FrameChunk::length <= CrystalVoice::chunkLength);
    runInChunks(left, right, numSamples, [this](FrameChunk& c, int n) {
        // The voice runs in one piece when no read of the chunk reaches a slot it writes.
        const float* delaysRight = crystalStagger ? c.delaysRight.data() : c.delaysLeft.data();
        // A test per delay rather than their minimum, so that it runs in vector lanes; a delay
        // that is not a number passes, as it would not lower the minimum.
        const float chunkLength = static_cast<float>(n);
        bool reachesBack = true;
        for (int i = 0; i < n; ++i)
            reachesBack &= ! (c.delaysLeft[static_cast<size_t>(i)] < chunkLength) && ! (delaysRight[i] < chunkLength);

        if (reachesBack)
            crystalVoice.processChunk(writeIndex, c.inLeft.data(), c.inRight.data(), c.delaysLeft.data(), delaysRight,
                                      feedback, shimmer, c.wetLeft.data(), c.wetRight.data(), n);
        else
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t>(i);
                const WetPair wet = crystalVoice.process(DelayLine::wrap(writeIndex + i), c.inLeft[k], c.inRight[k],
                                                         c.delaysLeft[k], delaysRight[i], feedback, shimmer);
                c.wetLeft[k] = wet.left;
                c.wetRight[k] = wet.right;
            }
    });
}

VARN_VECTOR_CLONES void StereoDelay::runReverse(float* left, float* right, int numSamples) noexcept
{
    static_assert(FrameChunk::length <= ReverseVoice::chunkLength);
    // The window follows the left delay.
    runInChunks(left, right, numSamples, [this](FrameChunk& c, int n) {
        reverseVoice.processChunk(writeIndex, c.inLeft.data(), c.inRight.data(), c.delaysLeft.data(), feedback,
                                  c.wetLeft.data(), c.wetRight.data(), n);
    });
}

unsigned StereoDelay::linesOf(int character) noexcept
{
    // The same choice of lines as process makes.
    switch (character)
    {
        case analog: return mainLineGroup | analogWobbleGroup;
        case tape: return mainLineGroup | tapeWobbleGroup;
        case pingPong: return pingPongGroup;
        case crystal: return crystalGroup;
        case reverse: return reverseGroup;
        case multiTap: return multiTapGroup;
        default: return mainLineGroup;
    }
}

void StereoDelay::mapLines(unsigned groups) const noexcept
{
    using Engine::ZeroedStorage::mapNow;
    const auto mapEach = [](const DelayLine::StereoLine& lines) {
        for (const auto& line : lines)
            mapNow(line);
    };
    // The wobble rings use only the start of their lines.
    const auto mapRing = [](const WobbleLine& wobble) {
        for (const auto& line : wobble.lines)
            mapNow(line.data(), sizeof(float) * WobbleLine::longestSpan);
    };
    if ((groups & mainLineGroup) != 0)
        mapEach(mainLines);
    if ((groups & analogWobbleGroup) != 0)
        mapRing(analogStage.wobble);
    if ((groups & tapeWobbleGroup) != 0)
        mapRing(tapeStage.wobble);
    if ((groups & pingPongGroup) != 0)
        mapEach(pingPongVoice.lines);
    if ((groups & crystalGroup) != 0)
    {
        mapEach(crystalVoice.lines);
        mapNow(crystalVoice.shifterLeft.buffer);
        mapNow(crystalVoice.shifterRight.buffer);
    }
    if ((groups & reverseGroup) != 0)
        mapEach(reverseVoice.lines);
    if ((groups & multiTapGroup) != 0)
        mapEach(multiTapVoice.lines);
}

void StereoDelay::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || (mixTarget < 0.001f && mixRampSteps == 0))
        return;

    // Each line is written from slot 0 on after a clear: a clear needs to reach only as far as
    // the write index went since.
    const int start = writeIndex;
    auto markUsed = [start, numSamples](int& used) { used = DelayLine::usedAfter(used, start, numSamples); };

    switch (type)
    {
        case pingPong:
            markUsed(pingPongVoice.linesUsed);
            run(left, right, numSamples, [this](float xL, float xR, float dL, float) {
                return cut(pingPongVoice.process(writeIndex, xL, xR, dL, feedback));
            });
            break;
        case crystal:
            markUsed(crystalVoice.linesUsed);
            runCrystal(left, right, numSamples);
            break;
        case reverse:
            markUsed(reverseVoice.linesUsed);
            runReverse(left, right, numSamples);
            break;
        case multiTap:
            markUsed(multiTapVoice.linesUsed);
            run(left, right, numSamples, [this](float xL, float xR, float dL, float dR) {
                return cut(multiTapVoice.process(writeIndex, xL, xR, dL, dR, feedback));
            });
            break;
        default:
            markUsed(mainLinesUsed);
            run(left, right, numSamples, [this](float xL, float xR, float dL, float dR) {
                return plainRoad(xL, xR, dL, dR);
            });
            break;
    }
}
double StereoDelay::decaySeconds(const Settings& settings) noexcept
{
    if (! (settings.mix > 0.001f))
        return 0.0;
    // The line holds maxDelaySamples: at the lowest common rate that is the longest delay.
    const double longest = static_cast<double>(maxDelaySamples) / 44100.0;
    const double delay = std::isfinite(settings.timeMs) ? std::clamp(settings.timeMs / 1000.0, 0.0, longest) : longest;
    const double feedback = std::isfinite(settings.feedback) ? std::clamp(static_cast<double>(settings.feedback), 0.0, 0.985)
                                                              : 0.985;
    // Per character: the gain of one trip round the loop as a guitar's repeats lose it (the
    // characters that colour each repeat take more off it than the feedback alone; "Lo-Fi"
    // coarsens it until it is gone), the time of one trip, when the first repeat comes and what
    // rings on after the last one. Measured on played guitar against each character's decay.
    double gain = feedback;
    double trip = delay;
    double first = delay;
    double ringsOn = 0.0;
    switch (settings.type)
    {
        case analog:
            gain *= 0.85;
            break;
        case tape:
            gain *= 0.78;
            break;
        case loFi:
            gain = 0.5 * feedback * feedback;
            break;
        case crystal:
            // Its diffusers ring on for about a third of a second.
            gain *= 0.9;
            ringsOn = 0.35;
            break;
        case reverse:
            // A window is played backwards once it is full: a sample comes back up to two delays later.
            first = 2.0 * delay;
            break;
        case multiTap:
            // Both taps feed back, the shorter at three quarters of the delay.
            gain = std::min(gain, static_cast<double>(MultiTapVoice::largestFeedback)) * 1.2;
            trip = 0.75 * delay;
            break;
        default:
            break;
    }
    if (gain >= 0.9999)
        return 1.0e3; // it does not die away
    if (gain < 1.0e-4)
        return first + ringsOn;
    const double trips = 90.0 / (-20.0 * std::log10(gain));
    return first + trip * trips + ringsOn;
}
} // namespace Kordo::DSP
