// The rig as the model reads it (JSON and summary), the reset, and the routing an answer carries,
// all against a real processor whose graph follows the state tree.
#include "assistant/TranslatorTestRig.h"

#include <algorithm>

namespace varn::test
{
namespace
{
// Adds to the shared fixture a way to take the cables out of the state and have them stay out,
// which the tests for absent routing depend on.
class TranslatorRigStateTest : public TranslatorTest
{
protected:
    /** The processor writes the default chain back whenever signal_graph goes away; a state
        without it is seen only when the processor is not listening. */
    void removeGraphProperty()
    {
        tree.removeListener(processor.get());
        tree.removeProperty("signal_graph", nullptr);
        // Listening resumes before the helper returns, so later writes to the tree in the same
        // test reach the processor again.
        tree.addListener(processor.get());
    }
};

// Lists the member names in the order the object holds them, so a test can check position as well
// as presence. A value that is not an object, such as the void result of text that failed to
// parse, gives an empty list.
juce::StringArray memberNames(const juce::var& object)
{
    juce::StringArray names;
    if (auto* dynamic = object.getDynamicObject())
        for (const auto& property : dynamic->getProperties())
            names.add(property.name.toString());
    return names;
}

// Keeps the order of names. The inner loop does not stop at a match, so a name that fits two
// prefixes is added twice; pass prefixes that do not overlap.
juce::StringArray namesStartingWith(const juce::StringArray& names, std::initializer_list<const char*> prefixes)
{
    juce::StringArray found;
    for (const auto& name : names)
        for (const auto* prefix : prefixes)
            if (name.startsWith(prefix))
                found.add(name);
    return found;
}

// Asks the engine's graph rather than the stored text, so it shows what the processor made of the
// cables. Direction counts: a cable from cab to preamp does not answer for preamp to cab.
bool graphConnects(KordoAudioProcessor& processor, const juce::String& from, const juce::String& to)
{
    // Held in a local so that begin and end below belong to the same container.
    const auto connections = processor.engine.graph.getConnections();
    return std::any_of(connections.begin(), connections.end(), [&](const auto& c) {
        return c.sourceId == from && c.destinationId == to;
    });
}

/** Records the order in which tree properties change. */
struct PropertyRecorder final : juce::ValueTree::Listener
{
    void valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property) override
    {
        // The parameter tree keeps each parameter's setting in a child property called "value",
        // and a listener on the root hears its children too. Skipping that name keeps parameter
        // changes out of the record of routing writes.
        if (property.toString() != "value")
            changed.add(property.toString());
    }
    // One entry per change, repeats included, so a property written twice shows up twice.
    juce::StringArray changed;
};

TEST_F(TranslatorRigStateTest, RigJsonLeavesOutModulesNotInUse)
{
    set("delayEnabled", 0.0f);
    set("synthEnabled", 0.0f);
    auto names = memberNames(juce::JSON::parse(translator.getRigStateJson()));

    // A parameter that stays in the JSON whatever is switched off, which also proves that the text
    // parsed before absences are checked.
    EXPECT_TRUE(names.contains("preampGain"));
    juce::StringArray delayOne;
    // Names of the second delay begin with "delay" as well, so they are filtered out here.
    for (const auto& name : namesStartingWith(names, { "delay" }))
        if (! name.startsWith("delay2"))
            delayOne.add(name);
    // Sorted so that the expected text does not depend on the order in which the parameters are
    // listed.
    delayOne.sort(false);
    // A delay that is off still shows its switch and four more settings; delayFeedback returns
    // only once it is in use, as checked further down.
    EXPECT_EQ(delayOne.joinIntoString(","), "delayDiffusion,delayEnabled,delayMix,delayShimmer,delayType");
    // The synth shrinks to its switch alone, and the modulation members below disappear
    // altogether.
    EXPECT_EQ(namesStartingWith(names, { "synth" }).joinIntoString(","), "synthEnabled");
    EXPECT_TRUE(namesStartingWith(names, { "modSlot", "modLfo", "modEnv", "modAdsr" }).isEmpty());

    // In use, the same modules show every parameter.
    set("delayEnabled", 1.0f);
    set("delayMix", 0.3f);
    set("modSlot3Source", 1.0f);
    set("modSlot3Depth", -0.5f);
    // Only slot 3 was given a source and a depth, yet slot 1 and the first LFO are expected back
    // too: one slot in use brings back members of the others.
    names = memberNames(juce::JSON::parse(translator.getRigStateJson()));
    EXPECT_TRUE(names.contains("delayFeedback"));
    EXPECT_TRUE(names.contains("modSlot1Dest"));
    EXPECT_TRUE(names.contains("modLfo1SyncDiv"));
}

TEST_F(TranslatorRigStateTest, RigJsonEmbedsTheRoutingAsLists)
{
    // The tree holds routing as JSON text in a string property. The rig JSON must carry it as a
    // real list, not as a quoted string inside JSON.
    tree.setProperty("utility_nodes", "[{\"type\":\"mixer\",\"id\":\"util_mix_1\"}]", nullptr);
    const auto text = translator.getRigStateJson();
    EXPECT_TRUE(text.contains("\r\n"));

    const auto rig = juce::JSON::parse(text);
    const auto names = memberNames(rig);
    // Routing comes after all the parameters, cables first and utility nodes last.
    EXPECT_EQ(names[names.size() - 2], "signal_graph");
    EXPECT_EQ(names[names.size() - 1], "utility_nodes");
    ASSERT_TRUE(rig["signal_graph"].isArray());
    // The cables as stored, without the list's format marker, which is the plug-in's bookkeeping.
    const auto stored = juce::JSON::parse(tree["signal_graph"].toString());
    // Cables are the elements that are arrays and the format marker is an object, so a stored list
    // of one marker and two cables counts as 2.
    int cables = 0;
    for (const auto& element : *stored.getArray())
        cables += element.isArray() ? 1 : 0;
    EXPECT_EQ(rig["signal_graph"].size(), cables);
    for (const auto& element : *rig["signal_graph"].getArray())
        EXPECT_TRUE(element.isArray());
    ASSERT_TRUE(rig["utility_nodes"].isArray());
    EXPECT_EQ(rig["utility_nodes"][0]["id"].toString(), "util_mix_1");

    // With both properties gone the members must be missing, not present as empty lists.
    removeGraphProperty();
    tree.removeProperty("utility_nodes", nullptr);
    const auto withoutRouting = memberNames(juce::JSON::parse(translator.getRigStateJson()));
    EXPECT_FALSE(withoutRouting.contains("signal_graph"));
    EXPECT_FALSE(withoutRouting.contains("utility_nodes"));
}

TEST_F(TranslatorRigStateTest, ApplyingTheDefaultRigJsonRestoresEveryParameter)
{
    const auto defaultRig = translator.getRigStateJson();
    // Normalised values by position in the processor's parameter list; the loop at the end reads
    // them back by the same index.
    std::vector<float> defaults;
    for (auto* parameter : processor->getParameters())
        defaults.push_back(parameter->getValue());

    // Moves eight parameters in different parts of the rig, given in plain units such as -20 for
    // the gate threshold, so that the restore has something to undo.
    apply("{\"parameters\": {\"preampGain\": 0.95, \"tsMid\": 0.1, \"reverbType\": 6, \"clipStages\": 8, "
          "\"gateThreshold\": -20, \"delayMix\": 0.7, \"cabType\": 12, \"postEq1kHz\": -9.5}}");

    // The exported JSON goes back in unchanged. Its parameters sit at the top level rather than
    // inside a "parameters" object, so this also checks that the translator accepts that flat
    // form.
    const auto result = apply(defaultRig);
    EXPECT_TRUE(result.success) << result.errorMessage;

    const auto parameters = processor->getParameters();
    // Compared through sameNormalised because a parameter that normalises to NaN would never equal
    // itself under a plain comparison.
    for (size_t i = 0; i < defaults.size(); ++i)
        EXPECT_TRUE(sameNormalised(parameters[static_cast<int>(i)]->getValue(), defaults[i]))
            << parameters[static_cast<int>(i)]->getName(64);
}

TEST_F(TranslatorRigStateTest, SummaryNamesTheRigInAFewLines)
{
    set("nuclearMode", 1.0f);
    set("clipStages", 5.0f);
    set("gateEnabled", 1.0f);
    set("phaserEnabled", 1.0f);
    // The profile names are read from the parameters, so the expected text holds whichever
    // profiles are the defaults.
    const auto* srcProfile = processor->apvts.getParameter("srcProfile");
    const auto* targetProfile = processor->apvts.getParameter("targetProfile");
    // Expected text for the settings above: clipStages 5 reads as "5 stages", and the phaser
    // appears under the group name Modulation. The cabinet is listed although the test never
    // touches it.
    const juce::String head = "Rig Configuration:\n- Source: " + srcProfile->getCurrentValueAsText() + " -> "
                              + targetProfile->getCurrentValueAsText() + "\n- Preamp: Mode Hot-Rod (5 stages)\n"
                              + "- FX Chain: Gate, Modulation, Cabinet";

    // The number the summary gives as active node(s) is the count of cables in the stored list,
    // with the format marker left out.
    int graphSize = 0;
    const auto graph = juce::JSON::parse(tree["signal_graph"].toString());
    for (const auto& element : *graph.getArray())
        graphSize += element.isArray() ? 1 : 0;
    EXPECT_EQ(translator.getRigSummary(),
              head + "\n- Modular Patching: " + juce::String(graphSize) + " active node(s)");

    // Without the property only the patching line goes; the rest of the summary must stay the same
    // to the letter.
    removeGraphProperty();
    EXPECT_EQ(translator.getRigSummary(), head);
}

TEST_F(TranslatorRigStateTest, ResetReturnsTheSoundToDefaultsButKeepsTheUsersSetUp)
{
    // The reset must leave these exactly as the user set them.
    const juce::StringArray protectedIds { "srcProfile", "cableCapacitance", "outGain", "masterPan",
                                           "masterLimiter", "masterInputGain", "inputGain", "oversampleFactor",
                                           "tunerEnabled", "aiTemperature" };
    // The reset puts these at plain zero, whatever their own defaults are.
    const juce::StringArray switchedOff {
        "chorusEnabled", "flangerEnabled", "phaserEnabled", "tremoloEnabled", "wahEnabled", "delayMix",
        "delay2Mix", "reverbMix", "reverb2Mix", "delay2Enabled", "reverb2Enabled", "driveEnabled",
        "fuzzEnabled", "boostEnabled", "pitchEnabled", "compEnabled", "synthEnabled", "postEqEnabled",
        "widenerEnabled", "stereoEnabled", "gateEnabled", "tamerDepth", "flangerMix", "chorusMix",
        "synthMix", "dualMicEnabled", "microPitchEnabled", "subOctaveEnabled", "formantEnabled",
        "tamerHighEnabled"
    };

    // Every parameter away from its default, so the reset has something to do everywhere.
    std::map<juce::String, float> protectedValues;
    for (auto* base : processor->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        // Picks the end of the range farther from the default: 0.3 moves to 1 and 0.8 moves to 0,
        // so the new value cannot equal the default.
        const float moved = parameter->getDefaultValue() < 0.5f ? 1.0f : 0.0f;
        parameter->setValueNotifyingHost(moved);
        if (protectedIds.contains(parameter->paramID))
            protectedValues[parameter->paramID] = parameter->getValue();
    }
    // The test creates none of these files; all that matters later is whether the properties are
    // still in the tree.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    tree.setProperty("cabFilePath", home.getChildFile("missing-a.wav").getFullPathName(), nullptr);
    tree.setProperty("dualMicIrA", home.getChildFile("missing-b.wav").getFullPathName(), nullptr);
    tree.setProperty("dualMicIrB", home.getChildFile("missing-c.wav").getFullPathName(), nullptr);
    // The node is written before the cables that run through it, the same order the translator
    // uses for an answer.
    tree.setProperty("utility_nodes", "[{\"type\":\"mult\",\"id\":\"util_split\"}]", nullptr);
    tree.setProperty("signal_graph", "[[\"master_in\",0,\"util_split\",0],[\"util_split\",0,\"master_out\",0]]",
                     nullptr);
    tree.setProperty("module_order", "[\"cab\",\"preamp\"]", nullptr);

    // Reset and parameter arrive in one answer. The reset has to come first, or it would wipe out
    // the 0.65 again.
    const auto result = apply("{\"resetRig\": true, \"parameters\": {\"preampGain\": 0.65}}");
    ASSERT_TRUE(result.success) << result.errorMessage;
    EXPECT_TRUE(result.rigReset);
    // Only the parameter named in the answer counts; the many values moved by the reset do not.
    EXPECT_EQ(result.parametersApplied, 1);

    for (auto* base : processor->getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        const auto& id = parameter->paramID;
        SCOPED_TRACE(id);
        // Protected values are compared exactly because nothing should have written to them. The
        // switched-off ones are converted to plain units first, since plain zero need not be zero
        // on the normalised scale.
        if (protectedIds.contains(id))
            EXPECT_EQ(parameter->getValue(), protectedValues[id]);
        else if (switchedOff.contains(id))
            EXPECT_EQ(parameter->convertFrom0to1(parameter->getValue()), 0.0f);
        else if (id == "preampGain")
            EXPECT_NEAR(value(id), 0.65f, 1e-6f);
        else
            EXPECT_TRUE(sameNormalised(parameter->getValue(), parameter->getDefaultValue()));
    }
    // Proves that each of the ten protected ids matched a real parameter; a misspelt one would
    // otherwise go unnoticed.
    EXPECT_EQ(protectedValues.size(), 10u);
    EXPECT_NEAR(value("delayEnabled"), 0.0f, 1e-6f);

    // The processor wrote the default chain back when the graph property went away.
    EXPECT_FALSE(tree["signal_graph"].toString().contains("util_split"));
    EXPECT_TRUE(graphConnects(*processor, "preamp", "poweramp"));
    // Utility nodes are reset to an empty list, while the file paths below are removed outright.
    EXPECT_EQ(tree["utility_nodes"].toString(), "[]");
    EXPECT_EQ(processor->engine.graph.getNode("util_split"), nullptr);
    for (const auto* path : { "cabFilePath", "dualMicIrA", "dualMicIrB" })
        EXPECT_FALSE(tree.hasProperty(path)) << path;
    // The module order counts as the user's set-up and survives the reset.
    EXPECT_EQ(tree["module_order"].toString(), "[\"cab\",\"preamp\"]");
}

TEST_F(TranslatorRigStateTest, RoutingIsWrittenUtilityNodesFirstAndTheGraphFollows)
{
    PropertyRecorder recorder;
    tree.addListener(&recorder);
    // The answer carries signal_graph twice, at the top level and inside "parameters". The inner
    // one wins: the cable from master_in to cab, given only at the top level, must not reach the
    // graph.
    const auto result = apply(
        "{\"signal_graph\": [[\"master_in\",0,\"cab\",0]],"
        " \"parameters\": {\"preampGain\": 0.5,"
        "  \"signal_graph\": [[\"master_in\",0,\"preamp\",0],[\"preamp\",0,\"util_mix_1\",0],"
        "                     [\"util_mix_1\",0,\"master_out\",0],[\"cab\",0],[\"nowhere\",0,\"master_out\",0]],"
        "  \"utility_nodes\": [{\"type\": \"mixer\", \"id\": \"util_mix_1\", \"gain0\": 3.5}]}}");
    // The recorder lives on the stack, so it has to leave the tree's listener list before it is
    // destroyed.
    tree.removeListener(&recorder);

    ASSERT_TRUE(result.success) << result.errorMessage;
    // The preamp gain and the two routing lists count as one each, however many cables or nodes a
    // list holds.
    EXPECT_EQ(result.parametersApplied, 3);
    // The processor then stores the cables in the form the graph plays them.
    EXPECT_EQ(recorder.changed.joinIntoString(","), "utility_nodes,signal_graph,signal_graph");

    // Compact text, the mixer gain unclamped; of the cables, an element that is no cable is kept
    // as written and one to a node the rig lacks is dropped: it would never play, nor be drawn.
    EXPECT_EQ(tree["utility_nodes"].toString(), "[{\"gain0\":3.5,\"id\":\"util_mix_1\",\"type\":\"mixer\"}]");
    // Parsed and printed again on one line, so the checks do not depend on the spacing of the
    // stored text.
    const auto stored = juce::JSON::toString(juce::JSON::parse(tree["signal_graph"].toString()), true);
    EXPECT_TRUE(stored.contains("[\"cab\", 0]")) << stored;
    EXPECT_FALSE(stored.contains("nowhere")) << stored;

    EXPECT_NE(processor->engine.graph.getNode("util_mix_1"), nullptr);
    EXPECT_TRUE(graphConnects(*processor, "preamp", "util_mix_1"));
    EXPECT_TRUE(graphConnects(*processor, "util_mix_1", "master_out"));
    EXPECT_FALSE(graphConnects(*processor, "master_in", "cab"));
}

TEST_F(TranslatorRigStateTest, RoutingGivenAsTextIsReadAsJsonAndNullIsAbsent)
{
    // The cables come as a string that itself holds JSON and must be parsed a second time. The
    // null counts as not given, which is why only one parameter is reported as applied.
    const auto result = apply("{\"parameters\": {\"utility_nodes\": null,"
                              " \"signal_graph\": \"[[\\\"master_in\\\", 0, \\\"master_out\\\", 0]]\"}}");
    ASSERT_TRUE(result.success) << result.errorMessage;
    EXPECT_EQ(result.parametersApplied, 1);
    // The stored list starts with the format marker, followed by the cable.
    EXPECT_EQ(juce::JSON::toString(juce::JSON::parse(tree["signal_graph"].toString()), true),
              R"([{"routingFormat": 2}, ["master_in", 0, "master_out", 0]])");
    EXPECT_TRUE(graphConnects(*processor, "master_in", "master_out"));
}

TEST_F(TranslatorRigStateTest, RoutingThatWouldSilenceTheRigIsRejectedBeforeAnythingChanges)
{
    // One link more than the 256 allowed. They are all the same cable, so the limit applies to the
    // entries as given, not to distinct connections.
    juce::String tooManyLinks = "[";
    for (int i = 0; i < 257; ++i)
        tooManyLinks << (i > 0 ? "," : "") << "[\"preamp\",0,\"cab\",0]";
    tooManyLinks << "]";
    juce::String tooManyNodes = "[";
    for (int i = 0; i < 65; ++i)
        tooManyNodes << (i > 0 ? "," : "") << "{\"type\":\"mult\",\"id\":\"util_" << i << "\"}";
    tooManyNodes << "]";

    // Each pair holds a member to place inside "parameters" and the reason expected after the
    // "Invalid routing: " prefix. The wrong types include a string whose JSON is valid but
    // describes an object.
    const std::pair<juce::String, juce::String> cases[] {
        { "\"signal_graph\": \"master_in -> cab\"", "signal_graph is not a list" },
        { "\"signal_graph\": {\"master_in\": \"cab\"}", "signal_graph is not a list" },
        { "\"signal_graph\": 4", "signal_graph is not a list" },
        { "\"signal_graph\": \"{}\"", "signal_graph is not a list" },
        { "\"utility_nodes\": \"mixer\"", "utility_nodes is not a list" },
        { "\"utility_nodes\": {\"type\": \"mixer\", \"id\": \"util_a\"}", "utility_nodes is not a list" },
        { "\"signal_graph\": " + tooManyLinks, "signal_graph holds 257 links, at most 256 are allowed" },
        { "\"utility_nodes\": " + tooManyNodes, "utility_nodes holds 65 utility nodes, at most 64 are allowed" },
        { "\"signal_graph\": [[[[[[[[[[[[[[[[[[\"cab\"]]]]]]]]]]]]]]]]]]", "signal_graph is nested too deeply" },
    };

    // Taken once, ahead of all the cases, so a change left behind by an earlier case also fails
    // the later ones.
    const auto before = stateXml();
    for (const auto& [member, reason] : cases)
    {
        SCOPED_TRACE(member.substring(0, 60));
        // Each answer also asks for a reset and a new preamp gain. Either would show in the state
        // if the routing were checked only after they had been applied.
        const auto result = apply("{\"resetRig\": true, \"explanation\": \"Rerouted.\","
                                  " \"parameters\": {\"preampGain\": 0.95, " + member + "}}");
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.rigReset);
        EXPECT_EQ(result.parametersApplied, 0);
        EXPECT_EQ(result.errorMessage, "Error: Invalid routing: " + reason);
        EXPECT_EQ(stateXml(), before);
    }

    // The caps themselves still apply, to a routing that carries the signal.
    tooManyLinks = tooManyLinks.replaceFirstOccurrenceOf("[[\"preamp\",0,\"cab\",0],[\"preamp\",0,\"cab\",0],[\"preamp\",0,\"cab\",0],",
                                                         "[[\"master_in\",0,\"preamp\",0],")
                       .replace("]]", "],[\"cab\",0,\"master_out\",0]]");
    // The edit above swaps the first three links for one and adds one at the end, 257 - 3 + 1 + 1
    // = 256, exactly the limit. The signal now has a path from master_in through preamp and cab to
    // master_out.
    const auto atCap = apply("{\"parameters\": {\"signal_graph\": " + tooManyLinks + "}}");
    EXPECT_TRUE(atCap.success) << atCap.errorMessage;
    EXPECT_EQ(atCap.parametersApplied, 1);
}

TEST(TranslatorText, StripJsonCommentsRemovesOnlyComments)
{
    const std::pair<const char*, const char*> cases[] {
        { "{\"url\": \"http://example.com\"} // note\n", "{\"url\": \"http://example.com\"} \n" },
        { "{\"a\": 1, // first\r\n\"b\": 2}", "{\"a\": 1, \r\n\"b\": 2}" },
        { "{/* block */\"a\": \"/* kept */\"}", "{\"a\": \"/* kept */\"}" },
        { "{\"a\": \"quote \\\" // kept\"}", "{\"a\": \"quote \\\" // kept\"}" },
        { "{\"a\": 1 /*/ still open */}", "{\"a\": 1 }" },
        { "{\"a\": 1} /* never closed", "{\"a\": 1} " },
        { "{\"a\": 1} // no line end", "{\"a\": 1} " },
        { "{\"a\": 2 / 1}", "{\"a\": 2 / 1}" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Kordo::AI::RigStateTranslator::stripJsonComments(input), juce::String(expected)) << input;
}

TEST(TranslatorText, RepairClosesWhatATruncatedAnswerLeftOpen)
{
    // An unfinished last item is cut away and the open brackets are closed from the inside out:
    // the cut at "tsBass" falls back to tsMid and adds two braces. A list that ends on a comma
    // also loses the item before it, so [1, 2, becomes [1]. Braces inside strings are not counted,
    // and text ahead of the object is dropped.
    const std::pair<const char*, const char*> cases[] {
        { "{\"parameters\": {\"preampGain\": 0.7, \"tsMid\": 0.55, \"tsBass", "{\"parameters\": {\"preampGain\": 0.7, \"tsMid\": 0.55}}" },
        { "Sure! {\"a\": [1, 2,", "{\"a\": [1]}" },
        { "{\"a\": {\"b\": [\"x\", \"y", "{\"a\": {\"b\": [\"x\"]}}" },
        { "{\"explanation\": \"cut \\\"here", "" },
        { "{\"a\": \"}{\", \"b\": 1", "{\"a\": \"}{\", \"b\": 1}" },
        { "{\"a\": 1}", "{\"a\": 1}" },
        { "  no object at all  ", "no object at all" },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Kordo::AI::RigStateTranslator::repairTruncatedJson(input), juce::String(expected)) << input;
}
} // namespace
} // namespace varn::test
