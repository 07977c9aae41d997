#include "dsp/effects/DelayStages.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float twoPi = 6.283185307f;

float advance(float& phase, float increment) noexcept
{
    const float before = phase;
    phase += increment;
    if (phase > twoPi)
        phase -= twoPi;
    return before;
}

} // namespace

float WobbleLine::process(int channel, float sample, float distance) noexcept
{
    auto& line = lines[static_cast<size_t>(channel)];
    line[static_cast<size_t>(index)] = sample;
    used = std::max(used, index + 1);
    // The slot just written is one sample ahead of the read's reference point.
    const float read = DelayLine::readBehind(line, DelayLine::wrap(index + 1, span), distance + 1.0f, span);
    if (channel == 1)
        index = DelayLine::wrap(index + 1, span);
    return read;
}

void WobbleLine::clear() noexcept
{
    DelayLine::clear(lines, used);
    used = 0;
    index = 0;
}

void WobbleLine::setSampleRate(double sampleRate) noexcept
{
    const double samples = std::ceil(longestReadSeconds * sampleRate) + 4.0;
    span = std::isfinite(samples) ? static_cast<int>(std::clamp(samples, 8.0, double(DelayLine::length))) : DelayLine::length;
    // A ring that shrank (a new rate) starts over inside it; what it held stays within `used`.
    if (index >= span)
        index = 0;
}

void AnalogStage::setSampleRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    wobble.setSampleRate(newSampleRate);
    for (auto& b : band)
        b.setCorners(80.0, 2400.0, newSampleRate);
    lfoIncrement = static_cast<float>(twoPi * 0.6 / newSampleRate);
}

void AnalogStage::clear() noexcept
{
    wobble.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        band[ch].clear();
        smoothed[ch] = 0.0f;
    }
    lfoPhase[0] = 0.0f;
    lfoPhase[1] = 0.37f;
}

float AnalogStage::process(int channel, float sample) noexcept
{
    // The saturator bends the loud repeats but passes the quiet ones at unity: with its drive's
    // gain of 1.3 left in, every pass through the loop would gain more than the feedback takes
    // off, and the echoes would swell into a self-oscillation above what was played.
    const float saturated = std::tanh(1.3f * sample) * (1.0f / 1.3f);
    const float m = std::sin(advance(lfoPhase[channel], lfoIncrement));
    const float msPerSample = static_cast<float>(sampleRate / 1000.0);
    const float u = wobble.process(channel, saturated, msPerSample * (1.0f + 0.8f * m));

    const float y = band[channel].process(u);
    smoothed[channel] = 0.6f * y + 0.4f * smoothed[channel];
    return smoothed[channel];
}

void TapeStage::setSampleRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    wobble.setSampleRate(newSampleRate);
    for (auto& b : band)
        b.setCorners(60.0, 6000.0, newSampleRate);
    headBumpStep = static_cast<float>(1.0 - std::exp(-twoPi * 120.0 / newSampleRate));
    wowIncrement = static_cast<float>(twoPi * 0.4 / newSampleRate);
    flutterIncrement = static_cast<float>(twoPi * 3.5 / newSampleRate);
}

void TapeStage::clear() noexcept
{
    wobble.clear();
    for (int ch = 0; ch < 2; ++ch)
    {
        band[ch].clear();
        smoothed[ch] = 0.0f;
        headBump[ch] = 0.0f;
    }
    wowPhase[0] = 0.0f;
    wowPhase[1] = 0.25f;
    flutterPhase[0] = 0.0f;
    flutterPhase[1] = 0.5f;
}

float TapeStage::process(int channel, float sample) noexcept
{
    headBump[channel] += (sample - headBump[channel]) * headBumpStep;
    const float v = sample + 0.15f * headBump[channel];
    // Asymmetric, and at most unity gain on either side (see AnalogStage::process).
    const float saturated = (v > 0.0f ? std::tanh(1.4f * v) : 0.92f * std::tanh(1.1f * v)) * (1.0f / 1.4f);

    const float wow = std::sin(advance(wowPhase[channel], wowIncrement));
    const float flutter = std::sin(advance(flutterPhase[channel], flutterIncrement));
    const float msPerSample = static_cast<float>(sampleRate / 1000.0);
    const float u = wobble.process(channel, saturated, msPerSample * (2.5f + 1.5f * wow + 0.4f * flutter));

    const float y = band[channel].process(u);
    smoothed[channel] = 0.5f * y + 0.5f * smoothed[channel];
    return smoothed[channel];
}

void LoFiStage::setSampleRate(double newSampleRate) noexcept
{
    sampleRate = newSampleRate;
    for (auto& b : band)
        b.setCorners(60.0, 4500.0, newSampleRate);
    holdPeriod = std::max(1, static_cast<int>(newSampleRate / 11025.0));
}

void LoFiStage::clear() noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        band[ch].clear();
        held[ch] = 0.0f;
    }
}

float LoFiStage::process(int channel, float sample) noexcept
{
    if (++holdCounter[channel] >= holdPeriod)
    {
        holdCounter[channel] = 0;
        // 256 steps of the soft clip's range, truncated towards zero so that the smallest
        // values on either side fall to silence and a fading echo ends instead of leaving a
        // step behind for the loop to repeat; at the clip's unity gain (see AnalogStage).
        held[channel] = std::trunc(std::tanh(1.5f * sample) * 256.0f) / (256.0f * 1.5f);
    }
    return band[channel].process(held[channel]);
}
} // namespace Kordo::DSP
