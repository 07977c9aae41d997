#include "dsp/amp/SourceProfiler.h"
#include "dsp/amp/SourceProfilerCascade.h"

#include "core/LevelAndTempoMath.h"
#include "dsp/amp/AcousticBodyResponseForRate.h"
#include "engine/FastMath.h"
#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
using ProfileRow = SourceProfiler::ProfileValues;

// resonance Hz, Q, dB; high shelf Hz, dB; mid Hz, dB; low shelf Hz, dB; level dB; dynamics.
constexpr std::array<ProfileRow, SourceProfiler::numProfiles> profileTable { {
    { 2200.0f, 1.4f, 4.0f, 5000.0f, 0.0f, 1200.0f, -1.5f, 250.0f, 4.5f, 0.0f, -0.25f },    // Humbucker
    { 5800.0f, 3.2f, 11.5f, 8500.0f, 5.0f, 1800.0f, -4.5f, 200.0f, -9.5f, -4.0f, 0.5f },   // Single Coil
    { 4200.0f, 2.4f, 9.5f, 6500.0f, 4.5f, 1400.0f, 7.0f, 280.0f, -2.5f, -2.0f, 0.35f },    // P90
    { 2400.0f, 3.2f, 12.0f, 4500.0f, -3.0f, 600.0f, -4.5f, 150.0f, -10.0f, 6.0f, -0.45f }, // Active
    { 5200.0f, 3.8f, 14.0f, 8500.0f, 9.0f, 2200.0f, -5.5f, 180.0f, -9.0f, -2.0f, 0.6f },   // Strat
    { 4800.0f, 3.2f, 15.0f, 7500.0f, 7.5f, 1500.0f, -4.5f, 220.0f, -10.0f, -3.0f, 0.55f }, // Tele
    { 2800.0f, 1.8f, 4.5f, 5500.0f, 3.5f, 1200.0f, 2.0f, 250.0f, 1.5f, -3.5f, 0.2f },      // PAF
    { 100.0f, 1.0f, 0.0f, 3400.0f, 0.0f, 550.0f, 0.0f, 200.0f, 0.0f, 0.0f, 0.0f },         // Acoustic Sim, as source
} };

// Electric pickup types the acoustic mode removes: notch Hz, notch Q, bell Hz, bell Q, bell dB.
struct Decoloration
{
    float notchHz, notchQ, bellHz, bellQ, bellDb;
};
constexpr std::array<Decoloration, 4> decolorationTable { {
    { 3400.0f, 2.0f, 2200.0f, 1.4f, 4.0f },  // Bridge Humbucker
    { 1800.0f, 1.8f, 2000.0f, 1.3f, 3.5f },  // Neck Humbucker
    { 4200.0f, 2.2f, 5800.0f, 3.0f, 11.5f }, // Bridge Single-Coil
    { 2200.0f, 2.0f, 4200.0f, 2.4f, 9.5f },  // Neck Single-Coil
} };

constexpr float butterworthQ = 0.707f;
constexpr float midQ = 1.4f;
constexpr float inactiveDepth = 0.001f;

// Below these the profiler's update stops early: nothing audible moved.
constexpr float floatChangeThreshold = 0.001f;
constexpr float notchChangeThreshold = 0.1f;

float finiteOr(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

float coefficient(float seconds, double rate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (static_cast<double>(seconds) * rate)));
}

bool moved(float a, float b, float threshold) noexcept { return ! (std::abs(a - b) < threshold); }

/** The target's touch response from the followers, with the choices that stand for a whole chunk
    (the target, the amount) made once. */
struct TouchFactor
{
    enum Kind
    {
        flat,
        transients, // single coils and P90s: louder on the pick's transient
        levelDown,  // humbuckers and actives: compressed, less with more level
        levelUp     // a PAF: more with more level
    };
    Kind kind = flat;
    float weight = 0.0f;

    static TouchFactor of(int target, float amount, float sign) noexcept
    {
        if (amount <= 0.0f)
            return {};
        switch (target)
        {
            case SourceProfiler::singleCoil:
            case SourceProfiler::strat:
            case SourceProfiler::tele:         return { transients, 0.55f * amount };
            case SourceProfiler::p90:          return { transients, 0.4f * amount };
            case SourceProfiler::humbucker:
            case SourceProfiler::activePickup:
            case SourceProfiler::paf:          return { sign < 0.0f ? levelDown : levelUp, amount };
            default:                           return {};
        }
    }

    /** The factors of a run of samples, the kind picked once for the run. */
    void apply(const float* level, const float* fast, const float* slow, float* factor, int n) const noexcept
    {
        switch (kind)
        {
            case transients: for (int i = 0; i < n; ++i) factor[i] = 1.0f + weight * std::max(fast[i] - slow[i], 0.0f); break;
            case levelDown:  for (int i = 0; i < n; ++i) factor[i] = 1.0f - level[i] * weight; break;
            case levelUp:    for (int i = 0; i < n; ++i) factor[i] = 1.0f + level[i] * weight; break;
            default:         std::fill(factor, factor + n, 1.0f); break;
        }
    }
};
} // namespace

SourceProfiler::ProfileValues SourceProfiler::getProfile(int index) noexcept
{
    return profileTable[static_cast<size_t>(std::clamp(index, 0, numProfiles - 1))];
}

float SourceProfiler::getMaximumLevelMatchGain(int target) noexcept
{
    switch (target)
    {
        case singleCoil:
        case strat:
        case tele:         return 1.35f;
        case p90:          return 1.8f;
        case activePickup: return 1.6f;
        case paf:          return 1.5f;
        case humbucker:    return 2.5f;
        default:           return 1.0f;
    }
}

SourceProfiler::SourceProfiler() = default;

void SourceProfiler::prepare(int maximumBlockSize, double newSampleRate)
{
    for (auto* pair : { &sourceResonance, &targetResonance, &sourceMid, &targetMid, &sourceHighShelf,
                        &targetHighShelf, &sourceLowShelf, &targetLowShelf, &decolorNotch, &decolorBell })
        pair->reset();
    brightnessDetector.reset();
    sampleRate = newSampleRate;

    outputGain.reset(sampleRate, 0.02);
    outputGain.setCurrentAndTargetValue(1.0f);
    inputRmsFast.reset(sampleRate, 0.02);
    outputRmsFast.reset(sampleRate, 0.02);
    inputRmsSlow.reset(sampleRate, 0.2);
    outputRmsSlow.reset(sampleRate, 0.2);
    for (auto* tracker : { &inputRmsFast, &inputRmsSlow, &outputRmsFast, &outputRmsSlow })
        tracker->setCurrentAndTargetValue(0.01f);
    levelMatchGain.reset(sampleRate, 0.15);
    levelMatchGain.setCurrentAndTargetValue(1.0f);

    levelEnvelope = brightnessEnvelope = transientFast = transientSlow = 0.0f;
    levelAttack = coefficient(0.001f, sampleRate);
    levelRelease = coefficient(0.05f, sampleRate);
    brightAttack = coefficient(0.0005f, sampleRate);
    brightRelease = coefficient(0.02f, sampleRate);
    fastAttack = coefficient(0.0015f, sampleRate);
    fastRelease = coefficient(0.015f, sampleRate);
    slowAttack = coefficient(0.02f, sampleRate);
    slowRelease = coefficient(0.15f, sampleRate);

    acousticSimulator.prepare(sampleRate);

    brightnessDetector.setHighPass(sampleRate, 2500.0f, butterworthQ);

    // The body response depends on the rate alone: a host that prepares again at the same rate
    // (most do, several times while loading) keeps the one made before and its engine.
    if (bodyRate != sampleRate)
    {
        // Already cut where the body has always ended: its quiet last samples still ring.
        bodyConvolution.loadImpulseResponse(AcousticBodyResponse::makeForRate(sampleRate),
                                            Engine::PartitionedConvolution::SilentEnds::keep);
        bodyRate = sampleRate;
    }
    bodyConvolution.prepare(sampleRate); // installs a new response at once, history cleared
    bodyLoaded = true;

    const auto blockSize = std::max(1, maximumBlockSize);
    if (workBuffer.getNumSamples() != blockSize)
        workBuffer.setSize(2, blockSize);
    // Written, not only flagged clear: the audio thread's first write must not map a page.
    for (int ch = 0; ch < workBuffer.getNumChannels(); ++ch)
        juce::FloatVectorOperations::clear(workBuffer.getWritePointer(ch), blockSize);

    prepared = true;
    needsUpdate = true;
}

void SourceProfiler::updateParameters(int source, int target, int pickupType, const std::array<float, 10>& acousticEqDb,
                                      bool notchEnabled, float profileDepth, float cableCapacitance, float deColoration,
                                      float pickSnap, float bodyPump, float woodResonance, float notchFrequency,
                                      float piezoMicBlend, bool phaseInvert, float boostDb) noexcept
{
    if (! prepared)
        return;

    // Indices and amounts outside their parameter ranges (or not numbers at all) must not reach
    // the tables or the filter designs.
    source = std::clamp(source, 0, numProfiles - 1);
    target = std::clamp(target, 0, numProfiles - 1);
    pickupType = std::clamp(pickupType, 0, static_cast<int>(decolorationTable.size()) - 1);
    const float depth = std::clamp(finiteOr(profileDepth, 0.0f), 0.0f, 1.0f);
    const float capacitance = std::clamp(finiteOr(cableCapacitance, 0.0f), 0.0f, 1.0f);
    deColoration = std::clamp(finiteOr(deColoration, 0.0f), 0.0f, 1.0f);
    pickSnap = finiteOr(pickSnap, 0.0f);
    bodyPump = finiteOr(bodyPump, 0.0f);
    woodResonance = finiteOr(woodResonance, 0.0f);
    notchFrequency = finiteOr(notchFrequency, 110.0f);
    piezoMicBlend = finiteOr(piezoMicBlend, 0.75f);
    boostDb = std::clamp(finiteOr(boostDb, 0.0f), -100.0f, 40.0f);

    active = target == acousticSim || (source != target && depth > inactiveDepth);
    if (! active)
        return;

    if (! needsUpdate && source == last.source && target == last.target && pickupType == last.pickupType
        && notchEnabled == last.notchEnabled && phaseInvert == last.phaseInvert)
    {
        bool anyMoved = moved(notchFrequency, last.notchFrequency, notchChangeThreshold);
        for (size_t b = 0; b < acousticEqDb.size() && ! anyMoved; ++b)
            anyMoved = moved(acousticEqDb[b], last.eq[b], floatChangeThreshold);
        for (auto [now, before] : { std::pair { depth, last.depth }, { capacitance, last.capacitance },
                                    { deColoration, last.deColoration }, { pickSnap, last.pickSnap },
                                    { bodyPump, last.bodyPump }, { woodResonance, last.woodResonance },
                                    { piezoMicBlend, last.blend }, { boostDb, last.boostDb } })
            anyMoved = anyMoved || moved(now, before, floatChangeThreshold);
        if (! anyMoved)
            return;
    }

    const int previousTarget = last.target;
    last = { source, target, pickupType, acousticEqDb, notchEnabled, depth, capacitance, deColoration,
             pickSnap, bodyPump, woodResonance, notchFrequency, piezoMicBlend, boostDb, phaseInvert };
    needsUpdate = false;
    depthApplied = depth;
    boostApplied = boostDb;

    acousticSimulator.updateParameters(acousticEqDb, notchEnabled, phaseInvert, sampleRate, notchFrequency, piezoMicBlend);

    ProfileValues tgt = getProfile(target);
    float lowestResonanceHz = 1000.0f;
    if (target == acousticSim)
    {
        if (previousTarget != acousticSim || ! bodyLoaded)
        {
            // The body response has been in the convolution since prepare: entering the mode
            // only starts it again from silence (no allocation, safe on the audio thread).
            bodyConvolution.reset();
            acousticSimulator.designFixed(sampleRate);
        }
        // The acoustic character comes from the body and the simulator, not from a target pickup.
        tgt.resonanceDb = tgt.highShelfDb = tgt.midDb = tgt.lowShelfDb = 0.0f;
        tgt.levelDb = 0.0f;
        tgt.dynamics = 0.0f;
        lowestResonanceHz = 50.0f;
        designDecoloration(pickupType, depth, deColoration);
    }

    const ProfileValues src = getProfile(source);
    const float d = (tgt.levelDb - src.levelDb) * depth;
    setFilters(src, tgt, depth, capacitance, lowestResonanceHz, d);

    varn::setTargetIfChanged(outputGain, varn::decibelsToGain(d));

    dynamicsSign = tgt.dynamics;
    dynamicsAmount = depth * std::abs(tgt.dynamics);
    attackEmphasis = depth * (1.0f - capacitance);
}

void SourceProfiler::setFilters(const ProfileValues& src, const ProfileValues& tgt, float depth, float capacitance,
                                float lowestResonanceHz, float levelOffsetDb) noexcept
{
    const double rate = sampleRate;
    // Large level jumps get a slightly resonant low shelf, so the low end follows the level.
    const float shelfQ = std::min(std::abs(levelOffsetDb), 10.0f) * 0.05f + butterworthQ;

    sourceResonance.setPeak(rate, src.resonanceHz, src.resonanceQ, -src.resonanceDb * depth);
    sourceHighShelf.setHighShelf(rate, src.highShelfHz, butterworthQ, -src.highShelfDb * depth);
    sourceMid.setPeak(rate, src.midHz, midQ, -src.midDb * depth);
    sourceLowShelf.setLowShelf(rate, src.lowShelfHz, shelfQ, -src.lowShelfDb * depth);

    // A long cable's capacitance lowers and broadens the pickup's resonance.
    appliedTargetResonanceHz = std::max(tgt.resonanceHz - 1500.0f * capacitance, lowestResonanceHz);
    appliedTargetResonanceQ = std::max(tgt.resonanceQ - 0.5f * capacitance, butterworthQ);
    targetResonance.setPeak(rate, appliedTargetResonanceHz, appliedTargetResonanceQ, tgt.resonanceDb * depth);
    targetHighShelf.setHighShelf(rate, tgt.highShelfHz, butterworthQ, tgt.highShelfDb * depth);
    targetMid.setPeak(rate, tgt.midHz, midQ, tgt.midDb * depth);
    targetLowShelf.setLowShelf(rate, tgt.lowShelfHz, shelfQ, tgt.lowShelfDb * depth);
}

void SourceProfiler::designDecoloration(int pickupType, float depth, float deColoration) noexcept
{
    const auto& row = decolorationTable[static_cast<size_t>(pickupType)];
    decolorNotch.setNotch(sampleRate, row.notchHz, row.notchQ);
    decolorBell.setPeak(sampleRate, row.bellHz, row.bellQ, row.bellDb * depth * deColoration);
}

void SourceProfiler::process(float* left, float* right, int numSamples) noexcept
{
    if (! active || left == nullptr || numSamples <= 0)
        return;

    // The work buffer was sized for the largest block; a longer one is taken in pieces.
    const int chunk = workBuffer.getNumSamples();
    if (chunk <= 0)
        return;
    for (int offset = 0; offset < numSamples; offset += chunk)
        processChunk(left + offset, right != nullptr ? right + offset : nullptr, std::min(chunk, numSamples - offset));
}

void SourceProfiler::processChunk(float* left, float* right, int n) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    const bool stereo = right != nullptr;
    const bool acoustic = last.target == acousticSim;
    const int numChannels = stereo ? 2 : 1;

    // A NaN would stay in the filters' states for good; keep it out of them.
    Engine::replaceNonFinite(left, n);
    if (stereo)
        Engine::replaceNonFinite(right, n);

    auto blockRms = [&]
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            const float m = stereo ? 0.5f * (left[i] + right[i]) : left[i];
            sum += static_cast<double>(m) * m;
        }
        return static_cast<float>(std::sqrt(sum / n));
    };
    const float inputRms = blockRms();

    // First pass: undo the source pickup (and, acoustic, pre-filter and remove the electric colour).
    // The stages are in series and linear, so they take the chunk from the work copy in one cascade.
    auto& sim = acousticSimulator;
    float* workLeft = workBuffer.getWritePointer(0);
    float* workRight = stereo ? workBuffer.getWritePointer(1) : nullptr;
    std::copy(left, left + n, workLeft);
    if (stereo)
        std::copy(right, right + n, workRight);
    if (acoustic)
        IirFilterPair::runCascade(std::array<IirFilterPair*, 9> { &sim.inputHighPass, &sim.inputBell98, &sim.inputBell196,
                                                                  &sourceLowShelf, &sourceResonance, &sourceMid,
                                                                  &sourceHighShelf, &decolorNotch, &decolorBell },
                                  workLeft, workRight, n);
    else // the target's filters come before its touch factor, which does not depend on them
    {
        const std::array<IirFilterPair*, 8> stages { &sourceLowShelf, &sourceResonance, &sourceMid, &sourceHighShelf,
                                                     &targetLowShelf, &targetResonance, &targetMid, &targetHighShelf };
        runStaggeredCascade(stages, workLeft, n, false);
        if (stereo)
            runStaggeredCascade(stages, workRight, n, true);
    }

    if (acoustic && bodyLoaded)
    {
        bodyConvolution.process(workBuffer, numChannels, n);
    }

    // Second pass: impose the target with its touch response, or run the acoustic back end.
    const bool stratTarget = last.target == strat;
    const bool emphasis = ! acoustic && attackEmphasis > 0.05f;
    const float wetMix = depthApplied > inactiveDepth ? depthApplied : 1.0f;

    // The four followers side by side in vector lanes (level, fast and slow transient, brightness),
    // each lane with its own follower's coefficients and steps.
    typedef float Lanes __attribute__((vector_size(16)));
    typedef int LaneMask __attribute__((vector_size(16)));
    Lanes envelopes { levelEnvelope, transientFast, transientSlow, brightnessEnvelope };
    const Lanes attacks { levelAttack, fastAttack, slowAttack, brightAttack };
    const Lanes releases { levelRelease, fastRelease, slowRelease, brightRelease };
    const TouchFactor touch = TouchFactor::of(last.target, dynamicsAmount, dynamicsSign);
    const auto follow = [&](float m) noexcept
    {
        const float a = std::abs(m);
        const Lanes x { a, a, a, std::abs(brightnessDetector.processLeft(m)) };
        const LaneMask rising = x > envelopes;
        const Lanes c = (Lanes) ((rising & (LaneMask) attacks) | (~rising & (LaneMask) releases));
        envelopes = c * envelopes + (1.0f - c) * x;
    };

    if (acoustic)
    {
        for (int i = 0; i < n; ++i)
        {
            const float xl = left[i];
            const float xr = stereo ? right[i] : xl;
            follow(0.5f * (xl + xr));

            float wl = 0.0f, wr = 0.0f;
            sim.process(&wl, stereo ? &wr : nullptr, acousticSim, true, workLeft[i], stereo ? workRight[i] : 0.0f,
                        boostApplied);
            const float gain = outputGain.getNextValue();
            left[i] = (wetMix * wl + (1.0f - wetMix) * xl) * gain;
            if (stereo)
                right[i] = (wetMix * wr + (1.0f - wetMix) * xr) * gain;
        }
    }
    else
    {
        // A piece at a time: the followers (each step depends on the one before), then the touch
        // factor and the output gain in passes of their own, the target's choices made once for
        // the piece instead of on every sample. The same arithmetic per sample.
        constexpr int pieceLength = 64;
        float level[pieceLength], fast[pieceLength], slow[pieceLength], bright[pieceLength], factor[pieceLength],
            gain[pieceLength];
        for (int start = 0; start < n; start += pieceLength)
        {
            const int count = std::min(pieceLength, n - start);
            const float* l = left + start;
            const float* r = stereo ? right + start : l;
            for (int i = 0; i < count; ++i)
            {
                follow(0.5f * (l[i] + r[i]));
                level[i] = envelopes[0];
                fast[i] = envelopes[1];
                slow[i] = envelopes[2];
                bright[i] = envelopes[3];
            }

            touch.apply(level, fast, slow, factor, count);
            if (stratTarget)
                for (int i = 0; i < count; ++i)
                    if (bright[i] > 0.025f)
                        factor[i] *= std::max(1.0f - (bright[i] - 0.025f) * 2.0f * depthApplied, 0.35f);
            if (emphasis)
                for (int i = 0; i < count; ++i)
                    factor[i] *= (1.0f + 2.0f * attackEmphasis * bright[i]) * (1.0f - 0.1f * attackEmphasis * level[i]);

            for (int i = 0; i < count; ++i)
                gain[i] = outputGain.getNextValue();
            for (int i = 0; i < count; ++i)
                left[start + i] = workLeft[start + i] * factor[i] * gain[i];
            if (stereo)
                for (int i = 0; i < count; ++i)
                    right[start + i] = workRight[start + i] * factor[i] * gain[i];
        }
    }
    levelEnvelope = envelopes[0];
    transientFast = envelopes[1];
    transientSlow = envelopes[2];
    brightnessEnvelope = envelopes[3];

    // Level match: steer the output loudness back toward the input's.
    const float outputRms = blockRms() + 1.0e-7f;
    varn::setTargetIfChanged(inputRmsFast, inputRms + 1.0e-9f);
    varn::setTargetIfChanged(inputRmsSlow, inputRms + 1.0e-9f);
    varn::setTargetIfChanged(outputRmsFast, outputRms);
    varn::setTargetIfChanged(outputRmsSlow, outputRms);
    for (auto* tracker : { &inputRmsFast, &inputRmsSlow, &outputRmsFast, &outputRmsSlow })
        tracker->skip(n);

    const float u = 0.7f * inputRmsSlow.getCurrentValue() + 0.3f * inputRmsFast.getCurrentValue();
    const float s = 0.7f * outputRmsSlow.getCurrentValue() + 0.3f * outputRmsFast.getCurrentValue();
    float ratio = 1.0f;
    if (u > 1.0e-6f && s > 1.0e-6f && std::isfinite(u / s))
        ratio = u / s;
    varn::setTargetIfChanged(levelMatchGain,
                             acoustic ? 1.0f : std::clamp(ratio, 0.4f, getMaximumLevelMatchGain(last.target)));

    // The gains stepped in a pass of their own: stepped between the samples' stores, the smoother
    // would be stored and reloaded on every sample (the samples might alias it).
    float gains[64];
    for (int start = 0; start < n; start += 64)
    {
        const int count = std::min(64, n - start);
        for (int i = 0; i < count; ++i)
        {
            const float g = levelMatchGain.getNextValue();
            gains[i] = std::isfinite(g) ? g : 1.0f;
        }
        for (int i = 0; i < count; ++i)
            left[start + i] *= gains[i];
        if (stereo)
            for (int i = 0; i < count; ++i)
                right[start + i] *= gains[i];
    }
}

void SourceProfiler::reset() noexcept
{
    for (auto* pair : { &sourceResonance, &targetResonance, &sourceMid, &targetMid, &sourceHighShelf,
                        &targetHighShelf, &sourceLowShelf, &targetLowShelf, &decolorNotch, &decolorBell })
        pair->reset();
    brightnessDetector.reset();
    levelEnvelope = brightnessEnvelope = transientFast = transientSlow = 0.0f;
    bodyConvolution.reset();
}
} // namespace Kordo::DSP
