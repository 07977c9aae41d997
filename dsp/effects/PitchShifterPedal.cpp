#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/TrackedStretches.h"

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
    if (delayBuffer.resize(static_cast<size_t>(std::max(0, bufferSize))))
        delayWritten = false; // new memory, all zero
    writePos = 0;

    wetHighPass.setup(MultiModeSvf::highPass, 20.0, butterworthQ, 0.0, sampleRate);
    wetLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, 20000.0), butterworthQ, 0.0, sampleRate);
    brightBell.setup(MultiModeSvf::bell, std::min(0.49 * sampleRate, 3200.0), 1.0, 0.0, sampleRate);
    // The rig's three trackers hear the same samples: each works on samples of its own.
    tracker.setPhase(0);
    tracker.prepare(sampleRate);
    tracker.searchEvery(searchChunks, { true, -1, -1, 0.12f });

    ratio.reset(sampleRate, 0.005);
    mixSmoothed.reset(sampleRate, 0.005);
    semitones = 0;
    mix = 1.0f;
    reset();
}

void PitchShifterPedal::mapMemory() const noexcept
{
    delayBuffer.mapNow();
    tracker.mapMemory();
}

void PitchShifterPedal::reset() noexcept
{
    // Unwritten, it is zero (and may not be mapped yet: clearing it would map it here).
    if (delayWritten)
        delayBuffer.clear();
    delayWritten = false;
    writePos = 0;
    ratio.setCurrentAndTargetValue(ratioForSemitones(semitones));
    mixSmoothed.setCurrentAndTargetValue(mix);
    wetHighPass.reset();
    wetLowPass.reset();
    brightBell.reset();
    tracker.reset();
    voice.reset(static_cast<float>(0.006 * sampleRate));
    lastInput = 0.0f;
    transientHold = 0;
    periodSamples = 0;
    detectedHz = detectedConfidence = 0.0f;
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

PitchShifterPedal::SpliceWindow PitchShifterPedal::spliceWindowFor(float pitchHz, double sr) noexcept
{
    // Low notes need room for whole periods of up to 33 ms.
    const bool low = pitchHz > 0.0f && pitchHz < 130.0f;
    const auto lo = static_cast<float>((low ? 0.004 : 0.003) * sr);
    const auto hi = static_cast<float>((low ? 0.048 : 0.022) * sr);
    return { lo, hi, pitchHz > 0.0f && pitchHz < 160.0f ? 0.25f : 0.5f };
}

float PitchShifterPedal::brightBellDb(int shift) noexcept
{
    return std::min(0.45f * static_cast<float>(-4 - shift), 5.0f);
}

int PitchShifterPedal::choosePeriod(float x, float pitchHz, float confidence, float minimumConfidence) noexcept
{
    if (confidence > minimumConfidence && pitchHz > 30.0f && pitchHz < 1200.0f && std::abs(x) > 0.003f)
        periodSamples = static_cast<int>(sampleRate / pitchHz);
    const int period = periodSamples > 0 ? periodSamples : static_cast<int>(sampleRate / 90.0);
    return std::clamp(period, static_cast<int>(sampleRate / 1300.0), static_cast<int>(sampleRate / 30.0));
}

void PitchShifterPedal::filterWet(int count) noexcept
{
    SpliceVoice::readPlanned(delayBuffer.data(), bufferSize, wetRead, count, wetChunk.data());
    wetHighPass.processBlock(wetChunk.data(), count);
    wetLowPass.processBlock(wetChunk.data(), count);
    if (semitones <= -5)
        brightBell.processBlock(wetChunk.data(), count);
}

void PitchShifterPedal::stepHolds(const float* chunk, int from, int n, int hold, float last, int holdLength) noexcept
{
    for (int i = from; i < n; ++i)
    {
        const float x = chunk[i];
        if (std::abs(x - last) > 0.22f)
            hold = holdLength;
        else if (hold > 0)
            --hold;
        last = x;
        holdChunk[static_cast<size_t>(i)] = hold;
    }
}

void PitchShifterPedal::runSteadyChunk(float* chunk, int n, float pitchHz, float confidence, const SpliceWindow& window,
                                       int holdLength) noexcept
{
    // Ratio and mix at rest and every sample wet: the holds come from the input alone (until the
    // head drops one), and the head drifts and crossfades through runs without a call per sample,
    // plan() taking the samples between them. The same reads, gains and filtering as sample by
    // sample.
    const double r = ratio.getTargetValue();
    const float m = mixSmoothed.getTargetValue();
    stepHolds(chunk, 0, n, transientHold, lastInput, holdLength);
    const SpliceVoice::History at { delayBuffer.data(), bufferSize, writePos };
    for (int i = 0; (i = voice.planRun(at, r, window.lo, window.hi, holdChunk.data(), nullptr, 0.0f, i, n, wetRead)) < n;
         ++i)
    {
        const float x = chunk[i];
        int hold = holdChunk[static_cast<size_t>(i)];
        const int slot = writePos + i;
        const SpliceVoice::History history { delayBuffer.data(), bufferSize, slot >= bufferSize ? slot - bufferSize : slot };
        wetRead.set(i, voice.plan(history, sampleRate, r,
                                  [&] { return choosePeriod(x, pitchHz, confidence, window.minimumConfidence); },
                                  confidence, window.lo, window.hi, hold));
        if (hold != holdChunk[static_cast<size_t>(i)])
        {
            holdChunk[static_cast<size_t>(i)] = hold;
            stepHolds(chunk, i + 1, n, hold, x, holdLength);
        }
    }
    transientHold = holdChunk[static_cast<size_t>(n - 1)];
    lastInput = chunk[n - 1];
    writePos += n;
    if (writePos >= bufferSize)
        writePos -= bufferSize;

    const float wetLevel = m <= 0.5f ? 2.0f * m : 1.0f;
    const float dryLevel = m <= 0.5f ? 1.0f : 2.0f * (1.0f - m);
    filterWet(n);
    for (int i = 0; i < n; ++i)
    {
        chunk[i] = dryLevel * chunk[i];
        chunk[i] += wetLevel * wetChunk[static_cast<size_t>(i)];
    }
}

void PitchShifterPedal::process(float* samples, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    if (samples == nullptr || numSamples <= 0 || delayBuffer.empty())
        return;
    delayWritten = true;

    // The stored settings are the ones the engine passes; updateParameters already set the ramps.
    if (semitones <= -5)
        brightBell.setup(MultiModeSvf::bell, std::min(0.49 * sampleRate, 3200.0), 1.0, brightBellDb(semitones),
                         sampleRate);

    processBetweenAnswers(tracker, samples, numSamples, detectedHz, detectedConfidence,
                          [this](float* stretch, int count) { processStretch(stretch, count); });
}

void PitchShifterPedal::processStretch(float* samples, int numSamples) noexcept
{
    const float pitchHz = detectedHz, confidence = detectedConfidence;
    const auto window = spliceWindowFor(pitchHz, sampleRate);
    const int holdLength = static_cast<int>(0.006 * sampleRate);

    // The wet filters only shape what the voice gives and nothing they return feeds the voice back:
    // the voice runs a chunk ahead, and the filters take the chunk's wet samples in one go (the
    // shared filter's block path runs eight at a time, where a one-sample call pays the full
    // recurrence). Only samples that carry wet step the filters, as before. The head moves sample
    // by sample first and reads the chunk afterwards in one tight loop; the chunk's input is in
    // the history before that, which no read notices: each stays behind its own sample.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += filterChunkLength)
    {
        const int chunkLength = std::min(filterChunkLength, numSamples - chunkStart);
        float* chunk = samples + chunkStart;
        int wetCount = 0;

        for (int i = 0, slot = writePos; i < chunkLength; ++i)
        {
            delayBuffer[static_cast<size_t>(slot)] = chunk[i];
            if (++slot >= bufferSize)
                slot = 0;
        }

        if (! sampleBySample && semitones != 0 && ! ratio.isSmoothing() && ! mixSmoothed.isSmoothing()
            && mixSmoothed.getTargetValue() >= 0.001f)
        {
            runSteadyChunk(chunk, chunkLength, pitchHz, confidence, window, holdLength);
            continue;
        }

        for (int i = 0; i < chunkLength; ++i)
        {
            const float x = chunk[i];
            const double r = ratio.getNextValue();
            const float m = mixSmoothed.getNextValue();

            if (semitones != 0 && m >= 0.001f)
            {
                if (std::abs(x - lastInput) > 0.22f)
                    transientHold = holdLength;
                else if (transientHold > 0)
                    --transientHold;

                const SpliceVoice::History history { delayBuffer.data(), bufferSize, writePos };
                const auto slot = static_cast<size_t>(wetCount++);
                wetRead.set(static_cast<int>(slot),
                            voice.plan(history, sampleRate, r,
                                       [&] { return choosePeriod(x, pitchHz, confidence, window.minimumConfidence); },
                                       confidence, window.lo, window.hi, transientHold));
                wetIndex[slot] = i;
                wetGain[slot] = m <= 0.5f ? 2.0f * m : 1.0f;
                const float dryGain = m <= 0.5f ? 1.0f : 2.0f * (1.0f - m);
                chunk[i] = dryGain * x;
            }

            lastInput = x;
            if (++writePos >= bufferSize)
                writePos = 0;
        }

        filterWet(wetCount);
        for (int j = 0; j < wetCount; ++j)
        {
            const auto slot = static_cast<size_t>(j);
            chunk[wetIndex[slot]] += wetGain[slot] * wetChunk[slot];
        }
    }
}
} // namespace Kordo::DSP
