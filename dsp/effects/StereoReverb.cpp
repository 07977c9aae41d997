#include "dsp/effects/StereoReverb.h"

#include "dsp/effects/WetCutFilter.h"

#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include <juce_audio_basics/juce_audio_basics.h>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float twoPi = 6.283185307f;
constexpr int hallType = 3;

template <typename Space>
void clearIfRun(Space& space) noexcept
{
    if (space.dirty)
        space.clear();
}

template <typename Items>
void mapEach(const Items& items) noexcept
{
    for (const auto& item : items)
        Engine::ZeroedStorage::mapNow(item.buffer);
}
} // namespace

unsigned StereoReverb::linesOf(int space) noexcept
{
    constexpr int plate = 1;
    return (1u << (space >= 0 && space <= 6 ? space : plate)) | preDelayLines;
}

void StereoReverb::mapLines(unsigned groups) const noexcept
{
    using Engine::ZeroedStorage::mapNow;
    if ((groups & preDelayLines) != 0)
    {
        mapNow(preDelayLeft);
        mapNow(preDelayRight);
    }
    const auto has = [groups](int space) { return (groups & (1u << space)) != 0; };
    if (has(0))
    {
        mapEach(spring.lines);
        mapEach(spring.allPasses);
    }
    if (has(1))
    {
        mapEach(plate.lines);
        mapEach(plate.allPasses);
    }
    if (has(2))
    {
        mapEach(room.lines);
        mapEach(room.allPasses);
        mapNow(room.earlyReflections);
    }
    if (has(3))
    {
        mapEach(hall.lines);
        mapEach(hall.allPasses);
    }
    if (has(4))
    {
        mapEach(crystal.lines);
        mapEach(crystal.allPasses);
        mapEach(crystal.preDiffusion);
        mapNow(crystal.shifter.buffer);
    }
    if (has(5))
    {
        mapEach(cloud.lines);
        mapEach(cloud.allPasses);
    }
    if (has(6))
        mapNow(nonLinear.buffer);
}

void StereoReverb::setRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    timeScale = static_cast<float>(newSampleRate / ReverbTank::designRate);
    // The follower's steps and the cloud's peak fall are given per sample at 44.1 kHz; the same
    // times at any rate.
    const double designSamplesPerSample = ReverbTank::designRate / newSampleRate;
    duckAttackStep = static_cast<float>(1.0 - std::pow(1.0 - 0.005, designSamplesPerSample));
    duckReleaseStep = static_cast<float>(1.0 - std::pow(1.0 - 0.0005, designSamplesPerSample));
    cloud.peakRelease = static_cast<float>(std::pow(0.999, designSamplesPerSample));
}

void StereoReverb::prepare(double newSampleRate) noexcept
{
    setRate(newSampleRate);
    spring.sampleRate = plate.sampleRate = room.sampleRate = hall.sampleRate = newSampleRate;
    crystal.sampleRate = cloud.sampleRate = nonLinear.sampleRate = newSampleRate;
    crystal.shifter.prepare(newSampleRate);
    cloud.gainSmoothing = static_cast<float>(1.0 - std::exp(-1.0 / (0.15 * newSampleRate)));

    mixRampLength = std::max(0, static_cast<int>(std::floor(0.02 * newSampleRate)));
    mixCurrent = mixTarget;
    mixRampSteps = 0;
    reset();
    // A fresh preparation also starts the cut filters, so two instances prepared alike play alike.
    for (auto* filter : { &highCutLeft, &highCutRight, &lowCutLeft, &lowCutRight })
        filter->reset();
}

void StereoReverb::clearPreDelay() noexcept
{
    std::fill_n(preDelayLeft.begin(), preDelayUsed, 0.0f);
    std::fill_n(preDelayRight.begin(), preDelayUsed, 0.0f);
    preDelayUsed = 0;
}

void StereoReverb::reset() noexcept
{
    // Only what ran since its last clear holds anything: a space the user never picked costs the
    // audio thread's reset nothing (every space together is several megabytes).
    clearPreDelay();
    clearCutFilters();
    preDelayWriteIndex = 0;
    duckingEnvelope = 0.0f;
    lfoPhase = 0.0f;
    clearIfRun(spring);
    clearIfRun(plate);
    clearIfRun(room);
    clearIfRun(hall);
    clearIfRun(crystal);
    clearIfRun(cloud);
    clearIfRun(nonLinear);
    spacesToClear = 0;
    clearCursor = 0;
}

void StereoReverb::clearCutFilters() noexcept
{
    // The wet path's cuts ring on what went through them: a clear reverb has nothing to ring with.
    for (auto* filter : { &highCutLeft, &highCutRight, &lowCutLeft, &lowCutRight })
        filter->reset();
}

void StereoReverb::beginClear(unsigned spaceMask) noexcept
{
    clearCutFilters();
    preDelayWriteIndex = 0;
    duckingEnvelope = 0.0f;
    lfoPhase = 0.0f;
    spacesToClear = (spaceMask & ((1u << numSpaces) - 1u)) | (1u << numSpaces);
    clearCursor = 0;
}

namespace
{
/** Clears the next piece of a space that ran (a space that did not costs nothing) and returns
    its cost in samples; `cursor` counts the pieces done and goes back to 0 with the last. */
template <typename Space>
int clearNextPiece(Space& space, int& cursor, bool& done) noexcept
{
    if (! space.dirty)
    {
        cursor = 0;
        done = true;
        return 0;
    }
    space.clearPiece(cursor);
    done = ++cursor == Space::clearPieces;
    if (done)
        cursor = 0;
    return ReverbTank::bufferLength;
}
} // namespace

bool StereoReverb::clearStep(int& budgetSamples) noexcept
{
    while (isClearing() && budgetSamples > 0)
    {
        int unit = 0;
        while ((spacesToClear & (1u << unit)) == 0)
            ++unit;
        bool done = false;
        switch (unit)
        {
            case 0: budgetSamples -= clearNextPiece(spring, clearCursor, done); break;
            case 1: budgetSamples -= clearNextPiece(plate, clearCursor, done); break;
            case 2: budgetSamples -= clearNextPiece(room, clearCursor, done); break;
            case 3: budgetSamples -= clearNextPiece(hall, clearCursor, done); break;
            case 4: budgetSamples -= clearNextPiece(crystal, clearCursor, done); break;
            case 5: budgetSamples -= clearNextPiece(cloud, clearCursor, done); break;
            case 6: budgetSamples -= clearNextPiece(nonLinear, clearCursor, done); break;
            default:
            {
                // The pre-delay from the top of what was written down, as far as the budget goes.
                const int n = std::min(preDelayUsed, std::max(1, budgetSamples / 2));
                std::fill_n(preDelayLeft.begin() + (preDelayUsed - n), n, 0.0f);
                std::fill_n(preDelayRight.begin() + (preDelayUsed - n), n, 0.0f);
                preDelayUsed -= n;
                budgetSamples -= 2 * n;
                done = preDelayUsed == 0;
                break;
            }
        }
        if (done)
            spacesToClear &= ~(1u << unit);
    }
    return ! isClearing();
}

using S = ParameterSnapshot;
const StereoReverb::SnapshotView StereoReverb::firstReverb {
    &S::reverbType,    &S::reverbMix,     &S::reverbSize,     &S::reverbDamp,    &S::reverbPreDelay,
    &S::reverbPreDelaySync, &S::reverbPreDelaySyncDivision, &S::reverbLowCut, &S::reverbHighCut,
    &S::reverbDucking, &S::reverbModDepth, &S::reverbModRate, &S::reverbShimmer
};
const StereoReverb::SnapshotView StereoReverb::secondReverb {
    &S::reverb2Type,    &S::reverb2Mix,     &S::reverb2Size,     &S::reverb2Damp,    &S::reverb2PreDelay,
    &S::reverb2PreDelaySync, &S::reverb2PreDelaySyncDivision, &S::reverb2LowCut, &S::reverb2HighCut,
    &S::reverb2Ducking, &S::reverb2ModDepth, &S::reverb2ModRate, &S::reverb2Shimmer
};

void StereoReverb::updateParameters(const Settings& settings, double newSampleRate) noexcept
{
    if (newSampleRate != sampleRate)
        setRate(newSampleRate);
    type = settings.type;

    const float mix = settings.mix; // not clamped: the parameter bounds it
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

    size = settings.size;
    damp = settings.damp;
    duckingAmount = settings.ducking;

    const double samples = static_cast<double>(settings.preDelayMs / 1000.0f) * newSampleRate;
    preDelay = std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 1.0, double(preDelayLength - 1))) : 1;

    if (cutCorners.change(settings.lowCut, settings.highCut, newSampleRate))
    {
        highCutLeft.setup(MultiModeSvf::lowPass, settings.highCut, butterworthQ, 0.0, newSampleRate);
        highCutRight.setup(MultiModeSvf::lowPass, settings.highCut, butterworthQ, 0.0, newSampleRate);
        lowCutLeft.setup(MultiModeSvf::highPass, settings.lowCut, butterworthQ, 0.0, newSampleRate);
        lowCutRight.setup(MultiModeSvf::highPass, settings.lowCut, butterworthQ, 0.0, newSampleRate);
    }

    sizeFactor = 1.5f * size + 0.5f;
    decayCeiling = type == hallType ? 0.94f : 0.92f;
    decay = juce::jlimit(0.1f, 0.985f, (0.18f * size + 0.8f) * decayCeiling);
    damping = 0.45f * damp;

    // 18 samples at 44.1 kHz: the same swing in time at any rate.
    modulationDepth = settings.modDepth * 18.0f * timeScale;
    lfoIncrement = static_cast<float>(settings.modRate * twoPi / newSampleRate);
    shimmer = settings.shimmer;
}

namespace
{
/** A space over a chunk: phases[i] is the frame's LFO phase for sample i. The non-linear space
    works one sample at a time. */
template <typename Space>
void runSpace(Space& space, const float* m, const float* phases, float* wetLeft, float* wetRight, int n,
              ReverbTank::Inputs in) noexcept
{
    if constexpr (std::is_same_v<Space, NonLinearSpace>)
        for (int i = 0; i < n; ++i)
        {
            in.lfoPhase = phases[i];
            const ReverbTank::Wet wet = space.step(m[i], in);
            wetLeft[i] = wet.left;
            wetRight[i] = wet.right;
        }
    else
        space.process(m, phases, wetLeft, wetRight, n, in);
}
} // namespace

int StereoReverb::runPreDelay(const float* inLeft, const float* inRight, float* m, int n) noexcept
{
    const int start = preDelayWriteIndex;
    const int end = start + n >= preDelayLength ? start + n - preDelayLength : start + n;
    if (preDelay < 0 || preDelay > preDelayLength - n)
    {
        // A read that may reach a slot the chunk writes later: sample by sample, write before read.
        int writeIndex = start;
        for (int i = 0; i < n; ++i)
        {
            preDelayLeft[static_cast<size_t>(writeIndex)] = inLeft[i];
            preDelayRight[static_cast<size_t>(writeIndex)] = inRight[i];
            int readIndex = writeIndex - preDelay;
            if (readIndex < 0)
                readIndex += preDelayLength;
            m[i] = (preDelayLeft[static_cast<size_t>(readIndex)] + preDelayRight[static_cast<size_t>(readIndex)]) * 0.5f;
            writeIndex = writeIndex + 1 == preDelayLength ? 0 : writeIndex + 1;
        }
        return end;
    }
    // Every read lies in what earlier chunks wrote or at most preDelay samples back within this one
    // (a slot this chunk wrote earlier), never in a slot it writes later: all the chunk's writes can
    // go first, then all its reads, each a run of consecutive slots up to the end of the line.
    for (int done = 0; done < n;)
    {
        const int slot = (start + done) % preDelayLength;
        const int span = std::min(n - done, preDelayLength - slot);
        std::copy_n(inLeft + done, span, preDelayLeft.begin() + slot);
        std::copy_n(inRight + done, span, preDelayRight.begin() + slot);
        done += span;
    }
    int readStart = start - preDelay;
    if (readStart < 0)
        readStart += preDelayLength;
    for (int done = 0; done < n;)
    {
        const int slot = (readStart + done) % preDelayLength;
        const int span = std::min(n - done, preDelayLength - slot);
        const float* l = preDelayLeft.data() + slot;
        const float* r = preDelayRight.data() + slot;
        for (int i = 0; i < span; ++i)
            m[done + i] = (l[i] + r[i]) * 0.5f;
        done += span;
    }
    return end;
}

template <typename Space>
void StereoReverb::run(float* left, float* right, int numSamples, Space& space) noexcept
{
    space.dirty = true;
    // The pre-delay is written from slot 0 on after a clear: a clear reaches only as far as that.
    preDelayUsed = preDelayWriteIndex + numSamples >= preDelayLength
                       ? preDelayLength
                       : std::max(preDelayUsed, preDelayWriteIndex + numSamples);
    const ReverbTank::Inputs in { sizeFactor, decay, damping, modulationDepth, lfoPhase, shimmer, timeScale };
    for (int start = 0; start < numSamples; start += ReverbTank::chunkLength)
    {
        const int n = std::min(ReverbTank::chunkLength, numSamples - start);
        float* chunkLeft = left + start;
        float* chunkRight = right != nullptr ? right + start : nullptr;
        ReverbTank::Chunk m, phases, ducks, wetLeft, wetRight;

        // The tank input of the chunk first (the tank never feeds back into it), then the space,
        // then the cuts and the mix. The inputs made finite, the pre-delay and the mix each run
        // over the whole chunk in vector lanes; what remains sample by sample are the three
        // recurrences (ducking follower, LFO phase, mix ramp), which go side by side in one loop
        // so that each one's latency hides the others'. They are held in locals over the chunk: as
        // members they would go through memory every sample, since the array writes might alias
        // them.
        ReverbTank::Chunk inLeft, inRight, levels, mixes;
        for (int i = 0; i < n; ++i)
            inLeft[static_cast<size_t>(i)] = finiteOrZeroInLanes(chunkLeft[i]);
        if (chunkRight != nullptr)
            for (int i = 0; i < n; ++i)
                inRight[static_cast<size_t>(i)] = finiteOrZeroInLanes(chunkRight[i]);
        else
            inRight = inLeft;
        for (int i = 0; i < n; ++i)
            levels[static_cast<size_t>(i)] = std::max(std::abs(inLeft[static_cast<size_t>(i)]),
                                                      std::abs(inRight[static_cast<size_t>(i)]));

        float envelope = duckingEnvelope;
        float phase = lfoPhase;
        float mixNow = mixCurrent;
        int rampSteps = mixRampSteps;
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const float level = levels[k];
            envelope += (level - envelope) * (level > envelope ? duckAttackStep : duckReleaseStep);
            ducks[k] = envelope;

            phases[k] = phase;
            phase += lfoIncrement;
            if (phase > twoPi)
                phase -= twoPi;

            if (rampSteps > 0)
            {
                if (--rampSteps == 0)
                    mixNow = mixTarget;
                else
                    mixNow += mixRampIncrement;
            }
            mixes[k] = mixNow;
        }
        duckingEnvelope = envelope;
        lfoPhase = phase;
        mixCurrent = mixNow;
        mixRampSteps = rampSteps;
        for (int i = 0; i < n; ++i)
            ducks[static_cast<size_t>(i)] = ducks[static_cast<size_t>(i)] * duckingAmount * 3.5f;

        preDelayWriteIndex = runPreDelay(inLeft.data(), inRight.data(), m.data(), n);

        runSpace(space, m.data(), phases.data(), wetLeft.data(), wetRight.data(), n, in);

        cutChunk(lowCutLeft, highCutLeft, lowCutRight, highCutRight, wetLeft.data(), wetRight.data(), n);

        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            const float xL = inLeft[k];
            const float mix = mixes[k];
            // Ducking takes at most 95 % of the wet signal: a loud passage keeps a trace of the room.
            const float duck = ducks[k];
            const float wetGain = duck < 0.0f ? mix : mix * (1.0f - std::min(0.95f, duck));
            chunkLeft[i] = xL * (1.0f - mix) + wetLeft[k] * wetGain;
            if (chunkRight != nullptr)
                chunkRight[i] = inRight[k] * (1.0f - mix) + wetRight[k] * wetGain;
        }
    }
}

void StereoReverb::process(float* left, float* right, int numSamples) noexcept
{
    if (left == nullptr || numSamples <= 0 || (mixTarget < 0.001f && mixRampSteps == 0))
        return;

    // The tails decay into denormals; the host's block already flushes them, a direct caller may not.
    juce::ScopedNoDenormals noDenormals;
    switch (type)
    {
        case 0: run(left, right, numSamples, spring); break;
        case 2: run(left, right, numSamples, room); break;
        case 3: run(left, right, numSamples, hall); break;
        case 4: run(left, right, numSamples, crystal); break;
        case 5: run(left, right, numSamples, cloud); break;
        case 6: run(left, right, numSamples, nonLinear); break;
        default: run(left, right, numSamples, plate); break; // "Plate", and any index out of range
    }
}
double StereoReverb::decaySeconds(const Settings& settings) noexcept
{
    if (! (settings.mix > 0.001f))
        return 0.0;
    const double size = std::isfinite(settings.size) ? std::clamp(static_cast<double>(settings.size), 0.0, 1.0) : 1.0;
    // As updateParameters works them out.
    const double sizeFactor = 1.5 * size + 0.5;
    const double ceiling = settings.type == hallType ? 0.94 : 0.92;
    const double decay = std::clamp((0.18 * size + 0.8) * ceiling, 0.1, 0.985);
    const double preDelay = std::isfinite(settings.preDelayMs)
                              ? std::clamp(settings.preDelayMs / 1000.0, 0.0, preDelayLength / 44100.0)
                              : preDelayLength / 44100.0;

    // Per space: the tank's gain per trip, its longest line, in samples at 44.1 kHz at size 1
    // (ReverbSpaces: the lengths scale with the size, the gains as each space's process sets them),
    // and the pace at which the tank dies away as a share of that line's own: the lines mix into
    // one another, and a space's diffusion, damping and input (Cloud Pad keeps loud notes out of
    // its tank) set how much sooner the whole falls 90 dB. Measured on played guitar, every
    // space and size, at the guitar's level and at full scale.
    double gain = decay;
    double longestLine = 2293.0;
    double pace = 0.7;
    switch (settings.type)
    {
        case 0: // Spring
            gain = std::min(0.96, decay + 0.04);
            longestLine = 1399.0;
            pace = 0.64;
            break;
        case 2: // Room
            gain = std::clamp(decay - 0.04, 0.1, 0.94);
            longestLine = 1013.0;
            pace = 0.58;
            break;
        case hallType:
            gain = std::min(0.985, decay + 0.02);
            longestLine = 5387.0;
            pace = 0.75;
            break;
        case 4: // Crystal (Shimmer)
            longestLine = 6389.0;
            break;
        case 5: // Cloud Pad
            gain = std::min(0.995, decay + 0.06);
            longestLine = 4327.0;
            pace = 0.62;
            break;
        case 6: // Non-Linear: a gate, open for 0.1 s and 0.4 s per size factor
            return preDelay + 0.1 + 0.4 * sizeFactor + 0.05;
        default: // Plate
            break;
    }
    // The diffusers behind the tank add a few tens of milliseconds.
    const double trip = pace * longestLine * sizeFactor / 44100.0;
    return preDelay + trip * 90.0 / (-20.0 * std::log10(gain)) + 0.05;
}
} // namespace Kordo::DSP
