/*
 * Writes small JSON presets to disk, loads them through the preset manager and checks what reaches
 * the processor: parameter values, routing properties, the preset name, the load notifications,
 * the fade request and the unsaved-change flag. Accepted files are checked for what they set, what
 * falls back to a default and what stays as it was; refused ones must leave all of that alone and
 * give a reason. Much of the state outlives a single load, so the order of steps inside a test
 * matters: each load starts from what the previous one left. Where a preset's routing is reported
 * as silent, rendered audio confirms the report.
 */
#include "PresetTestRig.h"

#include "engine/DefaultSignalChain.h"
#include "support/GuitarRender.h"

#include <sys/stat.h>

#include <cmath>

namespace varn::test
{
namespace
{
/** Every parameter's raw value is a finite number inside its range. */
void expectEveryRawValueInRange(KordoAudioProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        // The processor hands out plain parameter pointers; the cast gives access to the ID and
        // range. A failed ASSERT here leaves only this helper, not the test that called it.
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        const float raw = processor.apvts.getRawParameterValue(ranged->paramID)->load();
        const auto& range = ranged->getNormalisableRange();
        EXPECT_TRUE(std::isfinite(raw)) << ranged->paramID;
        // The smaller and larger ends are worked out, so a range that runs from high to low is
        // checked correctly too.
        EXPECT_GE(raw, std::min(range.start, range.end)) << ranged->paramID;
        EXPECT_LE(raw, std::max(range.start, range.end)) << ranged->paramID;
    }
}

TEST_F(PresetTest, LoadSetsFileValuesDefaultsForTheRestAndIgnoresExcludedAndUnknownKeys)
{
    set("masterVol", 0.2f);   // missing from the file: back to its default
    set("outGain", -6.0f);    // excluded: the file's value is ignored
    // One value per rule: 0.75 is taken as it is, 40 is past the last cabinet and ends at 31, 2.6
    // rounds to entry 3, -5 is raised to 0, and 2 falls back to 0 because that choice has a single
    // entry.
    writePreset("Heavy", "Chug", R"({ "preampGain": 0.75, "outGain": 12, "noSuchKnob": 3,
        "cabType": 40, "delayType": 2.6, "reverbMix": -5, "pitchType": 2, "gateEnabled": 0 })");
    // The result is dropped on purpose: this clears a request left from before, so the one seen
    // after the load must come from the load.
    takeFadeRequest();

    ASSERT_TRUE(presets.loadPreset("Chug", "Heavy"));
    EXPECT_NEAR(value("preampGain"), 0.75f, 1.0e-4f);
    EXPECT_NEAR(value("outGain"), -6.0f, 1.0e-4f);
    // getDefaultValue() is normalised to 0..1, while value() is compared in the parameter's own
    // units, so the default is converted first.
    EXPECT_NEAR(value("masterVol"), processor->apvts.getParameter("masterVol")->convertFrom0to1(
                                        processor->apvts.getParameter("masterVol")->getDefaultValue()), 1.0e-4f);
    EXPECT_EQ(raw("cabType"), 31.0f) << "beyond the end acts as the end";
    EXPECT_EQ(raw("delayType"), 3.0f) << "a choice lands on the nearest entry";
    EXPECT_EQ(raw("reverbMix"), 0.0f);
    EXPECT_EQ(raw("pitchType"), 0.0f) << "a one-entry choice has only its start";
    EXPECT_EQ(raw("gateEnabled"), 0.0f);
    expectEveryRawValueInRange(*processor);

    EXPECT_EQ(presets.getCurrentPresetName(), "Chug");
    EXPECT_EQ(presets.getCurrentCategory(), "Heavy");
    EXPECT_EQ(heard.loaded, 1);
    EXPECT_EQ(heard.lastName, "Chug");
    EXPECT_TRUE(takeFadeRequest());
    // The two set() calls before the load no longer count as unsaved changes.
    EXPECT_FALSE(dirty());
    EXPECT_TRUE(presets.getLastError().isEmpty());
}

TEST_F(PresetTest, InitialisedRigHasEveryRawValueFiniteAndInRange)
{
    set("preampGain", 0.9f);
    // Set so that the reset has something to remove; the property must be gone afterwards, not
    // just empty.
    processor->apvts.state.setProperty("cabFilePath", "/missing/cab.wav", nullptr);
    presets.initialiseRig();
    expectEveryRawValueInRange(*processor);
    EXPECT_FALSE(processor->apvts.state.hasProperty("cabFilePath"));
    EXPECT_FALSE(dirty());
    // A reset is announced like a load, once, but with an empty preset name.
    EXPECT_EQ(heard.loaded, 1);
    EXPECT_TRUE(heard.lastName.isEmpty());
}

TEST_F(PresetTest, RoutingFollowsTheFileUnlessLocked)
{
    // Held by reference because a ValueTree is a handle: a copy would go on showing the old tree
    // if a load assigned a new one to the processor.
    auto& state = processor->apvts.state;
    const auto defaultChain = Kordo::Engine::makeDefaultSignalGraphJSON();
    // The check of the loaded graph cuts the first "[" off this text and puts "[{"routingFormat":
    // 2}," in its place, giving one array with the format entry ahead of the cable. Both sides are
    // parsed and printed again, so spacing does not matter.
    const auto customGraph = R"([["master_in", 0, "master_out", 0]])";
    writePreset("User", "Bare", R"({ "preampGain": 0.4 })");
    // The graph is given as a real array, the utility nodes and module order as text holding JSON;
    // a load accepts both forms.
    writePreset("User", "Routed", R"({ "signal_graph": [["master_in", 0, "master_out", 0]],
        "utility_nodes": "[]", "module_order": "[\"cab\"]", "cabFilePath": "/missing/room.wav" })");

    ASSERT_TRUE(presets.loadPreset("Routed", "User"));
    // An array is applied as its text; the processor then keeps it in the form the graph plays.
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(property("signal_graph")), true),
              juce::JSON::toString(juce::JSON::parse(juce::String("[{\"routingFormat\": 2},") + juce::String(customGraph).substring(1)), true));
    EXPECT_EQ(property("module_order"), "[\"cab\"]");
    EXPECT_EQ(property("cabFilePath"), "/missing/room.wav") << "a missing file is kept; the engine reports it";

    // Loaded after "Routed" so that there is routing to clear. A file that names none brings back
    // the default graph and an empty node list, and removes the module order and cabinet path.
    ASSERT_TRUE(presets.loadPreset("Bare", "User"));
    EXPECT_EQ(property("signal_graph"), defaultChain) << "the processor builds the default chain";
    EXPECT_FALSE(state.hasProperty("module_order"));
    EXPECT_EQ(property("utility_nodes"), "[]");
    EXPECT_FALSE(state.hasProperty("cabFilePath"));

    presets.setRoutingLockOnLoad(true);
    // Neither file holds this order, so finding it after the next two loads shows that the lock
    // kept it.
    state.setProperty("module_order", "[\"delay\"]", nullptr);
    ASSERT_TRUE(presets.loadPreset("Routed", "User"));
    EXPECT_EQ(property("signal_graph"), defaultChain);
    EXPECT_EQ(property("module_order"), "[\"delay\"]");
    EXPECT_EQ(property("cabFilePath"), "/missing/room.wav") << "impulse responses follow the file even when locked";
    ASSERT_TRUE(presets.loadPreset("Bare", "User"));
    EXPECT_EQ(property("module_order"), "[\"delay\"]");
    EXPECT_FALSE(state.hasProperty("cabFilePath"));
}

TEST_F(PresetTest, APresetWhoseRoutingReachesNoOutputLoadsAsSavedAndSaysWhyItIsSilent)
{
    const juce::String noPath = "it does not connect the input to the output: ";
    // One routing with the exact report expected for it; both report texts are empty when the
    // preset is expected to sound.
    struct Case
    {
        const char* name;
        juce::String routing; // the file's routing members
        juce::String silence; // what the manager says; empty when the preset plays
        juce::String cause;
    };
    // In the mixer case the only way out passes util_mixer_a, whose gain0 is 0, and index 0 is
    // reported as "In 1". In the renamed case the file declares util_mixer_b while its cables name
    // util_mixer_a. Cables between unknown nodes only are not reported as silent, because the
    // default chain plays instead.
    const Case cases[] {
        { "cables that stop at the cabinet", R"("signal_graph": [["master_in",0,"preamp",0],["preamp",0,"cab",0]])",
          noPath + "the signal stops at cab", "no path to the output" },
        { "every mixer input on the way at zero",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_a","gain0":0}],
             "signal_graph": [["master_in",0,"util_mixer_a",0],["util_mixer_a",0,"master_out",0]])",
          "every way from the input to the output runs through a mixer input at gain 0: util_mixer_a In 1", "mixer inputs at 0" },
        { "a renamed mixer on the way",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_b"}],
             "signal_graph": [["master_in",0,"preamp",0],["preamp",0,"util_mixer_a",0],["util_mixer_a",0,"master_out",0]])",
          "its way to the output runs through util_mixer_a, a node the rig does not have", "cable to a missing node" },
        { "a loop with no way out", R"("signal_graph": [["master_in",0,"delay",0],["delay",0,"reverb",0],["reverb",0,"delay",0]])",
          "the signal goes round a loop with no way out to the output: delay and reverb", "loop with no way out" },
        { "the default chain", R"("utility_nodes": "[]")", {}, {} },
        { "cables the graph cannot connect at all: it plays its default chain", R"("signal_graph": [["amp",0,"speaker",0]])", {}, {} },
        { "a complete routing", R"("signal_graph": [["master_in",0,"preamp",0],["preamp",0,"cab",0],["cab",0,"master_out",0]])", {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same file is rewritten on each pass, so every load has to read the new contents from
        // disk.
        writePreset("User", "Routed", "{ \"preampGain\": 0.6, " + c.routing + " }");
        ASSERT_TRUE(presets.loadPreset("Routed", "User")) << "loaded as saved, silent or not";
        EXPECT_NEAR(value("preampGain"), 0.6f, 1e-4f);
        EXPECT_EQ(presets.getLoadedSilence(), c.silence);
        EXPECT_EQ(presets.getLoadedSilenceCause(), c.cause);
        // The report is checked against real sound. The limits lie far apart, -60 dB being a
        // thousandth of full amplitude and -120 dB a millionth, so a faint level in between fails
        // either way.
        const auto level = renderedLevelDb(renderGuitar(*processor, 48000.0, 512, 0.5));
        if (c.silence.isEmpty())
        {
            EXPECT_GT(level, -60.0) << "it plays";
        }
        else
        {
            EXPECT_LT(level, -120.0) << "it is silent indeed";
        }
    }

    // Locked routing: the rig keeps the routing that plays, whatever the file says.
    presets.setRoutingLockOnLoad(true);
    // The loop's last case left a complete routing in the rig. Under the lock that routing stays,
    // so this file's dead end must not be reported.
    writePreset("User", "Cut", R"({ "signal_graph": [["master_in",0,"preamp",0]] })");
    ASSERT_TRUE(presets.loadPreset("Cut", "User"));
    EXPECT_TRUE(presets.getLoadedSilence().isEmpty());

    // A reset plays the default chain.
    presets.setRoutingLockOnLoad(false);
    // Loaded again without the lock so that a silence report exists for the reset to clear.
    ASSERT_TRUE(presets.loadPreset("Cut", "User"));
    EXPECT_FALSE(presets.getLoadedSilence().isEmpty());
    presets.initialiseRig();
    EXPECT_TRUE(presets.getLoadedSilence().isEmpty());
}

TEST_F(PresetTest, SavedPresetLoadsBackExactly)
{
    // A load leaves this property present as "[]", so it has to be there before saving for the two
    // states to compare equal.
    processor->apvts.state.setProperty("utility_nodes", "[]", nullptr);
    set("preampGain", 0.37f);
    set("delayType", 5.0f);
    set("cabType", 31.0f);
    processor->apvts.state.setProperty("cabFilePath", "/missing/cab.aif", nullptr);
    ASSERT_TRUE(presets.savePreset("Round Trip", "Lead Sounds"));
    // copyState() returns an independent copy with the current parameter values in it, so the
    // reset below cannot change it.
    const auto saved = processor->apvts.copyState();

    // Without this reset the comparison would pass even if the load did nothing.
    presets.initialiseRig();
    ASSERT_TRUE(presets.loadPreset("Round Trip", "Lead Sounds"));
    const auto loaded = processor->apvts.copyState();
    EXPECT_TRUE(loaded.isEquivalentTo(saved)) << loaded.toXmlString();
}

TEST_F(PresetTest, LoadStartedWhileALoadRunsIsDropped)
{
    writePreset("User", "First", R"({ "preampGain": 0.1 })");
    writePreset("User", "Second", R"({ "preampGain": 0.9 })");
    // Starts as true so that the later false proves the callback ran and its load was turned down.
    bool nestedResult = true;
    heard.onLoaded = [&] { nestedResult = presets.loadPreset("Second", "User"); };

    ASSERT_TRUE(presets.loadPreset("First", "User"));
    EXPECT_FALSE(nestedResult);
    // The nested load is neither announced nor queued for later; the outer one finishes as if it
    // had not been asked for.
    EXPECT_EQ(heard.loaded, 1);
    EXPECT_EQ(presets.getCurrentPresetName(), "First");
    EXPECT_NEAR(value("preampGain"), 0.1f, 1.0e-4f);

    // Removed first, or the next load would start a nested one again through the same callback.
    heard.onLoaded = nullptr;
    EXPECT_TRUE(presets.loadPreset("Second", "User")) << "the flag is cleared after a load";
}

TEST_F(PresetTest, HostileFilesChangeNothingAndSayWhy)
{
    writePreset("User", "Good", R"({ "preampGain": 0.6 })");
    ASSERT_TRUE(presets.loadPreset("Good", "User"));
    set("preampGain", 0.2f);

    // Opening a FIFO to read normally blocks until something writes to it, so a load that opened
    // this one would hang the test.
    const auto fifo = presetsFolder().getChildFile("pipe.wav");
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto folderWav = presetsFolder().getChildFile("folder.wav");
    folderWav.createDirectory();
    // JSON::toString() quotes and escapes the path. The gain of 0.9 differs from the 0.2 set
    // above, so a file applied in part before being refused would show in the state comparison.
    const auto pathEntry = [](const juce::String& key, const juce::String& path) {
        return "{ \"preampGain\": 0.9, \"" + key + "\": " + juce::JSON::toString(path) + " }";
    };

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // "huge" carries 10 * 1024 * 1024 = 10,485,760 characters of padding, and "deep" opens 100,000
    // arrays without closing one. The path cases are valid JSON and must be refused for what the
    // path is or points to.
    const Case cases[] = {
        { "truncated", juce::String(R"({ "preampGain": 0.9, "tsMid")") },
        { "array", "[0.9, 0.5]" },
        { "number", "42" },
        { "binary", juce::String::fromUTF8("\xef\xbb\xbf\x01\x02garbage") },
        { "huge", "{ \"preampGain\": 0.9, \"pad\": \"" + juce::String::repeatedString("x", 10 * 1024 * 1024) + "\" }" },
        { "deep", juce::String::repeatedString("[", 100000) },
        { "relative cab", pathEntry("cabFilePath", "irs/cab.wav") },
        { "not audio", pathEntry("dualMicIrA", "/etc/passwd") },
        { "fifo", pathEntry("dualMicIrB", fifo.getFullPathName()) },
        { "folder", pathEntry("cabFilePath", folderWav.getFullPathName()) },
        { "not a text", "{ \"preampGain\": 0.9, \"cabFilePath\": 7 }" },
    };

    // Taken after the unsaved change, so the refused loads must keep that change too. The
    // notifications and fade request of the "Good" load are then cleared, so that anything seen
    // later comes from a refused file.
    const auto before = processor->apvts.copyState().toXmlString();
    heard.reset();
    takeFadeRequest();
    for (const auto& c : cases)
    {
        writePreset("User", c.name, c.text);
        EXPECT_FALSE(presets.loadPreset(c.name, "User")) << c.name;
        EXPECT_TRUE(presets.getLastError().isNotEmpty()) << c.name;
    }

    // A preset file that is itself a FIFO is never opened, and a missing one is just missing.
    const auto fifoPreset = presetFile("User", "Pipe");
    ASSERT_EQ(::mkfifo(fifoPreset.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE(presets.loadPreset("Pipe", "User"));
    EXPECT_TRUE(presets.getLastError().contains("regular file"));
    EXPECT_FALSE(presets.loadPreset("Nowhere", "User"));
    EXPECT_TRUE(presets.getLastError().contains("not found"));

    EXPECT_EQ(processor->apvts.copyState().toXmlString(), before);
    EXPECT_EQ(presets.getCurrentPresetName(), "Good");
    EXPECT_EQ(heard.total(), 0);
    EXPECT_FALSE(takeFadeRequest());
    EXPECT_TRUE(dirty()) << "the unsaved change made before is still shown";
}
} // namespace
} // namespace varn::test
