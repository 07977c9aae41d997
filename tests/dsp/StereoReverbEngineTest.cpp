// Both reverbs inside the real engine: each node runs its own settings, the second reading the
// parameters of its own.
#include "../processor/AmpEngineTestRig.h"
#include "DelaySignalKit.h"

#include <gtest/gtest.h>

using namespace ampengine_test;

TEST(StereoReverbEngine, EachReverbNodeRunsItsOwnSpaceAndPreDelay)
{
    constexpr double rate = 44100.0;
    struct Case
    {
        const char* node;
        float preDelayMs;
        int preDelay;
    };
    for (const auto& c : { Case { "reverb", 0.0f, 1 }, Case { "reverb2", 100.0f, 4410 } })
    {
        SCOPED_TRACE(c.node);
        auto s = transparentSnapshot();
        const bool first = std::string(c.node) == "reverb";
        (first ? s.reverbEnabled : s.reverb2Enabled) = true;
        (first ? s.reverbType : s.reverb2Type) = 2;
        (first ? s.reverbMix : s.reverb2Mix) = 1.0f;
        (first ? s.reverbSize : s.reverb2Size) = 0.0f;
        (first ? s.reverbPreDelay : s.reverb2PreDelay) = c.preDelayMs;
        (first ? s.reverbLowCut : s.reverb2LowCut) = 20.0f;
        (first ? s.reverbHighCut : s.reverb2HighCut) = 20000.0f;
        auto engine = makeEngine(rate, 512, s, 120.0f);
        routeThroughNode(*engine, c.node);
        const auto [left, right] = impulseResponse(*engine, 8192, 120.0f);

        // The dry impulse at sample 0 passes while the mix ramps up, followed by the input stage's
        // DC-blocker tail of about 1e-3; the reflections stand well above it.
        // "Room" at size 0: early taps 71 and 139 samples behind the pre-delay.
        const int preDelay = engine->getReverb(first ? 0 : 1).preDelay;
        EXPECT_NEAR(preDelay, c.preDelay, 1); // the modulation road may round the milliseconds
        EXPECT_EQ(delay_kit::firstAbove(left, 1, 5.0e-3f), preDelay + 71);
        EXPECT_EQ(delay_kit::firstAbove(right, 1, 5.0e-3f), preDelay + 139);
    }
}
