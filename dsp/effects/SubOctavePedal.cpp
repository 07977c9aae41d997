#include "dsp/effects/SubOctavePedal.h"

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

void SubOctavePedal::prepare(int, double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    bufferSize = static_cast<int>(2.0 * sampleRate);
    delayBuffer.assign(static_cast<size_t>(bufferSize), 0.0f);
    writePos = 0;

    toneLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, 800.0), butterworthQ, 0.0, sampleRate);
    subHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 20.0), butterworthQ, 0.0, sampleRate);
    upperHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 80.0), butterworthQ, 0.0, sampleRate);
    tracker.prepare(sampleRate);

    const std::pair<juce::SmoothedValue<float>*, float> ramps[] = {
        { &octaveDownLevel, 0.7f }, { &twoOctavesDownLevel, 0.4f }, { &octaveUpLevel, 0.2f }, { &toneHz, 800.0f }
    };
    for (const auto& [ramp, value] : ramps)
    {
        ramp->reset(sampleRate, 0.02);
        ramp->setCurrentAndTargetValue(value);
    }
    lastToneHz = 800.0f;
    reset();
}

void SubOctavePedal::reset() noexcept
{
    std::fill(delayBuffer.begin(), delayBuffer.end(), 0.0f);
    writePos = 0;
    toneLowPass.reset();
    subHighPass.reset();
    upperHighPass.reset();
    tracker.reset();
    octaveDown.ratio = 0.5;
    twoOctavesDown.ratio = 0.25;
    octaveUp.ratio = 2.0;
    octaveDown.head.reset(static_cast<float>(0.006 * sampleRate));
    twoOctavesDown.head.reset(static_cast<float>(0.010 * sampleRate));
    octaveUp.head.reset(static_cast<float>(0.018 * sampleRate));
    lastInput = 0.0f;
    transientHold = 0;
    periodSamples = 0;
}

void SubOctavePedal::updateParameters(bool isEnabled, float downLevel, float twoDownLevel, float upLevel,
                                      float tone) noexcept
{
    enabled = isEnabled;
    varn::setTargetIfChanged(octaveDownLevel, juce::jlimit(0.0f, 1.0f, downLevel));
    varn::setTargetIfChanged(twoOctavesDownLevel, juce::jlimit(0.0f, 1.0f, twoDownLevel));
    varn::setTargetIfChanged(octaveUpLevel, juce::jlimit(0.0f, 1.0f, upLevel));
    varn::setTargetIfChanged(toneHz, juce::jlimit(100.0f, 2500.0f, tone));
}

void SubOctavePedal::process(float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || ! enabled || samples == nullptr || delayBuffer.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    for (int i = 0; i < numSamples; ++i)
        tracker.pushSample(samples[i]);
    float confidence = 0.0f;
    const float pitchHz = tracker.detect(confidence, true, -1, -1, 0.12f);
    const auto window = PitchShifterPedal::spliceWindowFor(pitchHz, sampleRate);
    const bool pitchUsable = confidence > window.minimumConfidence && pitchHz > 30.0f && pitchHz < 1200.0f;

    const int holdLength = static_cast<int>(0.006 * sampleRate);
    const int fallbackPeriod = static_cast<int>(sampleRate / 90.0);
    const int shortestPeriod = static_cast<int>(sampleRate / 1300.0);
    const int longestPeriod = static_cast<int>(sampleRate / 30.0);
    // One division per block: the detection does not change within it.
    const int detectedPeriod = pitchUsable ? static_cast<int>(sampleRate / pitchHz) : 0;

    // The filters only shape what the voices give; nothing they return feeds the voices back, so
    // the voices run a chunk ahead and the filters take the chunk whole (the shared filter's block
    // path runs eight samples at a time, where a one-sample call pays the full recurrence). Within
    // the chunk the heads move sample by sample first (splices, holds and fades depend on each
    // other) and read afterwards, each voice's chunk in one tight loop.
    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += filterChunkLength)
    {
        const int chunkLength = std::min(filterChunkLength, numSamples - chunkStart);
        float* chunk = samples + chunkStart;

        // The chunk's input goes into the history first: every read stays behind its own sample.
        for (int i = 0, slot = writePos; i < chunkLength; ++i)
        {
            const float x = std::isfinite(chunk[i]) ? chunk[i] : 0.0f;
            chunk[i] = x;
            delayBuffer[static_cast<size_t>(slot)] = x;
            if (++slot >= bufferSize)
                slot = 0;
        }

        for (int i = 0; i < chunkLength; ++i)
        {
            const float x = chunk[i];
            if (std::abs(x - lastInput) > 0.22f)
                transientHold = holdLength;
            else if (transientHold > 0)
                --transientHold;
            lastInput = x;

            if (pitchUsable && std::abs(x) > 0.003f)
                periodSamples = detectedPeriod;
            const int period = std::clamp(periodSamples > 0 ? periodSamples : fallbackPeriod, shortestPeriod, longestPeriod);

            const auto slot = static_cast<size_t>(i);
            levelChunk[0][slot] = octaveDownLevel.getNextValue();
            levelChunk[1][slot] = twoOctavesDownLevel.getNextValue();
            levelChunk[2][slot] = octaveUpLevel.getNextValue();

            // A silent voice keeps its head where it is; it resumes from there when raised again.
            const SpliceVoice::History history { delayBuffer.data(), bufferSize, writePos };
            Voice* const voices[] = { &octaveDown, &twoOctavesDown, &octaveUp };
            for (size_t v = 0; v < 3; ++v)
            {
                Voice& voice = *voices[v];
                if (levelChunk[v][slot] <= 0.0005f && ! voice.head.crossfading)
                    readChunk[v].set(i, { 0.0f, 0.0f, -1.0f, -1 });
                else
                    readChunk[v].set(i, voice.head.plan(history, sampleRate, voice.ratio, [period] { return period; },
                                                        confidence, window.lo, window.hi, transientHold));
            }
            if (++writePos >= bufferSize)
                writePos = 0;
        }

        for (size_t v = 0; v < 3; ++v)
            SpliceVoice::readPlanned(delayBuffer.data(), bufferSize, readChunk[v], chunkLength,
                                     voiceChunk[v].data());

        int toneFilteredUpTo = 0;
        for (int i = 0; i < chunkLength; ++i)
        {
            const auto slot = static_cast<size_t>(i);
            const float tone = toneHz.getNextValue();
            if (std::abs(tone - lastToneHz) > 1.0f)
            {
                // The samples before a retune are filtered with the tuning they were made under.
                toneLowPass.processBlock(lowChunk.data() + toneFilteredUpTo, i - toneFilteredUpTo);
                toneFilteredUpTo = i;
                // Retuning costs a tangent; a ramp moving by less than 1 Hz is not heard.
                lastToneHz = tone;
                toneLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, static_cast<double>(tone)),
                                  butterworthQ, 0.0, sampleRate);
            }
            lowChunk[slot] = levelChunk[0][slot] * voiceChunk[0][slot] + levelChunk[1][slot] * voiceChunk[1][slot];
            highChunk[slot] = levelChunk[2][slot] * voiceChunk[2][slot];
        }

        toneLowPass.processBlock(lowChunk.data() + toneFilteredUpTo, chunkLength - toneFilteredUpTo);
        subHighPass.processBlock(lowChunk.data(), chunkLength);
        upperHighPass.processBlock(highChunk.data(), chunkLength);
        for (int i = 0; i < chunkLength; ++i)
            chunk[i] = chunk[i] + lowChunk[static_cast<size_t>(i)] + highChunk[static_cast<size_t>(i)];
    }
}
} // namespace Kordo::DSP
