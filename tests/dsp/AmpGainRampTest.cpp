// The preamp's drive and the power amp's gain glide to a new setting instead of jumping at the
// block edge, and a reset lands them exactly on their target: a module reset in the middle of a
// glide must play exactly like a fresh one set straight to the new value (the state round trip
// and the transition fade rely on it).
#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
constexpr double rampTestRate = 192000.0; // 48 kHz at the default 4x oversampling

std::vector<float> rampTestTone(int n)
{
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * i / rampTestRate));
    return v;
}

template <typename Module>
void expectGlideAndExactReset(float ParameterSnapshot::*gainField, float from, float to)
{
    ParameterSnapshot before, after;
    before.*gainField = from;
    after.*gainField = to;

    Module moved, fresh, jumped;
    moved.updateParameters(before, rampTestRate);
    auto warmUp = rampTestTone(4096);
    moved.process(warmUp.data(), static_cast<int>(warmUp.size()));
    moved.updateParameters(after, rampTestRate);
    fresh.updateParameters(after, rampTestRate);

    // Mid-glide the moved module still sounds between the settings, unlike one set straight to
    // the new value.
    auto gliding = rampTestTone(256);
    auto atTarget = gliding;
    moved.process(gliding.data(), 256);
    jumped = fresh;
    jumped.reset();
    jumped.process(atTarget.data(), 256);
    float difference = 0.0f;
    for (size_t i = 0; i < gliding.size(); ++i)
        difference = std::max(difference, std::abs(gliding[i] - atTarget[i]));
    EXPECT_GT(difference, 1.0e-3f) << "the gain jumped";

    moved.reset();
    fresh.reset();
    auto a = rampTestTone(8192);
    auto b = a;
    moved.process(a.data(), 8192);
    fresh.process(b.data(), 8192);
    EXPECT_EQ(a, b) << "a reset mid-glide left the ramp where it was";
}
} // namespace

TEST(AmpGainRamp, GainsGlideAndAResetLandsThemOnTheirTarget)
{
    expectGlideAndExactReset<Kordo::DSP::ParametricPreamp>(&ParameterSnapshot::preampGain, 0.3f, 0.9f);
    expectGlideAndExactReset<Kordo::DSP::ParametricPreamp>(&ParameterSnapshot::preampGain, 0.6f, 0.2f);
    expectGlideAndExactReset<Kordo::DSP::PowerAmpSimulator>(&ParameterSnapshot::paGain, 0.5f, 1.8f);
}
