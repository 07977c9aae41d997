#pragma once

#include <string>
#include <vector>

namespace varngen
{
constexpr int impulseSampleRate = 48000;
constexpr int impulseLength = 1024;

/** A stereo cabinet response: two microphones on the same speaker. */
struct StereoImpulse
{
    std::vector<double> left, right;
};

/** Designs the factory response for one impulse-response file name. The name carries the recipe:
    the family prefix picks the cabinet voicing, "EQ1" adds the family's post-EQ, "PhaseyN" adds N
    early reflections that comb the two microphones differently, and "SkewN" moves the cone and
    cabinet resonances to N percent of their frequency. Both channels are scaled together so the
    louder one peaks at exactly 1. */
StereoImpulse designCabinetImpulse(const std::string& fileName);
} // namespace varngen
