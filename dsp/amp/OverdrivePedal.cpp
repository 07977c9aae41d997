#include "dsp/amp/OverdrivePedal.h"

#include "core/ParameterSnapshot.h"
#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;

// Strict comparison; a NaN difference does not count as a change.
bool movedBeyond(float a, float b, float threshold) noexcept
{
    return std::abs(a - b) > threshold;
}
} // namespace

float OverdrivePedal::hardClipCeiling() noexcept
{
    return std::tanh(1.5f * 0.8f);
}

void OverdrivePedal::updateParameters(const ParameterSnapshot& s, double sr) noexcept
{
    enabled = s.driveEnabled;
    const int previousType = driveType;
    driveType = s.driveType;
    gain = s.driveGain * 49.0f + 1.0f;
    tone = s.driveTone;

    const bool rateChanged = std::abs(sr - lastSampleRate) > 0.1;
    const bool typeChanged = driveType != previousType;

    if (driveType == hardOcd)
    {
        if (typeChanged || rateChanged)
        {
            tightFilter.setup(MultiModeSvf::highPass, 250.0, butterworthQ, 0.0, sr);
            midFilter.setup(MultiModeSvf::bell, 1000.0, 0.5, 3.0, sr);
        }
    }
    else if (driveType == greenScreamer)
    {
        if (typeChanged || rateChanged)
        {
            tightFilter.setup(MultiModeSvf::highPass, 720.0, butterworthQ, 0.0, sr);
            midFilter.setup(MultiModeSvf::bell, 1600.0, butterworthQ, 8.0, sr);
        }
    }
    else
    {
        // The fixed voicings never touch the remembered Standard values, so returning to
        // Standard always finds "changed type" and applies the current ones at once.
        if (typeChanged || rateChanged
            || movedBeyond(s.driveHpf, lastHpf, 0.1f)
            || movedBeyond(s.driveMidFreq, lastMidFreq, 0.1f)
            || movedBeyond(s.driveMidGain, lastMidGain, 0.01f)
            || movedBeyond(s.driveMidQ, lastMidQ, 0.01f))
        {
            tightFilter.setup(MultiModeSvf::highPass, s.driveHpf, butterworthQ, 0.0, sr);
            midFilter.setup(MultiModeSvf::bell, s.driveMidFreq, s.driveMidQ, s.driveMidGain, sr);
            lastHpf = s.driveHpf;
            lastMidFreq = s.driveMidFreq;
            lastMidGain = s.driveMidGain;
            lastMidQ = s.driveMidQ;
        }
    }

    const float toneFrequency = tone * 6600.0f + 600.0f;
    if (movedBeyond(toneFrequency, lastToneFrequency, 0.1f) || rateChanged)
    {
        toneFilter.setup(MultiModeSvf::lowPass, toneFrequency, butterworthQ, 0.0, sr);
        lastToneFrequency = toneFrequency;
    }

    lastSampleRate = sr;
}

void OverdrivePedal::reset() noexcept
{
    tightFilter.reset();
    midFilter.reset();
    toneFilter.reset();
}

void OverdrivePedal::process(float* samples, int numSamples) noexcept
{
    if (! enabled || samples == nullptr || numSamples <= 0)
        return;

    tightFilter.process(samples, numSamples);
    midFilter.process(samples, numSamples);

    // The inline tanh (within 2.5e-7 of the library's) has no call in it, so these loops vectorise.
    if (driveType == hardOcd)
    {
        // Clamped to the exact ceiling so the approximation never lets a peak past it.
        const float ceiling = hardClipCeiling();
        for (int i = 0; i < numSamples; ++i)
        {
            const float clipped = Engine::tanhFast(1.5f * std::clamp(gain * samples[i], -0.8f, 0.8f));
            samples[i] = std::clamp(clipped, -ceiling, ceiling);
        }
    }
    else
    {
        for (int i = 0; i < numSamples; ++i)
            samples[i] = Engine::tanhFast(gain * samples[i]);
    }

    toneFilter.process(samples, numSamples);
}
} // namespace Kordo::DSP
