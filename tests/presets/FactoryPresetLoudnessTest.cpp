// The factory set plays at an even level: a player stepping through it must not jump by 20 dB
// from one preset to the next. Each preset whose values are not all fixed sits within 3 dB of its
// category's fixed presets (their median), measured on two seconds of the guitar; the full table
// on eight seconds is varn_bench --benchmark_filter=FactoryLoudness.
#include "support/FactoryPresetLoudness.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

TEST(FactoryPresetLoudness, EveryLevelledPresetSitsWithin3dBOfItsCategory)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const std::vector<varn::test::GuitarTake> guitar { { "stored", varn::test::PluckedGuitarSignal::make(rate, 2.0) } };

    auto processor = varn::test::makeProcessor();
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);

    auto presets = varn::test::factoryPresetsToMeasure();
    ASSERT_EQ(presets.size(), 147u);
    const auto error = varn::test::measureFactoryPresets(*processor, presets, guitar, blockSize);
    ASSERT_TRUE(error.isEmpty()) << error;
    processor->releaseResources();

    const auto targets = varn::test::categoryTargets(presets, 0);
    // A swell that takes seconds to build plays below its level in the first two; it is levelled
    // on the eight seconds of the bench's table.
    const juce::StringArray slowSwells { "Frozen in Time" };
    int levelled = 0;
    for (const auto& preset : presets)
    {
        if (preset.fixed)
            continue;
        ++levelled;
        SCOPED_TRACE((preset.category + "/" + preset.name).toStdString());
        if (slowSwells.contains(preset.name))
        {
            EXPECT_LT(preset.rmsDb[0], targets.at(preset.category) + 3.0);
            continue;
        }
        EXPECT_NEAR(preset.rmsDb[0], targets.at(preset.category), 3.0);
    }
    EXPECT_EQ(levelled, 147 - varn::test::fixedFactoryPresetNames().size());
}
