#include "dsp/amp/NoiseGate.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
/** One-pole coefficient for a time constant given as a number of samples. */
float smoothingCoefficient(double timeInSamples) noexcept
{
    return 1.0f - std::exp(-1.0f / static_cast<float>(timeInSamples));
}
} // namespace

void NoiseGate::updateParameters(float thresholdDb, float attackMs, float releaseMs, bool shouldBeEnabled,
                                 double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    openThreshold = std::pow(10.0f, thresholdDb / 20.0f);
    closeThreshold = std::pow(10.0f, (thresholdDb - 4.5f) / 20.0f);
    attackCoeff = smoothingCoefficient(attackMs * sampleRate / 1000.0);
    releaseCoeff = smoothingCoefficient(releaseMs * sampleRate / 1000.0);
    detectorAttackCoeff = smoothingCoefficient(static_cast<double>(0.001f) * sampleRate);
    detectorReleaseCoeff = smoothingCoefficient(static_cast<double>(0.018f) * sampleRate);
    enabled = shouldBeEnabled;
}

void NoiseGate::clearDetector() noexcept
{
    squares.fill(0.0f);
    ringIndex = 0;
    runningSum = 0.0;
    holdCounter = 0;
}

void NoiseGate::reset() noexcept
{
    clearDetector();
    envelope = 0.0f;
    gain = 0.0f;
    open = false;
}

void NoiseGate::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0)
        return;

    const int holdSamples = getHoldSamples();
    constexpr double inverseWindow = 1.0 / windowSize;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float square = x * x;

        runningSum = std::max(runningSum - static_cast<double>(squares[static_cast<size_t>(ringIndex)]) + square, 0.0);
        squares[static_cast<size_t>(ringIndex)] = square;
        if (++ringIndex == windowSize)
        {
            ringIndex = 0;
            // Once per lap the sum is rebuilt from the ring, so rounding can never accumulate.
            double exact = 0.0;
            for (const float s : squares)
                exact += s;
            runningSum = exact;
        }

        auto rms = static_cast<float>(std::sqrt(runningSum * inverseWindow));

        if (! std::isfinite(rms))
        {
            // A non-finite sample would stay in the window for 1024 samples; start again from silence.
            clearDetector();
            open = false;
            gain = 0.0f;
            envelope = 0.0f;
            rms = 0.0f;
        }

        envelope += (rms - envelope) * (envelope < rms ? detectorAttackCoeff : detectorReleaseCoeff);

        float target = 0.0f;
        if (envelope >= openThreshold)
        {
            open = true;
            holdCounter = holdSamples;
            target = 1.0f;
        }
        else if (open)
        {
            if (holdCounter > 0)
            {
                --holdCounter;
                target = 1.0f;
            }
            else if (envelope < closeThreshold)
            {
                open = false;
            }
            else
            {
                target = 1.0f;
            }
        }

        gain += (target - gain) * (gain < target ? attackCoeff : releaseCoeff);
        samples[i] = x * gain;
    }
}
} // namespace Kordo::DSP
