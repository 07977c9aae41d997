/*
 * Gathers the ramps, modulation and settings that do not depend on a voice into one
 * SharedVoiceValues, and turns the summed voices into the synthesizer's stereo mix. The block
 * setup must have been filled by setUpVoices first, as its ratios and rest flag are read here.
 * Making the shared values steps the ramps and can draw a random number, so it belongs to a sample
 * and not to a voice. The laneInput overloads add the envelope, velocity and slot pitches, and
 * finishVoiceMix runs once the sum is complete.
 */
#pragma once

// What every voice of one sample shares, the lane render's inputs of a sample, and the finishing of
// the voice sum: inline, since both the one-voice-at-a-time render and the lane render run them on
// every sample.

#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
// Detunes within 0.0001 semitones, and a NaN, give exactly 1 and skip the ratio's cost.
inline float detuneFactor(float semitones) noexcept
{
    return std::abs(semitones) > 1.0e-4f ? semitoneRatio(semitones) : 1.0f;
}

inline TurboSynth::SharedVoiceValues TurboSynth::sharedVoiceValues(const BlockSetup& setup,
                                                                   const Modulation& modulation, float velocity) noexcept
{
    const auto& s = setup.settings;
    SharedVoiceValues v {};
    // The flag holds for the whole block. When it is false, each of the seven ramps is stepped
    // once here, even those already settled; a second call for the same sample would make them run
    // twice as fast.
    const bool atRest = setup.voiceRampsAtRest;
    const float pwm1 = atRest ? setup.osc1Pwm : smoothers[osc1PwmRamp].getNextValue();
    const float pwm2 = atRest ? setup.osc2Pwm : smoothers[osc2PwmRamp].getNextValue();
    // A pwm of 0.5 with no offset gives a width of 0.7; a pwm of 1 with an offset of 0.2 would
    // give 1.1 and is held at 0.9.
    v.pw1 = std::clamp(0.5f + 0.4f * pwm1 + modulation.pwmOffset, 0.1f, 0.9f);
    v.pw2 = std::clamp(0.5f + 0.4f * pwm2 + modulation.pwmOffset, 0.1f, 0.9f);
    const float common = detuneFactor(modulation.pitchOffset);
    const float detune1 = atRest ? setup.osc1DetuneFactor : detuneFactor(smoothers[osc1DetuneRamp].getNextValue());
    const float detune2 = atRest ? setup.osc2DetuneFactor : detuneFactor(smoothers[osc2DetuneRamp].getNextValue());
    v.ratio1 = common * detune1 * setup.osc1Ratio;
    v.ratio2 = common * detune2 * setup.osc2Ratio;
    const bool chaotic = std::abs(modulation.chaos) > 1.0e-4f;
    v.chaos1 = chaotic ? 1.0f + modulation.chaos : 1.0f;
    // The oscillators are pushed apart: a chaos of 0.2 gives factors of 1.2 and 0.7. A large chaos
    // can turn this one negative, which renderVoices catches with its 1 Hz floor.
    v.chaos2 = chaotic ? 1.0f - 1.5f * modulation.chaos : 1.0f;
    v.fm = std::clamp(s.synthVelocityToFM * velocity + s.synthFmDepth, 0.0f, 1.0f);
    v.ringing = s.synthRingMod > 0.001f;
    v.ringEnv = v.ringing ? 1.0f + s.synthRingModEnvDepth * ampEnvelope : 1.0f;
    // A random number is drawn only while noise is audible. The arpeggiator draws from the same
    // source, so an extra draw here would change its random steps.
    v.noise = s.synthNoiseLevel > 0.001f ? s.synthNoiseLevel * nextRandom() : 0.0f;
    v.osc1Level = atRest ? setup.osc1Level : smoothers[osc1LevelRamp].getNextValue();
    v.osc2Level = atRest ? setup.osc2Level : smoothers[osc2LevelRamp].getNextValue();
    v.subLevel = atRest ? setup.subLevel : smoothers[subLevelRamp].getNextValue();
    v.crossModulates = s.synthOscCrossMod > 0.001f;
    v.pmMovesFrequency = s.synthPolyModDest == polyModOsc1Frequency || s.synthPolyModDest == polyModFrequencyAndCutoff;
    v.pmMovesWidth = s.synthPolyModDest == polyModOsc1Width;
    return v;
}

inline bool TurboSynth::sharedVoiceValuesStandStill(const BlockSetup& setup, bool modulationStandsStill) noexcept
{
    // The velocity is finite and positive, so a depth of 0 times it is the same 0 in every sample.
    const auto& s = setup.settings;
    // Ring modulation is excluded because its gain follows ampEnvelope, and noise because it
    // changes with each draw. The thresholds match those in sharedVoiceValues.
    return setup.voiceRampsAtRest && modulationStandsStill && s.synthVelocityToFM == 0.0f && ! (s.synthRingMod > 0.001f)
        && ! (s.synthNoiseLevel > 0.001f);
}

inline void TurboSynth::laneInput(const BlockSetup& setup, const Modulation& modulation, float velocity,
                                  LaneInput& in) noexcept
{
    laneInput(setup, sharedVoiceValues(setup, modulation, velocity), velocity, in);
}

// Takes values made earlier, so it neither steps a ramp nor draws a random number.
inline void TurboSynth::laneInput(const BlockSetup& setup, const SharedVoiceValues& shared, float velocity,
                                  LaneInput& in) noexcept
{
    in.shared = shared;
    laneVoiceInput(setup, velocity, in);
}

inline void TurboSynth::laneVoiceInput(const BlockSetup& setup, float velocity, LaneInput& in) noexcept
{
    in.envelope = ampEnvelope;
    in.velocity = velocity;
    const int count = voiceLanes.count;
    // All four lanes get a pitch, but only the first count voices store their glide. With a count
    // of 2, slots 2 and 3 keep the pitch they fell silent at.
    for (int k = 0; k < VoiceLanes::width; ++k)
    {
        auto& voice = voices[static_cast<size_t>(k)];
        if (setup.glides)
        {
            const float glided = voice.currentHz + (voice.targetHz - voice.currentHz) * (1.0f - setup.glideCoef);
            if (k < count)
                voice.currentHz = glided;
            in.currentHz[k] = glided;
        }
        else
        {
            in.currentHz[k] = voice.currentHz;
        }
    }
}

inline void TurboSynth::finishVoiceMix(VoiceMix& mix, const BlockSetup& setup, float noise,
                                       float velocity) const noexcept
{
    const auto& s = setup.settings;
    // Equal power: a chord is no louder than its voices' energy.
    if (mix.count > 1)
    {
        // Noise joins after this scaling, so its level does not depend on the chord's size.
        const float scale = chordScales[static_cast<size_t>(mix.count)];
        mix.left *= scale;
        mix.right *= scale;
        mix.subSum *= scale;
    }

    if (s.synthSubBypassFilter)
    {
        // The sub goes around the filter: the output stage adds it after the saturation.
        mix.left += noise;
        mix.right += noise;
    }
    else
    {
        mix.left = 0.85f * (mix.left + noise + mix.subSum);
        mix.right = 0.85f * (mix.right + noise + mix.subSum);
    }

    // A fold of 0.5 gives a gain of 3 into the sine, which also bounds the result to -1..1. At
    // 0.001 or less the mix passes unfolded, and a sub that bypasses the filter is not folded at
    // all.
    const float fold = std::clamp(s.synthVelocityToWavefold * velocity + s.synthWavefold, 0.0f, 1.0f);
    if (fold > 0.001f)
    {
        const float foldGain = 4.0f * fold + 1.0f;
        mix.left = std::sin(foldGain * mix.left);
        mix.right = std::sin(foldGain * mix.right);
    }
}
} // namespace Kordo::DSP
