// What a player hears at the rig's output from guitar through the whole processor: no offset left
// by the asymmetric clip stages, and the cabinet's binaural image surviving the nodes after it.
#include "support/GuitarRender.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

struct Setting
{
    const char* id;
    float value;
};

std::vector<std::vector<float>> renderWith(const std::vector<Setting>& settings, double seconds)
{
    auto processor = varn::test::makeProcessor();
    for (const auto& setting : settings)
        varn::test::setParameterValue(*processor, setting.id, setting.value);
    return varn::test::renderGuitar(*processor, rate, block, seconds);
}

/** Energy of left minus right relative to the energy of left, in dB. */
double sideToLeftDb(const std::vector<std::vector<float>>& out)
{
    double left = 0.0, side = 0.0;
    for (size_t i = 0; i < out[0].size(); ++i)
    {
        left += static_cast<double>(out[0][i]) * out[0][i];
        const double d = static_cast<double>(out[0][i]) - out[1][i];
        side += d * d;
    }
    return 10.0 * std::log10(std::max(side, 1.0e-30) / std::max(left, 1.0e-30));
}
} // namespace

TEST(RigOutput, NoOffsetOverAnySecondOfPlayingWithTheCabinetBypassed)
{
    // The default amp: its biased clip stages leave an offset that follows the playing.
    const auto out = renderWith({ { "cabType", 0.0f } }, 4.0);
    const auto second = static_cast<size_t>(rate);
    double loudest = 0.0;
    for (const auto& channel : out)
        for (size_t start = 0; start + second <= channel.size(); start += second / 2)
        {
            double sum = 0.0, energy = 0.0;
            for (size_t i = start; i < start + second; ++i)
            {
                sum += channel[i];
                energy += static_cast<double>(channel[i]) * channel[i];
            }
            loudest = std::max(loudest, energy);
            EXPECT_LT(std::abs(sum / static_cast<double>(second)), 1.0e-4) << "second from sample " << start;
        }
    EXPECT_GT(loudest / static_cast<double>(second), 1.0e-4) << "the rig played nothing";
}

TEST(RigOutput, BinauralCabinetReachesTheOutputAsAStereoImage)
{
    const struct
    {
        const char* what;
        std::vector<Setting> settings;
        bool stereo;
    } cases[] {
        { "binaural off: dual mono", { { "binauralEnabled", 0.0f } }, false },
        { "binaural on", { { "binauralEnabled", 1.0f } }, true },
        { "binaural on, resonance tamer cutting",
          { { "binauralEnabled", 1.0f }, { "tamerHighEnabled", 1.0f }, { "tamerHighDepth", 18.0f }, { "tamerHighSens", 1.0f } },
          true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const double db = sideToLeftDb(renderWith(c.settings, 1.5));
        if (c.stereo)
            EXPECT_GT(db, -20.0);
        else
            EXPECT_LT(db, -120.0);
    }
}
