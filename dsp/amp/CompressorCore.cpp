#include "dsp/amp/CompressorCore.h"

#include "engine/FastMath.h"
#include "engine/SampleBits.h"
#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float decibelsPerNeper = 8.68588963806503655f; // 20 / ln 10
constexpr float nepersPerDecibel = 0.115129254649702284f; // ln 10 / 20
} // namespace

CompressorCore::EffectiveTimes CompressorCore::effectiveTimes(int topology, float attackMs, float releaseMs) noexcept
{
    float a = attackMs;
    float r = releaseMs;
    switch (topology)
    {
        case 0: a = std::max(a, 8.0f); break;
        case 1: a = std::clamp(0.05f * a, 0.02f, 0.8f); break;
        case 2: a = std::max(a, 2.0f); break;
        case 3:
            r = std::max(r, 120.0f);
            a = std::max(a, 5.0f);
            break;
        default: break;
    }
    return { a, r, std::max(800.0f, 4.0f * r) };
}

float CompressorCore::wantedReductionDb(int topology, float over, float slope) noexcept
{
    switch (topology)
    {
        case 0:
        {
            const float k = over + 6.0f; // 12 dB soft knee
            return k <= 0.0f ? 0.0f : (k < 12.0f ? slope * k * k / 24.0f : slope * over);
        }
        case 1:
            return over > 0.0f ? slope * over : 0.0f;
        case 2:
        {
            const float k = over + 3.0f; // 6 dB soft knee
            return k <= 0.0f ? 0.0f : (k < 6.0f ? slope * k * k / 12.0f : slope * over);
        }
        default:
            return over > -6.0f ? 12.0f * Engine::tanhFast(std::max(over + 6.0f, 0.0f) / 12.0f) * slope : 0.0f;
    }
}

void CompressorCore::prepare(int /*blockSize*/, double newSampleRate) noexcept
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    makeupGain.reset(sampleRate, 0.02);
    thresholdRamp.reset(sampleRate, 0.02);
    ratioRamp.reset(sampleRate, 0.02);
    clearDetectorState();
    updateCoefficients();
}

void CompressorCore::clearDetectorState() noexcept
{
    detector = DetectorState {};
}

void CompressorCore::updateParameters(int newMode, float thresholdDb, float newRatio, float attackMs,
                                      float releaseMs, float makeupDb) noexcept
{
    mode = std::clamp(newMode, 0, 3);
    threshold = std::clamp(thresholdDb, -60.0f, 0.0f);
    ratio = std::max(newRatio, 1.0f);
    attack = std::max(attackMs, 0.01f);
    release = std::max(releaseMs, 1.0f);
    makeup = std::clamp(makeupDb, 0.0f, 24.0f);

    varn::setTargetIfChanged(makeupGain, std::pow(10.0f, 0.05f * makeup));
    if (rampsPrimed)
    {
        varn::setTargetIfChanged(thresholdRamp, threshold);
        varn::setTargetIfChanged(ratioRamp, ratio);
    }
    else
    {
        thresholdRamp.setCurrentAndTargetValue(threshold);
        ratioRamp.setCurrentAndTargetValue(ratio);
        rampsPrimed = true;
    }

    updateCoefficients();
}

void CompressorCore::updateCoefficients() noexcept
{
    const auto rate = static_cast<float>(sampleRate);
    const auto times = effectiveTimes(mode, attack, release);
    attackCoeff = std::exp(-1.0f / (0.001f * times.attackMs * rate));
    releaseCoeff = std::exp(-1.0f / (0.001f * times.releaseMs * rate));
    slowReleaseCoeff = std::exp(-1.0f / (0.001f * times.slowReleaseMs * rate));
    rmsCoeff = std::exp(-1.0f / (0.03f * rate));
    fetPole = std::exp(-628.31854f / rate);
    vcaPole = std::exp(-376.99112f / rate);
}

namespace
{
// The steps one sample goes through, shared by the chunk passes and the careful per-sample loop
// so both give the same bits.
inline float meanSquareStep(float meanSquare, float x, float keep) noexcept
{
    return keep * meanSquare + (1.0f - keep) * x * x;
}

inline float rootOfLarger(float a, float b) noexcept
{
    // The larger root is the root of the larger mean square: one square root, same value.
    const float largest = std::max(a, b);
    return largest > 0.0f ? std::sqrt(largest) : 0.0f;
}

inline float levelInDb(float level) noexcept
{
    // The inline logarithm stays within 2e-7 of the library's (a few millionths of a dB) at a
    // fraction of the cost.
    return level > 0.00001f ? decibelsPerNeper * Engine::lnPositive(level) : -100.0f;
}

inline float gainFor(float reductionDb) noexcept
{
    // 10^(-reduction / 20) as e^(-reduction ln10 / 20): the reduction is never negative, and the
    // inline exponential (within 2.5e-7) leaves the gain pass without a library call.
    return Engine::selectBits(reductionDb < 100.0f, Engine::expNonPositive(-nepersPerDecibel * reductionDb), 0.0f);
}

inline float amountFor(float reductionDb) noexcept
{
    return std::clamp(reductionDb / 20.0f, 0.0f, 1.0f);
}

inline float optoColour(float y, float amount, float& lowPass) noexcept
{
    const float z = y + 0.04f * amount * y * y;
    lowPass += (0.3f * amount + 0.1f) * (z - lowPass);
    return (1.0f - 0.15f * amount) * z + 0.15f * amount * lowPass;
}

inline float driveFor(int mode, float amount) noexcept
{
    return mode == 1 ? 1.0f + 0.35f * amount : 1.0f + 0.2f * amount;
}

constexpr int chunkLength = 64;
} // namespace

template <bool Opto>
void CompressorCore::CoreSteps::envelopeStep(DetectorState& st, float wanted) const noexcept
{
    // Attack, release or the opto's slow release picked by selects rather than branches: rising
    // and falling alternate with the waveform, which a branch keeps guessing wrong.
    const bool rising = wanted > st.gainReduction;
    if constexpr (! Opto)
    {
        const float c = rising ? attackCoeff : releaseCoeff;
        st.gainReduction = (st.gainReduction - wanted) * c + wanted;
    }
    else
    {
        // The opto's choice of release waits on its memory of the step before: all three steps
        // are worked out and the result picked afterwards, so the choice runs beside the
        // arithmetic instead of in front of it.
        const bool fastRelease = st.gainReduction > 0.5f * st.optoMemory;
        const float distance = st.gainReduction - wanted;
        const float attacked = distance * attackCoeff + wanted;
        const float released = distance * releaseCoeff + wanted;
        const float slowlyReleased = distance * slowReleaseCoeff + wanted;
        const float falling = fastRelease ? released : slowlyReleased;
        st.gainReduction = rising ? attacked : falling;
        const float held = std::max(st.optoMemory, st.gainReduction);
        const float kept = st.gainReduction < 0.1f ? 0.0f : st.optoMemory;
        st.optoMemory = rising ? held : kept;
    }
}

void CompressorCore::CoreSteps::envelope(DetectorState& st, float wanted) const noexcept
{
    if (mode == 0)
        envelopeStep<true>(st, wanted);
    else
        envelopeStep<false>(st, wanted);
}

bool CompressorCore::channelStatesAlike(const DetectorState& st) noexcept
{
    return Engine::sameBits(st.meanSquares[0], st.meanSquares[1])
           && Engine::sameBits(st.detectorLowPass[0], st.detectorLowPass[1])
           && Engine::sameBits(st.optoLowPass[0], st.optoLowPass[1]);
}

template <int Mode, bool Same>
bool CompressorCore::runChunk(const CoreSteps& steps, DetectorState& st, const float* left, const float* right,
                              float* outLeft, float* outRight, int n, float thresholdDb, float slope) const noexcept
{
    // Pass by pass over the chunk: the detector's and the envelope's recursions each run in a
    // tight loop of their own, and the work between them (logarithm, curve, gain, drive) has no
    // sample-to-sample dependency, so it overlaps instead of lengthening the chain.
    float level[chunkLength], reduction[chunkLength], y0[chunkLength], y1[chunkLength];
    constexpr bool rmsDetector = Mode == 0 || Mode == 3;
    if constexpr (rmsDetector)
    {
        float ms0 = st.meanSquares[0], ms1 = st.meanSquares[1];
        if constexpr (Same)
            for (int i = 0; i < n; ++i)
                level[i] = ms1 = ms0 = meanSquareStep(ms0, left[i], rmsCoeff);
        else
            for (int i = 0; i < n; ++i)
            {
                ms0 = meanSquareStep(ms0, left[i], rmsCoeff);
                ms1 = meanSquareStep(ms1, right[i], rmsCoeff);
                level[i] = std::max(ms0, ms1);
            }
        st.meanSquares[0] = ms0;
        st.meanSquares[1] = ms1;
        for (int i = 0; i < n; ++i)
            level[i] = level[i] > 0.0f ? std::sqrt(level[i]) : 0.0f;
    }
    else
    {
        const float pole = Mode == 1 ? fetPole : vcaPole;
        float lp0 = st.detectorLowPass[0], lp1 = st.detectorLowPass[1];
        if constexpr (Same)
            for (int i = 0; i < n; ++i)
            {
                level[i] = std::abs(left[i] - lp0);
                lp1 = lp0 = left[i] * (1.0f - pole) + pole * lp0;
            }
        else
            for (int i = 0; i < n; ++i)
            {
                const float d0 = std::abs(left[i] - lp0);
                const float d1 = std::abs(right[i] - lp1);
                lp0 = left[i] * (1.0f - pole) + pole * lp0;
                lp1 = right[i] * (1.0f - pole) + pole * lp1;
                level[i] = std::max(d0, d1);
            }
        st.detectorLowPass[0] = lp0;
        st.detectorLowPass[1] = lp1;
    }

    for (int i = 0; i < n; ++i)
        reduction[i] = wantedReductionDb(Mode, levelInDb(level[i]) - thresholdDb, slope);

    for (int i = 0; i < n; ++i)
    {
        steps.envelopeStep<Mode == 0>(st, reduction[i]);
        reduction[i] = st.gainReduction;
    }

    // The right channel's passes are left out when it is the left's bits: its samples and
    // states would come out as the left's.
    for (int i = 0; i < n; ++i)
    {
        const float gain = gainFor(reduction[i]);
        y0[i] = left[i] * gain;
        if constexpr (! Same)
            y1[i] = right[i] * gain;
    }
    if constexpr (Mode == 0)
    {
        float lp0 = st.optoLowPass[0], lp1 = st.optoLowPass[1];
        for (int i = 0; i < n; ++i)
        {
            const float amount = amountFor(reduction[i]);
            y0[i] = optoColour(y0[i], amount, lp0);
            if constexpr (! Same)
                y1[i] = optoColour(y1[i], amount, lp1);
        }
        st.optoLowPass[0] = lp0;
        st.optoLowPass[1] = Same ? lp0 : lp1;
    }
    else if constexpr (Mode != 2)
    {
        for (int i = 0; i < n; ++i)
        {
            const float drive = driveFor(Mode, amountFor(reduction[i]));
            y0[i] = Engine::tanhFast(drive * y0[i]);
            if constexpr (! Same)
                y1[i] = Engine::tanhFast(drive * y1[i]);
        }
    }

    // Finite but huge samples can overflow the squares or the colour stage: such a chunk is
    // thrown away and run again sample by sample, which clears the state where it happens.
    if (Engine::anyNonFinite(level, n) || Engine::anyNonFinite(reduction, n) || Engine::anyNonFinite(y0, n)
        || (! Same && Engine::anyNonFinite(y1, n)))
        return false;

    const float* rightOut = Same ? y0 : y1;
    std::copy(y0, y0 + n, outLeft);
    if (outRight != nullptr)
        std::copy(rightOut, rightOut + n, outRight);
    return true;
}

template <bool Same>
bool CompressorCore::runChunkOfMode(const CoreSteps& steps, DetectorState& st, float* l, const float* r, float* outRight,
                                    int n, float thresholdDb, float slope) const noexcept
{
    switch (mode)
    {
        case 0: return runChunk<0, Same>(steps, st, l, r, l, outRight, n, thresholdDb, slope);
        case 1: return runChunk<1, Same>(steps, st, l, r, l, outRight, n, thresholdDb, slope);
        case 2: return runChunk<2, Same>(steps, st, l, r, l, outRight, n, thresholdDb, slope);
        default: return runChunk<3, Same>(steps, st, l, r, l, outRight, n, thresholdDb, slope);
    }
}

void CompressorCore::runCarefully(const CoreSteps& steps, DetectorState& st, float* left, float* right,
                                  bool writeRight, int n, bool gliding) noexcept
{
    const float pole = mode == 1 ? fetPole : vcaPole;
    const bool rmsDetector = mode == 0 || mode == 3;
    for (int i = 0; i < n; ++i)
    {
        const float thresholdDb = gliding ? thresholdRamp.getNextValue() : thresholdRamp.getTargetValue();
        const float currentRatio = std::max(gliding ? ratioRamp.getNextValue() : ratioRamp.getTargetValue(), 1.0f);
        const float makeupFactor = gliding ? makeupGain.getNextValue() : 1.0f;

        const float x[2] { left[i], right[i] };
        if (! std::isfinite(x[0]) || ! std::isfinite(x[1]))
        {
            // A non-finite input would otherwise stay in the detector and envelope for good.
            st = DetectorState {};
            left[i] = 0.0f;
            if (writeRight)
                right[i] = 0.0f;
            continue;
        }

        float level;
        if (rmsDetector)
        {
            for (int ch = 0; ch < 2; ++ch)
                st.meanSquares[ch] = meanSquareStep(st.meanSquares[ch], x[ch], rmsCoeff);
            level = rootOfLarger(st.meanSquares[0], st.meanSquares[1]);
        }
        else
        {
            float detected[2];
            for (int ch = 0; ch < 2; ++ch)
            {
                detected[ch] = std::abs(x[ch] - st.detectorLowPass[ch]);
                st.detectorLowPass[ch] = x[ch] * (1.0f - pole) + pole * st.detectorLowPass[ch];
            }
            level = std::max(detected[0], detected[1]);
        }

        const float slope = 1.0f - 1.0f / currentRatio;
        steps.envelope(st, wantedReductionDb(mode, levelInDb(level) - thresholdDb, slope));

        const float gain = gainFor(st.gainReduction);
        const float amount = amountFor(st.gainReduction);
        float y[2] { x[0] * gain, x[1] * gain };
        if (mode == 0)
            for (int ch = 0; ch < 2; ++ch)
                y[ch] = optoColour(y[ch], amount, st.optoLowPass[ch]);
        else if (mode != 2)
            for (auto& v : y)
                v = Engine::tanhFast(driveFor(mode, amount) * v);

        if (! std::isfinite(level) || ! std::isfinite(st.gainReduction) || ! std::isfinite(y[0]) || ! std::isfinite(y[1]))
        {
            // Finite but huge samples can overflow the squares or the colour stage.
            st = DetectorState {};
            y[0] = y[1] = 0.0f;
        }

        left[i] = makeupFactor * y[0];
        if (writeRight)
            right[i] = makeupFactor * y[1];
    }
}

void CompressorCore::process(juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const int numChannels = buffer.getNumChannels();
    numSamples = std::min(numSamples, buffer.getNumSamples());
    if (numSamples <= 0 || numChannels <= 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    float* left = buffer.getWritePointer(0);
    float* right = numChannels > 1 ? buffer.getWritePointer(1) : left;
    const bool writeRight = numChannels > 1;
    const CoreSteps steps { mode, attackCoeff, releaseCoeff, slowReleaseCoeff };

    DetectorState st = detector;
    const bool gliding = thresholdRamp.isSmoothing() || ratioRamp.isSmoothing() || makeupGain.isSmoothing();
    if (gliding)
    {
        // The ramps move on every sample while they glide (20 ms after a change).
        runCarefully(steps, st, left, right, writeRight, numSamples, true);
        detector = st;
        return;
    }

    // Settled ramps give their targets on every call: read them once.
    const float thresholdDb = thresholdRamp.getTargetValue();
    const float slope = 1.0f - 1.0f / std::max(ratioRamp.getTargetValue(), 1.0f);
    const float makeupFactor = makeupGain.getTargetValue();
    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min(chunkLength, numSamples - start);
        float* l = left + start;
        float* r = right + start;
        const DetectorState before = st;
        bool done = false;
        if (! Engine::anyNonFinite(l, n) && ! Engine::anyNonFinite(r, n))
        {
            float* outRight = writeRight ? r : nullptr;
            // Mono by construction (a mono buffer, or one signal on both sides since the chain's
            // start) is the common case: one channel's work then does for both. Not for the opto:
            // its envelope's chain sets its pace, and with the right channel's work gone around
            // it, it measured slower, not faster.
            const bool same = mode != 0 && (l == r || Engine::sameSampleBits(l, r, n)) && channelStatesAlike(st);
            done = same ? runChunkOfMode<true>(steps, st, l, r, outRight, n, thresholdDb, slope)
                        : runChunkOfMode<false>(steps, st, l, r, outRight, n, thresholdDb, slope);
        }
        if (! done)
        {
            st = before;
            runCarefully(steps, st, l, r, writeRight, n, false);
        }
        for (int i = 0; i < n; ++i)
            l[i] *= makeupFactor;
        if (writeRight)
            for (int i = 0; i < n; ++i)
                r[i] *= makeupFactor;
    }
    detector = st;
}
} // namespace Kordo::DSP
