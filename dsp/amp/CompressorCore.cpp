#include "dsp/amp/CompressorCore.h"

#include "engine/FastMath.h"
#include "engine/SmoothedValueRules.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float decibelsPerNeper = 8.68588963806503655f; // 20 / ln 10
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
    const bool rmsDetector = mode == 0 || mode == 3;
    const float pole = mode == 1 ? fetPole : vcaPole;

    DetectorState st = detector;
    // Settled ramps give their targets on every call: read them once, and leave the loop free of
    // the ramps' own stores.
    const bool gliding = thresholdRamp.isSmoothing() || ratioRamp.isSmoothing() || makeupGain.isSmoothing();
    const float settledThreshold = thresholdRamp.getTargetValue();
    const float settledRatio = ratioRamp.getTargetValue();
    const float settledMakeup = makeupGain.getTargetValue();
    for (int i = 0; i < numSamples; ++i)
    {
        const float thresholdDb = gliding ? thresholdRamp.getNextValue() : settledThreshold;
        const float currentRatio = std::max(gliding ? ratioRamp.getNextValue() : settledRatio, 1.0f);
        const float makeupFactor = gliding ? makeupGain.getNextValue() : settledMakeup;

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
                st.meanSquares[ch] = rmsCoeff * st.meanSquares[ch] + (1.0f - rmsCoeff) * x[ch] * x[ch];
            // The larger root is the root of the larger mean square: one square root, same value.
            const float largest = std::max(st.meanSquares[0], st.meanSquares[1]);
            level = largest > 0.0f ? std::sqrt(largest) : 0.0f;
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

        // The level in dB on every sample: the inline logarithm stays within 2e-7 of the library's
        // (a few millionths of a dB) at a fraction of the cost.
        const float levelDb = level > 0.00001f ? decibelsPerNeper * Engine::lnPositive(level) : -100.0f;
        const float over = levelDb - thresholdDb;
        const float slope = 1.0f - 1.0f / currentRatio;

        const float wanted = wantedReductionDb(mode, over, slope);

        // Attack, release or the opto's slow release picked by selects rather than branches:
        // rising and falling alternate with the waveform, which a branch keeps guessing wrong.
        const bool rising = wanted > st.gainReduction;
        const bool fastRelease = mode != 0 || st.gainReduction > 0.5f * st.optoMemory;
        const float releaseStep = fastRelease ? releaseCoeff : slowReleaseCoeff;
        const float c = rising ? attackCoeff : releaseStep;
        st.gainReduction = (st.gainReduction - wanted) * c + wanted;
        if (mode == 0)
        {
            const float held = std::max(st.optoMemory, st.gainReduction);
            const float released = st.gainReduction < 0.1f ? 0.0f : st.optoMemory;
            st.optoMemory = rising ? held : released;
        }

        const float gain = st.gainReduction < 100.0f ? std::pow(10.0f, -0.05f * st.gainReduction) : 0.0f;
        const float amount = std::clamp(st.gainReduction / 20.0f, 0.0f, 1.0f);

        float y[2] { x[0] * gain, x[1] * gain };
        switch (mode)
        {
            case 0:
                for (int ch = 0; ch < 2; ++ch)
                {
                    const float z = y[ch] + 0.04f * amount * y[ch] * y[ch];
                    st.optoLowPass[ch] += (0.3f * amount + 0.1f) * (z - st.optoLowPass[ch]);
                    y[ch] = (1.0f - 0.15f * amount) * z + 0.15f * amount * st.optoLowPass[ch];
                }
                break;
            case 1:
                for (auto& v : y)
                    v = Engine::tanhFast((1.0f + 0.35f * amount) * v);
                break;
            case 3:
                for (auto& v : y)
                    v = Engine::tanhFast((1.0f + 0.2f * amount) * v);
                break;
            default:
                break;
        }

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
    detector = st;
}
} // namespace Kordo::DSP
