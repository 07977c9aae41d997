// Names a file name cannot hold as they stand: every preset the library lists can be played,
// stepped onto and past, renamed and deleted, and a saved name and its file agree.
#include "PresetTestRig.h"

#include "presets/PresetFiles.h"

#include <algorithm>
#include <map>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetIdentity;
using Kordo::AI::PresetInfo;

// The first five are dropped by the framework's legal file-name rule; the last three it keeps.
const juce::StringArray punctuation { ",", "#", "@", ";", ":", "'", "&", "%" };

juce::String handNamed(const juce::String& mark) { return "Verse" + mark + " clean"; }
juce::String savedName(const juce::String& mark) { return "Chorus" + mark + " wide"; }

class PresetFileNames : public PresetTest
{
protected:
    /** The listed record of that name (empty when none). */
    PresetInfo listed(const juce::String& name)
    {
        for (const auto& info : presets.refreshPresetList())
            if (info.name == name)
                return info;
        return {};
    }

    juce::StringArray listedNames()
    {
        juce::StringArray names;
        for (const auto& info : presets.refreshPresetList())
            names.add(info.name);
        return names;
    }
};

// A library of sixteen such presets, half named by another program, half saved here: each is listed
// under its name, loads its own values, and previous and next step through all of them in order.
TEST_F(PresetFileNames, EveryListedNameLoadsAndIsSteppedOntoAndPast)
{
    std::map<juce::String, float> gainOf;
    int step = 1; // the preamp's gain moves in hundredths: every preset its own value
    const auto nextGain = [&step] { return static_cast<float>(step++) * 0.03f + 0.01f; };
    float gain = 0.0f;
    writePreset("User", "A First", R"({ "preampGain": 0.01 })");
    gainOf["A First"] = 0.01f;
    for (const auto& mark : punctuation)
    {
        gain = nextGain();
        writePreset("User", handNamed(mark), "{ \"preampGain\": " + juce::String(gain) + " }");
        gainOf[handNamed(mark)] = gain;

        gain = nextGain();
        set("preampGain", gain);
        ASSERT_TRUE(presets.savePreset(savedName(mark), "User")) << presets.getLastError();
        gainOf[savedName(mark)] = gain;
        // The file takes the name's legal form (numbered where another preset has that form);
        // where that differs from the name, the file holds the name.
        const auto file = presets.getCurrentPreset().file;
        EXPECT_TRUE(file.getFileName().startsWith(juce::File::createLegalFileName(savedName(mark)))) << file.getFileName();
        EXPECT_EQ(Kordo::AI::PresetFiles::listedNameOf(file), savedName(mark));
        EXPECT_EQ(parse(file).hasProperty("_metadata_name"), file.getFileNameWithoutExtension() != savedName(mark)) << mark;
    }

    const auto names = listedNames();
    ASSERT_EQ(names.size(), 17) << names.joinIntoString(" | ");
    for (const auto& [name, expected] : gainOf)
    {
        SCOPED_TRACE(name);
        EXPECT_TRUE(names.contains(name));
        // By name (the bar's menu, a restored project) and as listed (the browser) alike.
        set("preampGain", 0.99f);
        ASSERT_TRUE(presets.loadPreset(name, "User")) << presets.getLastError();
        EXPECT_NEAR(value("preampGain"), expected, 1.0e-4f);
        set("preampGain", 0.99f);
        ASSERT_TRUE(presets.loadPreset(PresetIdentity::of(listed(name))));
        EXPECT_NEAR(value("preampGain"), expected, 1.0e-4f);
    }

    // Next from the first walks the list in its order and comes back; previous walks it back.
    presets.setNavigationList(presets.refreshPresetList());
    ASSERT_TRUE(presets.loadPreset("A First", "User"));
    for (const int direction : { +1, -1 })
    {
        juce::StringArray visited;
        for (int i = 0; i < names.size(); ++i)
        {
            presets.stepPreset(direction);
            visited.add(presets.getCurrentPresetName());
            EXPECT_NEAR(value("preampGain"), gainOf[presets.getCurrentPresetName()], 1.0e-4f) << presets.getCurrentPresetName();
        }
        auto expected = names;
        if (direction < 0)
        {
            expected.remove(0);
            std::reverse(expected.begin(), expected.end());
            expected.add("A First");
        }
        else
        {
            expected.remove(0);
            expected.add("A First");
        }
        EXPECT_EQ(visited.joinIntoString(" | "), expected.joinIntoString(" | "));
    }
}

// Each renamed to another such name and back, then deleted: the listing follows every step, the
// file is the preset's own, and its rating goes with it.
TEST_F(PresetFileNames, EachIsRenamedAndDeletedWithItsRating)
{
    for (const auto& mark : punctuation)
    {
        SCOPED_TRACE(mark.toStdString());
        const auto original = writePreset("User", handNamed(mark), R"({ "preampGain": 0.42 })");
        ASSERT_TRUE(presets.setPresetRating(PresetIdentity::of(listed(handNamed(mark))), 3));
        EXPECT_EQ(presets.getUserMetadata("user/" + handNamed(mark).toLowerCase()).rating, 3);

        const auto renamed = "Bridge" + mark + " " + mark + " dirty";
        ASSERT_TRUE(presets.renamePreset(PresetIdentity::of(listed(handNamed(mark))), renamed)) << presets.getLastError();
        EXPECT_FALSE(original.exists());
        EXPECT_EQ(listed(renamed).rating, 3);
        EXPECT_TRUE(listed(handNamed(mark)).name.isEmpty());
        ASSERT_TRUE(presets.loadPreset(renamed, "User"));
        EXPECT_NEAR(value("preampGain"), 0.42f, 1.0e-4f);

        ASSERT_TRUE(presets.renamePreset(presets.getCurrentPreset(), handNamed(mark)));
        EXPECT_EQ(presets.getCurrentPresetName(), handNamed(mark));
        EXPECT_EQ(listed(handNamed(mark)).rating, 3);

        ASSERT_TRUE(presets.deletePreset(PresetIdentity::of(listed(handNamed(mark))))) << presets.getLastError();
        EXPECT_TRUE(listed(handNamed(mark)).name.isEmpty());
        EXPECT_EQ(presets.getUserMetadata("user/" + handNamed(mark).toLowerCase()).rating, 0);
        EXPECT_TRUE(presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false).isEmpty());
    }
}

// SAVE AS of a name whose file name must differ goes on from itself, not from the first preset of
// the library; a file of that legal form that is another preset is kept.
TEST_F(PresetFileNames, ASavedNameStepsOnFromItselfAndKeepsAnotherPresetsFile)
{
    for (const auto* name : { "A", "B", "C1", "D" })
        writePreset("User", name, R"({ "preampGain": 0.2 })");
    const auto other = writePreset("User", "C2 Chorus wide", R"({ "preampGain": 0.3 })");
    const auto otherText = other.loadFileAsString();
    // What the browser last showed: the new preset is in it only after the next listing.
    presets.setNavigationList(presets.refreshPresetList());
    ASSERT_TRUE(presets.loadPreset("B", "User"));

    set("preampGain", 0.7f);
    ASSERT_TRUE(presets.savePreset("C2 Chorus, wide", "User"));
    EXPECT_EQ(other.loadFileAsString(), otherText) << "another preset's file is not written over";
    const auto saved = presets.getCurrentPreset().file;
    EXPECT_EQ(saved.getFileName(), "C2 Chorus wide (2).json");
    EXPECT_EQ(parse(saved)["_metadata_name"].toString(), "C2 Chorus, wide");

    presets.stepPreset(+1);
    EXPECT_EQ(presets.getCurrentPresetName(), "D") << "the preset after it in the library, not the library's first";

    // Both load by name, each its own.
    ASSERT_TRUE(presets.loadPreset("C2 Chorus wide", "User"));
    EXPECT_NEAR(value("preampGain"), 0.3f, 1.0e-4f);
    ASSERT_TRUE(presets.loadPreset("C2 Chorus, wide", "User"));
    EXPECT_NEAR(value("preampGain"), 0.7f, 1.0e-4f);
    // SAVE goes back into the preset's own file.
    set("preampGain", 0.8f);
    ASSERT_TRUE(presets.savePreset(presets.getCurrentPresetName(), presets.getCurrentCategory()));
    EXPECT_EQ(presets.getCurrentPreset().file, saved);
    EXPECT_EQ(presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*.json").size(), 6);
}

// A file that cannot be loaded is stepped past, not stopped at; when none loads, the step says why
// and the preset that plays stays.
TEST_F(PresetFileNames, AnUnloadablePresetIsSteppedPastAndNoneLoadingSaysWhy)
{
    const auto first = writePreset("User", "A", R"({ "preampGain": 0.2 })");
    writePreset("User", "B", "{ \"preampGain\": ");
    const auto last = writePreset("User", "C", R"({ "preampGain": 0.4 })");
    presets.setNavigationList(presets.refreshPresetList());
    ASSERT_TRUE(presets.loadPreset("A", "User"));

    ASSERT_TRUE(presets.stepPreset(+1));
    EXPECT_EQ(presets.getCurrentPresetName(), "C");
    ASSERT_TRUE(presets.stepPreset(-1));
    EXPECT_EQ(presets.getCurrentPresetName(), "A");

    first.replaceWithText("[]");
    last.replaceWithText("damaged");
    EXPECT_FALSE(presets.stepPreset(+1));
    EXPECT_TRUE(presets.getLastError().startsWith("Could not load 'B': Not a JSON object")) << presets.getLastError();
    EXPECT_EQ(presets.getCurrentPresetName(), "A");
    EXPECT_NEAR(value("preampGain"), 0.2f, 1.0e-4f);
}

// A project saved by an earlier version names the preset as typed, its file by the legal form
// alone: it is found again, compared with its file, and SAVE writes back into that file.
TEST_F(PresetFileNames, AnEarlierVersionsSaveIsFoundAndSavedBackIntoItsFile)
{
    const auto earlier = writePreset("User", "B Verse clean", R"({ "preampGain": 0.25 })");
    juce::ValueTree state("PresetManager");
    state.setProperty("activePreset", "B Verse, clean", nullptr);
    state.setProperty("activeCategory", "User", nullptr);
    set("preampGain", 0.25f);
    presets.loadState(state);
    EXPECT_FALSE(dirty()) << "compared with its own file";
    EXPECT_EQ(presets.getCurrentPreset().file, earlier);

    set("preampGain", 0.6f);
    ASSERT_TRUE(dirty());
    ASSERT_TRUE(presets.savePreset(presets.getCurrentPresetName(), presets.getCurrentCategory()));
    EXPECT_NEAR(static_cast<double>(parse(earlier)["preampGain"]), 0.6, 1.0e-6);
    EXPECT_EQ(presetsFolder().getChildFile("User").findChildFiles(juce::File::findFiles, false, "*.json").size(), 1);
    EXPECT_EQ(listed("B Verse, clean").file, earlier) << "listed under the name it is saved under now";
}
} // namespace
} // namespace varn::test
