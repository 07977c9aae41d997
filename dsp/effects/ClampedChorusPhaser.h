#pragma once

#include "dsp/effects/ClampedPhaser.h"

#include <juce_dsp/juce_dsp.h>

namespace Kordo::DSP
{
/** The framework's chorus as the engine drives it. Every value handed over is first clamped to
    the range the framework accepts (its setters assert outside it: a synced rate at a fast host
    tempo, a modulated depth) and remembered, so the settings in force can be read back. The
    feedback is never set and stays the framework's 0. */
class ClampedChorus : public juce::dsp::Chorus<float>
{
public:
    void setRate(float hz)
    {
        rate = juce::jlimit(0.0f, maxRateHz, hz);
        Chorus::setRate(rate);
    }

    void setDepth(float newDepth)
    {
        depth = juce::jlimit(0.0f, 1.0f, newDepth);
        Chorus::setDepth(depth);
    }

    void setCentreDelay(float ms)
    {
        centreDelayMs = juce::jlimit(0.0f, maxCentreDelayMs, ms);
        Chorus::setCentreDelay(centreDelayMs);
    }

    void setMix(float newMix)
    {
        mix = juce::jlimit(0.0f, 1.0f, newMix);
        Chorus::setMix(mix);
    }

    float getRate() const noexcept { return rate; }
    float getDepth() const noexcept { return depth; }
    float getCentreDelay() const noexcept { return centreDelayMs; }
    float getMix() const noexcept { return mix; }

    static constexpr float maxRateHz = 99.99f;        // the framework wants below 100 Hz
    static constexpr float maxCentreDelayMs = 99.99f; // and below 100 ms

private:
    // The framework's own defaults, in force until the engine first configures the chorus.
    float rate = 1.0f, depth = 0.25f, centreDelayMs = 7.0f, mix = 0.5f;
};

} // namespace Kordo::DSP
