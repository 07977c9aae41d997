#include "processor/ParameterPush.h"

namespace varn
{
namespace
{
class RawParameterReader
{
public:
    explicit RawParameterReader(const juce::AudioProcessorValueTreeState& stateToRead) : state(stateToRead) {}

    // A parameter that is missing leaves its field as it was, so a stray ID can never turn into
    // a null dereference in a push.
    void read(const char* id, float& field) const
    {
        if (auto* raw = find(id))
            field = raw->load();
    }

    void read(const char* id, bool& field) const
    {
        if (auto* raw = find(id))
            field = raw->load() > 0.5f;
    }

    void read(const char* id, int& field) const
    {
        if (auto* raw = find(id))
            field = (int) raw->load(); // truncation toward zero
    }

    int readInt(const juce::String& id, int fallback) const
    {
        if (auto* raw = find(id))
            return (int) raw->load();
        return fallback;
    }

    float readFloat(const juce::String& id, float fallback) const
    {
        if (auto* raw = find(id))
            return raw->load();
        return fallback;
    }

private:
    std::atomic<float>* find(juce::StringRef id) const
    {
        auto* raw = state.getRawParameterValue(id);
        jassert(raw != nullptr); // every field name must be a parameter ID of the layout
        return raw;
    }

    const juce::AudioProcessorValueTreeState& state;
};
} // namespace

// Each field is read from the parameter whose ID is the field's own name; spelling the ID through
// the field keeps the two from drifting apart.
#define VARN_READ(field) reader.read(#field, snapshot.field)

void readParameterSnapshot(const juce::AudioProcessorValueTreeState& state, ParameterSnapshot& snapshot)
{
    const RawParameterReader reader(state);

    // Input, amplifier switches, oversampling and gate
    VARN_READ(masterInputGain);
    VARN_READ(inputGain);
    VARN_READ(ampBypass);
    VARN_READ(preampBypass);
    VARN_READ(powerAmpBypass);
    VARN_READ(preampGain);
    VARN_READ(stringGauge);
    snapshot.oversampleFactor = 1 << juce::jlimit(0, 3, reader.readInt("oversampleFactor", 2));
    VARN_READ(gateEnabled);
    VARN_READ(gateThreshold);
    VARN_READ(gateAttack);
    VARN_READ(gateRelease);

    // Pickup profiler and acoustic simulator
    VARN_READ(srcProfile);
    VARN_READ(targetProfile);
    VARN_READ(profileDepth);
    VARN_READ(cableCapacitance);
    VARN_READ(acousticPickupType);
    VARN_READ(acousticDeColoration);
    VARN_READ(acousticPickSnap);
    VARN_READ(acousticBodyPump);
    VARN_READ(acousticWoodResonance);
    VARN_READ(acousticEq31Hz);
    VARN_READ(acousticEq62Hz);
    VARN_READ(acousticEq125Hz);
    VARN_READ(acousticEq250Hz);
    VARN_READ(acousticEq500Hz);
    VARN_READ(acousticEq1kHz);
    VARN_READ(acousticEq2kHz);
    VARN_READ(acousticEq4kHz);
    VARN_READ(acousticEq8kHz);
    VARN_READ(acousticEq16kHz);
    VARN_READ(acousticNotchFreq);
    VARN_READ(acousticNotchEnabled);
    VARN_READ(acousticPhaseInvert);
    VARN_READ(acousticPiezoMicBlend);
    VARN_READ(acousticBoostDb);

    // Compressor
    VARN_READ(compEnabled);
    VARN_READ(compMode);
    VARN_READ(compThreshold);
    VARN_READ(compRatio);
    VARN_READ(compAttack);
    VARN_READ(compRelease);
    VARN_READ(compGain);

    // Sub-octave, formant filter, resonance tamer, micro-pitch
    VARN_READ(subOctaveEnabled);
    VARN_READ(subOctaveLevel);
    VARN_READ(subOctaveSub2Level);
    VARN_READ(subOctaveUpperLevel);
    VARN_READ(subOctaveTone);
    VARN_READ(formantEnabled);
    snapshot.formantVowel = (float) reader.readInt("formantVowel", 0);
    VARN_READ(formantSens);
    VARN_READ(formantLfoRate);
    VARN_READ(formantMix);
    VARN_READ(tamerHighEnabled);
    VARN_READ(tamerHighSens);
    VARN_READ(tamerHighFreq);
    VARN_READ(tamerHighDepth);
    VARN_READ(microPitchEnabled);
    VARN_READ(microPitchCents);
    VARN_READ(microPitchDecorrelation);
    VARN_READ(microPitchMix);

    // Boost, fuzz, overdrive
    VARN_READ(boostEnabled);
    VARN_READ(boostGain);
    VARN_READ(fuzzEnabled);
    VARN_READ(fuzzGain);
    VARN_READ(fuzzTone);
    VARN_READ(driveEnabled);
    VARN_READ(driveType);
    VARN_READ(driveGain);
    VARN_READ(driveTone);
    VARN_READ(driveHpf);
    VARN_READ(driveMidFreq);
    VARN_READ(driveMidGain);
    VARN_READ(driveMidQ);

    // Chorus, flanger, phaser, tremolo
    VARN_READ(chorusEnabled);
    VARN_READ(chorusType);
    VARN_READ(chorusRate);
    VARN_READ(chorusSync);
    VARN_READ(chorusSyncDivision);
    VARN_READ(chorusDepth);
    VARN_READ(chorusMix);
    VARN_READ(flangerEnabled);
    VARN_READ(flangerRate);
    VARN_READ(flangerSync);
    VARN_READ(flangerSyncDivision);
    VARN_READ(flangerDepth);
    VARN_READ(flangerFeedback);
    VARN_READ(flangerMix);
    VARN_READ(phaserEnabled);
    VARN_READ(phaserRate);
    VARN_READ(phaserSync);
    VARN_READ(phaserSyncDivision);
    VARN_READ(phaserDepth);
    VARN_READ(tremoloEnabled);
    VARN_READ(tremoloRate);
    VARN_READ(tremoloSync);
    VARN_READ(tremoloSyncDivision);
    VARN_READ(tremoloDepth);

    // Wah and routing positions
    VARN_READ(wahEnabled);
    VARN_READ(wahSens);
    VARN_READ(wahRes);
    VARN_READ(wahFreq);
    VARN_READ(wahPosition);
    VARN_READ(modPosition);

    // Power amp
    VARN_READ(paGain);
    VARN_READ(paSag);
    VARN_READ(paSagAttack);
    VARN_READ(paSagRelease);
    VARN_READ(paPresenceFreq);
    VARN_READ(paPresenceGain);
    VARN_READ(paDepthFreq);
    VARN_READ(paDepthGain);

    // Preamp
    VARN_READ(preEqHpfEnabled);
    VARN_READ(preEqHpfFreq);
    VARN_READ(preEqP1Freq);
    VARN_READ(preEqP1Gain);
    VARN_READ(preEqP1Q);
    VARN_READ(preEqP2Freq);
    VARN_READ(preEqP2Gain);
    VARN_READ(preEqP2Q);
    VARN_READ(preEqLsFreq);
    VARN_READ(preEqLsGain);
    VARN_READ(clipStages);
    VARN_READ(interStageLpf);
    VARN_READ(nuclearMode);
    VARN_READ(biasAmount);
    VARN_READ(tamerDepth);
    VARN_READ(tsBass);
    VARN_READ(tsMid);
    VARN_READ(tsTreble);
    VARN_READ(tsPresence);
    VARN_READ(tsBassFreq);
    VARN_READ(tsMidFreq);
    VARN_READ(tsMidQ);
    VARN_READ(tsTrebleFreq);
    VARN_READ(deepEnabled);
    VARN_READ(deepFreq);
    VARN_READ(deepGain);
    VARN_READ(deepQ);

    // Post EQ
    VARN_READ(postEqEnabled);
    VARN_READ(postEq31Hz);
    VARN_READ(postEq62Hz);
    VARN_READ(postEq125Hz);
    VARN_READ(postEq250Hz);
    VARN_READ(postEq500Hz);
    VARN_READ(postEq1kHz);
    VARN_READ(postEq2kHz);
    VARN_READ(postEq4kHz);
    VARN_READ(postEq8kHz);
    VARN_READ(postEq16kHz);

    // Delays
    VARN_READ(delayEnabled);
    VARN_READ(delayType);
    VARN_READ(delayTime);
    VARN_READ(delaySync);
    VARN_READ(delaySyncDivision);
    VARN_READ(delayFeedback);
    VARN_READ(delayMix);
    VARN_READ(delayShimmer);
    VARN_READ(delayDiffusion);
    VARN_READ(delayModDepth);
    VARN_READ(delayModRate);
    VARN_READ(delayLowCut);
    VARN_READ(delayHighCut);
    VARN_READ(delayDucking);
    VARN_READ(delayCrystalOffset);
    VARN_READ(delay2Enabled);
    VARN_READ(delay2Type);
    VARN_READ(delay2Time);
    VARN_READ(delay2Sync);
    VARN_READ(delay2SyncDivision);
    VARN_READ(delay2Feedback);
    VARN_READ(delay2Mix);
    VARN_READ(delay2Shimmer);
    VARN_READ(delay2Diffusion);
    VARN_READ(delay2ModDepth);
    VARN_READ(delay2ModRate);
    VARN_READ(delay2LowCut);
    VARN_READ(delay2HighCut);
    VARN_READ(delay2Ducking);
    VARN_READ(delay2CrystalOffset);

    // Reverbs
    VARN_READ(reverbEnabled);
    VARN_READ(reverbType);
    VARN_READ(reverbMix);
    VARN_READ(reverbSize);
    VARN_READ(reverbDamp);
    VARN_READ(reverbPreDelay);
    VARN_READ(reverbPreDelaySync);
    VARN_READ(reverbPreDelaySyncDivision);
    VARN_READ(reverbLowCut);
    VARN_READ(reverbHighCut);
    VARN_READ(reverbDucking);
    VARN_READ(reverbModDepth);
    VARN_READ(reverbModRate);
    VARN_READ(reverbShimmer);
    VARN_READ(reverb2Enabled);
    VARN_READ(reverb2Type);
    VARN_READ(reverb2Mix);
    VARN_READ(reverb2Size);
    VARN_READ(reverb2Damp);
    VARN_READ(reverb2PreDelay);
    VARN_READ(reverb2PreDelaySync);
    VARN_READ(reverb2PreDelaySyncDivision);
    VARN_READ(reverb2LowCut);
    VARN_READ(reverb2HighCut);
    VARN_READ(reverb2Ducking);
    VARN_READ(reverb2ModDepth);
    VARN_READ(reverb2ModRate);
    VARN_READ(reverb2Shimmer);

    // Cabinet, dual microphones and master
    VARN_READ(cabType);
    VARN_READ(cabLowCut);
    VARN_READ(cabHighCut);
    VARN_READ(cabThump);
    VARN_READ(binauralEnabled);
    VARN_READ(dualMicEnabled);
    VARN_READ(micAType);
    VARN_READ(micATilt);
    VARN_READ(micADist);
    VARN_READ(micALevel);
    VARN_READ(micAPan);
    VARN_READ(micAPhase);
    VARN_READ(micBType);
    VARN_READ(micBTilt);
    VARN_READ(micBDist);
    VARN_READ(micBLevel);
    VARN_READ(micBPan);
    VARN_READ(micBPhase);
    VARN_READ(dualMicBlend);
    VARN_READ(masterVol);
    VARN_READ(masterPan);
    VARN_READ(outGain);
    VARN_READ(masterLimiter);
    VARN_READ(masterBypass);

    // Cabinet shaping, crossover, stereo and pitch
    VARN_READ(cabTilt);
    VARN_READ(cabDistance);
    VARN_READ(cabModernShaping);
    // paCrossover has no parameter: it keeps its value and only modulation moves it
    VARN_READ(msBalance);
    VARN_READ(msSideAir);
    VARN_READ(widthSpread);
    VARN_READ(widthHaas);
    VARN_READ(widenerEnabled);
    VARN_READ(stereoEnabled);
    VARN_READ(pitchEnabled);
    VARN_READ(pitchType);
    VARN_READ(pitchSemitones);
    VARN_READ(pitchMix);

    // Synthesizer
    VARN_READ(synthEnabled);
    VARN_READ(synthMode);
    VARN_READ(synthOsc1Wave);
    VARN_READ(synthOsc2Wave);
    VARN_READ(synthSubWave);
    VARN_READ(synthMix);
    VARN_READ(synthDrive);
    VARN_READ(synthCutoff);
    VARN_READ(synthResonance);
    VARN_READ(synthEnvDepth);
    VARN_READ(synthEnvAttack);
    VARN_READ(synthEnvRelease);
    VARN_READ(synthLfoRate);
    VARN_READ(synthLfoSync);
    VARN_READ(synthLfoSyncDivision);
    VARN_READ(synthLfoDepth);
    VARN_READ(synthLfoDest);
    VARN_READ(synthOctave);
    VARN_READ(synthHardSync);
    VARN_READ(synthTrackingRate);
    VARN_READ(synthGateThreshold);
    VARN_READ(synthChordMode);
    // The engine takes its polyphony from the chord voicing; synthPolyMode is only kept
    // so that older saved states still load.
    snapshot.synthPolyMode = snapshot.synthChordMode > 0 ? 1 : 0;
    VARN_READ(synthOsc1Level);
    VARN_READ(synthOsc2Level);
    VARN_READ(synthSubLevel);
    VARN_READ(synthDryLevel);
    VARN_READ(synthDryEnabled);
    VARN_READ(synthOsc2Octave);
    VARN_READ(synthOsc2Interval);
    VARN_READ(synthOsc2Detune);
    VARN_READ(synthOsc1Interval);
    VARN_READ(synthOsc1Detune);
    VARN_READ(synthOsc1PWM);
    VARN_READ(synthOsc2PWM);
    VARN_READ(synthGlide);
    VARN_READ(synthAttackSwell);
    VARN_READ(synthChaos);
    VARN_READ(synthFollower);
    VARN_READ(synthSubOctave);
    VARN_READ(synthLfoWave);
    VARN_READ(synthFilterType);
    VARN_READ(synthRingMod);
    VARN_READ(synthFmDepth);
    VARN_READ(synthNoiseLevel);
    VARN_READ(synthLfoRetrigger);
    VARN_READ(synthWavefold);
    VARN_READ(synthVibratoRate);
    VARN_READ(synthVibratoDepth);
    VARN_READ(synthSubBypassFilter);
    VARN_READ(synthArpEnabled);
    VARN_READ(synthArpMode);
    VARN_READ(synthArpOctave);
    VARN_READ(synthArpSync);
    VARN_READ(synthArpSyncDivision);
    VARN_READ(synthArpRateHz);
    VARN_READ(synthArpGate);
    VARN_READ(synthArpShuffle);
    VARN_READ(synthPitchEnvDepth);
    VARN_READ(synthPitchEnvTime);
    VARN_READ(synthFilterSlope);
    VARN_READ(synthSemFilterMorph);
    VARN_READ(synthOscCrossMod);
    VARN_READ(synthLfoQuantize);
    VARN_READ(synthPolyModSource);
    VARN_READ(synthPolyModDest);
    VARN_READ(synthPolyModAmount);
    VARN_READ(synthAnalogDrift);
    VARN_READ(synthHpfCutoff);
    VARN_READ(synthLfoDelayTime);
    VARN_READ(synthRingModEnvDepth);
    VARN_READ(synthResonanceDrive);
    VARN_READ(synthTransientLevel);
    VARN_READ(synthTransientType);
    VARN_READ(synthVelocityToFilter);
    VARN_READ(synthVelocityToWavefold);
    VARN_READ(synthVelocityToFM);
    VARN_READ(synthVoicePanSpread);
    VARN_READ(synthBitcrush);
    VARN_READ(synthSubHarmonic);

    // Tempo, tuner, assistant
    VARN_READ(standaloneBpm);
    VARN_READ(tunerEnabled);
    VARN_READ(aiTemperature);

    // Modulation sources
    VARN_READ(modLfo1Rate);
    VARN_READ(modLfo1Wave);
    VARN_READ(modLfo1Sync);
    VARN_READ(modLfo1SyncDiv);
    VARN_READ(modLfo2Rate);
    VARN_READ(modLfo2Wave);
    VARN_READ(modLfo2Sync);
    VARN_READ(modLfo2SyncDiv);
    VARN_READ(modEnvThresh);
    VARN_READ(modEnvAttack);
    VARN_READ(modEnvRelease);
    VARN_READ(modAdsrAttack);
    VARN_READ(modAdsrDecay);
    VARN_READ(modAdsrSustain);
    VARN_READ(modAdsrRelease);
    VARN_READ(modAdsrThreshold);

    // Modulation slots
    for (int slot = 0; slot < ParameterSnapshot::numModulationSlots; ++slot)
    {
        const auto prefix = "modSlot" + juce::String(slot + 1);
        auto& target = snapshot.modSlots[(size_t) slot];
        target.source = reader.readInt(prefix + "Source", 0);
        target.destination = reader.readInt(prefix + "Dest", 0);
        target.depth = reader.readFloat(prefix + "Depth", 0.0f);
    }
}

#undef VARN_READ

ParameterSnapshot readParameterSnapshot(const juce::AudioProcessorValueTreeState& state)
{
    ParameterSnapshot snapshot;
    readParameterSnapshot(state, snapshot);
    return snapshot;
}
} // namespace varn
