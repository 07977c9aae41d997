#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace varn
{
/** True when a and b are equal within float precision (absolute tolerance at the smallest
    normal float, relative tolerance at one epsilon). */
inline bool approximatelyEqualFloat(float a, float b) noexcept
{
    if (a == b)
        return true;
    const float diff = std::abs(a - b);
    return diff <= std::numeric_limits<float>::min()
        || diff <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

/** The rig's rule for gain ramps: a new target within float precision of the present target is
    ignored, so re-sending an unchanged value never restarts a ramp. Every ramp goes through here. */
template <typename SmoothedValueType>
void setTargetIfChanged(SmoothedValueType& ramp, float newTarget) noexcept
{
    if (approximatelyEqualFloat(newTarget, ramp.getTargetValue()))
        return;
    ramp.setTargetValue(newTarget);
}

/** For a module that learns its rate with every settings update: at a new rate (the first update
    included) the ramp is sized for `seconds` and lands on the target at once; at the same rate
    it moves towards the new target. */
template <typename SmoothedValueType>
void setTargetAtRate(SmoothedValueType& ramp, double& rampRate, double sampleRate, double seconds, float newTarget) noexcept
{
    if (sampleRate != rampRate)
    {
        rampRate = sampleRate;
        const double steps = std::floor(seconds * sampleRate);
        ramp.reset(std::isfinite(steps) && steps > 0.0 ? static_cast<int>(steps) : 0);
        ramp.setCurrentAndTargetValue(newTarget);
        return;
    }
    setTargetIfChanged(ramp, newTarget);
}
} // namespace varn
