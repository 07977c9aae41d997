// The resource generator must make the same bytes on every run: a fresh run has to reproduce
// exactly what the build embedded.
#include "BinaryData.h"
#include "ResourceGeneratorLocation.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST(ResourcesGenerator, AFreshRunRepeatsTheEmbeddedBytesExactly)
{
    const juce::File generator(VARN_RESOURCE_GENERATOR_PATH);
    ASSERT_TRUE(generator.existsAsFile());
    const juce::TemporaryFile folderName;
    const juce::File folder = folderName.getFile();
    ASSERT_TRUE(folder.createDirectory());

    juce::ChildProcess run;
    ASSERT_TRUE(run.start(juce::StringArray { generator.getFullPathName(), folder.getFullPathName() }));
    ASSERT_TRUE(run.waitForProcessToFinish(120000));
    ASSERT_EQ(run.getExitCode(), 0u);

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE(BinaryData::originalFilenames[i]);
        juce::MemoryBlock written;
        ASSERT_TRUE(folder.getChildFile(BinaryData::originalFilenames[i]).loadFileAsData(written));
        int size = 0;
        const char* embedded = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
        EXPECT_TRUE(written == juce::MemoryBlock(embedded, static_cast<size_t>(size)));
    }

    // The sources carrying the bytes come out the same as the ones the build compiled.
    const juce::File buildFolder(VARN_BINARY_DATA_FOLDER);
    for (const char* source : { "BinaryData.h", "BinaryData.cpp" })
    {
        SCOPED_TRACE(source);
        juce::MemoryBlock fresh, built;
        ASSERT_TRUE(folder.getChildFile(source).loadFileAsData(fresh));
        ASSERT_TRUE(buildFolder.getChildFile(source).loadFileAsData(built));
        EXPECT_TRUE(fresh == built);
    }
    folder.deleteRecursively();
}
