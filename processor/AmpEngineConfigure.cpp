#include "processor/AmpEngine.h"

#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/OutputLimiter.h"
#include "engine/SmoothedValueRules.h"
#include "core/LevelAndTempoMath.h"

#include <algorithm>

using varn::decibelsToGain;

namespace
{
// The resampler runs at 1, 2, 4 or 8 times the rate: any other request takes the next lower one,
// so an odd value can never make the node factory throw in the middle of a configuration.
int supportedOversamplingFactor(int requested) noexcept
{
    const int limited = std::min(requested, 8);
    if (limited >= 8)
        return 8;
    if (limited >= 4)
        return 4;
    if (limited >= 2)
        return 2;
    return 1;
}

void setBypass(Kordo::Engine::SignalNode* node, bool bypassed) noexcept
{
    if (node != nullptr)
        node->setBypassed(bypassed);
}

// NaN counts as not above the limit, so a broken mix or depth switches its node off.
bool above(float value, float limit) noexcept
{
    return value > limit;
}
} // namespace

void AmpEngine::pushParameters(const ParameterSnapshot& s, float bpm, bool waitForFade)
{
    if (needsStructuralChange(s))
    {
        structuralPushes.fetch_add(1, std::memory_order_relaxed);
        configure(s, bpm);
        return;
    }
    lockFreePushes.fetch_add(1, std::memory_order_relaxed);
    handover.publish(s, bpm, waitForFade);
}

// Read on the pushing side: what is compared here changes only there, under the lock.
bool AmpEngine::needsStructuralChange(const ParameterSnapshot& s) const
{
    return supportedOversamplingFactor(s.oversampleFactor) != oversamplingFactor || s.cabType != lastCabType
        || dualMicSlotsNeedFactoryResponse(s);
}

void AmpEngine::configure(const ParameterSnapshot& s, float bpm)
{
    juce::Logger::writeToLog("AmpEngine::configure - START");
    // Published as well, so that an older hand-over still waiting can never undo this one.
    handover.publish(s, bpm, false);
    const ConfigGuard guard(configLock);

    currentSnapshot = s;
    tempo = bpm;

    applyNodeSettings(s);
    lazyLoadDualMicSlots(s);

    const int factor = supportedOversamplingFactor(s.oversampleFactor);
    if (factor != oversamplingFactor)
    {
        oversamplingFactor = factor;
        replaceOversampledNodes();
    }

    applyGate(s);
    applyDrive(s);
    applyPreamp(s);
    applyPowerAmp(s);
    applyProfiler(s);

    // Delay times, pre-delays and rates are synced from bpm inside the appliers.
    applyDelay(s);
    applyReverb(s);
    applyDelay2(s);
    applyReverb2(s);

    applyTamer(s);
    applyWah(s);
    applyTremolo(s);
    applyBoost(s);
    applyFuzz(s);
    applyPitch(s);
    applyCompressor(s);
    applyChorus(s);
    applyPhaser(s);
    applyFlanger(s);
    applyPostEq(s);
    applyStereoSuite(s);
    applyCabinetSettings(s);
    Kordo::DSP::OutputLimiter::configure(limiter);

    applyCabinetChoice(s);

    applyOutputLevels(s);
    applyInputGain(s);
    applyMasterInput(s);
    applyPan(s);
}

void AmpEngine::applyNodeSettings(const ParameterSnapshot& s) noexcept
{
    const bool noCabinet = s.cabType == 0;
    auto& h = handles;
    setBypass(h.gate, ! s.gateEnabled);
    setBypass(h.pitch, ! s.pitchEnabled);
    setBypass(h.synth, ! s.synthEnabled);
    setBypass(h.comp, ! s.compEnabled);
    setBypass(h.wah, ! s.wahEnabled);
    setBypass(h.boost, ! s.boostEnabled);
    setBypass(h.fuzz, ! s.fuzzEnabled);
    setBypass(h.drive, ! s.driveEnabled);
    setBypass(h.chorus, ! s.chorusEnabled);
    setBypass(h.phaser, ! s.phaserEnabled);
    setBypass(h.flanger, ! s.flangerEnabled);
    setBypass(h.tremolo, ! s.tremoloEnabled);
    // A delay or reverb whose lines are still being cleared after a reset stays silent.
    setBypass(h.delay, ! (above(s.delayMix, 0.001f) && s.delayEnabled) || delay.isClearing());
    setBypass(h.reverb, ! (above(s.reverbMix, 0.001f) && s.reverbEnabled) || reverb.isClearing());
    setBypass(h.delay2, ! (above(s.delay2Mix, 0.001f) && s.delay2Enabled) || delay2.isClearing());
    setBypass(h.reverb2, ! (above(s.reverb2Mix, 0.001f) && s.reverb2Enabled) || reverb2.isClearing());
    setBypass(h.cab, s.dualMicEnabled || noCabinet);
    setBypass(h.postEq, ! s.postEqEnabled);
    setBypass(h.stereoSuite, ! s.stereoEnabled);
    setBypass(h.tamer, ! above(s.tamerDepth, 0.001f));
    setBypass(h.limiter, ! s.masterLimiter);
    setBypass(h.profiler, ! above(s.profileDepth, 0.001f));
    setBypass(h.subOctave, ! s.subOctaveEnabled);
    setBypass(h.vocalFormant, ! s.formantEnabled);
    setBypass(h.resonanceTamer, ! s.tamerHighEnabled);
    setBypass(h.microPitch, ! s.microPitchEnabled);
    setBypass(h.dualCab, ! s.dualMicEnabled || noCabinet);

    if (_dualCabNode == nullptr || ! s.dualMicEnabled || noCabinet)
        return;

    struct Mic
    {
        int type;
        float tilt, distance, level, pan;
        bool phase;
    };
    const Mic mics[2] = { { s.micAType, s.micATilt, s.micADist, s.micALevel, s.micAPan, s.micAPhase },
                          { s.micBType, s.micBTilt, s.micBDist, s.micBLevel, s.micBPan, s.micBPhase } };
    auto& node = *_dualCabNode;
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto& mic = mics[slot];
        const auto i = static_cast<size_t>(slot);
        node._micType[i].store(juce::jlimit(0, 5, mic.type));
        node.updateMicFilters(slot);
        node._micTilt[i].store(juce::jlimit(0.0f, 1.0f, mic.tilt));
        node.updateMicFilters(slot);
        node._micDistance[i].store(juce::jlimit(0.0f, 1.0f, mic.distance));
        node.updateMicFilters(slot);
        node.setMicLevel(slot, std::max(mic.level, 0.0f));
        node.setMicPan(slot, mic.pan);
        node._micPhase[i].store(mic.phase);
    }
    node._blendTarget = juce::jlimit(0.0f, 1.0f, s.dualMicBlend);
}
