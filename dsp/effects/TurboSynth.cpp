#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"
#include "dsp/effects/TurboSynthVoiceMix.h"

#include "engine/FastMath.h"
#include "engine/SmoothedValueRules.h"
#include "core/ParameterSnapshot.h"
#include "core/SyncDivisions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kordo::DSP
{
namespace
{
/** Equal-tempered frequencies of MIDI notes 0 ... 127 (8.1758 Hz ... 12543.85 Hz). */
const std::array<float, 128> noteFrequencies = []
{
    std::array<float, 128> table {};
    for (int n = 0; n < 128; ++n)
        table[static_cast<size_t>(n)] = static_cast<float>(440.0 * std::pow(2.0, (n - 69) / 12.0));
    return table;
}();

float fastExp(float x) noexcept
{
    return juce::dsp::FastMathApproximations::exp(x);
}

/** Per-sample coefficient of a one-pole follower with time constant ms (0 when instant). */
float followerCoefficient(float ms, double sampleRate) noexcept
{
    const double samples = 0.001 * static_cast<double>(ms) * sampleRate;
    return samples > 0.0 ? static_cast<float>(std::exp(-1.0 / samples)) : 0.0f;
}

/** held's value, made again only when the setting's bits or the rate moved. */
template <typename Make>
float heldValue(TurboSynth::HeldCoefficient& held, float setting, double rate, Make make) noexcept
{
    if (! held.valid || ! sameFloatBits(held.setting, setting) || held.rate != rate)
        held = { setting, rate, make(), true };
    return held.value;
}

/** Whether two runs of samples are the same bits. */
bool sameSamples(const float* a, const float* b, int count) noexcept
{
    return std::memcmp(a, b, static_cast<size_t>(count) * sizeof(float)) == 0;
}

float finiteOrZero(float x) noexcept
{
    return std::isfinite(x) ? x : 0.0f;
}

/** The "Dynamic" mode's amplitude shape: the synthesizer follows the picking dynamics. */
inline float dynamicShape(float envelope) noexcept
{
    return std::clamp(0.95f * (1.0f - fastExp(-4.5f * envelope)), 0.0f, 0.85f);
}

/** A chunk of samples between the passes of process(): the filter inputs (then their filtered
    values, in place) and what the output stage adds and scales by in each sample. */
struct OutputChunk
{
    static constexpr int length = 64;

    float left[length], right[length], cutoff[length], resonance[length], saturation[length], bypassedSub[length],
        transient[length], tremolo[length], mix[length], dry[length];
    // In "Dynamic" mode the amplitude is applied after the first pass: the gate's envelope and the
    // input envelope the shape is taken from, and the drive's share of the filter input gain.
    float gate[length], envelope[length], driveFactor[length];
    // The filter's sources of each sample; its cutoff and resonance are shaped after the pass.
    float cutoffRamp[length], resonanceRamp[length], amp[length], follower[length], velocity[length], lfo[length];
    // When the voices render in lanes, after the first pass: the gains their sum and their sub
    // take on the way into the filter input.
    float voiceGain[length], subGain[length];
    bool sounding[length];

    /** A sample's voice sum into the filter input, with its gains. */
    void takeVoiceMix(int j, float mixLeft, float mixRight, float subSum, bool subBypassesFilter) noexcept
    {
        left[j] = mixLeft * voiceGain[j];
        right[j] = mixRight * voiceGain[j];
        bypassedSub[j] = subBypassesFilter ? subSum * subGain[j] : 0.0f;
    }

    /** What every sample of a chunk shares when the ramps rest and nothing modulates. */
    struct Steady
    {
        float cutoffRamp, resonanceRamp, lfo, saturation, driveFactor, tremolo, mix, dry;
    };

    /** The first count samples all sounding with the values of steady, the ones "Dynamic" mode
        takes without a click (amplitude and transient applied after the first pass). */
    void hold(int count, const Steady& steady) noexcept
    {
        const auto fill = [count](float* to, float value) { std::fill(to, to + count, value); };
        std::fill(sounding, sounding + count, true);
        fill(cutoffRamp, steady.cutoffRamp);
        fill(resonanceRamp, steady.resonanceRamp);
        fill(amp, 0.0f);
        fill(lfo, steady.lfo);
        fill(saturation, steady.saturation);
        fill(driveFactor, steady.driveFactor);
        fill(voiceGain, 1.0f);
        fill(subGain, 1.0f);
        fill(transient, 0.0f);
        fill(tremolo, steady.tremolo);
        fill(mix, steady.mix);
        fill(dry, steady.dry);
    }

    /** A sample in which the voices are not heard: the stage then gives 0. */
    void silence(int j) noexcept
    {
        left[j] = right[j] = bypassedSub[j] = transient[j] = mix[j] = resonance[j] = 0.0f;
        gate[j] = envelope[j] = amp[j] = follower[j] = lfo[j] = resonanceRamp[j] = 0.0f;
        saturation[j] = tremolo[j] = driveFactor[j] = velocity[j] = 1.0f;
        cutoffRamp[j] = 20.0f; // read by no filter, but the chunk's passes compute over every slot
    }

    /** The output stage on the filtered samples y of one channel (saturation, the sub around the
        filter, the pick transient, the bit crusher, the tremolo and the mix), then the dry blend
        into that channel's buffer, which still holds the input. */
    void finish(float* channel, float* y, int count, bool crush, float crushLevels) const noexcept
    {
        for (int j = 0; j < count; ++j)
            y[j] = Engine::tanhFast(y[j] * saturation[j]) + bypassedSub[j] + transient[j];
        if (crush)
            for (int j = 0; j < count; ++j)
                y[j] = std::round(y[j] * crushLevels) / crushLevels;
        for (int j = 0; j < count; ++j)
            y[j] = y[j] * tremolo[j] * mix[j];
        for (int j = 0; j < count; ++j)
            channel[j] = std::clamp(finiteOrZero(finiteOrZero(channel[j]) * dry[j] + y[j]), -2.0f, 2.0f);
    }
};
} // namespace

double TurboSynth::divisionBeats(int index) noexcept
{
    return static_cast<double>(varn::getSyncDivisionBeats(index));
}

int TurboSynth::analysisHop(int trackingRate) noexcept
{
    if (trackingRate <= 0)
        return 60;
    if (trackingRate == 1)
        return 90;
    if (trackingRate == 2)
        return 120;
    return 180;
}

float TurboSynth::snapToNote(float hz) noexcept
{
    if (! (hz > 30.0f && hz < 2000.0f))
        return hz;
    const float m = 12.0f * std::log2(hz / 440.0f) + 69.0f;
    const auto n = std::lround(m);
    if (std::abs(m - static_cast<float>(n)) * 100.0f > 35.0f)
        return hz;
    return noteFrequencies[static_cast<size_t>(std::clamp(n, 0L, 127L))];
}

bool TurboSynth::acceptsPitch(float hz, float confidence, float noteHz, float level, float threshold,
                              bool onset) noexcept
{
    // Below the guitar's lowest string (drop D included) a period is a chord's common period or
    // a sub-harmonic, never a played note.
    if (! (hz >= lowestNoteHz && hz < 1800.0f))
        return false;
    if (! (level > std::max(std::min(0.9f * threshold, 0.001f), 1.0e-5f)))
        return false;

    const float r = hz / noteHz;
    const bool octaveSuspicion = std::abs(r - 0.5f) < 0.06f || std::abs(r - 0.25f) < 0.04f
                              || std::abs(r - 0.333f) < 0.04f;
    const bool aboveThreshold = level > threshold;
    const float low = aboveThreshold ? 0.6f : 0.75f;
    const float high = aboveThreshold ? 0.7f : 0.82f;
    const bool loudEnoughToDrop = level >= 1.5f * threshold;

    if (octaveSuspicion && ! onset && (! loudEnoughToDrop || confidence < 0.82f))
        return false;

    return confidence > high || (confidence > low && r > 0.45f && r < 2.2f);
}

void TurboSynth::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate > 0.0 ? spec.sampleRate : 44100.0;
    // The rig's three trackers hear the same samples: each works on samples of its own.
    tracker.setPhase(2);
    tracker.prepare(sampleRate);
    noteHoldSamples = static_cast<int>(noteHoldSeconds * sampleRate);
    for (auto& voice : voices)
        for (auto* osc : { &voice.osc1, &voice.osc2, &voice.sub })
            osc->prepare(sampleRate);
    resetVoices();
    resetFollowers();
    resetFilters();
    lfoPhase = chaosTime = 0.0f;
    for (auto& smoother : smoothers)
    {
        const float target = smoother.getTargetValue();
        smoother.reset(sampleRate, 0.02);
        smoother.setCurrentAndTargetValue(target);
    }
}

void TurboSynth::mapMemory() const noexcept
{
    tracker.mapMemory();
}

void TurboSynth::reset() noexcept
{
    tracker.reset();
    resetVoices();
    resetFollowers();
    resetFilters();
    arpLastIndex = -1;
}

void TurboSynth::resetVoices() noexcept
{
    for (size_t i = 0; i < voices.size(); ++i)
        voices[i].resetState(i == 0);
    targetHz = noteHz = SynthVoice::restingHz;
}

void TurboSynth::resetFollowers() noexcept
{
    ampEnvelope = peakFollower = swellLevel = levelFollower = 0.0f;
    onsetLevel = inputLowPass = gateEnvelope = pitchEnvelope = 0.0f;
    lfoDelayRemainingMs = sampleHoldValue = vibratoPhase = arpRandomSemitones = 0.0f;
    analysisCounter = transientCounter = arpSampleCounter = arpStep = 0;
    requestOnset = false;
    requestLevel = 0.0f;
    noteHoldRemaining = 0;
    gateOpen = false;
    firstBlock = true;
}

float TurboSynth::nextRandom() noexcept
{
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    return static_cast<float>(rng & 0xffffffu) / 16777215.0f * 2.0f - 1.0f;
}

void TurboSynth::requestNote(const BlockSetup& setup, bool onset) noexcept
{
    const float thr = setup.thresholdLin;
    if (! (levelFollower >= 0.5f * thr || onset))
        return;
    // A pick's full search, still waiting, is not narrowed by the tick after it.
    if (! onset && requestOnset && tracker.searchWaiting())
        return;

    // Within a note the period rarely moves far: a search around the last lag is cheaper and
    // steadier than the full one. A fresh pick may land anywhere, so it searches everything.
    PeriodTracker::Search search;
    search.allowFallback = levelFollower > thr;
    if (! onset && tracker.lastLag > 0 && noteHz > 30.0f)
    {
        search.hintLag = tracker.lastLag;
        search.radius = static_cast<int>(0.2f * static_cast<float>(tracker.lastLag));
        if (search.radius < 25)
            search.radius = 24;
    }
    tracker.requestSearch(search);
    requestOnset = onset;
    requestLevel = levelFollower;
}

bool TurboSynth::takeNote(const BlockSetup& setup) noexcept
{
    PeriodTracker::Answer found;
    if (! tracker.takeAnswer(found))
        return false;
    const float hz = snapToNote(found.hz);
    if (! acceptsPitch(hz, found.confidence, noteHz, requestLevel, setup.thresholdLin, requestOnset))
        return false;

    targetHz = noteHz = hz;
    noteHoldRemaining = noteHoldSamples;
    if (requestOnset || ! setup.glides)
        voices[0].currentHz = hz; // a new note starts at its pitch instead of gliding into it
    return true;
}

float TurboSynth::gateLevel(const BlockSetup& setup, bool gateOff) noexcept
{
    // Hysteresis: a note fading through the threshold must not chatter the gate.
    if (levelFollower > setup.gateThreshold)
        gateOpen = true;
    else if (levelFollower < setup.gateCloseThreshold)
        gateOpen = false;

    const float target = gateOpen && ! gateOff ? 1.0f : 0.0f;
    const float c = target > gateEnvelope ? setup.gateRise : setup.gateFall;
    gateEnvelope += (target - gateEnvelope) * (1.0f - c);
    return gateEnvelope;
}

float TurboSynth::applySwell(const BlockSetup& setup, float amp) noexcept
{
    if (! (setup.settings.synthAttackSwell > 0.05f))
        return amp;
    swellLevel += (amp - swellLevel) * setup.swellRate;
    return swellLevel;
}

float TurboSynth::amplitude(const BlockSetup& setup, bool gateOff) noexcept
{
    const float gate = gateLevel(setup, gateOff);
    return applySwell(setup, gate * (setup.staticMode ? 0.85f : dynamicShape(ampEnvelope)));
}

float TurboSynth::transientClick(const BlockSetup& setup) noexcept
{
    const auto& s = setup.settings;
    if (transientCounter <= 0 || s.synthTransientType <= 0 || s.synthTransientLevel <= 0.001f)
        return 0.0f;

    const int k = --transientCounter;
    switch (s.synthTransientType)
    {
        case 1: return std::sin(0.1f * static_cast<float>(k));
        case 2: return k >= 5 ? 1.0f : -1.0f;
        case 3: return nextRandom();
        case 4: return std::sin(0.8f * static_cast<float>(k));
        default: return 0.0f;
    }
}

void TurboSynth::process(float* left, float* right, int numSamples, const ParameterSnapshot* snapshot, float bpm,
                         double ppqPosition) noexcept
{
    if (left == nullptr || snapshot == nullptr || ! snapshot->synthEnabled)
        return;

    juce::ScopedNoDenormals noDenormals;
    const auto& s = *snapshot;
    const bool stereo = right != nullptr && right != left;

    const float targets[numSmoothed] = { s.synthMix,       s.synthDrive,      s.synthCutoff,     s.synthResonance,
                                         s.synthOsc1Level, s.synthOsc2Level,  s.synthSubLevel,   s.synthDryLevel,
                                         s.synthOsc1Detune, s.synthOsc2Detune, s.synthOsc1PWM,   s.synthOsc2PWM };
    for (int k = 0; k < numSmoothed; ++k)
    {
        varn::setTargetIfChanged(smoothers[static_cast<size_t>(k)], targets[k]);
        if (firstBlock)
            smoothers[static_cast<size_t>(k)].setCurrentAndTargetValue(targets[k]);
    }
    firstBlock = false;

    envDepth = s.synthEnvDepth;
    followerAmount = s.synthFollower;
    lfoDepth = s.synthLfoDepth;
    lfoDestination = s.synthLfoDest;

    BlockSetup setup { s };
    const auto held = [this](HeldCoefficients which, float setting, auto make)
    { return heldValue(heldCoefficients[static_cast<size_t>(which)], setting, sampleRate, make); };
    setup.thresholdLin = held(heldThreshold, s.synthGateThreshold, [&s]
                              { return s.synthGateThreshold > -100.0f ? std::pow(10.0f, s.synthGateThreshold / 20.0f) : 0.0f; });
    setup.hop = analysisHop(s.synthTrackingRate);
    setup.glides = s.synthGlide > 0.001f;
    setup.glideCoef = setup.glides ? fastExp(-0.6931472f / (200.0f * s.synthGlide + 1.0f)) : 0.0f;
    const auto follower = [&held, this](HeldCoefficients which, float ms)
    { return held(which, ms, [ms, this] { return followerCoefficient(ms, sampleRate); }); };
    setup.ampRise = follower(heldAmpRise, s.synthEnvAttack);
    setup.ampFall = follower(heldAmpFall, s.synthEnvRelease);
    setup.pitchEnvDecay = follower(heldPitchEnvDecay, s.synthPitchEnvTime);
    setup.gateRise = follower(heldGateRise, 3.0f);
    setup.gateFall = follower(heldGateFall, 8.0f);
    setup.gateThreshold = std::max(setup.thresholdLin, 3.0e-5f);
    setup.gateCloseThreshold = std::max(0.333f * setup.gateThreshold, 1.0e-5f);
    setup.staticMode = s.synthMode == 1;
    // The modulation matrix may push the swell amount far past 1; a negative rate would make the
    // swell follower diverge and leave the synthesizer mute for good.
    const float swell = std::clamp(s.synthAttackSwell, 0.0f, 1.0f);
    setup.swellRate = (1.0f - 0.95f * swell) * (setup.staticMode ? 0.0005f : 0.001f);
    setup.crushLevels = s.synthBitcrush > 0.001f ? std::exp2(16.0f - 12.0f * s.synthBitcrush) : 65536.0f;
    setup.quartersPerSecond = static_cast<double>(bpm) / 60.0;
    setUpVoices(setup);
    // The chord's voices render side by side; the lanes hold their oscillators for the block.
    const bool voicesInLanes = voicesFitLanes(setup);
    if (voicesInLanes)
        loadVoiceLanes(setup);

    const int transientLength = static_cast<int>(0.008 * sampleRate);
    const float lfoDelayStepMs = static_cast<float>(1000.0 / sampleRate);
    const bool crush = s.synthBitcrush > 0.001f;
    const bool tremolo = lfoDestination == 3;
    // Every use of the LFO's value is scaled by its depth: at 0 the waveform need not be worked out.
    const bool lfoHeard = lfoDepth != 0.0f;
    const LfoSteps steps = lfoSteps(s);
    const bool freeLfo = ! s.synthLfoSync;
    if (freeLfo && numSamples > 0)
        lfoWave = s.synthLfoWave; // what advanceLfo() would set in every sample
    // Only the synced LFO and the synced arpeggio read the song position of each sample.
    const bool followsSong = s.synthLfoSync || (s.synthArpEnabled && s.synthArpSync);
    const bool subBypassesFilter = s.synthSubBypassFilter;
    const bool shapeLater = ! setup.staticMode;
    // Without a click chosen transientClick() gives 0 and leaves its counter alone.
    const bool clicks = s.synthTransientType > 0 && ! (s.synthTransientLevel <= 0.001f);
    // Without a moving source the modulation, and often with it what every voice shares, is the
    // same in every sample: taken once for the block.
    const bool steadyModulation = modulationStandsStill(s, lfoHeard);
    const Modulation heldModulation = steadyModulation ? modulate(s, false) : Modulation {};
    const bool steadyShared = voicesInLanes && sharedVoiceValuesStandStill(setup, steadyModulation);
    // The chunk render then reads them from here rather than from a copy in every sample's input.
    LaneInput heldShared {};
    if (steadyShared)
        heldShared.shared = sharedVoiceValues(setup, heldModulation, 1.0f);

    // Each chunk runs in three passes: the analysis, the voices and the per-sample settings of the
    // filter and the output stage; then the filter, whose feedback ties every sample to the one
    // before; then the output stage and the dry blend, which depend on nothing but their inputs
    // and so run over the chunk in vector lanes.
    bool chordVoiced = false;
    float chordHz = 0.0f;
    OutputChunk chunk;
    static_assert(std::tuple_size_v<decltype(laneInputs)> >= OutputChunk::length);
    // What every sample runs before its voices: the followers, the tracker's input and searches,
    // the modulation phases and the played pitch. Returns whether the arpeggio's gate is off.
    const auto analyse = [&](int i) __attribute__((always_inline))
    {
        const float x = finiteOrZero(left[i]);
        const float a = std::abs(x);

        // The tracker hears a softened input: pick noise and string squeal confuse the search.
        inputLowPass += (x - inputLowPass) * 0.045f;
        tracker.pushSample(inputLowPass);

        peakFollower = a > peakFollower ? a : peakFollower + (a - peakFollower) * 0.002f;
        const float ampCoef = peakFollower > ampEnvelope ? setup.ampRise : setup.ampFall;
        ampEnvelope = std::clamp(ampEnvelope + (1.0f - ampCoef) * (peakFollower - ampEnvelope), 0.0f, 1.0f);
        levelFollower = std::clamp(levelFollower + (a - levelFollower) * (a > levelFollower ? 0.25f : 0.005f),
                                   0.0f, 1.0f);
        pitchEnvelope *= setup.pitchEnvDecay;
        if (pitchEnvelope < 1.0e-4f)
            pitchEnvelope = 0.0f;

        const bool onset = a > setup.gateThreshold && a - onsetLevel > 0.04f;
        onsetLevel += (a - onsetLevel) * (a > onsetLevel ? 0.4f : 0.002f);
        if (onset)
        {
            pitchEnvelope = 1.0f;
            lfoDelayRemainingMs = s.synthLfoDelayTime;
            transientCounter = transientLength;
            analysisCounter = setup.hop; // a pick is analysed at once, not at the next hop
        }
        if (lfoDelayRemainingMs > 0.0f)
            lfoDelayRemainingMs = std::max(0.0f, lfoDelayRemainingMs - lfoDelayStepMs);

        const double ppqAtSample =
            followsSong ? ppqPosition + static_cast<double>(i) / sampleRate * setup.quartersPerSecond : ppqPosition;
        if (freeLfo)
            advanceFreeLfo(steps);
        else
            advanceLfo(s, ppqAtSample, steps);

        // The tracker answers a request within one of its chunks, on its own grid of samples.
        if (takeNote(setup))
            chordVoiced = false; // the note may move voice 0 alone, even at the same pitch
        if (++analysisCounter >= setup.hop)
        {
            analysisCounter = 0;
            requestNote(setup, onset);
        }

        // A note sounds only while searches keep finding it: a chord, a muted chug or noise that
        // gives no sure period lets the last note go instead of droning on it.
        const bool noteHeld = noteHoldRemaining > 0;
        if (noteHeld)
            --noteHoldRemaining;
        bool gateOff = false;
        const float playedHz = s.synthArpEnabled ? arpeggiate(setup, ppqAtSample, gateOff) : targetHz;
        // Within a block the chord's shape and glide stand still, so the voices' pitches only
        // need setting again when the played pitch moves (an arpeggio step) or a detection ran.
        if (! chordVoiced || ! sameFloatBits(playedHz, chordHz))
        {
            voiceChord(setup, playedHz);
            chordHz = playedHz;
            chordVoiced = true;
        }
        return gateOff || ! noteHeld;
    };

    // The mix, drive, filter and dry ramps take new targets only at a block's start: at rest
    // then, with the modulation standing still, in "Dynamic" mode and without a click, every
    // sample's output-stage and filter sources but the followers and the gate are the same, and
    // the chunk takes them once.
    const auto atRest = [this](Smoothed k) { return ! smoothers[static_cast<size_t>(k)].isSmoothing(); };
    const bool steadyFrame = atRest(mixRamp) && atRest(driveRamp) && atRest(cutoffRamp) && atRest(resonanceRamp)
                          && atRest(dryLevelRamp) && smoothers[mixRamp].getTargetValue() > 1.0e-4f
                          && steadyModulation && shapeLater && ! clicks;
    OutputChunk::Steady steadyOutput {};
    const bool swells = s.synthAttackSwell > 0.05f; // as applySwell() asks
    if (steadyFrame)
    {
        const float drive = smoothers[driveRamp].getTargetValue();
        const float lfoValue = heldModulation.lfoValue;
        steadyOutput.cutoffRamp = smoothers[cutoffRamp].getTargetValue();
        steadyOutput.resonanceRamp = smoothers[resonanceRamp].getTargetValue();
        steadyOutput.lfo = lfoValue;
        steadyOutput.saturation = 4.0f * drive + 1.0f;
        steadyOutput.driveFactor = 1.5f * drive + 1.0f;
        steadyOutput.tremolo = tremolo ? std::clamp(1.0f + 0.8f * lfoDepth * lfoValue, 0.0f, 1.0f) : 1.0f;
        steadyOutput.mix = smoothers[mixRamp].getTargetValue();
        steadyOutput.dry = s.synthDryEnabled ? smoothers[dryLevelRamp].getTargetValue() : 0.0f;
    }

    for (int chunkStart = 0; chunkStart < numSamples; chunkStart += OutputChunk::length)
    {
        const int chunkLength = std::min(OutputChunk::length, numSamples - chunkStart);
        if (steadyFrame)
        {
            chunk.hold(chunkLength, steadyOutput);
            for (int j = 0; j < chunkLength; ++j)
            {
                const bool gateOff = analyse(chunkStart + j);
                const float velocity = std::clamp(2.0f * levelFollower, 0.1f, 1.0f);
                if (steadyShared)
                {
                    laneVoiceInput(setup, velocity, laneInputs[static_cast<size_t>(j)]);
                }
                else if (voicesInLanes)
                {
                    laneInput(setup, heldModulation, velocity, laneInputs[static_cast<size_t>(j)]);
                }
                else
                {
                    const VoiceMix voiceMix = renderVoices(setup, heldModulation, velocity);
                    chunk.takeVoiceMix(j, voiceMix.left, voiceMix.right, voiceMix.subSum, subBypassesFilter);
                }
                chunk.gate[j] = gateLevel(setup, gateOff);
                chunk.envelope[j] = ampEnvelope;
                chunk.follower[j] = levelFollower;
                chunk.velocity[j] = velocity;
            }
        }
        for (int j = 0; ! steadyFrame && j < chunkLength; ++j)
        {
            const int i = chunkStart + j;
            const bool gateOff = analyse(i);

            const float mix = smoothers[mixRamp].getNextValue();
            chunk.sounding[j] = mix > 1.0e-4f;
            if (! chunk.sounding[j])
            {
                // Nothing to hear: the ramps move on, the voices stand still.
                for (int k = driveRamp; k < numSmoothed; ++k)
                    if (k != dryLevelRamp)
                        smoothers[static_cast<size_t>(k)].skip(1);
                chunk.silence(j);
            }
            else
            {
                const float drive = smoothers[driveRamp].getNextValue();

                const float velocity = std::clamp(2.0f * levelFollower, 0.1f, 1.0f);
                const Modulation modulation = steadyModulation ? heldModulation : modulate(s, lfoHeard);
                const float lfoValue = modulation.lfoValue;
                // The lanes' oscillators run over the chunk after this pass; their inputs are
                // taken here, in the sample's turn.
                VoiceMix voiceMix;
                if (steadyShared)
                    laneVoiceInput(setup, velocity, laneInputs[static_cast<size_t>(j)]);
                else if (voicesInLanes)
                    laneInput(setup, modulation, velocity, laneInputs[static_cast<size_t>(j)]);
                else
                    voiceMix = renderVoices(setup, modulation, velocity);

                // In "Dynamic" mode the cutoff does not read the amplitude, whose shape is then
                // worked out for the whole chunk at once; the samples take it in the pass below.
                float amp = 0.0f;
                if (shapeLater)
                    chunk.gate[j] = gateLevel(setup, gateOff);
                else
                    amp = amplitude(setup, gateOff);
                // The filter's ramps move here; its cutoff and resonance are shaped after the pass.
                chunk.cutoffRamp[j] = smoothers[cutoffRamp].getNextValue();
                chunk.resonanceRamp[j] = smoothers[resonanceRamp].getNextValue();
                chunk.envelope[j] = ampEnvelope;
                chunk.amp[j] = amp;
                chunk.follower[j] = levelFollower;
                chunk.velocity[j] = velocity;
                chunk.lfo[j] = lfoValue;
                chunk.saturation[j] = 4.0f * drive + 1.0f;
                if (shapeLater)
                {
                    chunk.driveFactor[j] = 1.5f * drive + 1.0f;
                    // Times 1 leaves every sum as it is.
                    chunk.voiceGain[j] = chunk.subGain[j] = 1.0f;
                    chunk.transient[j] = clicks ? transientClick(setup) : 0.0f;
                }
                else
                {
                    chunk.voiceGain[j] = amp * (1.5f * drive + 1.0f);
                    chunk.subGain[j] = amp;
                    chunk.transient[j] = amp * s.synthTransientLevel * (clicks ? transientClick(setup) : 0.0f) * 0.5f;
                }
                if (! voicesInLanes)
                    chunk.takeVoiceMix(j, voiceMix.left, voiceMix.right, voiceMix.subSum, subBypassesFilter);
                // Times 1 leaves every sample as it is, so the stage multiplies without asking.
                chunk.tremolo[j] = tremolo ? std::clamp(1.0f + 0.8f * lfoDepth * lfoValue, 0.0f, 1.0f) : 1.0f;
                chunk.mix[j] = mix;
            }
            const float dryLevel = smoothers[dryLevelRamp].getNextValue();
            chunk.dry[j] = s.synthDryEnabled ? dryLevel : 0.0f;
        }

        shapeFilterChunk(s, { chunk.cutoffRamp, chunk.resonanceRamp, chunk.envelope, chunk.amp, chunk.follower,
                              chunk.velocity, chunk.lfo },
                         chunk.cutoff, chunk.resonance, chunkLength);
        if (voicesInLanes)
        {
            VoiceMix mixes[OutputChunk::length];
            renderVoiceLaneChunk(setup, laneInputs.data(), chunk.sounding, chunkLength, mixes,
                                 steadyShared ? &heldShared : nullptr);
            if (steadyFrame) // every sample sounds
                for (int j = 0; j < chunkLength; ++j)
                    chunk.takeVoiceMix(j, mixes[j].left, mixes[j].right, mixes[j].subSum, subBypassesFilter);
            else
                for (int j = 0; j < chunkLength; ++j)
                    if (chunk.sounding[j])
                        chunk.takeVoiceMix(j, mixes[j].left, mixes[j].right, mixes[j].subSum, subBypassesFilter);
        }
        if (shapeLater)
        {
            // The shape of every sample in vector lanes; then, in sample order for the swell's
            // sake, each sounding sample's amplitude, with the same products as amplitude() and
            // the one-pass stage form.
            float shape[OutputChunk::length];
            for (int j = 0; j < chunkLength; ++j)
                shape[j] = dynamicShape(chunk.envelope[j]);
            if (steadyFrame && ! swells)
            {
                // Every sample sounds and none waits on the one before: the same products in lanes.
                const float transientLevel = s.synthTransientLevel;
                for (int j = 0; j < chunkLength; ++j)
                {
                    const float amp = chunk.gate[j] * shape[j];
                    const float driveGain = amp * chunk.driveFactor[j];
                    chunk.left[j] *= driveGain;
                    chunk.right[j] *= driveGain;
                    chunk.transient[j] = amp * transientLevel * chunk.transient[j] * 0.5f;
                    shape[j] = amp;
                }
                if (subBypassesFilter)
                    for (int j = 0; j < chunkLength; ++j)
                        chunk.bypassedSub[j] *= shape[j];
            }
            for (int j = 0; ! (steadyFrame && ! swells) && j < chunkLength; ++j)
            {
                if (! chunk.sounding[j])
                    continue;
                const float amp = applySwell(setup, chunk.gate[j] * shape[j]);
                const float driveGain = amp * chunk.driveFactor[j];
                chunk.left[j] *= driveGain;
                chunk.right[j] *= driveGain;
                if (subBypassesFilter)
                    chunk.bypassedSub[j] *= amp;
                chunk.transient[j] = amp * s.synthTransientLevel * chunk.transient[j] * 0.5f;
            }
        }
        filterChunk(s, chunk.left, stereo ? chunk.right : nullptr, chunk.sounding, chunk.cutoff, chunk.resonance,
                    chunkLength);
        // Centred voices over a guitar that reaches both channels alike give the output stage the
        // same samples twice; the right channel then takes the left's result.
        const bool twinChannels = stereo && sameSamples(left + chunkStart, right + chunkStart, chunkLength)
                               && sameSamples(chunk.left, chunk.right, chunkLength);
        chunk.finish(left + chunkStart, chunk.left, chunkLength, crush, setup.crushLevels);
        if (twinChannels)
            std::copy(left + chunkStart, left + chunkStart + chunkLength, right + chunkStart);
        else if (stereo)
            chunk.finish(right + chunkStart, chunk.right, chunkLength, crush, setup.crushLevels);
    }
    if (voicesInLanes)
        storeVoiceLanes();
}

} // namespace Kordo::DSP
