// The factory cabinet catalogue and the embedded responses it names belong together.
#include "BinaryData.h"
#include "dsp/amp/FactoryCabinetCatalogue.h"

#include <gtest/gtest.h>

// Looks up each catalogue entry's resource name in the embedded data, so a misspelt or missing
// response fails with that cabinet's name in the trace.
TEST(ResourcesCatalogue, EveryFactoryCabinetNamesAnEmbeddedResponse)
{
    const auto catalogue = getFactoryCabinetCatalogue();
    ASSERT_EQ(catalogue.size(), 30u);
    for (const auto& cabinet : catalogue)
    {
        SCOPED_TRACE(cabinet.name);
        int size = 0;
        EXPECT_NE(BinaryData::getNamedResource(cabinet.resourceName.toRawUTF8(), size), nullptr);
        // A 44-byte WAV header plus 1024 stereo frames of 24-bit samples, 6 bytes a frame: 44 +
        // 6144 = 6188.
        EXPECT_EQ(size, 6188);
        const char* fileName = BinaryData::getNamedResourceOriginalFilename(cabinet.resourceName.toRawUTF8());
        ASSERT_NE(fileName, nullptr);
        EXPECT_TRUE(juce::String(fileName).endsWith(".wav"));
    }
}
