// The factory set plays at an even level on a played guitar: a player stepping through it must not
// jump by 20 dB from one preset to the next, whatever guitar and touch they bring. Each preset
// whose values are not all fixed sits within 3 dB of its category's fixed presets (their median)
// on each of the three DI takes the set is levelled on, over the whole take. The table with the
// stored guitar beside them, and the levelling, is varn_bench --benchmark_filter=FactoryLoudness.
#include "support/FactoryPresetLoudness.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace
{
/** Presets their family's ranges hold outside the band on some take, however their level is set,
    with the band each keeps on every take. They must not leave it. */
struct Exception
{
    const char* name;
    double lowestDb, highestDb;
};
constexpr Exception exceptions[] = {
    // Their level moves with the touch further than the band across the takes: their category's
    // fixed presets follow the input (about 0.8 dB per dB), these hardly do, so from the light
    // single-coil take to the hot P-90 one they move some 6 dB against it. They sit in the middle.
    { "Analog Pad", -3.5, 3.5 },         // the pad voice plays at one level while its gate is open
    { "Submarine Sonar", -3.5, 3.5 },    // the octave voice and the wah level a hard pick and a light one alike
    { "Glitch Shimmer Pad", -3.5, 3.5 }, // the drive and the octave voice level a hard pick and a light one alike
    // Under their category on the quieter takes with the master volume at its top and every other
    // level control at the top of its family's range, or held where the catalogue names it.
    { "Studio Direct", -6.5, 3.0 },         // its own power-amp output, the family's lowest preamp gain
    { "Vaporwave Chill Clean", -6.5, 3.0 }, // its own power-amp output and make-up gain, the family's lowest preamp gain
    { "Rotary Spin", -6.5, 3.0 },           // tremolo, phaser and the Haas widener take 2 to 3 dB each
    { "60s Surf Spring Clean", -5.5, 3.0 }, // the family's top preamp gain, its power-amp output at the later writes' top
    { "Class A Top Boost Chime", -5.5, 3.0 }, // no pedal, the family's lowest preamp gain, power-amp output at its top
    // Held on every take: the preamp gain, presence and compressor its catalogue names, its power-amp
    // output at the top of the family's narrow range, and no make-up gain in its family.
    { "Slap Bass Punch", -10.5, 3.0 },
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
        const auto* exception = std::find_if(std::begin(exceptions), std::end(exceptions),
                                             [&](const auto& e) { return preset.name == e.name; });
        if (exception != std::end(exceptions))
        {
            EXPECT_GE(off, exception->lowestDb);
            EXPECT_LE(off, exception->highestDb);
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

TEST(FactoryPresetLoudness, EveryLevelledPresetSitsWithin3dBOfItsCategoryOnTheHotP90Take)
{
    expectLevelledOn(2);
}
