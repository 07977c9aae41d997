// The factory installer as a user meets it: real folders in the test run's HOME, the installer
// running inside a real processor's construction.
#include "assistant/NetworkClientTestKit.h"
#include "presets/PresetFiles.h"
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "presets/factory/FactoryPresetTables.h"
#include "presets/factory/FactoryStamp.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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

    static juce::File metadataFile() { return folder().getParentDirectory().getChildFile("user_preset_metadata.json"); }

    /** Installs the current set, learns from it how its writer and a player's SAVE form a file, and
        then marks the installation as one of an older set, as any update that raises the set's
        version finds it. */
    void installAnOlderSet()
    {
        start();
        for (const auto& write : Kordo::AI::factoryPresetSet())
        {
            const auto path = write.category + "/" + write.name;
            currentSet[path] = folder().getChildFile(path + ".json").loadFileAsString();
        }
        factoryForm = juce::JSON::parse(currentSet["Clean/Default Clean"]);
        auto& presets = *processor->presetManager;
        for (const bool routing : { true, false })
        {
            presets.setRoutingSaveWithPresets(routing);
            ASSERT_TRUE(presets.savePreset("Scratch", "User")) << presets.getLastError();
            const auto saved = file("User", "Scratch.json");
            (routing ? playersForm : playersFormWithoutRouting) = juce::JSON::parse(saved.loadFileAsString());
            ASSERT_TRUE(saved.deleteFile());
        }
        presets.setRoutingSaveWithPresets(true);
        ASSERT_TRUE(playersForm.hasProperty("signal_graph"));
        ASSERT_FALSE(playersFormWithoutRouting.hasProperty("signal_graph"));
        processor.reset();
        ASSERT_TRUE(marker().replaceWithText("10.9.0", false, false, nullptr));
    }

    /** A file as a factory writer makes it (every parameter, then an empty utility list) with values
        of an older set, and the rating and favourite the library stores in a factory file. */
    juce::String olderFactoryText(float gain, bool rated = false) const
    {
        auto form = juce::JSON::parse(juce::JSON::toString(factoryForm));
        form.getDynamicObject()->setProperty("preampGain", gain);
        if (rated)
        {
            form.getDynamicObject()->setProperty("_metadata_rating", 4);
            form.getDynamicObject()->setProperty("_metadata_favorite", true);
        }
        return Kordo::AI::PresetFiles::jsonBytes(form).toString();
    }

    /** A file as the player's SAVE makes it, with or without the rig's routing. */
    juce::String playersText(float gain, bool routing) const
    {
        auto form = juce::JSON::parse(juce::JSON::toString(routing ? playersForm : playersFormWithoutRouting));
        form.getDynamicObject()->setProperty("preampGain", gain);
        return Kordo::AI::PresetFiles::jsonBytes(form).toString();
    }

    /** What the current set writes into a category's file of that name. */
    juce::String factoryText(const juce::String& category, const juce::String& name) { return currentSet[category + "/" + name]; }

    std::unique_ptr<KordoAudioProcessor> processor;
    std::map<juce::String, juce::String> currentSet;
    juce::var factoryForm, playersForm, playersFormWithoutRouting;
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
    // A stray factory file in a foreign category folder (as an older set's writer made it) is
    // removed only by a migration.
    ASSERT_NO_FATAL_FAILURE(installAnOlderSet());
    const auto strayText = olderFactoryText(0.2f);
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
        const auto stray = put("Heavy", "Default Clean.json", strayText);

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

// An update of the factory set (an older set's marker) leaves the player's own presets exactly where
// they saved them, in the factory folders too, with the ratings and favourites stored for them:
// their own names, a factory name of another category, a name "User" also holds (the same bytes or
// not), a factory name's case-only twin, one saved without its routing. One that stands where the
// set writes a preset of its own is kept beside it, under the next free number.
TEST_F(FactoryInstaller, AnUpdateLeavesThePlayersPresetsWhereTheyAreWithTheirStars)
{
    ASSERT_NO_FATAL_FAILURE(installAnOlderSet());
    const struct
    {
        const char *path, *key; // key: where its stars are stored (none for a factory name's twin)
        juce::String text;
        bool favourite;
        int rating;
    } players[] = {
        { "Clean/My Clean Tone.json", "clean/my clean tone", playersText(0.61f, true), true, 3 },
        { "Clean/80s Synthwave Chaser.json", "clean/80s synthwave chaser", playersText(0.62f, true), true, 0 },
        { "Heavy/My Riff.json", "heavy/my riff", playersText(0.63f, true), false, 5 },
        { "User/My Riff.json", "user/my riff", playersText(0.64f, true), true, 2 },
        { "Lead/Same Riff.json", "lead/same riff", playersText(0.65f, true), false, 1 },
        { "User/Same Riff.json", "user/same riff", playersText(0.65f, true), false, 1 },
        { "Heavy/Stargaze.json", "heavy/stargaze", playersText(0.66f, false), true, 4 },
        { "Ambient/Default Heavy.json", "ambient/default heavy", playersText(0.67f, true), false, 2 },
        { "Clean/default clean.json", nullptr, playersText(0.68f, true), false, 0 },
    };
    auto* stars = new juce::DynamicObject();
    const juce::var starsVar(stars);
    for (const auto& p : players)
    {
        put(juce::String(p.path).upToLastOccurrenceOf("/", false, false), juce::String(p.path).fromLastOccurrenceOf("/", false, false),
            p.text);
        if (p.key != nullptr)
        {
            auto* entry = new juce::DynamicObject();
            entry->setProperty("isFavorite", p.favourite);
            entry->setProperty("rating", p.rating);
            stars->setProperty(p.key, juce::var(entry));
        }
    }
    ASSERT_TRUE(metadataFile().replaceWithText(juce::JSON::toString(starsVar)));
    // Where the set writes a preset of its own.
    const auto inTheSetsPlace = playersText(0.69f, true);
    put("Clean", "Studio Direct.json", inTheSetsPlace);

    start();
    EXPECT_EQ(markerBytes(), "10.9.1");
    const auto listed = processor->presetManager->refreshPresetList();
    for (const auto& p : players)
    {
        SCOPED_TRACE(p.path);
        const auto where = folder().getChildFile(p.path);
        EXPECT_EQ(where.loadFileAsString(), p.text) << "where it was, byte for byte";
        if (p.key == nullptr)
            continue;
        const auto stored = processor->presetManager->getUserMetadata(p.key);
        EXPECT_EQ(stored.isFavorite, p.favourite);
        EXPECT_EQ(stored.rating, p.rating);
        const auto shown = std::find_if(listed.begin(), listed.end(), [&](const auto& info) { return info.file == where; });
        if (shown == listed.end())
        {
            ADD_FAILURE() << "not listed where it was";
            continue;
        }
        EXPECT_EQ(shown->isFavorite, p.favourite);
        EXPECT_EQ(shown->rating, p.rating);
        EXPECT_FALSE(shown->isFactory);
    }
    for (const auto* moved : { "My Clean Tone.json", "80s Synthwave Chaser.json", "Stargaze.json", "Default Heavy.json",
                               "default clean.json", "Studio Direct.json" })
        EXPECT_FALSE(file("User", moved).exists()) << "no copy in User: " << moved;
    EXPECT_EQ(file("Clean", "Studio Direct (2).json").loadFileAsString(), inTheSetsPlace);
    EXPECT_EQ(file("Clean", "Studio Direct.json").loadFileAsString(), factoryText("Clean", "Studio Direct"));
    EXPECT_EQ(file("Clean", "Default Clean.json").loadFileAsString(), factoryText("Clean", "Default Clean"));
}

// What an older factory set wrote is still cleared at an update: a file its writer made (its
// members, whatever its values) under a factory or retired name in a category folder, or listed in
// its stamp with the bytes it still holds; "User" loses only such files of retired names. Ratings
// and favourites inside them are carried into the player's metadata first. A file that may be the
// player's (another name, other members, edited since it was stamped, not a preset at all) stays,
// as does everything outside the category folders and "User".
TEST_F(FactoryInstaller, AnUpdateStillClearsWhatAnOlderSetWrote)
{
    ASSERT_NO_FATAL_FAILURE(installAnOlderSet());
    put("Heavy", "Default Clean.json", olderFactoryText(0.2f));
    put("Heavy", "Nu Metal Wall.json", olderFactoryText(0.3f));
    put("Fuzz", "Octave Fuzz.json", olderFactoryText(0.11f));
    put("User", "Octave Fuzz.json", olderFactoryText(0.12f));
    put("Clean", "Blues Deluxe.json", olderFactoryText(0.4f));
    put("User", "Studio Acoustic.json", olderFactoryText(0.5f));
    put("Clean", "Default Clean.json", olderFactoryText(0.3f, true));
    // The older set's stamp lists a file it wrote in a form of its own, and one edited since.
    const auto stamped = put("Heavy", "Old Stamped Tone.json", "{\"preampGain\": 0.5}");
    const auto edited = put("Heavy", "Edited Stamped Tone.json", "{\"preampGain\": 0.6}");
    auto stamp = readStamp();
    for (const auto& [path, text] : { std::pair { "Heavy/Old Stamped Tone.json", "{\"preampGain\": 0.5}" },
                                      std::pair { "Heavy/Edited Stamped Tone.json", "{\"preampGain\": 0.5}" } })
        stamp.files.push_back({ path, Kordo::AI::FactoryStamp::digestOf(text, strlen(text)), {} });
    stamp.programs = { "1 2 3 /elsewhere/Older Build.so" };
    stamp.fingerprint = Kordo::AI::FactoryStamp::fingerprintOf(stamp.files);
    ASSERT_TRUE(stampFile().replaceWithText(stamp.toText(), false, false, nullptr));
    // What may be the player's.
    put("User", "Studio Acoustic 2.json", olderFactoryText(0.2f));
    put("Lead", "Default Clean.json", "not a preset");
    put("Lead", "Octave Lead.json", "{\"preampGain\": 0.7, \"utility_nodes\": \"[]\", \"_metadata_author\": \"Me\"}");
    put("Heavy", "Heavy Extra.json", olderFactoryText(0.8f));
    // Left alone: sub-folders, other file types, folders outside the twelve.
    put("Heavy/Old", "Default Heavy.json", olderFactoryText(0.1f));
    put("Heavy", "notes.txt", "keep");
    put("Expansions/Pack", "Default Clean.json", olderFactoryText(0.1f));
    put("Somewhere", "Octave Fuzz.json", olderFactoryText(0.1f));
    put("Gigs", "Default Clean.json", olderFactoryText(0.1f));

    start();
    EXPECT_EQ(markerBytes(), "10.9.1");
    const struct
    {
        const char *where, *name;
        bool exists;
    } outcome[] = {
        { "Heavy", "Default Clean.json", false },     { "Heavy", "Nu Metal Wall.json", false },
        { "User", "Octave Fuzz.json", false },        { "Clean", "Blues Deluxe.json", false },
        { "User", "Blues Deluxe.json", false },       { "User", "Studio Acoustic.json", false },
        { "Heavy", "Old Stamped Tone.json", false },  { "User", "Old Stamped Tone.json", false },
        { "Heavy", "Edited Stamped Tone.json", true }, { "User", "Studio Acoustic 2.json", true },
        { "Lead", "Default Clean.json", true },       { "Lead", "Octave Lead.json", true },
        { "Heavy", "Heavy Extra.json", true },        { "Heavy/Old", "Default Heavy.json", true },
        { "Heavy", "notes.txt", true },               { "Expansions/Pack", "Default Clean.json", true },
        { "Somewhere", "Octave Fuzz.json", true },    { "Gigs", "Default Clean.json", true },
    };
    for (const auto& [where, name, exists] : outcome)
        EXPECT_EQ(file(where, name).existsAsFile(), exists) << where << "/" << name;
    EXPECT_EQ(edited.loadFileAsString(), "{\"preampGain\": 0.6}");
    EXPECT_FALSE(stamped.exists());
    EXPECT_EQ(file("Fuzz", "Octave Fuzz.json").loadFileAsString(), factoryText("Fuzz", "Octave Fuzz")) << "written anew";
    EXPECT_EQ(file("Clean", "Default Clean.json").loadFileAsString(), factoryText("Clean", "Default Clean"));
    const auto metadata = processor->presetManager->getUserMetadata("clean/default clean");
    EXPECT_TRUE(metadata.isFavorite);
    EXPECT_EQ(metadata.rating, 4);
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
