#include "dsp/amp/AmpStageLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#if defined(__GNUC__)
using Kordo::Engine::MultiModeSvf;

// The amp's stages hand a host sample at 4x from filter to filter in one vector: every response,
// with a filter at exactly 0 dB among them, must give processShort's samples and states to the
// bit, through NaN, infinities, a value that overflows the filter, states small enough to flush
// and a retune halfway.
TEST(AmpStageLanes, FilterInLanesIsProcessShortToTheBit)
{
    struct Setting
    {
        int response;
        double hz, q, gainDb;
    };
    const Setting settings[] = {
        { MultiModeSvf::lowPass, 12000.0, 0.707, 0.0 },  { MultiModeSvf::highPass, 80.0, 0.707, 0.0 },
        { MultiModeSvf::bandPass, 900.0, 2.0, 0.0 },     { MultiModeSvf::notch, 3000.0, 1.0, 0.0 },
        { MultiModeSvf::bell, 700.0, 0.9, 6.0 },         { MultiModeSvf::bell, 700.0, 0.9, 0.0 },
        { MultiModeSvf::lowShelf, 120.0, 0.707, -4.0 },  { MultiModeSvf::highShelf, 5000.0, 0.707, 3.0 },
        { MultiModeSvf::highShelf, 5000.0, 0.707, 0.0 }, { MultiModeSvf::allPass, 2000.0, 0.707, 0.0 },
    };
    constexpr double rate = 192000.0;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    for (const auto& setting : settings)
    {
        SCOPED_TRACE(::testing::Message() << "response " << setting.response << ", " << setting.gainDb << " dB");
        MultiModeSvf inLanes, reference;
        inLanes.setup(setting.response, setting.hz, setting.q, setting.gainDb, rate);
        reference.setup(setting.response, setting.hz, setting.q, setting.gainDb, rate);
        for (int block = 0; block < 600; ++block)
        {
            if (block == 300)
            {
                inLanes.setup(setting.response, 1.7 * setting.hz, setting.q, setting.gainDb, rate);
                reference.setup(setting.response, 1.7 * setting.hz, setting.q, setting.gainDb, rate);
            }
            float x[4];
            for (int i = 0; i < 4; ++i)
            {
                const int n = 4 * block + i;
                x[i] = 0.8f * std::sin(0.013f * static_cast<float>(n)) + 0.2f * std::sin(0.41f * static_cast<float>(n));
            }
            if (block == 50)
                x[1] = nan;
            if (block == 120)
                x[3] = inf;
            if (block == 200)
                x[0] = -inf;
            if (block == 250)
                x[2] = 3.0e38f;
            if (block == 400)
            {
                // From silence, a tiny input leaves states the filter flushes.
                inLanes.reset();
                reference.reset();
                x[0] = x[1] = x[2] = x[3] = 1.0e-30f;
            }

            const auto lanes = Kordo::DSP::filterFourLanes(inLanes, Kordo::Engine::loadFour(x));
            reference.processShort(x, 4);
            float y[4];
            Kordo::Engine::storeFour(y, lanes);
            ASSERT_EQ(std::memcmp(x, y, sizeof x), 0) << "block " << block;
            ASSERT_EQ(std::memcmp(&inLanes.s1, &reference.s1, sizeof(float)), 0) << "block " << block;
            ASSERT_EQ(std::memcmp(&inLanes.s2, &reference.s2, sizeof(float)), 0) << "block " << block;
        }
    }
}
#endif
