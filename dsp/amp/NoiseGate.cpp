#include "dsp/amp/NoiseGate.h"

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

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
    detectorStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(detectorAttackCoeff, detectorReleaseCoeff);
    gainStep = Kordo::Engine::AttackReleaseStep::fromCoefficients(attackCoeff, releaseCoeff);
    holdSamples = getHoldSamples();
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

/** The gate's running state, held in locals over a block: kept in the members, each would be
    stored and loaded again on every sample, since the samples are floats too. */
struct NoiseGate::Run
{
    double sum;
    float env, g;
    int ring, hold;
    bool isOpen;
};

inline NoiseGate::Run NoiseGate::startRun() const noexcept
{
    return { runningSum, envelope, gain, ringIndex, holdCounter, open };
}

inline void NoiseGate::endRun(const Run& run) noexcept
{
    runningSum = run.sum;
    envelope = run.env;
    gain = run.g;
    ringIndex = run.ring;
    holdCounter = run.hold;
    open = run.isOpen;
}

VARN_INLINE_INTO_CLONES float NoiseGate::step(Run& run, float x, int holdLength,
                                                            const Kordo::Engine::AttackReleaseStep& detectorFollow,
                                                            const Kordo::Engine::AttackReleaseStep& gainFollow) noexcept
{
    constexpr double inverseWindow = 1.0 / windowSize;
    const float square = x * x;

    // The sum may round a hair below 0 between rebuilds; only the value read is held at 0.
    run.sum += static_cast<double>(square) - static_cast<double>(squares[static_cast<size_t>(run.ring)]);
    squares[static_cast<size_t>(run.ring)] = square;
    if (++run.ring == windowSize)
    {
        run.ring = 0;
        // Once per lap the sum is rebuilt from the ring, so rounding can never accumulate.
        double exact = 0.0;
        for (const float s : squares)
            exact += s;
        run.sum = exact;
    }

    // A float root of the mean square: within one step of float rounding of the double root.
    float rms = std::sqrt(static_cast<float>(std::max(run.sum, 0.0) * inverseWindow));

    if (! std::isfinite(rms))
    {
        // A non-finite sample would stay in the window for 1024 samples; start again from silence.
        squares.fill(0.0f);
        run.ring = 0;
        run.sum = 0.0;
        run.hold = 0;
        run.isOpen = false;
        run.g = 0.0f;
        run.env = 0.0f;
        rms = 0.0f;
    }

    run.env = detectorFollow(run.env, rms);

    float target = 0.0f;
    if (run.env >= openThreshold)
    {
        run.isOpen = true;
        run.hold = holdLength;
        target = 1.0f;
    }
    else if (run.isOpen)
    {
        if (run.hold > 0)
        {
            --run.hold;
            target = 1.0f;
        }
        else if (run.env < closeThreshold)
        {
            run.isOpen = false;
        }
        else
        {
            target = 1.0f;
        }
    }

    run.g = gainFollow(run.g, target);
    return x * run.g;
}

void NoiseGate::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0)
        return;
    if (numSamples != 1)
    {
        processLonger(samples, numSamples);
        return;
    }
    // A host splitting at every sample: the one step, with none of the loop's set-up.
    auto run = startRun();
    samples[0] = step(run, samples[0], holdSamples, detectorStep, gainStep);
    endRun(run);
}

void NoiseGate::processLonger(float* samples, int numSamples) noexcept
{
    // Copies held in registers: read through the members, they would be loaded again on every
    // sample, since the samples are floats too.
    const int hold = holdSamples;
    const auto detector = detectorStep;
    const auto follower = gainStep;
    auto run = startRun();
    for (int i = 0; i < numSamples; ++i)
        samples[i] = step(run, samples[i], hold, detector, follower);
    endRun(run);
}
} // namespace Kordo::DSP
