// The synthesizer's pitch stages and voices: arpeggiator, chord voicing and the voice mix.

#include "dsp/effects/Arpeggiator.h"
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"
#include "dsp/effects/TurboSynthVoiceMix.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
// Choice 0 is an octave down and 2 an octave up; other values leave the pitch alone.
float octaveFactor(int octaveChoice) noexcept
{
    if (octaveChoice == 0)
        return 0.5f;
    return octaveChoice == 2 ? 2.0f : 1.0f;
}
} // namespace

// Works out once per block what the per-sample methods read from setup. Ramps at rest are copied
// here, so a target set later in the block is not heard before the next call.
void TurboSynth::setUpVoices(BlockSetup& setup) noexcept
{
    const auto& s = setup.settings;
    for (auto& voice : voices)
    {
        voice.osc1.waveform = s.synthOsc1Wave;
        voice.osc2.waveform = s.synthOsc2Wave;
        voice.sub.waveform = s.synthSubWave;
    }
    setup.osc1Ratio = octaveFactor(s.synthOctave) * semitoneRatio(static_cast<float>(s.synthOsc1Interval));
    setup.osc2Ratio = octaveFactor(s.synthOsc2Octave) * semitoneRatio(static_cast<float>(s.synthOsc2Interval));
    // For a voice at 440 Hz the sub runs at 110 Hz with choice 1, and at 220 Hz otherwise.
    setup.subRatio = s.synthSubOctave == 1 ? 0.25f : 0.5f;
    // Keeps osc2 below half the sample rate, even under frequency modulation: 21600 Hz at 48 kHz.
    setup.maxOsc2Hz = static_cast<float>(0.45 * sampleRate);
    setup.voiceRampsAtRest = true;
    // One moving ramp clears the flag for all seven, so sharedVoiceValues reads them all from the
    // smoothers or all from setup.
    for (const int ramp : { osc1PwmRamp, osc2PwmRamp, osc1DetuneRamp, osc2DetuneRamp, osc1LevelRamp, osc2LevelRamp,
                            subLevelRamp })
        setup.voiceRampsAtRest = setup.voiceRampsAtRest && ! smoothers[static_cast<size_t>(ramp)].isSmoothing();
    if (setup.voiceRampsAtRest)
    {
        // What getNextValue() gives at rest, and the detunes' factors made from it.
        setup.osc1Pwm = smoothers[osc1PwmRamp].getTargetValue();
        setup.osc2Pwm = smoothers[osc2PwmRamp].getTargetValue();
        setup.osc1DetuneFactor = detuneFactor(smoothers[osc1DetuneRamp].getTargetValue());
        setup.osc2DetuneFactor = detuneFactor(smoothers[osc2DetuneRamp].getTargetValue());
        setup.osc1Level = smoothers[osc1LevelRamp].getTargetValue();
        setup.osc2Level = smoothers[osc2LevelRamp].getTargetValue();
        setup.subLevel = smoothers[subLevelRamp].getTargetValue();
    }

    const float spread = std::clamp(s.synthVoicePanSpread, 0.0f, 1.0f);
    // The tables are rebuilt only when the spread changes; the chord scales are filled on the same
    // path.
    if (! (spread == voicePanSpread))
        updateVoicePans(spread);

    // Counted in samples: 8 Hz at 48 kHz gives 6000. The 0.5 Hz floor also prevents a division by
    // zero.
    setup.arpStepLength = sampleRate / static_cast<double>(std::max(s.synthArpRateHz, 0.5f));
    // Swing is decided once per block: a block that starts on an odd step stretches it.
    if (s.synthArpShuffle > 0.001f && arpStep % 2 == 1)
        setup.arpStepLength *= 1.0 + 0.4 * static_cast<double>(s.synthArpShuffle);
}

// Fills a table indexed by the voice's slot and by how many active voices come before it. With a
// spread of 0.4, slot 0 gets osc1 gains of 0.8 left and 1 right (held down from 1.2), and osc2 the
// mirror image. Slot 1 with one voice before it has d = 0.2, so osc1 gets 0.6 and 1, and osc2 gets
// 1 on both sides.
void TurboSynth::updateVoicePans(float spread) noexcept
{
    voicePanSpread = spread;
    const float halfSpread = 0.5f * spread;
    for (size_t i = 0; i < voicePans.size(); ++i)
    {
        for (size_t before = 0; before <= i; ++before)
        {
            // Osc1 leans right and osc2 left; every voice after the first moves by d.
            const float d = before >= 1
                              ? (static_cast<float>(i) / static_cast<float>(before) * 2.0f - 1.0f) * halfSpread
                              : 0.0f;
            auto& pan = voicePans[i][before];
            pan.osc1Left = std::clamp(1.0f - halfSpread - d, 0.0f, 1.0f);
            pan.osc1Right = std::clamp(1.0f + halfSpread + d, 0.0f, 1.0f);
            pan.osc2Left = std::clamp(1.0f + halfSpread - d, 0.0f, 1.0f);
            pan.osc2Right = std::clamp(1.0f - halfSpread + d, 0.0f, 1.0f);
        }
    }
    // Entry 0 is skipped, as it would divide by zero. Two voices get about 0.707, four get 0.5.
    for (size_t count = 1; count < chordScales.size(); ++count)
        chordScales[count] = 1.0f / std::sqrt(static_cast<float>(count));
}

// Returns the pitch to play for this sample and reports through gateOff whether the step's gate
// has closed. When disabled, it returns targetHz and leaves the step state untouched.
float TurboSynth::arpeggiate(const BlockSetup& setup, double ppqAtSample, bool& gateOff) noexcept
{
    const auto& s = setup.settings;
    gateOff = false;
    if (! s.synthArpEnabled)
        return targetHz;

    bool newStep = false;
    double stepPhase = 0.0;
    if (s.synthArpSync)
    {
        // The song position alone picks the step, so a loop or a jump lands on its own step.
        double position = ppqAtSample / divisionBeats(s.synthArpSyncDivision);
        if (! std::isfinite(position))
            position = 0.0;
        // The clamp keeps the conversion to int in range. Flooring keeps the phase running forward
        // before the song's start: a position of -0.25 gives index -1 and phase 0.75.
        const double index = std::clamp(std::floor(position), -1.0e9, 1.0e9);
        const int idx = static_cast<int>(index);
        if (idx != arpLastIndex)
        {
            newStep = true;
            arpLastIndex = idx;
            // Patterns get a step that is not negative, so index -1 plays step 1.
            arpStep = std::abs(idx);
        }
        stepPhase = position - index;
    }
    else
    {
        // With a length of 6000 the counter runs from 0 to 5999, so the phase stays below 1. The
        // step starts again at 0 long before an int could overflow.
        if (++arpSampleCounter >= setup.arpStepLength)
        {
            newStep = true;
            arpSampleCounter = 0;
            arpStep = arpStep < 0x3fffffff ? arpStep + 1 : 0;
        }
        stepPhase = arpSampleCounter / setup.arpStepLength;
    }
    // At position 2.75 the phase is 0.75, so a gate of 0.5 has closed; a phase equal to the gate
    // still sounds.
    gateOff = stepPhase > static_cast<double>(s.synthArpGate);

    float interval = 0.0f;
    if (s.synthArpMode == Arpeggiator::random)
    {
        // Drawn once at the step's start and held in the member, or the pitch would jump at every
        // sample.
        if (newStep)
            arpRandomSemitones = Arpeggiator::randomInterval(s.synthArpOctave, nextRandom());
        interval = arpRandomSemitones;
    }
    else
    {
        interval = Arpeggiator::patternInterval(s.synthArpMode, s.synthArpOctave, arpStep);
    }
    return targetHz * semitoneRatio(interval);
}

// Activates the slots from 0 up without gaps. Without glide the pitch jumps here; with glide only
// the target moves, and the render brings currentHz towards it.
void TurboSynth::voiceChord(const BlockSetup& setup, float playedHz) noexcept
{
    const auto& shape = Arpeggiator::chordShape(setup.settings.synthChordMode);
    for (size_t k = 0; k < voices.size(); ++k)
    {
        auto& voice = voices[k];
        // A voice that falls silent keeps its phases and pitch, so it glides on from there.
        voice.active = static_cast<int>(k) < shape.voices;
        if (! voice.active)
            continue;
        voice.targetHz = playedHz * shape.ratios[k];
        if (! setup.glides)
            voice.currentHz = voice.targetHz;
    }
}

// Renders one sample of the chord. In each active voice osc1 comes first, because its output
// modulates osc2's frequency and its wrap can restart osc2; the sub follows, then panning and the
// sum.
TurboSynth::VoiceMix TurboSynth::renderVoices(const BlockSetup& setup, const Modulation& modulation,
                                              float velocity) noexcept
{
    const auto& s = setup.settings;
    const SharedVoiceValues shared = sharedVoiceValues(setup, modulation, velocity);

    VoiceMix mix;
    for (size_t i = 0; i < voices.size(); ++i)
    {
        auto& voice = voices[i];
        if (! voice.active)
            continue;

        // The same step as in laneVoiceInput: with a coefficient of 0.99, a glide from 200 towards
        // 300 Hz moves to 201 Hz.
        if (setup.glides)
            voice.currentHz += (voice.targetHz - voice.currentHz) * (1.0f - setup.glideCoef);

        // Osc2 has not run yet for this sample, so its value from the sample before is used. An
        // unlisted source leaves the modulation at 0.
        float pmSource = 0.0f;
        switch (s.synthPolyModSource)
        {
            case polyModOsc2: pmSource = voice.lastOsc2; break;
            case polyModFilterEnvelope: pmSource = ampEnvelope; break;
            case polyModDual: pmSource = 0.5f * (voice.lastOsc2 + ampEnvelope); break;
            default: break;
        }
        const float pm = pmSource * s.synthPolyModAmount;

        // Osc1 has no upper limit: the oscillator keeps its phase bounded however high it goes.
        float f1 = shared.ratio1 * voice.currentHz;
        // A pm of 0.25 raises the frequency by half. Below -0.5 the factor turns negative, and the
        // floor of 1 Hz below takes over.
        if (shared.pmMovesFrequency)
            f1 *= 1.0f + 2.0f * pm;
        f1 = std::max(f1 * shared.chaos1, 1.0f);
        if (f1 != voice.osc1.frequency)
            voice.osc1.setFrequency(f1);
        const float width1 = shared.pmMovesWidth ? std::clamp(shared.pw1 + 0.4f * pm, 0.1f, 0.9f) : shared.pw1;
        const float o1 = voice.osc1.sample(width1);
        const bool wrapped = voice.osc1.advance();

        float f2 = shared.ratio2 * voice.currentHz * shared.chaos2;
        // The shift is in Hz and not in proportion to pitch: full depth with o1 at 1 adds 500 Hz
        // to any note.
        if (shared.fm > 0.001f)
            f2 += shared.fm * o1 * 500.0f;
        f2 = std::clamp(f2, 1.0f, setup.maxOsc2Hz);
        if (f2 != voice.osc2.frequency)
            voice.osc2.setFrequency(f2);
        // Must come before osc2 is sampled, so that this sample already has the restarted phase.
        // The argument is osc1's phase past the wrap, measured in samples: phase 0.02 at an
        // increment of 0.05 gives 0.4.
        if (s.synthHardSync && wrapped)
            voice.osc2.restartAt(voice.osc1.phase * voice.osc1.inverseIncrement);
        const float o2 = voice.osc2.sample(shared.pw2);
        voice.osc2.advance();
        // Kept for the next sample's poly modulation, before level and pan are applied.
        voice.lastOsc2 = o2;

        const float o1c = shared.crossModulates ? o1 + o2 * s.synthOscCrossMod * 0.5f : o1;

        // The sub follows only the glided pitch; detune, chaos and poly modulation do not reach
        // it.
        const float subHz = voice.currentHz * setup.subRatio;
        if (subHz != voice.sub.frequency)
            voice.sub.setFrequency(subHz);
        // A silent sub still runs on (its phase is heard once its level comes up), but its value,
        // always finite and times a level of 0, would add nothing.
        if (shared.subLevel != 0.0f)
        {
            float sub = voice.sub.sample(0.5f);
            // Adds a square in step with the sub's sign: a setting of 1 adds about 0.35 either
            // way.
            if (s.synthSubHarmonic > 0.001f)
                sub += s.synthSubHarmonic * 0.5f * (sub > 0.0f ? 0.707f : -0.707f);
            mix.subSum += sub * shared.subLevel;
        }
        voice.sub.advance();

        // The count is still the number of active voices before this one, so it must be raised
        // only after this lookup.
        const auto& pan = voicePans[i][static_cast<size_t>(mix.count)];
        const float t1 = shared.osc1Level * o1c;
        const float t2 = shared.osc2Level * o2;
        float pairLeft = t1 * pan.osc1Left + t2 * pan.osc2Left;
        float pairRight = t1 * pan.osc1Right + t2 * pan.osc2Right;
        if (shared.ringing)
        {
            // The product goes equally to both sides, while the panned pair fades: a setting of
            // 0.3 keeps 0.7 of it.
            const float ring = o2 * o1c * 1.5f * shared.ringEnv * shared.osc1Level * shared.osc1Level;
            pairLeft = ring + (1.0f - s.synthRingMod) * pairLeft;
            pairRight = ring + (1.0f - s.synthRingMod) * pairRight;
        }

        mix.left += pairLeft;
        mix.right += pairRight;
        ++mix.count;
    }

    // Needs the final count to pick the chord scale. With no active voice nothing is scaled, but
    // noise still enters the mix.
    finishVoiceMix(mix, setup, shared.noise, velocity);
    return mix;
}
} // namespace Kordo::DSP
