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

/** Designs the factory response for one impulse-response file name from a model of what a
    microphone in front of a cabinet hears: the speaker (its resonance in the enclosure, the cone's
    break-up into rings that arrive late at the microphone, its modes and the steep fall above
    them), the enclosure (closed, or open with the rear wave coming round), the microphone (type,
    distance, place on the cone, angle) and a short room. The name carries the recipe: the family
    prefix picks the cabinet and its two microphones, "EQ1" adds the family's post-EQ, "PhaseyN"
    adds N nearby reflections that comb the two microphones differently, and "SkewN" moves the
    cone's break-up and modes to N percent of their frequency. The same name always gives the
    same samples. Both channels are scaled together so the louder one peaks at exactly 1. */
StereoImpulse designCabinetImpulse(const std::string& fileName);
} // namespace varngen
