/*
 * Constructs the processor directly and checks the name it reports.
 */
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

TEST(Processor, HasItsName)
{
    auto processor = std::make_unique<KordoAudioProcessor>();
    EXPECT_EQ(processor->getName(), "Varn Amp");
}
