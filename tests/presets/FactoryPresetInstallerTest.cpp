// The factory installer as a user meets it: real folders in the test run's HOME, the installer
// running inside a real processor's construction.
#include "assistant/NetworkClientTestKit.h"
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"
#include "presets/factory/FactoryStamp.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace
{
using Kordo::AI::PresetManager;

class FactoryInstaller : public ::testing::Test
{
protected:
    void SetUp() override { removeLibrary(); }
    void TearDown() override
    {
        processor.reset();
        removeLibrary();
    }

    static void removeLibrary() { PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively(); }
    static juce::File folder() { return PresetManager::getPresetsFolder(); }
    static juce::File file(const juce::String& category, const juce::String& fileName)
    {
        return folder().getChildFile(category).getChildFile(fileName);
    }
    static juce::File marker() { return folder().getChildFile(".preset_version"); }

    static juce::File put(const juce::String& category, const juce::String& fileName, const juce::String& text)
    {
        const auto target = file(category, fileName);
        target.getParentDirectory().createDirectory();
        target.replaceWithText(text);
        return target;
    }

    /** What a host does at start: construct the processor, which runs the installer. */
    void start() { processor = varn::test::makeProcessor(); }

    static int presetFilesIn(const juce::String& category)
    {
        return folder().getChildFile(category).getNumberOfChildFiles(juce::File::findFiles, "*.json");
    }

    static juce::String markerBytes() { return marker().existsAsFile() ? marker().loadFileAsString() : "<none>"; }

    static juce::File stampFile() { return folder().getChildFile(".factory_stamp"); }
    static Kordo::AI::FactoryStamp readStamp() { return Kordo::AI::FactoryStamp::fromText(stampFile().loadFileAsString()); }

    /** Every factory file as it lies on disk, in the order of the set's first write of it. */
    static std::vector<Kordo::AI::FactoryStamp::File> filesOnDisk()
    {
        std::vector<Kordo::AI::FactoryStamp::File> files;
        std::set<juce::String> seen;
        for (const auto& write : Kordo::AI::factoryPresetSet())
        {
            const auto path = write.category + "/" + write.name + ".json";
            if (! seen.insert(path).second)
                continue;
            juce::MemoryBlock bytes;
            folder().getChildFile(path).loadFileAsData(bytes);
            files.push_back({ path, Kordo::AI::FactoryStamp::digestOf(bytes.getData(), bytes.getSize()), {} });
        }
        return files;
    }

    std::unique_ptr<KordoAudioProcessor> processor;
};

TEST_F(FactoryInstaller, FirstStartCreatesUserTheMarkerAndEveryPreset)
{
    ASSERT_FALSE(folder().exists());
    start();

    EXPECT_TRUE(folder().getChildFile("User").isDirectory());
    EXPECT_EQ(marker().getSize(), 6);
    EXPECT_EQ(markerBytes(), "10.9.1");

    const std::vector<int> expected { 15, 12, 21, 12, 17, 25, 12, 14, 2, 7, 6, 4 };
    int total = 0;
    for (int i = 0; i < Kordo::AI::factoryCategories().size(); ++i)
    {
        const auto& category = Kordo::AI::factoryCategories()[i];
        EXPECT_EQ(presetFilesIn(category), expected[static_cast<size_t>(i)]) << category;
        total += presetFilesIn(category);
    }
    EXPECT_EQ(total, 147);
    EXPECT_FALSE(file("Heavy", "Nu Metal Wall.json").exists());
    EXPECT_TRUE(file("Fuzz", "Octave Fuzz.json").existsAsFile()) << "written retired names are still written";
}

TEST_F(FactoryInstaller, DefaultCleanFileHoldsItsValuesThenDefaultsInLayoutOrder)
{
    start();
    const auto text = file("Clean", "Default Clean.json").loadFileAsString();
    ASSERT_TRUE(text.isNotEmpty());
    EXPECT_TRUE(text.contains("\r\n"));
    const auto preset = juce::JSON::parse(text);

    std::map<juce::String, float> given(Kordo::AI::factoryPresetSet().front().values.begin(),
                                        Kordo::AI::factoryPresetSet().front().values.end());
    ASSERT_EQ(given.size(), 23u);
    given["reverbEnabled"] = 1.0f; // it has a reverb mix
    for (const auto* silent : { "delayEnabled", "delay2Enabled", "reverb2Enabled" })
        given[silent] = 0.0f;

    const auto excluded = KordoAudioProcessor::presetExcludedParameterIds();
    juce::StringArray expectedOrder;
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        if (excluded.contains(ranged->paramID))
            continue;
        expectedOrder.add(ranged->paramID);
        const auto found = given.find(ranged->paramID);
        const float expected = found != given.end() ? found->second
                                                    : ranged->convertFrom0to1(ranged->getDefaultValue());
        EXPECT_EQ(static_cast<float>(static_cast<double>(preset[juce::Identifier(ranged->paramID)])), expected)
            << ranged->paramID;
    }
    expectedOrder.add("utility_nodes");
    EXPECT_EQ(VarnTest::memberNames(preset), expectedOrder);
    EXPECT_EQ(preset["utility_nodes"].toString(), "[]");
}

TEST_F(FactoryInstaller, OnlyTheExactVersionCountsAsCurrent)
{
    // A stray factory file in a foreign category folder is removed only by a migration.
    const std::vector<std::pair<const char*, bool>> markers {
        { "10.9.1", true },    { "10.9.1\n", true },  { "10.9.1\r\n", true }, { "  10.9.1  ", true },
        { "10.9.0", false },   { "10.9.10", false },  { "", false },          { "<missing>", false },
        { "<folder>", false },
    };
    for (const auto& [content, current] : markers)
    {
        SCOPED_TRACE(juce::String(content).replace("\n", "\\n").replace("\r", "\\r").toStdString());
        processor.reset();
        removeLibrary();
        folder().createDirectory();
        if (juce::String(content) == "<folder>")
            marker().createDirectory();
        else if (juce::String(content) != "<missing>")
            marker().replaceWithText(content, false, false, nullptr);
        const auto stray = put("Heavy", "Default Clean.json", "{}");

        start();
        EXPECT_EQ(stray.exists(), current);
        EXPECT_TRUE(file("Clean", "Default Clean.json").existsAsFile());
        const juce::String expectedMarker = current ? juce::String(content) : juce::String("10.9.1");
        if (juce::String(content) == "<folder>")
            EXPECT_TRUE(marker().isDirectory()) << "the installer replaces no folder";
        else
            EXPECT_EQ(markerBytes(), expectedMarker) << "a current marker is left as it is";
    }
}

TEST_F(FactoryInstaller, MigrationSortsUserFilesFactoryFilesAndRetiredNames)
{
    folder().createDirectory();
    marker().replaceWithText("10.9.0");
    const auto myRiff = put("Heavy", "My Riff.json", "{\"preampGain\": 0.9}");
    put("Heavy", "Default Clean.json", "{}");
    put("Heavy", "Nu Metal Wall.json", "{}");
    put("Fuzz", "Octave Fuzz.json", "{\"fuzzGain\": 0.11}");
    put("User", "Studio Acoustic.json", "{}");
    put("User", "Studio Acoustic 2.json", "{\"tsBass\": 0.2}");
    put("Clean", "default clean.json", "{\"tsBass\": 0.3}");
    put("Clean", "Default Clean.json", "{\"_metadata_favorite\": true, \"_metadata_rating\": 4}");
    // A twin of a file already in "User": dropped when identical, kept where it lies otherwise.
    put("Lead", "Same Riff.json", "{\"tsMid\": 0.1}");
    put("User", "Same Riff.json", "{\"tsMid\": 0.1}");
    put("Lead", "Other Riff.json", "{\"tsMid\": 0.2}");
    put("User", "Other Riff.json", "{\"tsMid\": 0.7}");
    // Left alone: sub-folders, other file types, folders outside the twelve.
    put("Heavy/Old", "Default Heavy.json", "{}");
    put("Heavy", "notes.txt", "keep");
    put("Expansions/Pack", "Default Clean.json", "{}");
    put("Somewhere", "Octave Fuzz.json", "{}");
    const auto myRiffText = myRiff.loadFileAsString();

    start();

    const std::vector<std::tuple<const char*, const char*, bool, const char*>> outcome {
        // folder, file, exists afterwards, content afterwards ("" = not checked)
        { "Heavy", "My Riff.json", false, "" },
        { "User", "My Riff.json", true, "{\"preampGain\": 0.9}" },
        { "Heavy", "Default Clean.json", false, "" },
        { "User", "Default Clean.json", false, "" },
        { "Heavy", "Nu Metal Wall.json", false, "" },
        { "User", "Nu Metal Wall.json", false, "" },
        { "User", "Octave Fuzz.json", false, "" },
        { "Fuzz", "Octave Fuzz.json", true, "" },
        { "User", "Studio Acoustic.json", false, "" },
        { "User", "Studio Acoustic 2.json", true, "{\"tsBass\": 0.2}" },
        { "User", "default clean.json", true, "{\"tsBass\": 0.3}" },
        { "Lead", "Same Riff.json", false, "" },
        { "User", "Same Riff.json", true, "{\"tsMid\": 0.1}" },
        { "Lead", "Other Riff.json", true, "{\"tsMid\": 0.2}" },
        { "User", "Other Riff.json", true, "{\"tsMid\": 0.7}" },
        { "Heavy/Old", "Default Heavy.json", true, "{}" },
        { "Heavy", "notes.txt", true, "keep" },
        { "Expansions/Pack", "Default Clean.json", true, "{}" },
        { "Somewhere", "Octave Fuzz.json", true, "{}" },
    };
    for (const auto& [where, name, exists, content] : outcome)
    {
        const auto target = file(where, name);
        EXPECT_EQ(target.existsAsFile(), exists) << where << "/" << name;
        if (exists && *content != '\0')
        {
            EXPECT_EQ(target.loadFileAsString(), juce::String(content)) << where << "/" << name;
        }
    }
    EXPECT_EQ(file("User", "My Riff.json").loadFileAsString(), myRiffText);
    EXPECT_FALSE(file("Fuzz", "Octave Fuzz.json").loadFileAsString().contains("0.11")) << "rewritten from the set";

    const auto metadata = processor->presetManager->getUserMetadata("clean/default clean");
    EXPECT_TRUE(metadata.isFavorite);
    EXPECT_EQ(metadata.rating, 4);
    EXPECT_FALSE(file("Clean", "Default Clean.json").loadFileAsString().contains("_metadata_"));
    EXPECT_EQ(markerBytes(), "10.9.1");
}

TEST_F(FactoryInstaller, CurrentInstallationRestoresFactoryFilesAndKeepsUserFiles)
{
    start();
    processor.reset();
    const auto edited = put("Clean", "Default Clean.json", "{\"tsBass\": 0.0}");
    put("Crunch", "Aero Jazz.json", "{}"); // a factory name in a foreign folder: no migration, so it stays
    put("Heavy", "My Riff.json", "{\"preampGain\": 0.9}");
    file("Lead", "Wah Lead.json").deleteFile();
    // An edit that keeps the file's size must come back too; an untouched file is not rewritten.
    const auto sameSize = file("Crunch", "Default Crunch.json");
    const auto original = sameSize.loadFileAsString();
    sameSize.replaceWithText(original.replaceFirstOccurrenceOf(":", "="), false, false, nullptr);
    const auto untouched = file("Heavy", "Default Heavy.json");
    const juce::Time longAgo(2001, 0, 1, 0, 0);
    ASSERT_TRUE(untouched.setLastModificationTime(longAgo));

    start();
    EXPECT_EQ(sameSize.loadFileAsString(), original);
    EXPECT_EQ(untouched.getLastModificationTime(), longAgo);
    EXPECT_TRUE(edited.loadFileAsString().contains("\"cabType\""));
    EXPECT_TRUE(file("Crunch", "Aero Jazz.json").existsAsFile());
    EXPECT_EQ(file("Heavy", "My Riff.json").loadFileAsString(), "{\"preampGain\": 0.9}");
    EXPECT_TRUE(file("Lead", "Wah Lead.json").existsAsFile());
}

// A start that finds the factory files as the last one left them skips building the set; one
// that finds any of them edited in place (same size, same file), replaced or gone still writes
// the whole set back.
TEST_F(FactoryInstaller, AStartSkipsTheSetOnlyWhileEveryFactoryFileIsAsItWasLeft)
{
    start();
    processor.reset();
    const auto stamp = folder().getChildFile(".factory_stamp");
    ASSERT_TRUE(stamp.existsAsFile());
    const auto clean = file("Clean", "Default Clean.json");
    const auto original = clean.loadFileAsString();
    const auto stampedAt = stamp.getLastModificationTime();

    start(); // nothing changed: nothing written, the stamp included
    processor.reset();
    EXPECT_EQ(stamp.getLastModificationTime(), stampedAt);

    for (const bool inPlace : { true, false })
    {
        SCOPED_TRACE(inPlace ? "edited in place" : "removed");
        juce::Thread::sleep(20); // past the file system's clock tick
        if (inPlace)
        {
            juce::FileOutputStream out(clean);
            ASSERT_TRUE(out.openedOk());
            out.setPosition(0);
            out.writeText(original.replaceFirstOccurrenceOf(":", "="), false, false, nullptr);
        }
        else
            ASSERT_TRUE(clean.deleteFile());
        start();
        processor.reset();
        EXPECT_EQ(clean.loadFileAsString(), original);
    }
}

// The stamp's fingerprint is a digest of what the installation wrote: the set written into this
// test's empty HOME must give, read back from disk, exactly the fingerprint the stamp holds, and
// each file the digest the stamp lists for it.
TEST_F(FactoryInstaller, TheStampsFingerprintIsWhatWasWritten)
{
    start();
    const auto stamp = readStamp();
    const auto onDisk = filesOnDisk();
    ASSERT_EQ(onDisk.size(), 147u);
    ASSERT_EQ(stamp.files.size(), onDisk.size());
    for (size_t i = 0; i < onDisk.size(); ++i)
    {
        EXPECT_EQ(stamp.files[i].path, onDisk[i].path);
        EXPECT_EQ(stamp.files[i].digest, onDisk[i].digest) << onDisk[i].path;
    }
    EXPECT_EQ(stamp.fingerprint, Kordo::AI::FactoryStamp::fingerprintOf(onDisk));
    EXPECT_EQ(stamp.programs, juce::StringArray { Kordo::AI::FactoryStamp::programSignature() });
    EXPECT_TRUE(Kordo::AI::FactoryStamp::programSignature().isNotEmpty());
}

// A process may change its working folder (the desktop's file dialog does): a program started by
// a relative path, as the standalone app or a test run may be, is still known afterwards, so a
// start still stamps what it wrote rather than leave the next start to write the set again.
TEST_F(FactoryInstaller, AChangedWorkingFolderLeavesTheProgramKnown)
{
    const auto signature = Kordo::AI::FactoryStamp::programSignature();
    ASSERT_TRUE(signature.isNotEmpty());
    struct WorkingFolder
    {
        const juce::File before = juce::File::getCurrentWorkingDirectory();
        ~WorkingFolder() { before.setAsCurrentWorkingDirectory(); }
    } restore;
    ASSERT_TRUE(juce::File::getSpecialLocation(juce::File::userHomeDirectory).setAsCurrentWorkingDirectory());

    EXPECT_EQ(Kordo::AI::FactoryStamp::programSignature(), signature);
    start();
    processor.reset();
    EXPECT_EQ(readStamp().programs, juce::StringArray { signature });
}

// A build with other rules for writing a preset leaves files this one would write differently,
// under a stamp naming that build. Starting this build must bring every such file back, even
// one whose size, identity and modification time are exactly as the stamp recorded them; a
// build that writes the same bytes (the standalone app beside the plug-in) joins the stamp
// instead of rewriting anything.
TEST_F(FactoryInstaller, AnotherBuildsInstallationIsCheckedOnceAndRewrittenWhereItDiffers)
{
    start();
    processor.reset();
    const auto current = readStamp();
    ASSERT_FALSE(current.files.empty()) << "the first start left no whole stamp";
    const auto clean = file("Clean", "Default Clean.json");
    const auto written = clean.loadFileAsString();

    for (const bool sameBytes : { false, true })
    {
        SCOPED_TRACE(sameBytes ? "the other build writes the same bytes" : "the other build writes other bytes");
        // What the other build left: the file's bytes as its rules make them (the same length,
        // so the size says nothing), written in place with its time kept, and a stamp of its own.
        auto other = current;
        other.programs = { "1 2 3 /elsewhere/Other Build.so" };
        if (! sameBytes)
        {
            const auto edited = written.replaceFirstOccurrenceOf("\"", "'");
            ASSERT_EQ(edited.getNumBytesAsUTF8(), written.getNumBytesAsUTF8());
            const auto time = clean.getLastModificationTime();
            {
                juce::FileOutputStream out(clean);
                ASSERT_TRUE(out.openedOk());
                out.setPosition(0);
                out.writeText(edited, false, false, nullptr);
            }
            ASSERT_TRUE(clean.setLastModificationTime(time));
            other.files.front().digest = 1;
            other.fingerprint = Kordo::AI::FactoryStamp::fingerprintOf(other.files);
        }
        for (auto& entry : other.files)
            entry.signature = Kordo::AI::PresetFiles::signatureOf(folder().getChildFile(entry.path));
        ASSERT_TRUE(stampFile().replaceWithText(other.toText(), false, false, nullptr));
        const auto untouched = file("Heavy", "Default Heavy.json");
        const juce::Time longAgo(2001, 0, 1, 0, 0);
        ASSERT_TRUE(untouched.setLastModificationTime(longAgo));

        start();
        processor.reset();
        EXPECT_EQ(clean.loadFileAsString(), written);
        EXPECT_EQ(untouched.getLastModificationTime(), longAgo) << "a file already right is not written again";
        const auto after = readStamp();
        EXPECT_EQ(after.fingerprint, current.fingerprint);
        const juce::StringArray expected = sameBytes ? juce::StringArray { current.programs[0], other.programs[0] }
                                                     : current.programs;
        EXPECT_EQ(after.programs, expected);

        // And the next start finds the installation current.
        const auto stampedAt = stampFile().getLastModificationTime();
        juce::Thread::sleep(20);
        start();
        processor.reset();
        EXPECT_EQ(stampFile().getLastModificationTime(), stampedAt);
    }
}

// A stamp is only ever what an installation wrote: anything else, an older form of it included,
// counts as none, and the start writes the set and a whole stamp again.
TEST_F(FactoryInstaller, AStampThatIsNotWholeCountsAsNone)
{
    start();
    processor.reset();
    const auto text = stampFile().loadFileAsString();
    const juce::String damaged[] = {
        "",
        text.upToFirstOccurrenceOf("\nfile", false, false),           // no files
        text.fromFirstOccurrenceOf("\n", false, false),               // no fingerprint
        text.replaceFirstOccurrenceOf("program\t", "programme\t"),  // a line of no known kind
        "0123456789abcdef\nClean/Default Clean.json\t1 2 3\n",      // the form an older build wrote
    };
    for (const auto& stamp : damaged)
    {
        SCOPED_TRACE(stamp.substring(0, 40).toStdString());
        EXPECT_TRUE(Kordo::AI::FactoryStamp::fromText(stamp).files.empty());
        ASSERT_TRUE(stampFile().replaceWithText(stamp, false, false, nullptr));
        start();
        processor.reset();
        EXPECT_EQ(readStamp().files.size(), 147u);
        EXPECT_EQ(readStamp().fingerprint, Kordo::AI::FactoryStamp::fingerprintOf(filesOnDisk()));
    }
}
} // namespace
