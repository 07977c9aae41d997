#include "dsp/amp/NoiseGate.h"

#include "engine/FastMath.h"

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

    // The followers run in locals: kept in the members, each would be stored and loaded again on
    // every sample, since the samples are floats too.
    const auto detectorStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(detectorAttackCoeff, detectorReleaseCoeff);
    const auto gainStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(attackCoeff, releaseCoeff);
    double sum = runningSum;
    float env = envelope;
    float g = gain;
    int ring = ringIndex;
    int hold = holdCounter;
    bool isOpen = open;

    for (int i = 0; i < numSamples; ++i)
    {
        const float x = samples[i];
        const float square = x * x;

        // The sum may round a hair below 0 between rebuilds; only the value read is held at 0.
        sum += static_cast<double>(square) - static_cast<double>(squares[static_cast<size_t>(ring)]);
        squares[static_cast<size_t>(ring)] = square;
        if (++ring == windowSize)
        {
            ring = 0;
            // Once per lap the sum is rebuilt from the ring, so rounding can never accumulate.
            double exact = 0.0;
            for (const float s : squares)
                exact += s;
            sum = exact;
        }

        // A float root of the mean square: within one step of float rounding of the double root.
        float rms = std::sqrt(static_cast<float>(std::max(sum, 0.0) * inverseWindow));

        if (! std::isfinite(rms))
        {
            // A non-finite sample would stay in the window for 1024 samples; start again from silence.
            squares.fill(0.0f);
            ring = 0;
            sum = 0.0;
            hold = 0;
            isOpen = false;
            g = 0.0f;
            env = 0.0f;
            rms = 0.0f;
        }

        env = detectorStep(env, rms);

        float target = 0.0f;
        if (env >= openThreshold)
        {
            isOpen = true;
            hold = holdSamples;
            target = 1.0f;
        }
        else if (isOpen)
        {
            if (hold > 0)
            {
                --hold;
                target = 1.0f;
            }
            else if (env < closeThreshold)
            {
                isOpen = false;
            }
            else
            {
                target = 1.0f;
            }
        }

        g = gainStep(g, target);
        samples[i] = x * g;
    }

    runningSum = sum;
    envelope = env;
    gain = g;
    ringIndex = ring;
    holdCounter = hold;
    open = isOpen;
}
} // namespace Kordo::DSP
