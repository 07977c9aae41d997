// Both delays inside the real engine: the host's tempo and the sync divisions set the echo time.
#include "../processor/AmpEngineTestRig.h"
#include "DelaySignalKit.h"

#include <gtest/gtest.h>

using namespace ampengine_test;

TEST(StereoDelayEngine, SyncedEchoFollowsTheHostTempo)
{
    constexpr double rate = 44100.0;
    struct Case
    {
        const char* node;
        float hostBpm;
        long left, right;
    };
    // The first delay's "1/4", the second's default "1/8 D"; the right side is 2.5 ms later.
    for (const auto& c : { Case { "delay", 120.0f, 22050, 22160 }, Case { "delay", 90.0f, 29400, 29510 },
                           Case { "delay2", 120.0f, 16537, 16647 }, Case { "delay2", 160.0f, 12403, 12513 } })
    {
        SCOPED_TRACE(std::string(c.node) + " at " + std::to_string(c.hostBpm));
        auto s = transparentSnapshot();
        const bool first = std::string(c.node) == "delay";
        (first ? s.delayEnabled : s.delay2Enabled) = true;
        (first ? s.delaySync : s.delay2Sync) = true;
        (first ? s.delayMix : s.delay2Mix) = 1.0f;
        (first ? s.delayFeedback : s.delay2Feedback) = 0.0f;
        (first ? s.delayLowCut : s.delay2LowCut) = 20.0f;
        (first ? s.delayHighCut : s.delay2HighCut) = 20000.0f;
        auto engine = makeEngine(rate, 512, s, 100.0f);
        routeThroughNode(*engine, c.node);
        const auto [left, right] = impulseResponse(*engine, c.right + 512, c.hostBpm);

        // The mix ramps up from 0 over the first 20 ms, letting the dry impulse through; look past it.
        EXPECT_EQ(delay_kit::firstAbove(left, 1000, 1.0e-3f), c.left);
        EXPECT_EQ(delay_kit::firstAbove(right, 1000, 1.0e-3f), c.right);
    }
}
