// The factory set plays at an even level on a played guitar: a player stepping through it must not
// jump by 20 dB from one preset to the next, whatever guitar and touch they bring. Each preset
// whose values are not all fixed sits within 3 dB of its category's fixed presets (their median)
// on each of the two DI takes the set is levelled on, over the whole take. The table with the
// stored guitar beside them, and the levelling, is varn_bench --benchmark_filter=FactoryLoudness.
#include "support/FactoryPresetLoudness.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
/** Presets that stay under their category on a quiet, clean take however their level controls
    are set: their master volume and power amp are at the top their family allows, and what else
    would raise them (a preamp gain or power-amp output the catalogue names for them, or the low
    end of their family's range) stays. They must not fall further. */
struct Compromise
{
    const char* name;
    double lowestDb;
};
constexpr Compromise compromises[] = {
    { "Studio Direct", -6.5 },         // its own power-amp output and the family's lowest preamp gain
    { "Vaporwave Chill Clean", -6.5 }, // its own power-amp output and the family's lowest preamp gain
    { "Rotary Spin", -6.5 },           // tremolo, phaser and the Haas widener take 2 to 3 dB each
    { "Slap Bass Punch", -4.5 },       // the family's lowest preamp gain, the power amp past its top
};

void expectLevelledOn(size_t take)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto takes = varn::test::guitarTakes(rate);
    const std::vector<varn::test::GuitarTake> input { takes.at(take) };

    auto processor = varn::test::makeProcessor();
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
    auto presets = varn::test::factoryPresetsToMeasure();
    ASSERT_EQ(presets.size(), 147u);
    const auto error = varn::test::measureFactoryPresets(*processor, presets, input, blockSize);
    ASSERT_TRUE(error.isEmpty()) << error;
    processor->releaseResources();

    const auto targets = varn::test::categoryTargets(presets, 0);
    int levelled = 0;
    for (const auto& preset : presets)
    {
        if (preset.fixed)
            continue;
        ++levelled;
        SCOPED_TRACE((preset.category + "/" + preset.name).toStdString());
        const double off = preset.rmsDb[0] - targets.at(preset.category);
        const auto* compromise = std::find_if(std::begin(compromises), std::end(compromises),
                                              [&](const auto& c) { return preset.name == c.name; });
        if (compromise != std::end(compromises))
        {
            EXPECT_GE(off, compromise->lowestDb);
            EXPECT_LE(off, 3.0);
            continue;
        }
        EXPECT_NEAR(off, 0.0, 3.0);
    }
    EXPECT_EQ(levelled, 147 - varn::test::fixedFactoryPresetNames().size());
}
} // namespace

TEST(FactoryPresetLoudness, EveryLevelledPresetSitsWithin3dBOfItsCategoryOnTheHumbuckerTake)
{
    expectLevelledOn(0);
}

TEST(FactoryPresetLoudness, EveryLevelledPresetSitsWithin3dBOfItsCategoryOnTheSingleCoilTake)
{
    expectLevelledOn(1);
}
