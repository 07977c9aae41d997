// Routing preset files in the test run's own HOME, applied to a real processor: the folder and its
// factory presets, saving, deleting, and the two ways of applying a preset. One processor serves
// the suite; every test clears the folder and sets the routing it reads.
#include "support/ProcessorTestSupport.h"

#include "engine/DefaultSignalChain.h"
#include "ui/routing/PatchController.h"
#include "ui/routing/RoutingProperties.h"

#include <gtest/gtest.h>

#include <memory>

using Kordo::UI::Backside::PatchController;
using namespace Kordo::UI::Backside::RoutingProperties;
using namespace varn::test;

namespace
{

// The path is asked from PatchController on each call, so the tests look at the same directory the
// code under test writes to. SetUp deletes it with its contents, which is why the run needs a HOME
// of its own.
juce::File folder() { return PatchController::getRoutingPresetsDirectory(); }
/** Joined by hand: getChildFile would take a name beginning with "~" for a path from HOME. */
juce::File presetFile(const juce::String& fileName)
{
    return juce::File(folder().getFullPathName() + juce::File::getSeparatorString() + fileName);
}

/** A cable list as "source,port,destination,port" lines, whatever form it is held in. */
juce::StringArray cableLines(const juce::var& value)
{
    // Accepts the property both as JSON text and as an array value, so the two forms compare
    // equal: ["delay",0,"reverb",0] becomes "delay,0,reverb,0" either way. Text that does not
    // parse, or a value that is no array, gives an empty list. An array entry must hold four
    // fields, since c[3] is read without a size check.
    juce::StringArray lines;
    const auto parsed = value.isString() ? juce::JSON::parse(value.toString()) : value;
    if (const auto* cables = parsed.getArray())
        for (const auto& c : *cables)
            if (c.isArray()) // the list's format marker is no cable
                lines.add(c[0].toString() + "," + c[1].toString() + "," + c[2].toString() + "," + c[3].toString());
    return lines;
}

// The break is a single space, so the tables below must not hold two in a row: that would give an
// empty entry and fail the comparison.
juce::StringArray split(const char* text) { return juce::StringArray::fromTokens(text, " ", ""); }

/** The members of a JSON object in file order; a member that is not text shows as "name:not text". */
juce::StringArray memberNames(const juce::var& object)
{
    // A JUCE object keeps its members in the order they were parsed, so comparing this list checks
    // the order in the file as well as the names. A value that is no object gives an empty list.
    juce::StringArray names;
    if (auto* members = object.getDynamicObject())
        for (const auto& member : members->getProperties())
            names.add(member.name.toString() + (member.value.isString() ? "" : ":not text"));
    return names;
}

// The tests put a routing into the state tree or a preset into the folder, call the controller,
// then compare three places that must agree: the properties stored in the state, the connections
// in the engine's graph and the files on disk. Stored and engine cables are brought to the same
// line format so that they can be compared directly, order included. The processor lives on from
// test to test, so whatever a test relies on must be set by SetUp or by the test itself.
class RoutingPresets : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The processor comes first because the controller is built on its parameter state and on
        // a plain pointer to its preset manager.
        processor = makeProcessor();
        controller = std::make_unique<PatchController>(processor->apvts, processor->presetManager.get());
    }

    static void TearDownTestSuite()
    {
        // Reverse order of creation: the controller was given a reference and a pointer into the
        // processor, so it has to go while both are still valid.
        controller.reset();
        processor.reset();
    }

    void SetUp() override
    {
        // Removes the marker and the factory presets too. A test that needs them installs them, or
        // calls the listing, which brings them back.
        folder().deleteRecursively();
        for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
            state().removeProperty(id, nullptr); // the processor writes the default chain back
        // Set as text, not as an array value, because saving writes text properties and a test
        // compares the stored value with "[]". The module order stays absent, so a test that needs
        // one sets it.
        state().setProperty(utilityNodesId, "[]", nullptr);
    }

    // Returned by reference from the processor on each call, not kept by the fixture, so that
    // after a restore the tests read the tree the processor holds then.
    static juce::ValueTree& state() { return processor->apvts.state; }

    static juce::StringArray engineCables()
    {
        // Uses the same "source,port,destination,port" form and the graph's own order. The tests
        // read it straight after an apply with no wait in between, so they also show that the
        // graph has followed by the time the call returns.
        juce::StringArray lines;
        for (const auto& c : processor->engine.graph.getConnections())
            lines.add(c.sourceId + "," + juce::String(c.sourcePort) + "," + c.destinationId + "," + juce::String(c.destinationPort));
        return lines;
    }

    static juce::StringArray storedCables() { return cableLines(state().getProperty(signalGraphId)); }

    static void setCables(const juce::String& lines)
    {
        // The ports are turned into integers so that the JSON holds numbers: "delay,0,reverb,0" is
        // stored as ["delay",0,"reverb",0], the form the presets use. A mixer or mult named in the
        // cables has to be in the utility list before this is called, so that the cables find
        // their node.
        juce::Array<juce::var> cables;
        for (const auto& line : juce::StringArray::fromTokens(lines, " ", ""))
        {
            const auto parts = juce::StringArray::fromTokens(line, ",", "");
            cables.add(juce::Array<juce::var> { parts[0], parts[1].getIntValue(), parts[2], parts[3].getIntValue() });
        }
        state().setProperty(signalGraphId, juce::JSON::toString(juce::var(cables)), nullptr);
    }

    static void writePreset(const juce::String& fileName, const juce::String& text)
    {
        // SetUp has deleted the folder, so it is created on demand. The ASSERT in the next line
        // leaves just this helper on failure, not the calling test, which goes on to fail at its
        // own checks.
        folder().createDirectory();
        ASSERT_TRUE(presetFile(fileName).replaceWithText(text));
    }

    /** The three routing properties as they stand, to show that a refused apply changed none. */
    static juce::String routingSnapshot()
    {
        // "<absent>" stands in for a property that is not there, so a refused apply that created
        // an empty property would show up as a change and not pass as equal.
        juce::String text;
        for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
            text << id.toString() << "=" << state().getProperty(id, "<absent>").toString() << "\n";
        return text;
    }

    // Static because GoogleTest makes a new fixture object for each test, while the processor and
    // its controller are shared by the suite.
    static inline std::unique_ptr<KordoAudioProcessor> processor;
    static inline std::unique_ptr<PatchController> controller;
};

// The expected content of a factory preset, written out by hand so that it does not depend on the
// code that generates the files.
struct FactoryRouting
{
    const char* name;
    const char* mult;
    const char* mixer;
    const char* ambienceCables; // the ten cables after the shared chain
    const char* ambienceOrder;  // module_order after "stereo_suite"
};

// In the first routing the two delays run in series and the mult then splits to the two reverbs;
// in the second the mult splits to the delays and the reverbs follow in series. In both, mult
// outputs 0 and 1 feed the branches and mixer inputs 0 and 1 collect them.
const FactoryRouting factoryRoutings[] {
    { "Parallel Reverbs", "util_mult_reverb", "util_mixer_reverb",
      "stereo_suite,0,delay,0 delay,0,delay2,0 delay2,0,util_mult_reverb,0 util_mult_reverb,0,reverb,0 "
      "util_mult_reverb,1,reverb2,0 reverb,0,util_mixer_reverb,0 reverb2,0,util_mixer_reverb,1 "
      "util_mixer_reverb,0,rig_trim,0 rig_trim,0,limiter,0 limiter,0,master_out,0",
      "delay delay2 util_mult_reverb reverb reverb2 util_mixer_reverb rig_trim limiter master_out" },
    { "Parallel Delays", "util_mult_delay", "util_mixer_delay",
      "stereo_suite,0,util_mult_delay,0 util_mult_delay,0,delay,0 util_mult_delay,1,delay2,0 "
      "delay,0,util_mixer_delay,0 delay2,0,util_mixer_delay,1 util_mixer_delay,0,reverb,0 reverb,0,reverb2,0 "
      "reverb2,0,rig_trim,0 rig_trim,0,limiter,0 limiter,0,master_out,0",
      "util_mult_delay delay delay2 util_mixer_delay reverb reverb2 rig_trim limiter master_out" },
};

const char* const sharedChain = "master_in profiler gate pitch synth comp wah boost fuzz drive tamer preamp poweramp "
                                "cab dual_cab post_eq dyn_eq chorus phaser flanger tremolo stereo_suite";
// Differs from the chain above in one place: the rack shows tamer before drive, while the cables
// run drive into tamer. The order on the rack is a matter of display and need not match the signal
// path, so the two lists must be kept apart.
const char* const sharedRackOrder = "master_in profiler gate pitch synth comp wah boost fuzz tamer drive preamp poweramp "
                                    "cab dual_cab post_eq dyn_eq chorus phaser flanger tremolo stereo_suite";
} // namespace

// Checks the factory files down to their line ends, then applies them and follows the cables into
// the engine. The expected cable list is built once and serves for both halves.
TEST_F(RoutingPresets, FreshFolderHoldsTheMarkerAndBothFactoryPresetsThatAReplaceAllWiresIntoTheEngine)
{
    PatchController::installFactoryRoutingPresets();
    EXPECT_EQ(presetFile(".routing_preset_version").loadFileAsString(), "1.1.0");

    for (const auto& factory : factoryRoutings)
    {
        SCOPED_TRACE(factory.name);
        const auto file = presetFile(juce::String(factory.name) + ".json");
        juce::MemoryBlock bytes;
        ASSERT_TRUE(file.loadFileAsData(bytes));
        const auto text = bytes.toString();
        EXPECT_TRUE(text.startsWith("{\r\n  \"signal_graph\": \"[[\\\"master_in\\\",0,\\\"profiler\\\",0],"))
            << "three members, one a line, compact JSON inside strings, CR LF: " << text.substring(0, 80);
        // With the CR LF pairs taken out, a line feed that is still found had no carriage return
        // before it.
        EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << "a bare line feed";

        const auto preset = juce::JSON::parse(text);
        EXPECT_EQ(memberNames(preset), split("signal_graph utility_nodes module_order"));

        juce::StringArray expectedCables;
        const auto chain = split(sharedChain);
        // Joins neighbours through port 0: i = 1 gives "master_in,0,profiler,0". The 22 ids of the
        // shared chain give 21 cables, and the ten of the preset's own section bring the list to
        // the 31 checked below.
        for (int i = 1; i < chain.size(); ++i)
            expectedCables.add(chain[i - 1] + ",0," + chain[i] + ",0");
        expectedCables.addArray(split(factory.ambienceCables));
        EXPECT_EQ(expectedCables.size(), 31);
        EXPECT_EQ(cableLines(preset["signal_graph"]), expectedCables);

        const auto utilities = juce::JSON::parse(preset["utility_nodes"].toString());
        // Fatal, because the checks that follow index entries 0 and 1.
        ASSERT_EQ(utilities.size(), 2);
        // Both sides are parsed and written out by the same call, so spacing does not count, but
        // an additional member or another member order on the mult would fail.
        EXPECT_EQ(juce::JSON::toString(utilities[0], true),
                  juce::JSON::toString(juce::JSON::parse(juce::String("{\"type\":\"mult\",\"id\":\"") + factory.mult + "\"}"), true));
        EXPECT_EQ(utilities[1]["type"].toString(), "mixer");
        EXPECT_EQ(utilities[1]["id"].toString(), factory.mixer);
        // Both branches carry the dry signal: summed at half gain each it comes out once.
        for (const char* gain : { "gain0", "gain1", "gain2" })
            EXPECT_EQ(static_cast<double>(utilities[1][gain]), 0.5) << gain;

        juce::StringArray order;
        const auto storedOrder = juce::JSON::parse(preset["module_order"].toString());
        for (const auto& id : *storedOrder.getArray())
            order.add(id.toString());
        auto expectedOrder = split(sharedRackOrder);
        expectedOrder.addArray(split(factory.ambienceOrder));
        EXPECT_EQ(order, expectedOrder);

        // Replace All on the real processor: the mixer and mult exist before the cables reach them,
        // so every cable of the preset is connected in the engine, and the four nodes the presets
        // leave out are placed behind their predecessors, in the stored cables as in the engine.
        ASSERT_TRUE(controller->applyRoutingPreset(factory.name, false));
        EXPECT_EQ(state()[moduleOrderId].toString(), preset["module_order"].toString());
        const auto connected = engineCables();
        EXPECT_EQ(connected, storedCables());
        // Cables that leave one of these four are excused from the next check, because the node
        // placed behind it takes over that output. The preset's "pitch,0,synth,0", for instance,
        // need not survive once "pitch,0,sub_octave,0" exists; the loop after that looks for the
        // four new cables instead.
        const auto spliceSources = split("pitch wah post_eq stereo_suite");
        for (const auto& cable : expectedCables)
            EXPECT_TRUE(spliceSources.contains(cable.upToFirstOccurrenceOf(",", false, false)) || connected.contains(cable))
                << cable;
        for (const char* spliced : { "pitch,0,sub_octave,0", "wah,0,vocal_formant,0", "post_eq,0,resonance_tamer,0",
                                     "stereo_suite,0,micro_pitch,0" })
            EXPECT_TRUE(connected.contains(spliced)) << spliced;
    }
}

TEST_F(RoutingPresets, MarkerDecidesWhetherFactoryFilesAreRewrittenAndMissingOnesAlwaysReturn)
{
    // A marker is compared with white space trimmed, so "  1.1.0\r\n" counts as current and the
    // edited files stay. An older, empty or missing marker has the factory files written again;
    // empty and missing are separate cases because one leaves a file to read and the other does
    // not.
    struct Case
    {
        const char* marker; // nullptr: no marker file
        bool editsSurvive;
    };
    // 1.0.0 holds the factory files whose mixers summed at unity: they are written afresh.
    const Case cases[] { { "  1.1.0\r\n", true }, { "1.1.0", true }, { "1.0.0", false }, { "0.9", false }, { "", false },
                         { nullptr, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.marker == nullptr ? "no marker" : c.marker);
        // Starting from an empty folder makes this install write the genuine files, so "original"
        // is the factory text whatever the previous case left behind.
        folder().deleteRecursively();
        PatchController::installFactoryRoutingPresets();
        const auto original = presetFile("Parallel Delays.json").loadFileAsString();
        for (const char* name : { "Parallel Reverbs.json", "Parallel Delays.json" })
            writePreset(name, "{\"signal_graph\": \"[]\"}");
        if (c.marker == nullptr)
            presetFile(".routing_preset_version").deleteFile();
        else
            presetFile(".routing_preset_version").replaceWithText(c.marker);

        PatchController::installFactoryRoutingPresets();
        const auto expected = c.editsSurvive ? juce::String("{\"signal_graph\": \"[]\"}") : original;
        EXPECT_EQ(presetFile("Parallel Delays.json").loadFileAsString(), expected);
        // No copy of this preset's genuine text was kept, so the check asks whether the edited
        // text is still there and expects the answer to match editsSurvive.
        EXPECT_EQ(presetFile("Parallel Reverbs.json").loadFileAsString().startsWith("{\"signal_graph\": \"[]\"}"), c.editsSurvive);
        // Trimmed because a marker that was accepted may still have its surrounding white space.
        EXPECT_EQ(presetFile(".routing_preset_version").loadFileAsString().trim(), "1.1.0");
    }

    // A deleted factory preset is back at the next listing.
    ASSERT_TRUE(controller->deleteRoutingPreset("Parallel Reverbs"));
    // The marker is current at this point, so what brings the file back at the listing below is
    // its absence and not a version change. The text is then searched for "master_in" to show that
    // the real preset returned and not the edited one with an empty cable list.
    EXPECT_FALSE(presetFile("Parallel Reverbs.json").exists());
    EXPECT_FALSE(controller->deleteRoutingPreset("Parallel Reverbs")) << "nothing left to delete";
    EXPECT_TRUE(controller->listRoutingPresetFiles().contains("Parallel Reverbs"));
    EXPECT_TRUE(presetFile("Parallel Reverbs.json").loadFileAsString().contains("master_in"));
}

TEST_F(RoutingPresets, ListingTakesOnlyJsonFilesDirectlyInTheFolderSortedByCharacterCode)
{
    // "b.json" and "B.json" are meant to be two files, so the expected list needs a file system
    // that tells upper and lower case apart.
    for (const char* name : { "b.json", "B.json", "a.json", "Zed.json", "_x.json", "notes.txt" })
        writePreset(name, "{}");
    // A directory with a .json name and a preset one level down: neither may be listed. create()
    // also makes the "sub" directory.
    presetFile("folder.json").createDirectory();
    presetFile("sub").getChildFile("deep.json").create();

    // The two factory presets appear although the test never installed them, because listing does
    // so. By character code the capitals come first, then the underscore (95), then the small
    // letters (from 97), which puts "_x" between "Zed" and "a".
    EXPECT_EQ(controller->listRoutingPresetFiles(),
              (juce::StringArray { "B", "Parallel Delays", "Parallel Reverbs", "Zed", "_x", "a", "b" }));
}

TEST_F(RoutingPresets, SavingWritesTheTextPropertiesUnderASanitisedNameInsideTheFolder)
{
    state().setProperty(utilityNodesId, R"([{"type":"mult","id":"util_mult_0000abcd"}])", nullptr);
    state().setProperty(moduleOrderId, R"(["delay","reverb"])", nullptr);
    // The outer spaces are trimmed and the colon, not allowed in file names on Windows, becomes an
    // underscore: " a:b " is saved as a_b.json. The second save below, as "a:b", therefore reaches
    // the same file.
    controller->saveRoutingPreset(" a:b ");

    juce::MemoryBlock bytes;
    ASSERT_TRUE(presetFile("a_b.json").loadFileAsData(bytes));
    const auto text = bytes.toString();
    EXPECT_FALSE(text.startsWith(juce::String::fromUTF8("\xef\xbb\xbf"))) << "no byte-order mark";
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << "a bare line feed";
    const auto saved = juce::JSON::parse(text);
    EXPECT_EQ(memberNames(saved), split("signal_graph utility_nodes module_order"));
    EXPECT_EQ(saved["signal_graph"].toString(), state()[signalGraphId].toString());
    EXPECT_EQ(saved["module_order"].toString(), R"(["delay","reverb"])");

    // Again under the same name, without a module order and with a list held as an array value:
    // the file is replaced and only text properties are written.
    state().removeProperty(moduleOrderId, nullptr);
    // An array value in place of text. With the module order gone as well, signal_graph is the one
    // member left to write, which also proves that the old file was replaced and not merged.
    state().setProperty(utilityNodesId, juce::JSON::parse("[]"), nullptr);
    controller->saveRoutingPreset("a:b");
    const auto again = juce::JSON::parse(presetFile("a_b.json").loadFileAsString());
    EXPECT_EQ(memberNames(again), split("signal_graph"));

    // Names stay inside the folder; one with nothing left saves nothing.
    const auto outside = folder().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false);
    // Separators and reserved characters become underscores, while dots and the tilde stay. "../x"
    // loses its slash and is the plain name ".._x", and ".." gets the extension and turns into
    // "...json", so neither can climb out of the folder.
    const std::pair<const char*, const char*> names[] {
        { "../x", ".._x.json" }, { "~x", "~x.json" }, { "..", "...json" }, { "a/b\\c*d?e\"f<g>h|i", "a_b_c_d_e_f_g_h_i.json" }
    };
    for (const auto& [name, fileName] : names)
    {
        controller->saveRoutingPreset(name);
        EXPECT_TRUE(presetFile(fileName).existsAsFile()) << name;
    }
    // Counted after the names above have been saved, so that a blank name adding a file of
    // whatever name would be noticed.
    const auto before = folder().findChildFiles(juce::File::findFilesAndDirectories, false).size();
    for (const char* empty : { "", "   " })
        controller->saveRoutingPreset(empty);
    EXPECT_EQ(folder().findChildFiles(juce::File::findFilesAndDirectories, false).size(), before);
    EXPECT_EQ(folder().getParentDirectory().findChildFiles(juce::File::findFilesAndDirectories, false), outside);
    // Where "../x" would have landed had its slash been kept. The next line looks in the working
    // directory for files left by a name with a leading tilde.
    EXPECT_FALSE(folder().getParentDirectory().getChildFile("x.json").exists());
    EXPECT_TRUE(juce::File::getCurrentWorkingDirectory().findChildFiles(juce::File::findFiles, false, "~*").isEmpty());
}

TEST_F(RoutingPresets, ReplaceAllCopiesPresentMembersAndStoresArrayMembersAsText)
{
    // Two presets are saved from the same cables, one with a module order and one without, so that
    // the applies at the end can tell a copied member from one left alone.
    state().setProperty(moduleOrderId, R"(["reverb","delay"])", nullptr);
    controller->saveRoutingPreset("Plain"); // keeps the module order for a later apply
    state().removeProperty(moduleOrderId, nullptr);
    controller->saveRoutingPreset("No Order");

    // A preset whose lists are JSON arrays rather than text, as a hand-edited file may hold them.
    writePreset("Arrays.json", R"({"utility_nodes": [{"type":"mixer","id":"util_mixer_0000beef"}],
                                   "signal_graph": [["master_in",0,"util_mixer_0000beef",2],["util_mixer_0000beef",0,"master_out",0]]})");
    // A value found in neither saved preset, so it shows whether an apply touched the module
    // order.
    state().setProperty(moduleOrderId, R"(["master_out"])", nullptr);
    ASSERT_TRUE(controller->applyRoutingPreset("Arrays", false));
    EXPECT_TRUE(state()[signalGraphId].isString());
    EXPECT_TRUE(state()[utilityNodesId].isString());
    // Exactly the two cables of the file. This routing has none of the modules that the four newer
    // nodes are placed behind, so nothing is spliced in. Cable and mixer arrive in one apply, and
    // the engine check below shows that the mixer was there for its cables.
    EXPECT_EQ(storedCables(), split("master_in,0,util_mixer_0000beef,2 util_mixer_0000beef,0,master_out,0"));
    EXPECT_EQ(engineCables(), storedCables());
    EXPECT_EQ(state()[moduleOrderId].toString(), R"(["master_out"])") << "absent in the file, left as it was";

    // The routing survives the host saving and restoring the plug-in.
    restore(*processor, saveState(*processor));
    // Compared with the literal cables and not with the stored ones, since after a restore both
    // could have gone wrong together.
    EXPECT_EQ(engineCables(), split("master_in,0,util_mixer_0000beef,2 util_mixer_0000beef,0,master_out,0"));

    ASSERT_TRUE(controller->applyRoutingPreset("No Order", false));
    EXPECT_EQ(state()[moduleOrderId].toString(), R"(["master_out"])");
    ASSERT_TRUE(controller->applyRoutingPreset("Plain", false));
    EXPECT_EQ(state()[moduleOrderId].toString(), R"(["reverb","delay"])");
    // "Plain" was saved from the default chain that SetUp brought back. A chain of n nodes in
    // series has n - 1 cables.
    EXPECT_EQ(engineCables().size(), static_cast<int>(Kordo::Engine::defaultChainNodeIds.size()) - 1);
}

// Each unusable file is tried in both ways of applying. The caller must get false, the
// unreadableFile code and a message that names the file, and the routing must stay untouched.
TEST_F(RoutingPresets, FilesThatCannotBeUsedApplyNothingAndSayWhichAndWhy)
{
    writePreset("List.json", R"([["master_in",0,"master_out",0]])");
    // The closing brace is missing, so parsing fails although the start looks like a preset.
    writePreset("Broken.json", R"({"signal_graph": "[]")");
    presetFile("Folder.json").createDirectory();
    // 2,200,000 characters of padding divided by 1,048,576 give 2.098, which the message rounds to
    // 2.1 MB. The JSON itself is well formed, so size is the reason for refusing it.
    writePreset("Huge.json", "{\"signal_graph\": \"[]\", \"padding\": \"" + juce::String::repeatedString("x", 2200000) + "\"}");
    // The utility list is usable and comes first. The snapshot check shows that it is not applied
    // ahead of the cable list that is refused.
    writePreset("Not A List.json", R"({"utility_nodes": "[]", "signal_graph": 42})");
    writePreset("Nothing.json", R"({"name": "no routing here"})");
    struct Case
    {
        const char* name;
        const char* message; // what the user is told
    };
    const Case cases[] {
        { "Missing", "\"Missing.json\" was not loaded: File not found." },
        { "List", "\"List.json\" was not loaded: Not a JSON object (damaged, or not a preset file)." },
        { "Broken", "\"Broken.json\" was not loaded: Not a JSON object (damaged, or not a preset file)." },
        { "Folder", "\"Folder.json\" was not loaded: Not a regular file." },
        { "Huge", "\"Huge.json\" was not loaded: File too large (2.1 MB)." },
        { "Not A List", "\"Not A List.json\" was not loaded: its \"signal_graph\" is not a list." },
        { "Nothing", "\"Nothing.json\" was not loaded: it holds no routing." },
        { " ", "\" \" was not loaded: the name leaves no file name." },
    };
    // Taken once before the loop, so it covers the sixteen refusals together: a change made by one
    // of them would still show at the end.
    const auto before = routingSnapshot();
    for (const auto& c : cases)
        for (const bool onlyAffected : { false, true })
        {
            SCOPED_TRACE(juce::String(c.name) + (onlyAffected ? " only affected" : " replace all"));
            // Starts as none, so the check below proves that the call wrote the reason.
            auto failure = PatchController::ApplyFailure::none;
            juce::String problem;
            EXPECT_FALSE(controller->applyRoutingPreset(c.name, onlyAffected, &failure, &problem));
            EXPECT_EQ(failure, PatchController::ApplyFailure::unreadableFile) << "not the current routing's fault";
            EXPECT_EQ(problem, c.message);
        }
    EXPECT_EQ(routingSnapshot(), before);
}

TEST_F(RoutingPresets, OnlyAffectedSwapsTheDelayReverbBlockBetweenTheCurrentEntryAndExit)
{
    // The section here is delay, delay2 and reverb, entered from comp and left to limiter. Those
    // two neighbours must survive the swap.
    const char* const current = "master_in,0,comp,0 comp,0,delay,0 delay,0,delay2,0 delay2,0,reverb,0 "
                                "reverb,0,limiter,0 limiter,0,master_out,0";
    // X → delay → reverb → Y in the preset, once as text and once as an array member.
    writePreset("Short.json", R"({"signal_graph": "[[\"master_in\",0,\"chorus\",0],[\"chorus\",0,\"delay\",0],)"
                              R"([\"delay\",0,\"reverb\",0],[\"reverb\",0,\"phaser\",0],[\"phaser\",0,\"master_out\",0]]"})");
    writePreset("Short Array.json", R"({"signal_graph": [["master_in",0,"chorus",0],["chorus",0,"delay",0],
                                        ["delay",0,"reverb",0],["reverb",0,"phaser",0],["phaser",0,"master_out",0]]})");
    writePreset("No Cables.json", R"({"module_order": "[\"reverb\"]"})");

    for (const char* name : { "Short", "Short Array" })
    {
        SCOPED_TRACE(name);
        setCables(current);
        state().setProperty(moduleOrderId, R"(["comp"])", nullptr);
        ASSERT_TRUE(controller->applyRoutingPreset(name, true));
        // Cables that touch no delay or reverb keep their order and come first; the new section is
        // appended. The preset's neighbours chorus and phaser are replaced by the rig's comp and
        // limiter, so "chorus,0,delay,0" arrives as "comp,0,delay,0". delay2 is not in the
        // preset's section and loses its cables.
        EXPECT_EQ(storedCables(), split("master_in,0,comp,0 limiter,0,master_out,0 comp,0,delay,0 delay,0,reverb,0 reverb,0,limiter,0"));
        EXPECT_EQ(engineCables(), storedCables());
        EXPECT_EQ(state()[moduleOrderId].toString(), R"(["comp"])");
        EXPECT_EQ(state()[utilityNodesId].toString(), "[]");
    }

    setCables(current);
    const auto before = routingSnapshot();
    // Counts as success, not as a refusal. The module order that the file does hold is not applied
    // either, as the snapshot shows.
    EXPECT_TRUE(controller->applyRoutingPreset("No Cables", true)) << "no cable list: nothing to swap";
    EXPECT_EQ(routingSnapshot(), before);
}

TEST_F(RoutingPresets, OnlyAffectedRefusesWithoutACleanBoundaryChangesNothingAndSaysWhy)
{
    writePreset("Short.json", R"({"signal_graph": "[[\"chorus\",0,\"delay\",0],[\"delay\",0,\"phaser\",0]]"})");
    // Fed from two places and wired to a mixer this rig lacks: wired in as it stands it would
    // leave the current exit unfed.
    writePreset("Split.json", R"({"signal_graph": [["chorus",0,"delay",0],["phaser",0,"reverb",0],
                                   ["delay",0,"util_mixer_zz",0],["reverb",0,"util_mixer_zz",1],["util_mixer_zz",0,"master_out",0]],
                                  "utility_nodes": [{"type":"mixer","id":"util_mixer_zz"}]})");
    // A mult in the section that the preset does not list: there is nothing to add to the rig.
    writePreset("Unlisted.json", R"({"signal_graph": [["chorus",0,"util_mult_q",0],["util_mult_q",0,"delay",0],
                                      ["util_mult_q",1,"reverb",0],["delay",0,"master_out",0],["reverb",0,"master_out",0]]})");
    using Failure = PatchController::ApplyFailure;
    // "cables" is the routing set before the apply, or null for the default chain. The failure
    // code tells whether the current routing or the preset lacks a single way in and a single way
    // out, and the reason is the text for the user.
    struct Case
    {
        const char* what;
        const char* cables;
        const char* preset;
        Failure failure;
        const char* reason;
    };
    const char* const defaultChain = nullptr;
    // The first four cases break the current routing and use a preset that is in order; the last
    // two do the reverse on the default chain. In "two entries", comp feeds the delay and
    // master_in feeds the reverb, so the section has two sources and there is no single place to
    // connect a new one. The message lists them by display name.
    const Case cases[] {
        { "two entries", "master_in,0,comp,0 comp,0,delay,0 master_in,0,reverb,0 delay,0,master_out,0 reverb,0,master_out,0",
          "Short", Failure::currentBoundary,
          "In your current routing the delay / reverb section is fed from 2 places: COMP and MASTER IN." },
        { "two exits", "master_in,0,delay,0 delay,0,comp,0 delay,0,master_out,0", "Short", Failure::currentBoundary,
          "In your current routing the delay / reverb section feeds 2 places: COMP and MASTER OUT." },
        { "fed from nowhere", "delay,0,reverb,0 reverb,0,master_out,0", "Short", Failure::currentBoundary,
          "In your current routing nothing feeds the delay / reverb section." },
        { "no ambience cable", "master_in,0,comp,0 comp,0,master_out,0", "Short", Failure::currentBoundary,
          "In your current routing no cable reaches a delay or reverb, so there is no delay / reverb section to replace." },
        { "preset fed from two places", defaultChain, "Split", Failure::presetBoundary,
          "In \"Split\" the delay / reverb section is fed from 2 places: CHORUS and PHASER." },
        { "preset's mult not listed", defaultChain, "Unlisted", Failure::presetBoundary,
          "In \"Unlisted\" the delay / reverb section uses MLT util_mult_q, which the preset does not list among its "
          "mixers and mults." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.cables != nullptr)
            setCables(c.cables);
        else
            state().removeProperty(signalGraphId, nullptr);
        const auto before = routingSnapshot();
        // The engine is compared as well as the state, because a refusal must not disturb what is
        // playing even if the stored properties read the same afterwards.
        const auto connected = engineCables();
        auto failure = Failure::none;
        juce::String reason;
        EXPECT_FALSE(controller->applyRoutingPreset(c.preset, true, &failure, &reason));
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(routingSnapshot(), before);
        EXPECT_EQ(engineCables(), connected);
    }
}

namespace
{
/** The default chain's cables that touch none of `section`, in order. */
juce::StringArray defaultChainCablesOutside(const juce::StringArray& section)
{
    juce::StringArray kept;
    for (const auto& cable : cableLines(Kordo::Engine::makeDefaultSignalGraphValue()))
    {
        // Field 0 is the source and field 2 the destination. A cable is dropped if either end is
        // in the section, so the ones crossing its border, such as the cable from micro_pitch into
        // delay, go too; the expected tables supply their replacements.
        const auto ends = juce::StringArray::fromTokens(cable, ",", "");
        if (! section.contains(ends[0]) && ! section.contains(ends[2]))
            kept.add(cable);
    }
    return kept;
}

/** The items of a list property, or one member of each. */
juce::StringArray listedItems(const juce::var& property, const char* member = nullptr)
{
    // Reads text and array values alike. Without a member name the items themselves are listed, as
    // for the module order; with one, that member of each object, as for the ids of the utility
    // nodes.
    juce::StringArray items;
    const auto list = property.isString() ? juce::JSON::parse(property.toString()) : property;
    if (const auto* array = list.getArray())
        for (const auto& item : *array)
            items.add(member != nullptr ? item[member].toString() : item.toString());
    return items;
}
} // namespace

// Checks cables, utility list, graph nodes and rack order together, because a mixer or mult
// missing from any of them would leave a section that is stored but not heard or not shown.
TEST_F(RoutingPresets, OnlyAffectedBringsTheFactoryBlocksMixerAndMultIntoTheRigBesideTheNodesTheyJoin)
{
    PatchController::installFactoryRoutingPresets();
    // Holds the four newer modules that the factory files leave out. The rig keeps its own rack up
    // to the section, and the preset's mixer and mult are placed beside the nodes they connect.
    const auto rackUpToTheSection = juce::String(
        "master_in profiler gate pitch sub_octave synth comp wah vocal_formant boost fuzz tamer drive preamp poweramp cab "
        "dual_cab post_eq resonance_tamer dyn_eq chorus phaser flanger tremolo stereo_suite micro_pitch ");
    struct Case
    {
        const char* name;
        const char* cables; // after the default chain's cables outside the section, entry micro_pitch
        const char* utilities;
        const char* rack;   // the rack from micro_pitch's neighbour on
    };
    const Case cases[] {
        { "Parallel Delays",
          "micro_pitch,0,util_mult_delay,0 util_mult_delay,0,delay,0 util_mult_delay,1,delay2,0 delay,0,util_mixer_delay,0 "
          "delay2,0,util_mixer_delay,1 util_mixer_delay,0,reverb,0 reverb,0,reverb2,0 reverb2,0,rig_trim,0",
          "util_mult_delay util_mixer_delay",
          "util_mult_delay delay delay2 util_mixer_delay reverb reverb2 rig_trim limiter master_out" },
        { "Parallel Reverbs",
          "micro_pitch,0,delay,0 delay,0,delay2,0 delay2,0,util_mult_reverb,0 util_mult_reverb,0,reverb,0 "
          "util_mult_reverb,1,reverb2,0 reverb,0,util_mixer_reverb,0 reverb2,0,util_mixer_reverb,1 "
          "util_mixer_reverb,0,rig_trim,0",
          "util_mult_reverb util_mixer_reverb",
          "delay delay2 util_mult_reverb reverb reverb2 util_mixer_reverb rig_trim limiter master_out" },
    };

    // From the default rig, and then each over the other's result: the section with the previous
    // preset's mixer and mult is swapped whole, and those two leave the rig.
    for (const bool fromDefault : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(c.name) + (fromDefault ? " on the default rig" : " over the other factory routing"));
            if (fromDefault)
            {
                state().removeProperty(signalGraphId, nullptr);
                state().setProperty(utilityNodesId, "[]", nullptr);
                state().removeProperty(moduleOrderId, nullptr);
            }
            else
            {
                // Picks the other table entry by address, which works because c is a reference
                // into the array. The following ASSERT makes sure that the rig really holds the
                // other preset's mult and mixer, since replacing them is what this pass is about.
                const auto& other = &c == &cases[0] ? cases[1] : cases[0];
                ASSERT_TRUE(controller->applyRoutingPreset(other.name, true));
                ASSERT_EQ(listedItems(state()[utilityNodesId], "id"), split(other.utilities));
            }

            juce::String problem;
            ASSERT_TRUE(controller->applyRoutingPreset(c.name, true, nullptr, &problem)) << problem;
            // Same order as in the plain swap: untouched cables first, then the section. The
            // section's table starts at micro_pitch and ends at rig_trim, the rig's entry and
            // exit, where the factory files have stereo_suite as the entry.
            auto expected = defaultChainCablesOutside(split("delay delay2 reverb reverb2"));
            expected.addArray(split(c.cables));
            EXPECT_EQ(storedCables(), expected);
            EXPECT_EQ(engineCables(), storedCables()) << "every cable reaches a node the graph has";

            const auto utilities = juce::JSON::parse(state()[utilityNodesId].toString());
            EXPECT_EQ(listedItems(utilities, "id"), split(c.utilities));
            EXPECT_EQ(listedItems(utilities, "type"), split("mult mixer"));
            EXPECT_EQ(static_cast<double>(utilities[1]["gain1"]), 0.5) << "the preset's mixer settings come along";
            for (const auto& id : split(c.utilities))
                EXPECT_NE(processor->engine.graph.getNode(id), nullptr) << id;

            // The pointer from toRawUTF8 belongs to a temporary string that lives to the end of
            // this statement, which is long enough because split copies the text.
            EXPECT_EQ(listedItems(state()[moduleOrderId]), split((rackUpToTheSection + c.rack).toRawUTF8()));
        }

    // Applied again, the rig's mixer and mult are its own: kept, with what the user set on them.
    state().setProperty(utilityNodesId,
                        R"([{"type":"mult","id":"util_mult_reverb"},{"type":"mixer","id":"util_mixer_reverb","gain0":0.8,"gain1":0.3}])",
                        nullptr);
    const auto before = routingSnapshot();
    ASSERT_TRUE(controller->applyRoutingPreset("Parallel Reverbs", true));
    EXPECT_EQ(routingSnapshot(), before);
}

TEST_F(RoutingPresets, OnlyAffectedGivesThePresetsMixerAnIdOfItsOwnWhereTheRigsServesElsewhere)
{
    PatchController::installFactoryRoutingPresets();
    // The rig sums chorus and phaser on a mixer that happens to have the factory mixer's id.
    state().setProperty(utilityNodesId, R"([{"type":"mixer","id":"util_mixer_delay"}])", nullptr);
    setCables("master_in,0,chorus,0 master_in,0,phaser,0 chorus,0,util_mixer_delay,0 phaser,0,util_mixer_delay,1 "
              "util_mixer_delay,0,delay,0 delay,0,master_out,0");
    // With one id for both mixers, the preset's "delay,0,util_mixer_delay,0" would run back into
    // the mixer that feeds the delay and close a loop. The incoming mixer therefore gets a new id.
    ASSERT_TRUE(controller->applyRoutingPreset("Parallel Delays", true));

    const auto ids = listedItems(state()[utilityNodesId], "id");
    ASSERT_EQ(ids.size(), 3);
    EXPECT_EQ(ids[0], "util_mixer_delay") << "the rig's own mixer stays";
    EXPECT_EQ(ids[1], "util_mult_delay");
    // The new id is not known beforehand, so it is read back and put into the expected cables. The
    // mult's id was free in this rig and is kept as it is in the preset.
    const auto fresh = ids[2];
    EXPECT_TRUE(fresh.startsWith("util_mixer_") && fresh != "util_mixer_delay") << fresh;
    // The four cables up to the rig's mixer stay. That mixer then feeds the mult in place of the
    // preset's stereo_suite, the new id replaces the old one in the three cables at the preset's
    // mixer, and reverb2 goes to master_out, the rig's exit, where the preset had rig_trim.
    EXPECT_EQ(storedCables(), split(("master_in,0,chorus,0 master_in,0,phaser,0 chorus,0,util_mixer_delay,0 "
                                     "phaser,0,util_mixer_delay,1 util_mixer_delay,0,util_mult_delay,0 "
                                     "util_mult_delay,0,delay,0 util_mult_delay,1,delay2,0 delay,0," + fresh + ",0 delay2,0,"
                                     + fresh + ",1 " + fresh + ",0,reverb,0 reverb,0,reverb2,0 reverb2,0,master_out,0")
                                        .toRawUTF8()));
    EXPECT_EQ(engineCables(), storedCables());
}
