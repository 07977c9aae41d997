#include "processor/AmpEngine.h"

#include "dsp/amp/CabinetNode.h"
#include "engine/SmoothedValueRules.h"
#include "core/LevelAndTempoMath.h"

#include <algorithm>

using varn::decibelsToGain;
using varn::effectiveRateHz;
using varn::effectiveTimeMs;

namespace
{
// A float field differs when not equal; a NaN on either side always differs.
inline bool differs(float a, float b) noexcept { return ! (a == b); }
inline bool differs(int a, int b) noexcept { return a != b; }
inline bool differs(bool a, bool b) noexcept { return a != b; }

template <typename... Fields>
bool anyDiffers(const ParameterSnapshot& a, const ParameterSnapshot& b, Fields... fields) noexcept
{
    return (differs(a.*fields, b.*fields) || ...);
}

using S = ParameterSnapshot;
} // namespace

//==================================================================================================
// One applier per field group; configure calls them all, the per-block pass only on a change.

void AmpEngine::applyPreamp(const ParameterSnapshot& s) noexcept
{
    preamp.updateParameters(s, graph.getSampleRate() * oversamplingFactor);
}

void AmpEngine::applyDrive(const ParameterSnapshot& s) noexcept
{
    overdrive.updateParameters(s, graph.getSampleRate());
}

void AmpEngine::applyWah(const ParameterSnapshot& s) noexcept
{
    wah.updateParameters(s.wahSens, s.wahRes, s.wahFreq);
}

void AmpEngine::applyDelay(const ParameterSnapshot& s) noexcept
{
    scratchSnapshot = s;
    scratchSnapshot.delayTime = effectiveTimeMs(s.delaySync, s.delaySyncDivision, s.delayTime, tempo);
    delay.updateParameters(scratchSnapshot, graph.getSampleRate());
}

void AmpEngine::applyReverb(const ParameterSnapshot& s) noexcept
{
    scratchSnapshot = s;
    scratchSnapshot.reverbPreDelay =
        effectiveTimeMs(s.reverbPreDelaySync, s.reverbPreDelaySyncDivision, s.reverbPreDelay, tempo);
    reverb.updateParameters(scratchSnapshot, graph.getSampleRate());
}

void AmpEngine::applyDelay2(const ParameterSnapshot& s) noexcept
{
    // The delay reads the first delay's fields: the second one's values are moved into them.
    scratchSnapshot = s;
    auto& c = scratchSnapshot;
    c.delayType = s.delay2Type;
    c.delayTime = effectiveTimeMs(s.delay2Sync, s.delay2SyncDivision, s.delay2Time, tempo);
    c.delaySync = false;
    c.delayFeedback = s.delay2Feedback;
    c.delayMix = s.delay2Mix;
    c.delayShimmer = s.delay2Shimmer;
    c.delayDiffusion = s.delay2Diffusion;
    c.delayModDepth = s.delay2ModDepth;
    c.delayModRate = s.delay2ModRate;
    c.delayLowCut = s.delay2LowCut;
    c.delayHighCut = s.delay2HighCut;
    c.delayDucking = s.delay2Ducking;
    c.delayCrystalOffset = s.delay2CrystalOffset;
    delay2.updateParameters(c, graph.getSampleRate());
}

void AmpEngine::applyReverb2(const ParameterSnapshot& s) noexcept
{
    scratchSnapshot = s;
    auto& c = scratchSnapshot;
    c.reverbType = s.reverb2Type;
    c.reverbMix = s.reverb2Mix;
    c.reverbSize = s.reverb2Size;
    c.reverbDamp = s.reverb2Damp;
    c.reverbPreDelay = effectiveTimeMs(s.reverb2PreDelaySync, s.reverb2PreDelaySyncDivision, s.reverb2PreDelay, tempo);
    c.reverbPreDelaySync = false;
    c.reverbLowCut = s.reverb2LowCut;
    c.reverbHighCut = s.reverb2HighCut;
    c.reverbDucking = s.reverb2Ducking;
    c.reverbModDepth = s.reverb2ModDepth;
    c.reverbModRate = s.reverb2ModRate;
    c.reverbShimmer = s.reverb2Shimmer;
    reverb2.updateParameters(c, graph.getSampleRate());
}

void AmpEngine::applyTremolo(const ParameterSnapshot& s) noexcept
{
    tremolo.rate = effectiveRateHz(s.tremoloSync, s.tremoloSyncDivision, s.tremoloRate, tempo);
    tremolo.depth = s.tremoloDepth;
}

void AmpEngine::applyChorus(const ParameterSnapshot& s) noexcept
{
    chorus.setMix(s.chorusMix);
    chorus.setCentreDelay(s.chorusType == 1 ? 7.0f : s.chorusType == 2 ? 22.0f : 5.0f);
    const float rate = effectiveRateHz(s.chorusSync, s.chorusSyncDivision, s.chorusRate, tempo);
    switch (s.chorusType)
    {
        case 1: // Vintage
            chorus.setRate(rate * 0.3f);
            chorus.setDepth(s.chorusDepth * 0.18f);
            break;
        case 2: // Dimension
            chorus.setRate(rate * 0.05f);
            chorus.setDepth(s.chorusDepth * 0.15f);
            break;
        default: // Modern
            chorus.setRate(rate * 0.8f);
            chorus.setDepth(s.chorusDepth * 0.3f);
            break;
    }
}

void AmpEngine::applyFlanger(const ParameterSnapshot& s) noexcept
{
    flanger.enabled = s.flangerEnabled;
    flanger.rate = effectiveRateHz(s.flangerSync, s.flangerSyncDivision, s.flangerRate, tempo);
    flanger.depth = s.flangerDepth;
    flanger.feedback = s.flangerFeedback;
    flanger.mix = s.flangerMix;
}

void AmpEngine::applyPhaser(const ParameterSnapshot& s) noexcept
{
    phaser.setRate(effectiveRateHz(s.phaserSync, s.phaserSyncDivision, s.phaserRate, tempo));
    phaser.setDepth(s.phaserDepth);
    phaser.setFeedback(0.5f);
}

void AmpEngine::applyPitch(const ParameterSnapshot& s) noexcept
{
    pitchShifter.updateParameters(s.pitchType, s.pitchSemitones, s.pitchMix);
}

void AmpEngine::applyBoost(const ParameterSnapshot& s) noexcept
{
    boost.updateParameters(s.boostGain);
}

void AmpEngine::applyFuzz(const ParameterSnapshot& s) noexcept
{
    fuzz.updateParameters(s.fuzzGain, s.fuzzTone);
}

void AmpEngine::applyGate(const ParameterSnapshot& s) noexcept
{
    gate.updateParameters(s.gateThreshold, s.gateAttack, s.gateRelease, s.gateEnabled, graph.getSampleRate());
}

void AmpEngine::applyCompressor(const ParameterSnapshot& s) noexcept
{
    compressor.updateParameters(s.compMode, s.compThreshold, s.compRatio, s.compAttack, s.compRelease, s.compGain);
}

void AmpEngine::applyTamer(const ParameterSnapshot& s) noexcept
{
    tamerLeft.setDepth(s.tamerDepth);
    tamerRight.setDepth(s.tamerDepth);
}

void AmpEngine::applyResonanceTamer(const ParameterSnapshot& s) noexcept
{
    resonanceTamer.updateParameters(s.tamerHighEnabled, s.tamerHighSens, s.tamerHighFreq, s.tamerHighDepth);
}

void AmpEngine::applySubOctave(const ParameterSnapshot& s) noexcept
{
    subOctave.updateParameters(s.subOctaveEnabled, s.subOctaveLevel, s.subOctaveSub2Level, s.subOctaveUpperLevel,
                               s.subOctaveTone);
}

void AmpEngine::applyFormant(const ParameterSnapshot& s) noexcept
{
    vocalFormant.enabled = s.formantEnabled;
    vocalFormant.vowel = juce::jlimit(0.0f, 4.0f, s.formantVowel);
    vocalFormant.sensitivity = juce::jlimit(0.0f, 1.0f, s.formantSens);
    vocalFormant.lfoRate = juce::jlimit(0.1f, 10.0f, s.formantLfoRate);
    vocalFormant.mix = juce::jlimit(0.0f, 1.0f, s.formantMix);
}

void AmpEngine::applyMicroPitch(const ParameterSnapshot& s) noexcept
{
    microPitch.enabled = s.microPitchEnabled;
    microPitch.cents = juce::jlimit(1.0f, 15.0f, s.microPitchCents);
    microPitch.jitter = juce::jlimit(0.0f, 1.0f, s.microPitchDecorrelation);
    microPitch.mix = juce::jlimit(0.0f, 1.0f, s.microPitchMix);
}

void AmpEngine::applyPan(const ParameterSnapshot& s) noexcept
{
    varn::setTargetIfChanged(ramps.panGainLeft, s.masterPan > 0.0f ? 1.0f - s.masterPan : 1.0f);
    varn::setTargetIfChanged(ramps.panGainRight, s.masterPan < 0.0f ? 1.0f + s.masterPan : 1.0f);
}

void AmpEngine::applyPowerAmp(const ParameterSnapshot& s) noexcept
{
    powerAmp.updateParameters(s, graph.getSampleRate() * oversamplingFactor);
}

void AmpEngine::applyCabinetSettings(const ParameterSnapshot& s)
{
    if (_cabNode != nullptr)
        _cabNode->updateParameters(s);
}

void AmpEngine::applyStereoSuite(const ParameterSnapshot& s) noexcept
{
    sideAir.msBalance = s.msBalance;
    sideAir.msSideAir = s.msSideAir;
    sideAir.updateHighShelf();

    const float spread = s.widenerEnabled ? s.widthSpread : 0.0f;
    widener.spread = spread;
    widener.haas = s.widthHaas;
    widener.modulationDepth = 0.15f * spread;
    widener.updateFilters();
}

void AmpEngine::applyOutputLevels(const ParameterSnapshot& s) noexcept
{
    varn::setTargetIfChanged(ramps.rigTrimLevel, s.tunerEnabled ? 0.0f : s.masterVol);
    varn::setTargetIfChanged(ramps.masterOutLevel, decibelsToGain(s.outGain));
}

void AmpEngine::applyMasterInput(const ParameterSnapshot& s) noexcept
{
    varn::setTargetIfChanged(ramps.masterInLevel, decibelsToGain(s.masterInputGain));
}

void AmpEngine::applyInputGain(const ParameterSnapshot& s) noexcept
{
    varn::setTargetIfChanged(ramps.inputGainRamp, decibelsToGain(s.inputGain));
}

void AmpEngine::applyProfiler(const ParameterSnapshot& s) noexcept
{
    const std::array<float, 10> eq { s.acousticEq31Hz, s.acousticEq62Hz, s.acousticEq125Hz, s.acousticEq250Hz,
                                     s.acousticEq500Hz, s.acousticEq1kHz, s.acousticEq2kHz, s.acousticEq4kHz,
                                     s.acousticEq8kHz, s.acousticEq16kHz };
    profiler.updateParameters(s.srcProfile, s.targetProfile, s.acousticPickupType, eq, s.acousticNotchEnabled,
                              s.profileDepth, s.cableCapacitance, s.acousticDeColoration, s.acousticPickSnap,
                              s.acousticBodyPump, s.acousticWoodResonance, s.acousticNotchFreq,
                              s.acousticPiezoMicBlend, s.acousticPhaseInvert, s.acousticBoostDb);
}

void AmpEngine::applyPostEq(const ParameterSnapshot& s) noexcept
{
    const std::array<float, GraphicEq::numBands> bands { s.postEq31Hz, s.postEq62Hz, s.postEq125Hz, s.postEq250Hz,
                                                         s.postEq500Hz, s.postEq1kHz, s.postEq2kHz, s.postEq4kHz,
                                                         s.postEq8kHz, s.postEq16kHz };
    postEqLeft.updateParameters(s.postEqEnabled, bands);
    postEqRight.updateParameters(s.postEqEnabled, bands);
}

//==================================================================================================

void AmpEngine::applyParameterSnapshot()
{
    const auto& s = currentSnapshot;
    const auto& last = lastAppliedSnapshot;

    // After prepare every module was reset, so every group is applied once whatever it holds.
    const bool all = applyEveryGroup;
    applyEveryGroup = false;
    // A tempo change alone moves every synced value: the host tempo may change with no parameter.
    const bool tempoMoved = all || differs(tempo, lastAppliedTempo);

    auto run = [this, all](bool changed, auto&& apply)
    {
        if (all || changed)
        {
            apply();
            ++snapshotGroupsApplied;
        }
    };

    applyNodeSettings(s);

    // The one list of which fields feed which module: every field a module reads is here, so a
    // pushed or modulated value acts in the block it arrives in.
    run(anyDiffers(s, last, &S::preampGain, &S::biasAmount, &S::tsBass, &S::tsMid, &S::tsTreble, &S::tsPresence,
                   &S::tsBassFreq, &S::tsMidFreq, &S::tsMidQ, &S::tsTrebleFreq, &S::deepEnabled, &S::deepFreq,
                   &S::deepGain, &S::deepQ, &S::interStageLpf, &S::stringGauge, &S::clipStages,
                   &S::preEqHpfEnabled, &S::preEqHpfFreq, &S::preEqP1Freq, &S::preEqP1Gain, &S::preEqP1Q,
                   &S::preEqP2Freq, &S::preEqP2Gain, &S::preEqP2Q, &S::preEqLsFreq, &S::preEqLsGain,
                   &S::nuclearMode, &S::ampBypass, &S::preampBypass),
        [&] { applyPreamp(s); });
    run(anyDiffers(s, last, &S::driveEnabled, &S::driveType, &S::driveGain, &S::driveTone, &S::driveHpf,
                   &S::driveMidFreq, &S::driveMidGain, &S::driveMidQ),
        [&] { applyDrive(s); });
    run(anyDiffers(s, last, &S::wahFreq, &S::wahRes, &S::wahSens), [&] { applyWah(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::delayType, &S::delayMix, &S::delayTime, &S::delaySync,
                          &S::delaySyncDivision, &S::delayFeedback, &S::delayShimmer, &S::delayDiffusion,
                          &S::delayModDepth, &S::delayModRate, &S::delayLowCut, &S::delayHighCut,
                          &S::delayDucking, &S::delayCrystalOffset),
        [&] { applyDelay(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::reverbType, &S::reverbMix, &S::reverbSize, &S::reverbDamp,
                          &S::reverbPreDelay, &S::reverbPreDelaySync, &S::reverbPreDelaySyncDivision,
                          &S::reverbLowCut, &S::reverbHighCut, &S::reverbDucking, &S::reverbModDepth,
                          &S::reverbModRate, &S::reverbShimmer),
        [&] { applyReverb(s); });
    run(tempoMoved || anyDiffers(s, last, &S::tremoloRate, &S::tremoloSync, &S::tremoloSyncDivision, &S::tremoloDepth),
        [&] { applyTremolo(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::chorusType, &S::chorusMix, &S::chorusRate, &S::chorusSync,
                          &S::chorusSyncDivision, &S::chorusDepth),
        [&] { applyChorus(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::flangerEnabled, &S::flangerMix, &S::flangerRate, &S::flangerSync,
                          &S::flangerSyncDivision, &S::flangerDepth, &S::flangerFeedback),
        [&] { applyFlanger(s); });
    run(anyDiffers(s, last, &S::pitchType, &S::pitchSemitones, &S::pitchMix), [&] { applyPitch(s); });
    run(anyDiffers(s, last, &S::boostGain), [&] { applyBoost(s); });
    run(anyDiffers(s, last, &S::fuzzGain, &S::fuzzTone), [&] { applyFuzz(s); });
    run(anyDiffers(s, last, &S::gateEnabled, &S::gateThreshold, &S::gateAttack, &S::gateRelease),
        [&] { applyGate(s); });
    run(anyDiffers(s, last, &S::compThreshold, &S::compRatio, &S::compAttack, &S::compRelease, &S::compGain,
                   &S::compMode),
        [&] { applyCompressor(s); });
    run(anyDiffers(s, last, &S::tamerDepth), [&] { applyTamer(s); });

    // Light settings, written on every block.
    applyResonanceTamer(s);
    applySubOctave(s);
    applyFormant(s);
    applyMicroPitch(s);

    run(anyDiffers(s, last, &S::masterPan), [&] { applyPan(s); });
    run(anyDiffers(s, last, &S::paGain, &S::paSag, &S::paSagAttack, &S::paSagRelease, &S::paPresenceFreq,
                   &S::paPresenceGain, &S::paDepthFreq, &S::paDepthGain, &S::paCrossover, &S::ampBypass,
                   &S::powerAmpBypass),
        [&] { applyPowerAmp(s); });
    if (_cabNode != nullptr)
        run(anyDiffers(s, last, &S::cabTilt, &S::cabDistance, &S::cabModernShaping, &S::cabLowCut, &S::cabHighCut,
                       &S::cabThump, &S::binauralEnabled),
            [&] { applyCabinetSettings(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::phaserRate, &S::phaserSync, &S::phaserSyncDivision, &S::phaserDepth),
        [&] { applyPhaser(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::delay2Type, &S::delay2Mix, &S::delay2Time, &S::delay2Sync,
                          &S::delay2SyncDivision, &S::delay2Feedback, &S::delay2Shimmer, &S::delay2Diffusion,
                          &S::delay2ModDepth, &S::delay2ModRate, &S::delay2LowCut, &S::delay2HighCut,
                          &S::delay2Ducking, &S::delay2CrystalOffset),
        [&] { applyDelay2(s); });
    run(tempoMoved
            || anyDiffers(s, last, &S::reverb2Type, &S::reverb2Mix, &S::reverb2Size, &S::reverb2Damp,
                          &S::reverb2PreDelay, &S::reverb2PreDelaySync, &S::reverb2PreDelaySyncDivision,
                          &S::reverb2LowCut, &S::reverb2HighCut, &S::reverb2Ducking, &S::reverb2ModDepth,
                          &S::reverb2ModRate, &S::reverb2Shimmer),
        [&] { applyReverb2(s); });
    run(anyDiffers(s, last, &S::masterInputGain), [&] { applyMasterInput(s); });
    run(anyDiffers(s, last, &S::inputGain), [&] { applyInputGain(s); });
    run(anyDiffers(s, last, &S::masterVol, &S::tunerEnabled, &S::outGain), [&] { applyOutputLevels(s); });
    run(anyDiffers(s, last, &S::msBalance, &S::msSideAir, &S::widenerEnabled, &S::widthSpread, &S::widthHaas),
        [&] { applyStereoSuite(s); });
    run(anyDiffers(s, last, &S::srcProfile, &S::targetProfile, &S::profileDepth, &S::cableCapacitance,
                   &S::acousticPickupType, &S::acousticDeColoration, &S::acousticPickSnap, &S::acousticBodyPump,
                   &S::acousticWoodResonance, &S::acousticEq31Hz, &S::acousticEq62Hz, &S::acousticEq125Hz,
                   &S::acousticEq250Hz, &S::acousticEq500Hz, &S::acousticEq1kHz, &S::acousticEq2kHz,
                   &S::acousticEq4kHz, &S::acousticEq8kHz, &S::acousticEq16kHz, &S::acousticNotchFreq,
                   &S::acousticNotchEnabled, &S::acousticPhaseInvert, &S::acousticPiezoMicBlend,
                   &S::acousticBoostDb),
        [&] { applyProfiler(s); });
    run(anyDiffers(s, last, &S::postEqEnabled, &S::postEq31Hz, &S::postEq62Hz, &S::postEq125Hz, &S::postEq250Hz,
                   &S::postEq500Hz, &S::postEq1kHz, &S::postEq2kHz, &S::postEq4kHz, &S::postEq8kHz,
                   &S::postEq16kHz),
        [&] { applyPostEq(s); });

    noteDelaysAndReverbsThatRun();
    lastAppliedSnapshot = currentSnapshot;
    lastAppliedTempo = tempo;
}
