#include "dsp/amp/ParametricPreamp.h"

#include "dsp/amp/AmpStageLanes.h"
#include "dsp/amp/ClipStagePipeline.h"
#include "engine/FastMath.h"
#include "core/ParameterSnapshot.h"
#include "engine/SmoothedValueRules.h"
#include "engine/SvfCascade.h"
#include "engine/VectorClones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

#if defined(__SSE__)
 #include <xmmintrin.h>
#endif

namespace Kordo::DSP
{
namespace
{
using Kordo::Engine::tanhRational;

// Damping 1/0.707, the Q the tone filters use when they name none.
constexpr double butterworthQ = 0.707;

// The Boutique engine stays clean at the input up to this gain and pads between stages above it.
constexpr float boutiqueHotInputGain = 0.7f;
constexpr float boutiqueStagePad = 0.89f;

// Below this gain no clip stage runs: the preamp acts as a clean EQ.
constexpr float cleanGainLimit = 0.05f;

// The tone stack's 0..1 controls span -12..+12 dB.
double toneStackDb(float value) noexcept { return (static_cast<double>(value) - 0.5) * 24.0; }

/** The clip curve over a block, with the drive of sample i from driveAt(i). Nuclear drives the
    curve four times harder and trims the result back under full scale; the other engines run it
    as it is, without the two multiplies by 1, which a host sample's chain of stages would wait
    for. */
template <bool Nuclear, typename DriveAt>
VARN_INLINE_INTO_CLONES void clipSamplesOf(const ClipStage& stage, float* samples, int numSamples, DriveAt driveAt) noexcept
{
    constexpr float k = Nuclear ? 4.0f : 1.0f;
    constexpr float s = Nuclear ? 0.9091f : 1.0f;
    const float kb = k * stage.bias;

    if (stage.clipType == 2)
    {
        // Subtracting the curve's value at the bias point removes the static offset the bias adds.
        const float offset = tanhRational(kb);
        for (int i = 0; i < numSamples; ++i)
            samples[i] = s * (tanhRational(k * samples[i] * driveAt(i) + kb) - offset);
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = s * tanhRational(k * samples[i] * driveAt(i) + kb);
    }
}

template <typename DriveAt>
VARN_INLINE_INTO_CLONES void clipSamples(const ClipStage& stage, float* samples, int numSamples, DriveAt driveAt) noexcept
{
    if (stage.engine == ParametricPreamp::nuclear)
        clipSamplesOf<true>(stage, samples, numSamples, driveAt);
    else
        clipSamplesOf<false>(stage, samples, numSamples, driveAt);
}

#if defined(__GNUC__)
/** clipSamples over four samples side by side in vector lanes, the same arithmetic. */
template <bool Nuclear>
VARN_INLINE_INTO_CLONES FourFloats clipFourOf(const ClipStage& stage, FourFloats x, FourFloats drives) noexcept
{
    constexpr float k = Nuclear ? 4.0f : 1.0f;
    constexpr float s = Nuclear ? 0.9091f : 1.0f;
    const float kb = k * stage.bias;
    auto y = Kordo::Engine::tanhRationalLanes(k * x * drives + kb);
    // The offset in lanes as well: the same value as tanhRational's, with one minimum or maximum
    // per bound where the scalar form holds its argument through integer selects.
    if (stage.clipType == 2)
        y = y - Kordo::Engine::tanhRationalLanes(FourFloats {} + kb);
    return s * y;
}

VARN_INLINE_INTO_CLONES FourFloats clipFour(const ClipStage& stage, FourFloats x, FourFloats drives) noexcept
{
    return stage.engine == ParametricPreamp::nuclear ? clipFourOf<true>(stage, x, drives) : clipFourOf<false>(stage, x, drives);
}
#endif

/** The hot input stage's soft curve. */
VARN_AMP_LANE_CLONES void shapePreampInput(float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = 1.4f * tanhRational(0.7f * samples[i]);
}

/** The level followers that drive the bias: whether the fast one rises or falls flips with the
    waveform, so it steps without a branch (AttackReleaseStep); the slow one smooths it. Both are
    recurrences, one multiply-add each per sample where the processor fuses them. */
VARN_INLINE_INTO_CLONES void followLevel(const Kordo::Engine::AttackReleaseStep& step, float smoothCoeff,
                                         const float* samples, int numSamples, float& fastRef, float& slowRef) noexcept
{
    const float smoothKeep = 1.0f - smoothCoeff;
    float fast = fastRef, slow = slowRef;
    for (int i = 0; i < numSamples; ++i)
    {
        fast = step(fast, std::abs(samples[i]));
        slow = slow * smoothKeep + fast * smoothCoeff;
    }
    fastRef = fast;
    slowRef = slow;
}

VARN_VECTOR_CLONES void followPreampLevel(const Kordo::Engine::AttackReleaseStep& step, float smoothCoeff,
                                          const float* samples, int numSamples, float& fastRef, float& slowRef) noexcept
{
    followLevel(step, smoothCoeff, samples, numSamples, fastRef, slowRef);
}

/** What the engine and the gain make of the input stage. */
struct InputStage
{
    enum Shape { linear, scaled, curved } shape = linear;
    float biasScale = 0.08f;
    bool padStages = false;
};

InputStage chooseInputStage(std::int32_t engine, float gain) noexcept
{
    if (engine == ParametricPreamp::nuclear)
        return { InputStage::scaled, 0.12f, false };
    if (engine == ParametricPreamp::hotRod)
        return { InputStage::curved, 0.12f, false };
    if (gain > boutiqueHotInputGain)
        return { InputStage::curved, 0.08f, true };
    return {};
}

/** std::min(x, limit) as one minimum instruction where the processor has it (minss gives its
    first operand when it is the smaller, its second otherwise: std::min's rule, NaN included).
    Written plainly, GCC makes a compare and a blend of it, which the slow level's way to the clip
    stages' bias waits for twice as long. */
inline float atMost(float x, float limit) noexcept
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_min_ss(_mm_set_ss(limit), _mm_set_ss(x)));
#else
    return std::min(x, limit);
#endif
}

/** Keeps the followers' new values, limited; a non-finite level would otherwise stick in them for
    good. */
VARN_INLINE_INTO_CLONES void keepLevels(ParametricPreamp& p, float fast, float slow) noexcept
{
    p.envelopeFast = std::isfinite(fast) ? atMost(fast, 2.0f) : 0.0f;
    p.envelopeSlow = std::isfinite(slow) ? atMost(slow, 2.0f) : 0.0f;
}

/** The level followers and the clip stages over the samples of one block, in pieces that end on
    the bias grid (see ParametricPreamp::biasInterval): each piece is clipped with the bias of the
    level taken at its grid step, so a sample meets the same bias whatever blocks the host cuts
    the stream into. clipPiece (piece, length, bias) runs the stages, or is not called when no
    stage runs. follow is the followers' pass (followLevel, or its vector clones for long blocks). */
template <typename Follow, typename ClipPiece>
VARN_INLINE_INTO_CLONES void followAndClip(ParametricPreamp& p, const InputStage& input, float* x, int n,
                                           Follow&& follow, ClipPiece&& clipPiece) noexcept
{
    const auto step = Kordo::Engine::AttackReleaseStep::fromCoefficients(p.attackCoeff, p.releaseCoeff);
    const bool clipping = p.gain > cleanGainLimit && p.numStages > 0;
    const float biasScale = input.biasScale * p.biasAmount;
    float fast = p.envelopeFast, slow = p.envelopeSlow;
    for (int start = 0; start < n;)
    {
        const int length = std::min(n - start, ParametricPreamp::biasInterval - p.biasPhase);
        follow(step, p.smoothCoeff, x + start, length, fast, slow);
        if (clipping)
            clipPiece(x + start, length, biasScale * p.biasLevel);
        start += length;
        p.biasPhase += length;
        if (p.biasPhase == ParametricPreamp::biasInterval)
        {
            p.biasPhase = 0;
            keepLevels(p, fast, slow);
            fast = p.envelopeFast;
            slow = p.envelopeSlow;
            p.biasLevel = p.envelopeSlow;
        }
    }
    p.envelopeFast = fast;
    p.envelopeSlow = slow;
    if (! clipping)
        p.stageDrive.skip(n); // no stage runs, but the drive still arrives where the knob put it
}

/** The whole chain over a few samples (small host blocks at the oversampled rate), in one pass
    per step with everything built in here: run as for a long block, each step would cost more in
    its calls, set-up and checks than in its arithmetic. The same steps in the same order. */
VARN_INLINE_INTO_CLONES void runShortBlock(ParametricPreamp& p, float* x, int n) noexcept
{
    if (p.preEqHighPassEnabled)
        p.preEqHighPass.processShort(x, n);
    p.preEqPeak1.processShort(x, n);
    p.preEqPeak2.processShort(x, n);
    p.preEqLowShelf.processShort(x, n);

    const InputStage input = chooseInputStage(p.engine, p.gain);
    if (input.shape == InputStage::scaled)
        for (int i = 0; i < n; ++i)
            x[i] *= 2.5f;
    else if (input.shape == InputStage::curved)
        for (int i = 0; i < n; ++i)
            x[i] = 1.4f * tanhRational(0.7f * x[i]);

    // No switch of the denormal mode here, unlike a long block: over a few samples denormals
    // cannot cost much, the low-passes flush their tiny states anyway, and the switch and its
    // restore cost more than this block's curves.
    followAndClip(p, input, x, n, followLevel, [&p, &input](float* piece, int length, float bias) {
        const bool ramping = p.stageDrive.isSmoothing();
        float drives[MultiModeSvf::shortLength];
        if (ramping)
            for (int i = 0; i < length; ++i)
                drives[i] = p.stageDrive.getNextValue();
        const int numStages = std::min(p.numStages, ParametricPreamp::maxStages);
        for (int j = 0; j < numStages; ++j)
        {
            auto& stage = p.stages[static_cast<size_t>(j)];
            stage.bias = bias;
            if (j > 0 && input.padStages)
                for (int i = 0; i < length; ++i)
                    piece[i] *= boutiqueStagePad;
            if (ramping)
                clipSamples(stage, piece, length, [&drives](int i) { return drives[i]; });
            else
                clipSamples(stage, piece, length, [d = stage.drive](int) { return d; });
            if (stage.lowPassEnabled)
                stage.lowPass.processShort(piece, length);
        }
    });

    p.toneBass.processShort(x, n);
    p.toneMid.processShort(x, n);
    p.toneTreble.processShort(x, n);
    p.tonePresence.processShort(x, n);
    if (p.deepEnabled)
        p.deepFilter.processShort(x, n);
}

#if defined(__GNUC__)
/** runShortBlock and the DC blocker over a host sample at 4x, the four samples in one vector
    from the first filter to the last: the same steps in the same order, and the same samples,
    with nothing handed on through memory but the followers' input. */
VARN_INLINE_INTO_CLONES void runFourSamples(ParametricPreamp& p, float* x) noexcept
{
    FourFloats v = Kordo::Engine::loadFour(x);
    // Held in a register from here: kept as a copy on the stack, the first filter would read its
    // samples back from there and the chain would wait twice for a store to come back.
#if defined(__SSE__)
    asm("" : "+x"(v));
#endif
    bool scrubbed = false;
    if (p.preEqHighPassEnabled)
        v = filterFourLanesInChain(p.preEqHighPass, v, scrubbed);
    v = filterFourLanesInChain(p.preEqPeak1, v, scrubbed);
    v = filterFourLanesInChain(p.preEqPeak2, v, scrubbed);
    v = filterFourLanesInChain(p.preEqLowShelf, v, scrubbed);

    const InputStage input = chooseInputStage(p.engine, p.gain);
    if (input.shape == InputStage::scaled)
        v *= 2.5f;
    else if (input.shape == InputStage::curved)
        v = 1.4f * Kordo::Engine::tanhRationalLanes(0.7f * v);

    float levels[4];
    Kordo::Engine::storeFour(levels, v);
    // The four samples lie within one stretch of the bias grid (its steps fall on multiples of
    // four, see processShortBlock): the bias is the one taken at its step.
    const float bias = input.biasScale * p.biasAmount * p.biasLevel;
    float fast = p.envelopeFast, slow = p.envelopeSlow;
    followLevel(Kordo::Engine::AttackReleaseStep::fromCoefficients(p.attackCoeff, p.releaseCoeff), p.smoothCoeff,
                levels, 4, fast, slow);
    p.envelopeFast = fast;
    p.envelopeSlow = slow;
    p.biasPhase += 4;
    if (p.biasPhase == ParametricPreamp::biasInterval)
    {
        p.biasPhase = 0;
        keepLevels(p, fast, slow);
        p.biasLevel = p.envelopeSlow;
    }

    if (p.gain > cleanGainLimit && p.numStages > 0)
    {
        // No switch of the denormal mode, as in runShortBlock.
        const bool ramping = p.stageDrive.isSmoothing();
        float drives[4];
        if (ramping)
            for (int i = 0; i < 4; ++i)
                drives[i] = p.stageDrive.getNextValue();
        const int numStages = std::min(p.numStages, ParametricPreamp::maxStages);
        for (int j = 0; j < numStages; ++j)
        {
            auto& stage = p.stages[static_cast<size_t>(j)];
            // The bias is spread over the lanes here, stage by stage, from a register: spread once
            // ahead of the loop, the four copies are kept on the stack, and the first stage, which
            // waits for the bias, would wait for that store to come back as well.
            float stageBias = bias;
#if defined(__SSE__)
            asm volatile("" : "+x"(stageBias));
#endif
            stage.bias = stageBias;
            if (j > 0 && input.padStages)
                v *= boutiqueStagePad;
            v = clipFour(stage, v, ramping ? Kordo::Engine::loadFour(drives) : FourFloats {} + stage.drive);
            if (stage.lowPassEnabled)
                v = filterFourLanes(stage.lowPass, v);
        }
    }
    else
    {
        p.stageDrive.skip(4);
    }

    scrubbed = false;
    v = filterFourLanesInChain(p.toneBass, v, scrubbed);
    v = filterFourLanesInChain(p.toneMid, v, scrubbed);
    v = filterFourLanesInChain(p.toneTreble, v, scrubbed);
    v = filterFourLanesInChain(p.tonePresence, v, scrubbed);
    if (p.deepEnabled)
        v = filterFourLanesInChain(p.deepFilter, v, scrubbed);
    Kordo::Engine::storeFour(x, p.dcBlocker.processFour(v));
}
#endif

VARN_AMP_LANE_CLONES void processShortBlock(ParametricPreamp& p, float* x, int n) noexcept
{
#if defined(__GNUC__)
    // A host sample at 4x, all of it between two steps of the bias grid (a factor changed while
    // playing may leave the grid between them: then the general path splits the four).
    if (n == 4 && p.biasPhase % 4 == 0)
    {
        runFourSamples(p, x);
        return;
    }
#endif
    runShortBlock(p, x, n);
    p.dcBlocker.process(x, n);
}
} // namespace

void ClipStage::configure(int newClipType, int numStages, float preampGain, float lowPassHz, double newSampleRate) noexcept
{
    const float g = std::isfinite(preampGain) ? preampGain : 0.0f;
    drive = std::pow(std::pow(100.0f, g), 1.0f / static_cast<float>(std::max(1, numStages)));
    if (! std::isfinite(drive))
        drive = 1.0f;

    clipType = newClipType;
    sampleRate = newSampleRate;

    if (lowPassHz > 0.0f)
    {
        lowPass.setup(MultiModeSvf::lowPass, lowPassHz, butterworthQ, 0.0, sampleRate);
        lowPassEnabled = true;
    }
    else
    {
        lowPassEnabled = false;
    }
}

// Eight-lane vectors halve the cost of the curve where the processor has them.
VARN_AMP_LANE_CLONES void ClipStage::clip(float* samples, int numSamples) const noexcept
{
    const float d = drive;
    clipSamples(*this, samples, numSamples, [d](int) { return d; });
}

VARN_AMP_LANE_CLONES void ClipStage::clip(float* samples, int numSamples, const float* drives) const noexcept
{
    clipSamples(*this, samples, numSamples, [drives](int i) { return drives[i]; });
}

void ClipStage::process(float* samples, int numSamples) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    clip(samples, numSamples);
    if (lowPassEnabled)
        lowPass.process(samples, numSamples);
}

void ClipStage::process(float* samples, int numSamples, const float* drives) noexcept
{
    juce::ScopedNoDenormals noDenormals;
    clip(samples, numSamples, drives);
    if (lowPassEnabled)
        lowPass.process(samples, numSamples);
}

void ParametricPreamp::updateParameters(const ParameterSnapshot& s, double sampleRate) noexcept
{
    gain = (s.ampBypass > 0.5f || s.preampBypass > 0.5f) ? 0.0f : s.preampGain;
    biasAmount = s.biasAmount;
    engine = s.nuclearMode;
    stringGauge = s.stringGauge;

    preEqHighPassEnabled = s.preEqHpfEnabled;
    if (preEqHighPassEnabled)
        preEqHighPass.setup(MultiModeSvf::highPass, s.preEqHpfFreq, butterworthQ, 0.0, sampleRate);

    preEqPeak1.setup(MultiModeSvf::bell, s.preEqP1Freq, s.preEqP1Q, s.preEqP1Gain, sampleRate);
    preEqPeak2.setup(MultiModeSvf::bell, s.preEqP2Freq, s.preEqP2Q, s.preEqP2Gain, sampleRate);

    // The string gauge tilts the low end by +-3 dB on top of the user's shelf.
    preEqLowShelf.setup(MultiModeSvf::lowShelf, s.preEqLsFreq, butterworthQ,
                        (static_cast<double>(stringGauge) - 0.5) * 6.0 + s.preEqLsGain, sampleRate);

    numStages = std::clamp(s.clipStages, 1, maxStages);

    for (int k = 1; k <= numStages; ++k)
    {
        auto& stage = stages[static_cast<size_t>(k - 1)];
        // The drive follows the snapshot's gain itself, not the bypass-zeroed one: a bypassed
        // preamp runs no stage, and must come back with the right drive.
        stage.configure((k % 2) == 1 ? 1 : 2, numStages, s.preampGain, s.interStageLpf, sampleRate);
        stage.engine = engine;
    }

    // Every running stage has the same drive; a new rate (the first update included) starts the
    // ramp afresh on it.
    varn::setTargetAtRate(stageDrive, driveRampRate, sampleRate, driveRampSeconds, stages[0].drive);

    toneBass.setup(MultiModeSvf::lowShelf, s.tsBassFreq, butterworthQ, toneStackDb(s.tsBass), sampleRate);
    toneMid.setup(MultiModeSvf::bell, s.tsMidFreq, s.tsMidQ, toneStackDb(s.tsMid), sampleRate);
    toneTreble.setup(MultiModeSvf::highShelf, s.tsTrebleFreq, butterworthQ, toneStackDb(s.tsTreble), sampleRate);
    tonePresence.setup(MultiModeSvf::highShelf, 2.0 * static_cast<double>(s.tsTrebleFreq), butterworthQ,
                       toneStackDb(s.tsPresence), sampleRate);

    deepEnabled = s.deepEnabled;
    if (deepEnabled)
        deepFilter.setup(MultiModeSvf::lowShelf, s.deepFreq, s.deepQ, s.deepGain, sampleRate);

    dcBlocker.setSampleRate(sampleRate);

    const auto rate = static_cast<float>(sampleRate);
    attackCoeff = 1.0f - std::exp(-1.0f / (0.010f * rate));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.120f * rate));
    const float smoothHz = engine == boutique ? 15.0f : 5.0f;
    smoothCoeff = 1.0f - std::exp(-juce::MathConstants<float>::twoPi * smoothHz / rate);
}

void ParametricPreamp::process(float* samples, int numSamples) noexcept
{
    if (samples == nullptr || numSamples <= 0)
        return;

    if (numSamples < MultiModeSvf::shortLength)
    {
        processShortBlock(*this, samples, numSamples);
        return;
    }

    MultiModeSvf* const preEq[] = { preEqHighPassEnabled ? &preEqHighPass : nullptr, &preEqPeak1, &preEqPeak2, &preEqLowShelf };
    Kordo::Engine::processSvfCascade(preEq, samples, numSamples);

    const InputStage input = chooseInputStage(engine, gain);
    if (input.shape == InputStage::scaled)
        juce::FloatVectorOperations::multiply(samples, 2.5f, numSamples);
    else if (input.shape == InputStage::curved)
        shapePreampInput(samples, numSamples);

    // Each piece of the bias grid runs through the stages whole (they are causal, so that is the
    // block at once), with the drives of its samples while the drive glides.
    const float pad = input.padStages ? boutiqueStagePad : 1.0f;
    followAndClip(*this, input, samples, numSamples, followPreampLevel, [this, pad](float* piece, int n, float bias) {
        for (int i = 0; i < numStages; ++i)
            stages[static_cast<size_t>(i)].bias = bias;
        if (! stageDrive.isSmoothing())
        {
            processClipStagesPipelined(stages.data(), numStages, pad, piece, n);
            return;
        }
        // The ramp steps on a copy held in registers: stepped in place, its value would go
        // through memory on every sample.
        float drives[biasInterval];
        auto ramp = stageDrive;
        for (int j = 0; j < n; ++j)
            drives[j] = ramp.getNextValue();
        stageDrive = ramp;
        processClipStagesPipelined(stages.data(), numStages, pad, piece, n, drives);
    });

    MultiModeSvf* const toneStack[] = { &toneBass, &toneMid, &toneTreble, &tonePresence, deepEnabled ? &deepFilter : nullptr };
    Kordo::Engine::processSvfCascade(toneStack, samples, numSamples);
    dcBlocker.process(samples, numSamples);
}

void ParametricPreamp::reset() noexcept
{
    preEqHighPass.reset();
    preEqPeak1.reset();
    preEqPeak2.reset();
    preEqLowShelf.reset();
    for (auto& stage : stages)
    {
        stage.lowPass.reset();
        stage.bias = 0.0f;
    }
    toneBass.reset();
    toneMid.reset();
    toneTreble.reset();
    tonePresence.reset();
    deepFilter.reset();
    dcBlocker.reset();
    envelopeFast = 0.0f;
    envelopeSlow = 0.0f;
    biasLevel = 0.0f;
    biasPhase = 0;
    stageDrive.setCurrentAndTargetValue(stageDrive.getTargetValue());
}
} // namespace Kordo::DSP
