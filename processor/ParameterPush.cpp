/*
 * Carries parameter values into the fields of a ParameterSnapshot by way of one table, whose rows
 * hold a parameter ID, the byte offset of a field and a conversion rule. Two readers walk that
 * table, one fed by the live parameter state and the other by a stored tree, and both pass each
 * value they find to ParameterBinding::store, which converts and writes it. A row that finds no
 * value writes nothing, so whatever the snapshot held before the call is the fallback. The table
 * is built on its first use and does not change afterwards.
 */
#include "processor/ParameterPush.h"

#include <cmath>
#include <cstring>
#include <map>

namespace varn
{
// Writes by raw offset, so the binding's offset and rule must both describe the same field:
// nothing here can check one against the other. It neither locks nor allocates, which lets
// ParameterWatch call it from the takes made on the audio thread. Apart from the oversampling
// index, the value is not clamped. The rules that cast to int need a finite value within int's
// range, because C++ leaves other float to int conversions undefined.
void ParameterBinding::store(ParameterSnapshot& snapshot, float value) const noexcept
{
    // The offset counts bytes, so the snapshot's address becomes a byte pointer before the
    // addition; on a ParameterSnapshot pointer the same sum would step over whole snapshots.
    auto* field = reinterpret_cast<unsigned char*>(&snapshot) + offset;
    // The type of the argument decides how many bytes are copied, so each case below must pass
    // exactly the field's type. A double handed to a float field, for example, would copy eight
    // bytes and run over the field that follows.
    const auto storeAs = [field](auto fieldValue) { std::memcpy(field, &fieldValue, sizeof fieldValue); };
    // There is no default case: a rule added to the enum without a case here would leave its field
    // untouched.
    switch (rule)
    {
        case Rule::real: storeAs(value); break;
        // The comparison yields a bool, so just a bool's bytes are written. The limit is strict:
        // 0.5 itself gives false, 0.51 gives true.
        case Rule::flag: storeAs(value > 0.5f); break;
        // The cast drops the fraction and does not round: 2.9 becomes 2 and -2.9 becomes -2.
        case Rule::whole: storeAs(static_cast<int>(value)); break;
        // The index is limited before the shift, since shifting by a negative count is undefined
        // and a large one would give a factor outside 1 to 8. Index 2 gives 1 << 2 = 4; an index
        // of 7 is limited to 3 and gives 8; -1 is limited to 0 and gives 1.
        case Rule::oversampling: storeAs(1 << juce::jlimit(0, 3, static_cast<int>(value))); break;
        // The inner cast drops the fraction and the outer one returns to float, so 2.7 is stored
        // as 2.0f. Without the outer cast the bits of an int would land in a float field and read
        // back as an unrelated number.
        case Rule::wholeAsReal: storeAs(static_cast<float>(static_cast<int>(value))); break;
        // The one rule that writes two fields. Doing both here keeps them in step even when a take
        // stores just this parameter: a value of 3 stores voicing 3 and poly mode 1, while 0
        // stores 0 in both.
        case Rule::chordVoicing:
            storeAs(static_cast<int>(value));
            // The engine takes its polyphony from the chord voicing; synthPolyMode is only kept so
            // that older saved states still load.
            snapshot.synthPolyMode = static_cast<int>(value) > 0 ? 1 : 0;
            break;
    }
}

namespace
{
// Picks the rule at compile time from the field's declared type, so changing a field from float to
// int in the snapshot changes its conversion with it. Types other than bool and int fall through
// to real, which writes a float's bytes; a field of another type therefore needs a rule of its own
// before it can be bound.
template <typename T>
constexpr ParameterBinding::Rule ruleFor() noexcept
{
    if constexpr (std::is_same_v<T, bool>)
        return ParameterBinding::Rule::flag;
    else if constexpr (std::is_same_v<T, int>)
        return ParameterBinding::Rule::whole;
    else
        return ParameterBinding::Rule::real;
}

// Byte offset, from the start of the snapshot, of one member of one modulation slot. The slot
// counts from 0, whereas the parameter IDs count from 1. The sum relies on the slots lying back to
// back inside the snapshot: for slot 2 it is the start of modSlots, plus two whole slots, plus the
// member's offset within its slot.
constexpr std::size_t slotField(int slot, std::size_t member) noexcept
{
    return offsetof(ParameterSnapshot, modSlots) + static_cast<std::size_t>(slot) * sizeof(ModulationSlot) + member;
}
} // namespace

// Each field is read from the parameter whose ID is the field's own name; spelling the ID through
// the field keeps the two from drifting apart.
#define B(field) ParameterBinding { #field, offsetof(ParameterSnapshot, field), ruleFor<decltype(ParameterSnapshot::field)>() }
// For fields whose type alone does not tell the conversion. The rule is taken as given, so it must
// write the type the field has: oversampling and chordVoicing write an int, wholeAsReal a float.
#define B_RULE(field, rule) ParameterBinding { #field, offsetof(ParameterSnapshot, field), ParameterBinding::Rule::rule }
// Makes the three rows of one slot. The argument must be a plain literal counted from 1, because
// its spelling becomes part of the ID: B_SLOT(3) gives modSlot3Source, modSlot3Dest and
// modSlot3Depth, bound to array index 2. The IDs and rules are written out by hand here, since the
// members have other names than the parameters, so a change to a slot member's type must be
// repeated in its rule.
#define B_SLOT(n)                                                                                                   \
    ParameterBinding { "modSlot" #n "Source", slotField(n - 1, offsetof(ModulationSlot, source)), ParameterBinding::Rule::whole }, \
    ParameterBinding { "modSlot" #n "Dest", slotField(n - 1, offsetof(ModulationSlot, destination)), ParameterBinding::Rule::whole }, \
    ParameterBinding { "modSlot" #n "Depth", slotField(n - 1, offsetof(ModulationSlot, depth)), ParameterBinding::Rule::real }

// The returned reference and the ID pointers in the rows stay valid while the program runs, the
// IDs being string literals. ParameterWatch copies the rows in this order and numbers its marks by
// position. It has room for 6 words of 64 marks, so a table that grows beyond 384 rows needs a
// larger numWords there.
const std::vector<ParameterBinding>& getParameterBindings()
{
    // A static local is initialised once, on the first call, even when several threads arrive
    // together. That first call allocates the vector; later ones just return it.
    static const std::vector<ParameterBinding> bindings {
        // Input, amplifier switches, oversampling and gate
        B(masterInputGain),
        B(inputGain),
        B(ampBypass),
        B(preampBypass),
        B(powerAmpBypass),
        B(preampGain),
        B(stringGauge),
        B_RULE(oversampleFactor, oversampling),
        B(gateEnabled),
        B(gateThreshold),
        B(gateAttack),
        B(gateRelease),

        // Pickup profiler and acoustic simulator
        B(srcProfile),
        B(targetProfile),
        B(profileDepth),
        B(cableCapacitance),
        B(acousticPickupType),
        B(acousticDeColoration),
        B(acousticPickSnap),
        B(acousticBodyPump),
        B(acousticWoodResonance),
        B(acousticEq31Hz),
        B(acousticEq62Hz),
        B(acousticEq125Hz),
        B(acousticEq250Hz),
        B(acousticEq500Hz),
        B(acousticEq1kHz),
        B(acousticEq2kHz),
        B(acousticEq4kHz),
        B(acousticEq8kHz),
        B(acousticEq16kHz),
        B(acousticNotchFreq),
        B(acousticNotchEnabled),
        B(acousticPhaseInvert),
        B(acousticPiezoMicBlend),
        B(acousticBoostDb),

        // Compressor
        B(compEnabled),
        B(compMode),
        B(compThreshold),
        B(compRatio),
        B(compAttack),
        B(compRelease),
        B(compGain),

        // Sub-octave, formant filter, resonance tamer, micro-pitch
        B(subOctaveEnabled),
        B(subOctaveLevel),
        B(subOctaveSub2Level),
        B(subOctaveUpperLevel),
        B(subOctaveTone),
        B(formantEnabled),
        B_RULE(formantVowel, wholeAsReal),
        B(formantSens),
        B(formantLfoRate),
        B(formantMix),
        B(tamerHighEnabled),
        B(tamerHighSens),
        B(tamerHighFreq),
        B(tamerHighDepth),
        B(microPitchEnabled),
        B(microPitchCents),
        B(microPitchDecorrelation),
        B(microPitchMix),

        // Boost, fuzz, overdrive
        B(boostEnabled),
        B(boostGain),
        B(fuzzEnabled),
        B(fuzzGain),
        B(fuzzTone),
        B(driveEnabled),
        B(driveType),
        B(driveGain),
        B(driveTone),
        B(driveHpf),
        B(driveMidFreq),
        B(driveMidGain),
        B(driveMidQ),

        // Chorus, flanger, phaser, tremolo
        B(chorusEnabled),
        B(chorusType),
        B(chorusRate),
        B(chorusSync),
        B(chorusSyncDivision),
        B(chorusDepth),
        B(chorusMix),
        B(flangerEnabled),
        B(flangerRate),
        B(flangerSync),
        B(flangerSyncDivision),
        B(flangerDepth),
        B(flangerFeedback),
        B(flangerMix),
        B(phaserEnabled),
        B(phaserRate),
        B(phaserSync),
        B(phaserSyncDivision),
        B(phaserDepth),
        B(tremoloEnabled),
        B(tremoloRate),
        B(tremoloSync),
        B(tremoloSyncDivision),
        B(tremoloDepth),

        // Wah and routing positions
        B(wahEnabled),
        B(wahSens),
        B(wahRes),
        B(wahFreq),
        B(wahPosition),
        B(modPosition),

        // Power amp
        B(paGain),
        B(paSag),
        B(paSagAttack),
        B(paSagRelease),
        B(paPresenceFreq),
        B(paPresenceGain),
        B(paDepthFreq),
        B(paDepthGain),

        // Preamp
        B(preEqHpfEnabled),
        B(preEqHpfFreq),
        B(preEqP1Freq),
        B(preEqP1Gain),
        B(preEqP1Q),
        B(preEqP2Freq),
        B(preEqP2Gain),
        B(preEqP2Q),
        B(preEqLsFreq),
        B(preEqLsGain),
        B(clipStages),
        B(interStageLpf),
        B(nuclearMode),
        B(biasAmount),
        B(tamerDepth),
        B(tsBass),
        B(tsMid),
        B(tsTreble),
        B(tsPresence),
        B(tsBassFreq),
        B(tsMidFreq),
        B(tsMidQ),
        B(tsTrebleFreq),
        B(deepEnabled),
        B(deepFreq),
        B(deepGain),
        B(deepQ),

        // Post EQ
        B(postEqEnabled),
        B(postEq31Hz),
        B(postEq62Hz),
        B(postEq125Hz),
        B(postEq250Hz),
        B(postEq500Hz),
        B(postEq1kHz),
        B(postEq2kHz),
        B(postEq4kHz),
        B(postEq8kHz),
        B(postEq16kHz),

        // Delays
        B(delayEnabled),
        B(delayType),
        B(delayTime),
        B(delaySync),
        B(delaySyncDivision),
        B(delayFeedback),
        B(delayMix),
        B(delayShimmer),
        B(delayDiffusion),
        B(delayModDepth),
        B(delayModRate),
        B(delayLowCut),
        B(delayHighCut),
        B(delayDucking),
        B(delayCrystalOffset),
        B(delay2Enabled),
        B(delay2Type),
        B(delay2Time),
        B(delay2Sync),
        B(delay2SyncDivision),
        B(delay2Feedback),
        B(delay2Mix),
        B(delay2Shimmer),
        B(delay2Diffusion),
        B(delay2ModDepth),
        B(delay2ModRate),
        B(delay2LowCut),
        B(delay2HighCut),
        B(delay2Ducking),
        B(delay2CrystalOffset),

        // Reverbs
        B(reverbEnabled),
        B(reverbType),
        B(reverbMix),
        B(reverbSize),
        B(reverbDamp),
        B(reverbPreDelay),
        B(reverbPreDelaySync),
        B(reverbPreDelaySyncDivision),
        B(reverbLowCut),
        B(reverbHighCut),
        B(reverbDucking),
        B(reverbModDepth),
        B(reverbModRate),
        B(reverbShimmer),
        B(reverb2Enabled),
        B(reverb2Type),
        B(reverb2Mix),
        B(reverb2Size),
        B(reverb2Damp),
        B(reverb2PreDelay),
        B(reverb2PreDelaySync),
        B(reverb2PreDelaySyncDivision),
        B(reverb2LowCut),
        B(reverb2HighCut),
        B(reverb2Ducking),
        B(reverb2ModDepth),
        B(reverb2ModRate),
        B(reverb2Shimmer),

        // Cabinet, dual microphones and master
        B(cabType),
        B(cabLowCut),
        B(cabHighCut),
        B(cabThump),
        B(binauralEnabled),
        B(dualMicEnabled),
        B(micAType),
        B(micATilt),
        B(micADist),
        B(micALevel),
        B(micAPan),
        B(micAPhase),
        B(micBType),
        B(micBTilt),
        B(micBDist),
        B(micBLevel),
        B(micBPan),
        B(micBPhase),
        B(dualMicBlend),
        B(masterVol),
        B(masterPan),
        B(outGain),
        B(masterLimiter),
        B(masterBypass),

        // Cabinet shaping, crossover, stereo and pitch
        B(cabTilt),
        B(cabDistance),
        B(cabModernShaping),
        // paCrossover has no parameter: it keeps its value and only modulation moves it
        B(msBalance),
        B(msSideAir),
        B(widthSpread),
        B(widthHaas),
        B(widenerEnabled),
        B(stereoEnabled),
        B(pitchEnabled),
        B(pitchType),
        B(pitchSemitones),
        B(pitchMix),

        // Synthesizer
        B(synthEnabled),
        B(synthMode),
        B(synthOsc1Wave),
        B(synthOsc2Wave),
        B(synthSubWave),
        B(synthMix),
        B(synthDrive),
        B(synthCutoff),
        B(synthResonance),
        B(synthEnvDepth),
        B(synthEnvAttack),
        B(synthEnvRelease),
        B(synthLfoRate),
        B(synthLfoSync),
        B(synthLfoSyncDivision),
        B(synthLfoDepth),
        B(synthLfoDest),
        B(synthOctave),
        B(synthHardSync),
        B(synthTrackingRate),
        B(synthGateThreshold),
        B_RULE(synthChordMode, chordVoicing),
        B(synthOsc1Level),
        B(synthOsc2Level),
        B(synthSubLevel),
        B(synthDryLevel),
        B(synthDryEnabled),
        B(synthOsc2Octave),
        B(synthOsc2Interval),
        B(synthOsc2Detune),
        B(synthOsc1Interval),
        B(synthOsc1Detune),
        B(synthOsc1PWM),
        B(synthOsc2PWM),
        B(synthGlide),
        B(synthAttackSwell),
        B(synthChaos),
        B(synthFollower),
        B(synthSubOctave),
        B(synthLfoWave),
        B(synthFilterType),
        B(synthRingMod),
        B(synthFmDepth),
        B(synthNoiseLevel),
        B(synthLfoRetrigger),
        B(synthWavefold),
        B(synthVibratoRate),
        B(synthVibratoDepth),
        B(synthSubBypassFilter),
        B(synthArpEnabled),
        B(synthArpMode),
        B(synthArpOctave),
        B(synthArpSync),
        B(synthArpSyncDivision),
        B(synthArpRateHz),
        B(synthArpGate),
        B(synthArpShuffle),
        B(synthPitchEnvDepth),
        B(synthPitchEnvTime),
        B(synthFilterSlope),
        B(synthSemFilterMorph),
        B(synthOscCrossMod),
        B(synthLfoQuantize),
        B(synthPolyModSource),
        B(synthPolyModDest),
        B(synthPolyModAmount),
        B(synthAnalogDrift),
        B(synthHpfCutoff),
        B(synthLfoDelayTime),
        B(synthRingModEnvDepth),
        B(synthResonanceDrive),
        B(synthTransientLevel),
        B(synthTransientType),
        B(synthVelocityToFilter),
        B(synthVelocityToWavefold),
        B(synthVelocityToFM),
        B(synthVoicePanSpread),
        B(synthBitcrush),
        B(synthSubHarmonic),

        // Tempo, tuner, assistant
        B(standaloneBpm),
        B(tunerEnabled),
        B(aiTemperature),

        // Modulation sources
        B(modLfo1Rate),
        B(modLfo1Wave),
        B(modLfo1Sync),
        B(modLfo1SyncDiv),
        B(modLfo2Rate),
        B(modLfo2Wave),
        B(modLfo2Sync),
        B(modLfo2SyncDiv),
        B(modEnvThresh),
        B(modEnvAttack),
        B(modEnvRelease),
        B(modAdsrAttack),
        B(modAdsrDecay),
        B(modAdsrSustain),
        B(modAdsrRelease),
        B(modAdsrThreshold),

        // Modulation slots: source, destination and depth of slot 1, then slot 2 and so on
        B_SLOT(1),
        B_SLOT(2),
        B_SLOT(3),
        B_SLOT(4),
        B_SLOT(5),
        B_SLOT(6),
        B_SLOT(7),
        B_SLOT(8),
    };
    return bindings;
}

#undef B
#undef B_RULE
#undef B_SLOT

// Looks up and loads the values one after another, not as one atomic picture: a parameter set
// during the walk may appear with its new value beside others read earlier. ParameterWatch avoids
// the repeated lookups by keeping the value pointers it finds at construction.
void readParameterSnapshot(const juce::AudioProcessorValueTreeState& state, ParameterSnapshot& snapshot)
{
    for (const auto& binding : getParameterBindings())
    {
        // A parameter that is missing leaves its field as it was, so a stray ID can never turn
        // into a null dereference in a push.
        const auto* raw = state.getRawParameterValue(binding.id);
        // Stops a debug build at a row whose ID the layout does not know. The assertion is
        // compiled out of a release build, so the test below it is still needed there.
        jassert(raw != nullptr); // every field name must be a parameter ID of the layout
        if (raw != nullptr)
            binding.store(snapshot, raw->load());
    }
}

// Works in two passes: the first gathers the tree's numbers by ID, the second walks the table and
// picks out those that have a row. The order of the children therefore does not matter, and IDs
// without a row are ignored.
void readStoredParameterValues(const juce::ValueTree& parameters, ParameterSnapshot& snapshot)
{
    // If two children carry the same ID, the later one replaces the earlier. Strings are accepted
    // beside numeric types because a tree rebuilt from XML holds its properties as text, so a
    // value may arrive as "0.75". A child without a value property yields a void var, which fails
    // the type tests and is passed over.
    std::map<juce::String, float> stored;
    for (const auto& child : parameters)
        if (const auto& value = child.getProperty("value"); child.hasProperty("id") && (value.isDouble() || value.isInt()
                                                                                        || value.isInt64() || value.isString()))
            stored[child.getProperty("id").toString()] = static_cast<float>(static_cast<double>(value));
    // NaN and infinity are turned away here, before store could cast them to an int or place them
    // in a float field; the field then keeps its earlier value, just as if the tree had no such
    // child.
    for (const auto& binding : getParameterBindings())
        if (const auto found = stored.find(binding.id); found != stored.end() && std::isfinite(found->second))
            binding.store(snapshot, found->second);
}

ParameterSnapshot readParameterSnapshot(const juce::AudioProcessorValueTreeState& state)
{
    // Fields the call below does not write, such as paCrossover or one whose parameter is missing,
    // are returned as this default construction leaves them.
    ParameterSnapshot snapshot;
    readParameterSnapshot(state, snapshot);
    return snapshot;
}
} // namespace varn
