#include "dsp/effects/SubOctavePedal.h"
#include "dsp/effects/TrackedStretches.h"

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
    if (delayBuffer.resize(static_cast<size_t>(bufferSize)))
        delayWritten = false; // new memory, all zero
    writePos = 0;

    toneLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, 800.0), butterworthQ, 0.0, sampleRate);
    subHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 20.0), butterworthQ, 0.0, sampleRate);
    upperHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 80.0), butterworthQ, 0.0, sampleRate);
    // The rig's three trackers hear the same samples: each works on samples of its own.
    tracker.setPhase(1);
    tracker.prepare(sampleRate);
    tracker.searchEvery(PitchShifterPedal::searchChunks, { true, -1, -1, 0.12f });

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

void SubOctavePedal::mapMemory() const noexcept
{
    delayBuffer.mapNow();
    tracker.mapMemory();
}

void SubOctavePedal::reset() noexcept
{
    // Unwritten, it is zero (and may not be mapped yet: clearing it would map it here).
    if (delayWritten)
        delayBuffer.clear();
    delayWritten = false;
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
    detectedHz = detectedConfidence = 0.0f;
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

void SubOctavePedal::retuneTone(float tone) noexcept
{
    // Retuning costs a tangent; a ramp moving by less than 1 Hz is not heard.
    if (std::abs(tone - lastToneHz) <= 1.0f)
        return;
    lastToneHz = tone;
    toneLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, static_cast<double>(tone)), butterworthQ, 0.0,
                      sampleRate);
}

void SubOctavePedal::fillLevels(int n) noexcept
{
    juce::SmoothedValue<float>* const ramps[] = { &octaveDownLevel, &twoOctavesDownLevel, &octaveUpLevel };
    for (size_t v = 0; v < 3; ++v)
    {
        auto& ramp = *ramps[v];
        auto& levels = levelChunk[v];
        if (ramp.isSmoothing())
            for (int i = 0; i < n; ++i)
                levels[static_cast<size_t>(i)] = ramp.getNextValue();
        else // at rest every step gives the target
            std::fill(levels.begin(), levels.begin() + n, ramp.getTargetValue());
    }
}

int SubOctavePedal::stepTransientAndPeriod(const VoiceContext& c, float x) noexcept
{
    if (std::abs(x - lastInput) > 0.22f)
        transientHold = c.holdLength;
    else if (transientHold > 0)
        --transientHold;
    lastInput = x;

    if (c.pitchUsable && std::abs(x) > 0.003f)
        periodSamples = c.detectedPeriod;
    return std::clamp(periodSamples > 0 ? periodSamples : c.fallbackPeriod, c.shortestPeriod, c.longestPeriod);
}

SpliceVoice::PlannedRead SubOctavePedal::planVoice(const VoiceContext& c, Voice& voice, float level, int i, int period,
                                                   int& hold) noexcept
{
    // A silent voice keeps its head where it is; it resumes from there when raised again.
    if (level <= silentLevel && ! voice.head.crossfading)
        return { 0.0f, 0.0f, -1.0f, -1 };
    const SpliceVoice::History history { c.history.samples, c.history.size, writePosAt(c, i) };
    return voice.head.plan(history, sampleRate, voice.ratio, [period] { return period; }, c.confidence, c.lo, c.hi,
                           hold);
}

void SubOctavePedal::planVoicesSideBySide(const VoiceContext& c, const float* chunk, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const int period = stepTransientAndPeriod(c, chunk[i]);
        for (size_t v = 0; v < 3; ++v)
            readChunk[v].set(i, planVoice(c, *voices()[v], levelChunk[v][static_cast<size_t>(i)], i, period,
                                          transientHold));
    }
    writePos = writePosAt(c, n);
}

bool SubOctavePedal::planVoicesOneAfterAnother(const VoiceContext& c, const float* chunk, int n) noexcept
{
    // The voices share only the transient hold, and a voice changes it only when its head has run
    // to 1.02 hi while the hold runs (it then drops the hold for all). Without that, each voice
    // can move through the chunk on its own, in a loop of its own, over the holds and periods the
    // input gives. Should a voice drop the hold, the chunk's planning goes back to where it began
    // and runs side by side, sample by sample.
    const int holdBefore = transientHold, periodBefore = periodSamples;
    const float lastInputBefore = lastInput;
    for (int i = 0; i < n; ++i)
    {
        periodChunk[static_cast<size_t>(i)] = stepTransientAndPeriod(c, chunk[i]);
        holdChunk[static_cast<size_t>(i)] = transientHold;
    }

    std::array<SpliceVoice::Motion, 3> motions;
    for (size_t v = 0; v < 3; ++v)
        motions[v] = voices()[v]->head.motion();
    for (size_t v = 0; v < 3; ++v)
    {
        Voice& voice = *voices()[v];
        // Runs of drifting and crossfading go without a call per sample; plan() takes the
        // samples between them.
        for (int i = 0; (i = voice.head.planRun(c.history, voice.ratio, c.lo, c.hi, holdChunk.data(), levelChunk[v].data(),
                                                silentLevel, i, n, readChunk[v]))
                        < n;
             ++i)
        {
            const auto slot = static_cast<size_t>(i);
            int hold = holdChunk[slot];
            readChunk[v].set(i, planVoice(c, voice, levelChunk[v][slot], i, periodChunk[slot], hold));
            if (hold != holdChunk[slot])
            {
                for (size_t u = 0; u <= v; ++u)
                    voices()[u]->head.setMotion(motions[u]);
                transientHold = holdBefore;
                periodSamples = periodBefore;
                lastInput = lastInputBefore;
                return false;
            }
        }
    }
    writePos = writePosAt(c, n);
    return true;
}

void SubOctavePedal::process(float* samples, int numSamples) noexcept
{
    if (numSamples <= 0 || ! enabled || samples == nullptr || delayBuffer.empty())
        return;
    delayWritten = true;
    juce::ScopedNoDenormals noDenormals;

    processBetweenAnswers(tracker, samples, numSamples, detectedHz, detectedConfidence,
                          [this](float* stretch, int count) { processStretch(stretch, count); });
}

void SubOctavePedal::processStretch(float* samples, int numSamples) noexcept
{
    const float pitchHz = detectedHz, confidence = detectedConfidence;
    const auto window = PitchShifterPedal::spliceWindowFor(pitchHz, sampleRate);
    const bool pitchUsable = confidence > window.minimumConfidence && pitchHz > 30.0f && pitchHz < 1200.0f;

    const int holdLength = static_cast<int>(0.006 * sampleRate);
    const int fallbackPeriod = static_cast<int>(sampleRate / 90.0);
    const int shortestPeriod = static_cast<int>(sampleRate / 1300.0);
    const int longestPeriod = static_cast<int>(sampleRate / 30.0);
    // One division per stretch: the detection does not change within it.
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

        const VoiceContext context { { delayBuffer.data(), bufferSize, writePos },
                                     confidence,
                                     window.lo,
                                     window.hi,
                                     pitchUsable,
                                     detectedPeriod,
                                     holdLength,
                                     fallbackPeriod,
                                     shortestPeriod,
                                     longestPeriod };
        fillLevels(chunkLength);
        if (interleavedVoices || ! planVoicesOneAfterAnother(context, chunk, chunkLength))
            planVoicesSideBySide(context, chunk, chunkLength);

        for (size_t v = 0; v < 3; ++v)
            SpliceVoice::readPlanned(delayBuffer.data(), bufferSize, readChunk[v], chunkLength,
                                     voiceChunk[v].data());

        const auto mixVoices = [this](size_t slot)
        {
            lowChunk[slot] = levelChunk[0][slot] * voiceChunk[0][slot] + levelChunk[1][slot] * voiceChunk[1][slot];
            highChunk[slot] = levelChunk[2][slot] * voiceChunk[2][slot];
        };
        int toneFilteredUpTo = 0;
        if (! toneHz.isSmoothing())
        {
            // At rest the ramp gives its target on every step: only the chunk's first can retune.
            retuneTone(toneHz.getTargetValue());
            for (int i = 0; i < chunkLength; ++i)
                mixVoices(static_cast<size_t>(i));
        }
        else
        {
            for (int i = 0; i < chunkLength; ++i)
            {
                const auto slot = static_cast<size_t>(i);
                const float tone = toneHz.getNextValue();
                if (std::abs(tone - lastToneHz) > 1.0f)
                {
                    // The samples before a retune are filtered with the tuning they were made under.
                    toneLowPass.processBlock(lowChunk.data() + toneFilteredUpTo, i - toneFilteredUpTo);
                    toneFilteredUpTo = i;
                    retuneTone(tone);
                }
                mixVoices(slot);
            }
        }

        toneLowPass.processBlock(lowChunk.data() + toneFilteredUpTo, chunkLength - toneFilteredUpTo);
        subHighPass.processBlock(lowChunk.data(), chunkLength);
        upperHighPass.processBlock(highChunk.data(), chunkLength);
        for (int i = 0; i < chunkLength; ++i)
            chunk[i] = chunk[i] + lowChunk[static_cast<size_t>(i)] + highChunk[static_cast<size_t>(i)];
    }
}
} // namespace Kordo::DSP
