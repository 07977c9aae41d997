// Applying assistant answers to a real processor: where the JSON is found, how a cut-off answer
// is repaired, how loose keys and values map onto parameters, and what failures report.
#include "assistant/AiController.h"
#include "assistant/TranslatorTestRig.h"

namespace varn::test
{
namespace
{
using TranslatorAnswerTest = TranslatorTest;

// Text with no JSON object in it is a chat reply: it succeeds with the trimmed text as the
// explanation and a count of 0. A caller therefore can't read success alone as proof that a
// parameter changed. Blank text is the error case.
TEST_F(TranslatorAnswerTest, ProseIsConversationAndEmptyIsAnError)
{
    // One snapshot serves both halves of the test, so it has to be taken before the first answer
    // and compared after the last.
    const auto before = stateXml();

    const auto prose = apply("  Try rolling the tone knob back a little.\n");
    EXPECT_TRUE(prose.success);
    EXPECT_EQ(prose.explanation, "Try rolling the tone knob back a little.");
    EXPECT_EQ(prose.parametersApplied, 0);
    EXPECT_TRUE(prose.errorMessage.isEmpty());

    // The second string holds nothing but whitespace, so blankness has to be judged after
    // trimming, not by length.
    for (const auto* empty : { "", " \r\n\t " })
    {
        const auto result = apply(empty);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.errorMessage, "Error: No valid JSON block found in AI response.");
    }
    EXPECT_EQ(stateXml(), before);
}

// The explanation is put together from the text before the object, the object's own explanation
// and the text after it. Each piece is trimmed, fence markers are dropped, and a blank line
// separates the pieces that are left.
TEST_F(TranslatorAnswerTest, TextAroundTheObjectJoinsTheExplanationWithoutCodeFences)
{
    // Five of the six cases share this object, so differences between their expected explanations
    // come from the surrounding text alone.
    const juce::String object = "{\"explanation\": \"Warm and round.\", \"parameters\": {\"preampGain\": 0.3}}";
    // Each pair holds an answer and its expected explanation. The fences vary in letter case, in
    // spacing, in line endings and in whether the closing one follows the brace directly. The last
    // answer has no explanation member, so two pieces join with one blank line and no empty piece
    // between them.
    const std::pair<juce::String, juce::String> cases[] {
        { "Here is your tone:\n" + object + "\nEnjoy!", "Here is your tone:\n\nWarm and round.\n\nEnjoy!" },
        { "```json\n" + object + "\n```", "Warm and round." },
        { "Here is your tone:\n```JSON\n" + object + "\n```\nEnjoy!", "Here is your tone:\n\nWarm and round.\n\nEnjoy!" },
        { "  ``` json \r\n" + object + "```", "Warm and round." },
        { object + "\nEnjoy the tone!", "Warm and round.\n\nEnjoy the tone!" },
        { "Here you go: {\"parameters\": {\"preampGain\": 0.3}} Enjoy!", "Here you go:\n\nEnjoy!" },
    };
    // Setting preampGain to 0.9 in each round keeps the 0.3 written by the previous case from
    // passing as this one's result.
    for (const auto& [answer, explanation] : cases)
    {
        SCOPED_TRACE(answer.toStdString());
        set("preampGain", 0.9f);
        const auto result = apply(answer);
        EXPECT_TRUE(result.success);
        EXPECT_EQ(result.parametersApplied, 1);
        EXPECT_EQ(result.explanation, explanation);
        EXPECT_NEAR(value("preampGain"), 0.3f, 1e-6f);
    }
}

// Standard JSON has no comments, yet both styles have to be accepted, outside and inside the
// parameters object.
TEST_F(TranslatorAnswerTest, CommentsInsideTheBlockAreIgnored)
{
    // The line break after the first comment matters: without it the rest of the answer would
    // belong to that comment.
    const auto result = apply("{\n"
                              "  // the drive\n"
                              "  \"parameters\": { /* slightly hotter */ \"preampGain\": 0.8, \"tsMid\": 0.25 }\n"
                              "}");
    EXPECT_TRUE(result.success) << result.errorMessage;
    EXPECT_EQ(result.parametersApplied, 2);
    EXPECT_NEAR(value("preampGain"), 0.8f, 1e-6f);
    EXPECT_NEAR(value("tsMid"), 0.25f, 1e-6f);
}

TEST_F(TranslatorAnswerTest, AnswerCutOffByTheTokenLimitAppliesItsCompleteMembers)
{
    set("tsBass", 0.9f);
    // The text stops inside the key tsBass, with no closing quote, value or braces. The two
    // members before it are complete, which gives the count of 2.
    const auto result = apply("{\"parameters\": {\"preampGain\": 0.7, \"tsMid\": 0.55, \"tsBass");
    EXPECT_TRUE(result.success) << result.errorMessage;
    EXPECT_EQ(result.parametersApplied, 2);
    EXPECT_NEAR(value("preampGain"), 0.7f, 1e-6f);
    EXPECT_NEAR(value("tsMid"), 0.55f, 1e-6f);
    // The earlier 0.9 has to survive. A repair that closed the cut key and gave it a default value
    // would show up here.
    EXPECT_NEAR(value("tsBass"), 0.9f, 1e-6f);
}

TEST_F(TranslatorAnswerTest, UnusableAnswersReportWhyAndChangeNothing)
{
    const auto before = stateXml();

    // The cut falls inside the first string, so no parameter precedes it that a repair could save.
    // The text is longer than 60 characters, which brings the snippet's limit into play.
    const juce::String cutInExplanation = "{\"explanation\": \"A glassy clean tone with a touch of plate reverb and a "
                                          "slow chorus to widen";
    const auto cut = apply(cutInExplanation);
    EXPECT_FALSE(cut.success);
    // The parser's own wording sits between a fixed start and a fixed end, so only those two ends
    // are compared.
    EXPECT_TRUE(cut.errorMessage.startsWith("Error: Failed to parse JSON. Details: ")) << cut.errorMessage;
    EXPECT_TRUE(cut.errorMessage.endsWith(" | Snippet: " + cutInExplanation.substring(0, 60) + "..."))
        << cut.errorMessage;

    // This answer is shorter than the 60-character limit: the snippet holds all of it, and the
    // three dots are added all the same.
    const auto shortCut = apply("{\"explanation\": \"Bright");
    EXPECT_TRUE(shortCut.errorMessage.endsWith(" | Snippet: {\"explanation\": \"Bright...")) << shortCut.errorMessage;

    // Only warpFactor is named. A null signal_graph is neither something usable nor an entry in
    // the skipped list.
    const auto unknown = apply("{\"parameters\": {\"warpFactor\": 9, \"signal_graph\": null}}");
    EXPECT_FALSE(unknown.success);
    EXPECT_EQ(unknown.errorMessage, "Error: No usable parameter values found. Skipped: warpFactor (unknown).");

    EXPECT_EQ(stateXml(), before);
}

TEST_F(TranslatorAnswerTest, LooseKeysAndValuesLandOnTheRightParameter)
{
    struct Case
    {
        // Key and value as they would stand inside "parameters"; the loop below adds the braces
        // around them.
        const char* member;
        // The parameter that has to change, which need not be spelled like the key: PostEq1K lands
        // on postEq1kHz.
        const char* id;
        // Given in the parameter's own units, not as a 0 to 1 position: -42 for gateThreshold, or
        // the index 3 for the choice "hall".
        float expected;
        float before; // a value the answer must change
    };
    // The first rows try other names for a parameter, with odd capitals and padding. Then come
    // choices by name or index, switches as words or booleans, and numbers sent as text. Range
    // limits apply after the text is read: " -.5 dB" becomes -0.5 and ends at 0, 7.5 ends at 1 and
    // -500 at -100. The clipStages row is a plain value inside its range.
    const Case cases[] {
        { "\"synthReverbMix\": 0.42", "reverbMix", 0.42f, 0.0f },
        { "\"synthDelayMix\": 0.33", "delayMix", 0.33f, 0.0f },
        { "\"PostEq1K\": 4.5", "postEq1kHz", 4.5f, 0.0f },
        { "\"NoiseGateThreshold\": -42", "gateThreshold", -42.0f, -60.0f },
        { "\" SynthReverbDamping \": 0.1", "reverbDamp", 0.1f, 0.9f },
        { "\"reverbType\": \"hall\"", "reverbType", 3.0f, 1.0f },
        { "\"reverbType\": \" Cloud Pad \"", "reverbType", 5.0f, 1.0f },
        { "\"reverbType\": 2", "reverbType", 2.0f, 1.0f },
        { "\"delayEnabled\": \"on\"", "delayEnabled", 1.0f, 0.0f },
        { "\"delayEnabled\": true", "delayEnabled", 1.0f, 0.0f },
        { "\"compEnabled\": \"OFF\"", "compEnabled", 0.0f, 1.0f },
        { "\"preampGain\": \"0.6\"", "preampGain", 0.6f, 0.2f },
        { "\"preampGain\": \" -.5 dB\"", "preampGain", 0.0f, 0.2f },
        { "\"reverbType\": \"4\"", "reverbType", 4.0f, 1.0f },
        { "\"preampGain\": 7.5", "preampGain", 1.0f, 0.2f },
        { "\"gateThreshold\": -500", "gateThreshold", -100.0f, -60.0f },
        { "\"clipStages\": 6", "clipStages", 6.0f, 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.member);
        set(c.id, c.before);
        const auto result = apply("{\"parameters\": {" + juce::String(c.member) + "}}");
        EXPECT_TRUE(result.success) << result.errorMessage;
        EXPECT_EQ(result.parametersApplied, 1);
        // Neighbouring floats close to -100 lie about 7.6e-6 apart, so the 1e-6 used for values
        // between 0 and 1 would be too tight for this table.
        EXPECT_NEAR(value(c.id), c.expected, 1e-4f);
    }
}

// Each answer in the table carries one good tsMid, so it succeeds as a whole while its other
// values are refused. The skipped list is then the only place where the refusals show.
TEST_F(TranslatorAnswerTest, EverySkippedValueIsNamedAndLeavesItsParameterAlone)
{
    set("preampGain", 0.2f);
    set("reverbType", 1.0f);
    set("delayEnabled", 1.0f);
    set("tsMid", 0.3f);
    set("tsBass", 0.4f);
    // Taken after the five starting values are set, because the loop puts tsMid and preampGain
    // back to 0.3 and 0.2 and then expects exactly this state again.
    const auto before = stateXml();

    struct Case
    {
        const char* name;
        juce::String answer;
        // Entries are expected in alphabetical order, not in the order of the answer: in the first
        // case preampGain is written first but delayEnabled leads the list.
        juce::StringArray skipped;
    };
    // In the third case 1e39 fits a double but not a float, whose largest value is about 3.4e38,
    // while 1e999 is too large for a double as well. These are refused as out of range, not moved
    // to the end of the range. In the fourth case explanation and toneName stand beside the
    // parameters without being reported, whereas a parameter or routing placed there is named and
    // not applied.
    const Case cases[] {
        // Setting 0 for a word would change the sound while the answer read as applied.
        { "values of no usable type",
          R"({"parameters": {"preampGain": "loud", "reverbType": "Cathedral of Doom", "delayEnabled": "maybe",
              "tsBass": null, "tsTreble": [0.9], "tsPresence": {"value": 1}, "tsMid": 0.7}})",
          { "delayEnabled (not on or off)", "preampGain (not a number)", "reverbType (not one of its choices)",
            "tsBass (not a number)", "tsPresence (not a number)", "tsTreble (not a number)" } },
        { "unknown IDs, named as written",
          R"({"parameters": {"preampGain": 0.5, "chorusDepthh": 0.9, "gainz": 3, "tsMid": 0.7}})",
          { "chorusDepthh (unknown)", "gainz (unknown)" } },
        { "numbers beyond a float",
          R"({"parameters": {"preampGain": 1e39, "tsBass": "1e999", "reverbType": -1e300, "tsMid": 0.7}})",
          { "preampGain (out of range)", "reverbType (out of range)", "tsBass (out of range)" } },
        { "values beside the parameters",
          R"({"explanation": "Routed.", "signal_graph": [["master_in",0,"master_out",0]],
              "utility_nodes": [], "preampGain": 0.9, "toneName": "Tweed", "parameters": {"tsMid": 0.7}})",
          { "preampGain (outside parameters)", "signal_graph (outside parameters)", "utility_nodes (outside parameters)" } },
        { "the player's own settings",
          R"({"parameters": {"outGain": 6, "standaloneBpm": 180, "tsMid": 0.7}})",
          { "outGain (kept as you set it)", "standaloneBpm (kept as you set it)" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set("tsMid", 0.3f);
        const auto result = apply(c.answer);
        EXPECT_TRUE(result.success) << result.errorMessage;
        EXPECT_EQ(result.skipped, c.skipped);
        // The expected count is read from the answer's text: the one case with a good preampGain
        // applies two values, the others one. The search is for the exact spelling, so changing
        // that row's number or spacing also changes what is expected here.
        EXPECT_EQ(result.parametersApplied, c.answer.contains("\"preampGain\": 0.5") ? 2 : 1);
        // Only tsMid (and the one good preampGain) changed: the rig as before otherwise.
        EXPECT_NEAR(value("tsMid"), 0.7f, 1e-6f);
        set("tsMid", 0.3f);
        set("preampGain", 0.2f);
        // Comparing the whole state also catches a refused value written as 0, for example to
        // reverbType or tsBass, which the single checks above would miss.
        EXPECT_EQ(stateXml(), before);
    }

    // Nothing usable at all: an error that names what was wrong, and the rig untouched.
    const auto nothing = apply("{\"parameters\": {\"preampGain\": \"loud\", \"" + juce::String::repeatedString("x", 500) + "\": 1}}");
    EXPECT_FALSE(nothing.success);
    // The key of 500 letters is shortened to its first 60 and three dots, so a very long key can't
    // flood the message.
    EXPECT_EQ(nothing.errorMessage, "Error: No usable parameter values found. Skipped: preampGain (not a number), "
                                        + juce::String::repeatedString("x", 60) + "... (unknown).");
    EXPECT_EQ(stateXml(), before);
}

// A routing is written as a whole or not at all, apart from the ordinary parameters in the same
// answer. Refusing it neither fails the answer nor holds back preampGain, and routingLeftOut
// carries the reason.
TEST_F(TranslatorAnswerTest, ARoutingIsWrittenOnlyWhenItCarriesTheSignalAndEachRefusalNamesItsShape)
{
    // The starting rig runs from the input through the first input of util_mixer_1 to the output.
    // Rows that send only utility nodes are judged against these two cables, so their expected
    // reasons depend on this setup.
    tree.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_1"}])", nullptr);
    tree.setProperty("signal_graph", R"([["master_in",0,"util_mixer_1",0],["util_mixer_1",0,"master_out",0]])", nullptr);
    // These strings serve twice: to show that a refused routing left both properties alone, and to
    // restore them after an accepted one.
    const auto graphBefore = tree.getProperty("signal_graph").toString();
    const auto nodesBefore = tree.getProperty("utility_nodes").toString();

    // These are the shared openings of the reasons. Each row adds its own detail, such as the node
    // where the signal stops or the mixer input that blocks it.
    const juce::String noPath = "it does not connect the input to the output: ";
    const juce::String mixerAtZero = "every way from the input to the output runs through a mixer input at gain 0: ";
    const juce::String passingNothing = "every way from the input to the output runs through a mixer input that passes nothing: ";
    struct Case
    {
        const char* name;
        juce::String routing; // members inside "parameters"
        juce::String refusal; // why it is left out; empty when it is written
    };
    // A cable is source node, source port, target node, target port; the row with three entries
    // counts as no cable. Ports start at 0 but are reported from 1, and a mixer has three inputs,
    // so port 7 is read as port 2 and reported as In 3. With gain0 at 0 the cable into port 7
    // still carries the signal; with gain2 at 0 too, both ways are blocked and the routing is
    // refused. A missing node is reported ahead of a blocked input.
    const Case cases[] {
        // Models often answer with only the cables they changed.
        { "partial: two effects joined", R"("signal_graph": [["reverb",0,"delay",0]])", noPath + "no cable leaves the input" },
        { "dead end from the input", R"("signal_graph": [["master_in",0,"preamp",0],["preamp",0,"cab",0]])",
          noPath + "the signal stops at cab" },
        { "two dead ends", R"("signal_graph": [["master_in",0,"util_mixer_1",0],["util_mixer_1",0,"cab",0],["util_mixer_1",0,"delay",0]])",
          noPath + "the signal stops at cab and delay" },
        { "into the output from nowhere", R"("signal_graph": [["cab",0,"master_out",0]])", noPath + "no cable leaves the input" },
        { "unknown nodes", R"("signal_graph": [["amp",0,"speaker",0],["speaker",0,"room",0]])", noPath + "no cable leaves the input" },
        { "only short links", R"("signal_graph": [["master_in",0,"master_out"]])", noPath + "no cable leaves the input" },
        { "empty: no cable at all", R"("signal_graph": [])", noPath + "no cable leaves the input" },
        { "a path through a node the rig lacks",
          R"("signal_graph": [["master_in",0,"util_mult_9",0],["util_mult_9",0,"master_out",0]])",
          "its way to the output runs through util_mult_9, a node the rig does not have" },
        { "with utility nodes of their own, broken by a typo",
          R"("utility_nodes": [{"type":"mult","id":"util_mult_9"}],
             "signal_graph": [["master_in",0,"util_mult_9_typo",0],["util_mult_9",0,"master_out",0]])",
          "a cable goes to util_mult_9_typo, a node the rig does not have" },
        { "a loop with no way out", R"("signal_graph": [["master_in",0,"gate",0],["gate",0,"delay",0],["delay",0,"reverb",0],
                                                         ["reverb",0,"delay",0]])",
          "the signal goes round a loop with no way out to the output: delay and reverb" },
        { "a node feeding itself", R"("signal_graph": [["master_in",0,"delay",0],["delay",0,"delay",0]])",
          "the signal goes round a loop with no way out to the output: delay" },
        { "complete through a utility node the rig has",
          R"("signal_graph": [["MASTER_IN",0,"util_mixer_1",0],["util_mixer_1",0,"preamp",0],["preamp",0,"master_out",0]])", {} },
        { "complete through utility nodes of its own",
          R"("utility_nodes": [{"type":"mult","id":"util_mult_9"}],
             "signal_graph": [["master_in",0,"util_mult_9",0],["util_mult_9",0,"cab",0],["util_mult_9",1,"reverb",0],
                              ["cab",0,"master_out",0],["reverb",0,"master_out",0]])", {} },
        { "complete, the profiler under its old name, a dangling branch besides",
          R"("signal_graph": [["master_in",0,"input",0],["input",0,"master_out",0],["input",0,"delay",0]])", {} },
        { "complete with a feedback loop", R"("signal_graph": [["master_in",0,"delay",0],["delay",0,"reverb",0],
                                                                ["reverb",0,"delay",1],["reverb",0,"master_out",0]])", {} },
        { "complete as text", R"("signal_graph": "[[\"master_in\",0,\"master_out\",0]]")", {} },
        // Utility nodes alone are judged with the cables the rig has.
        { "utility nodes only, the mixer the cables run through dropped", R"("utility_nodes": [])",
          "its way to the output runs through util_mixer_1, a node the rig does not have" },
        { "utility nodes only, the mixer renamed", R"("utility_nodes": [{"type":"mixer","id":"util_mixer_2"}])",
          "its way to the output runs through util_mixer_1, a node the rig does not have" },
        { "utility nodes only, the mixer's ID in capitals", R"("utility_nodes": [{"type":"mixer","id":"UTIL_MIXER_1"}])",
          "its way to the output runs through util_mixer_1, a node the rig does not have (the utility node is called "
          "UTIL_MIXER_1, and cables find a node only by its name in lower case)" },
        { "utility nodes only, the input the cable uses at zero",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1","gain0":0}])", mixerAtZero + "util_mixer_1 In 1" },
        { "utility nodes only, that input negative", R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1","gain0":-1}])",
          passingNothing + "util_mixer_1 In 1 at gain -1 (negative: a mixer input drops the signal rather than invert it)" },
        { "utility nodes only, that input below what the mixer passes",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1","gain0":"0.0005"}])",
          passingNothing + "util_mixer_1 In 1 at gain 0.0005 (too low to pass sound: a mixer input plays from above 0.001)" },
        { "utility nodes only, an unused input at zero",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1","gain0":0.5,"gain1":0,"gain2":0}])", {} },
        { "utility nodes only, a gain no float holds leaves the input as it was",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1","gain0":1e39}])", {} },
        { "utility nodes only, the mixer turned into a mult", R"("utility_nodes": [{"type":"mult","id":"util_mixer_1"}])", {} },
        { "utility nodes only, a later entry of the same ID at zero",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1"},{"type":"mixer","id":"util_mixer_1","gain0":0}])",
          "it lists util_mixer_1 more than once among its mixers and mults" },
        { "utility nodes only, an entry of no known type under the mixer's ID",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_1"},{"type":"splitter","id":"util_mixer_1","gain0":0}])",
          "it lists util_mixer_1 more than once among its mixers and mults" },
        { "utility nodes only, the mixer's entry of no known type",
          R"("utility_nodes": [{"type":"splitter","id":"util_mixer_1"}])",
          "its way to the output runs through util_mixer_1, a node the rig does not have (util_mixer_1 is listed with the "
          "type \"splitter\", and only a mixer or a mult makes a node)" },
        { "cables of its own through an input at zero, another path beside it",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_9","gain0":0}],
             "signal_graph": [["master_in",0,"util_mixer_9",0],["master_in",0,"util_mixer_9",7],["util_mixer_9",0,"master_out",0]])",
          {} },
        { "cables of its own through inputs all at zero, a port past the last read as the last",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_9","gain0":0,"gain2":0}],
             "signal_graph": [["master_in",0,"util_mixer_9",0],["master_in",0,"util_mixer_9",7],["util_mixer_9",0,"master_out",0]])",
          mixerAtZero + "util_mixer_9 In 1 and util_mixer_9 In 3" },
        { "through an input at zero and a node the rig lacks: the missing node is named",
          R"("utility_nodes": [{"type":"mixer","id":"util_mixer_9","gain0":0}],
             "signal_graph": [["master_in",0,"util_mixer_9",0],["util_mixer_9",0,"util_mult_7",0],["util_mult_7",0,"master_out",0]])",
          "its way to the output runs through util_mult_7, a node the rig does not have" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        set("preampGain", 0.2f);
        // Each routing travels with the same preampGain, set back to 0.2 beforehand, so reading
        // 0.6 afterwards shows that this very answer was applied.
        const auto result = apply("{\"explanation\": \"Routed.\", \"parameters\": {\"preampGain\": 0.6, " + c.routing + "}}");
        EXPECT_TRUE(result.success);
        EXPECT_NEAR(value("preampGain"), 0.6f, 1e-6f) << "the parameters apply either way";
        // An empty reason stands for a routing that was written, so this one comparison covers
        // accepted and refused rows alike.
        EXPECT_EQ(result.routingLeftOut, c.refusal);
        if (c.refusal.isEmpty())
        {
            // The routing adds to the count on top of preampGain. Rows carry one or both of the
            // routing properties, hence a lower bound instead of an exact number.
            EXPECT_GE(result.parametersApplied, 2);
            // One changed property is enough, since some rows send only cables and others only
            // utility nodes.
            EXPECT_TRUE(tree.getProperty("signal_graph").toString() != graphBefore
                        || tree.getProperty("utility_nodes").toString() != nodesBefore);
            // An accepted routing has to be undone before the next row, or later rows with utility
            // nodes alone would be judged against the wrong cables. The checks below the continue
            // are for refused rows.
            tree.setProperty("utility_nodes", nodesBefore, nullptr);
            tree.setProperty("signal_graph", graphBefore, nullptr);
            continue;
        }
        EXPECT_EQ(result.parametersApplied, 1) << "counted without the routing";
        EXPECT_EQ(tree.getProperty("signal_graph").toString(), graphBefore);
        EXPECT_EQ(tree.getProperty("utility_nodes").toString(), nodesBefore) << "nothing of it is written";
    }
}

// The order is reset first, then judging the routing. Judged against the old rig, the first answer
// would be refused and the second accepted, the reverse of what is expected.
TEST_F(TranslatorAnswerTest, ARoutingIsJudgedAfterTheResetTheAnswerAsksFor)
{
    // The rig's cables run through a mixer; after a reset they are the default chain's.
    tree.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_1"}])", nullptr);
    tree.setProperty("signal_graph", R"([["master_in",0,"util_mixer_1",0],["util_mixer_1",0,"master_out",0]])", nullptr);

    // An empty node list drops util_mixer_1. The routing table above refuses this without a reset,
    // because the rig's cables still run through that mixer; here the reset has already replaced
    // them.
    const auto withReset = apply(R"({"resetRig": true, "parameters": {"preampGain": 0.6, "utility_nodes": []}})");
    EXPECT_TRUE(withReset.rigReset);
    EXPECT_TRUE(withReset.routingLeftOut.isEmpty());
    // The two are preampGain and the node list; the reset itself is not counted.
    EXPECT_EQ(withReset.parametersApplied, 2);
    EXPECT_EQ(tree.getProperty("utility_nodes").toString(), "[]");

    // Cables into a mixer that only the rig before the reset had go nowhere.
    tree.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_1"}])", nullptr);
    // The same cables the rig had a moment ago, sent without the utility node they need.
    const auto cables = R"([["master_in",0,"util_mixer_1",0],["util_mixer_1",0,"master_out",0]])";
    const auto refused = apply(juce::String(R"({"resetRig": 1, "parameters": {"preampGain": 0.6, "signal_graph": )") + cables + "}}");
    // The reset stands even though the routing that came with it is refused.
    EXPECT_TRUE(refused.rigReset);
    EXPECT_EQ(refused.routingLeftOut, "its way to the output runs through util_mixer_1, a node the rig does not have");
    // A reset may leave the property absent or holding other cables; both pass, as long as the old
    // mixer is not in it.
    EXPECT_FALSE(tree.hasProperty("signal_graph") && tree.getProperty("signal_graph").toString().contains("util_mixer_1"));
}

// A finite value outside its range is still applied and counted, at the nearer end. That sets it
// apart from a skipped value, and the clamped list tells the player what was changed.
TEST_F(TranslatorAnswerTest, ValuesBeyondTheirRangeLandOnItsEndsAndAreNamed)
{
    // Ten members: eight beyond their range, tsTreble inside it and delayTime exactly at its end.
    // All ten count as applied. 1e30 is far too large for the parameter but still fits a float, so
    // it is clamped and not skipped.
    const auto result = apply(R"({"explanation": "Pushed.", "parameters": {"preampGain": 5.0, "tsBass": -3, "reverbMix": 30,
        "clipStages": 20, "reverbType": -2, "tsMid": "7", "compThreshold": -1000.5, "postEq1kHz": 1e30, "tsTreble": 0.4,
        "delayTime": 2000}})");
    ASSERT_TRUE(result.success) << result.errorMessage;
    EXPECT_EQ(result.parametersApplied, 10);
    // Built with fromUTF8 because a juce::String made from a plain char literal expects ASCII.
    const auto arrow = juce::String::fromUTF8("\xe2\x86\x92");
    // Entries are in alphabetical order. The left number stays close to what was sent: 5.0 keeps
    // its decimal, the text "7" loses its quotes and 1e30 reads 1e+30. The right number has one
    // decimal for continuous parameters and none for clipStages and reverbType, which take whole
    // steps.
    const juce::StringArray clamped { "clipStages 20 " + arrow + " 8 (its highest)",
                                      "compThreshold -1000.5 " + arrow + " -60.0 (its lowest)",
                                      "postEq1kHz 1e+30 " + arrow + " 15.0 (its highest)",
                                      "preampGain 5.0 " + arrow + " 1.0 (its highest)",
                                      "reverbMix 30 " + arrow + " 1.0 (its highest)",
                                      "reverbType -2 " + arrow + " 0 (its lowest)",
                                      "tsBass -3 " + arrow + " 0.0 (its lowest)",
                                      "tsMid 7 " + arrow + " 1.0 (its highest)" };
    EXPECT_EQ(result.clamped, clamped) << "a value at its end (delayTime 2000) and one inside are not named";
    EXPECT_NEAR(value("preampGain"), 1.0f, 1e-6f);
    EXPECT_NEAR(value("tsBass"), 0.0f, 1e-6f);
    EXPECT_NEAR(value("reverbMix"), 1.0f, 1e-6f);
    EXPECT_NEAR(value("clipStages"), 8.0f, 1e-6f);
    EXPECT_NEAR(value("compThreshold"), -60.0f, 1e-4f);
    EXPECT_NEAR(value("postEq1kHz"), 15.0f, 1e-4f);

    // The chat names them after the status line.
    EXPECT_EQ(Kordo::AI::AiController::describeApplyResult(result),
              "Pushed.\n\n[Applied 10 parameters.\nClamped: " + clamped.joinIntoString(", ") + ".]");
}

// The description has to match the real result field by field, including failures and refused
// routings, so it can be shown before anything is changed.
TEST_F(TranslatorAnswerTest, DescribingAnAnswerReportsWhatApplyingWouldAndChangesNothing)
{
    // One answer for each kind of result: a fenced object with a reset and a skipped value, a
    // refused routing, plain conversation, and a cut-off text with nothing to save.
    const juce::String answers[] {
        "Sure!\n```json\n{\"explanation\": \"Warm.\", \"resetRig\": 1, \"parameters\": {\"preampGain\": 0.7, \"tsMid\": \"x\"}}\n```",
        "{\"parameters\": {\"preampGain\": 0.7, \"signal_graph\": [[\"amp\",0,\"cab\",0]]}}",
        "Which pickups do you play?",
        "{\"explanation\": \"cut off",
    };
    for (const auto& answer : answers)
    {
        SCOPED_TRACE(answer.toStdString());
        set("preampGain", 0.2f);
        // Taken anew for each answer, because the apply at the end of the previous round has
        // changed the rig.
        const auto before = stateXml();
        // Describing comes before applying so that both start from the same rig. The other way
        // round, the description would be judged against a rig the answer had already altered.
        const auto described = translator.describeJsonResponse(answer);
        EXPECT_EQ(stateXml(), before);
        const auto applied = apply(answer);
        EXPECT_EQ(described.success, applied.success);
        EXPECT_EQ(described.parametersApplied, applied.parametersApplied);
        EXPECT_EQ(described.rigReset, applied.rigReset);
        EXPECT_EQ(described.explanation, applied.explanation);
        EXPECT_EQ(described.errorMessage, applied.errorMessage);
        EXPECT_EQ(described.skipped, applied.skipped);
        EXPECT_EQ(described.routingLeftOut, applied.routingLeftOut);
    }
}

TEST_F(TranslatorAnswerTest, TheUsersOwnSettingsAreNeverTakenFromAnAnswer)
{
    // Reads the four settings afresh on each call, so the same lambda gives the values before and
    // after. They are compared exactly, as an untouched value has no rounding to allow for.
    const auto keep = [this] {
        return std::vector<float> { value("outGain"), value("masterInputGain"), value("srcProfile"),
                                    value("standaloneBpm") };
    };
    const auto before = keep();
    const auto result = apply("{\"parameters\": {\"outGain\": 6, \"masterInputGain\": -12, \"srcProfile\": 3, "
                              "\"standaloneBpm\": 180, \"preampGain\": 0.4}}");
    EXPECT_TRUE(result.success);
    // The one that counts is preampGain; the four refused settings add nothing.
    EXPECT_EQ(result.parametersApplied, 1);
    EXPECT_EQ(keep(), before);

    // With the good value gone, the same refusals turn the answer into an error, and each one
    // still gives its reason.
    const auto onlyThose = apply("{\"parameters\": {\"outGain\": 6, \"standaloneBpm\": 180}}");
    EXPECT_FALSE(onlyThose.success);
    EXPECT_EQ(onlyThose.errorMessage, "Error: No usable parameter values found. Skipped: "
                                      "outGain (kept as you set it), standaloneBpm (kept as you set it).");
}

TEST_F(TranslatorAnswerTest, DuplicateKeysKeepTheLastValue)
{
    const auto result = apply("{\"parameters\": {\"preampGain\": 0.1, \"preampGain\": 0.9}}");
    // The repeated key is one parameter, so it counts once, and the later 0.9 replaces the 0.1.
    EXPECT_EQ(result.parametersApplied, 1);
    EXPECT_NEAR(value("preampGain"), 0.9f, 1e-6f);
}

// The answers build on one another, with no reset between them: each step starts from the rig the
// previous one left.
TEST_F(TranslatorAnswerTest, DependencyRulesHoldAfterEveryAnswer)
{
    // Power-amp sag switches the compressor off even when the same answer switched it on.
    auto result = apply("{\"parameters\": {\"paSag\": 0.5, \"compEnabled\": 1}}");
    // Both values count although the compressor ends up off: the count covers what was taken from
    // the answer, before the rules adjust the rig.
    EXPECT_EQ(result.parametersApplied, 2);
    EXPECT_EQ(value("compEnabled"), 0.0f);

    // A synthesizer switched on at inaudible levels is brought up to be heard; the fixes do not count.
    result = apply("{\"parameters\": {\"synthEnabled\": true, \"synthMix\": 0.1, \"synthOsc1Level\": 0, "
                   "\"synthOsc2Level\": 0, \"synthSubLevel\": 0}}");
    // The five are the answer's own members. Raising synthMix from 0.1 to 0.5 and the first
    // oscillator from 0 to 1 adds nothing.
    EXPECT_EQ(result.parametersApplied, 5);
    EXPECT_NEAR(value("synthMix"), 0.5f, 1e-6f);
    EXPECT_NEAR(value("synthOsc1Level"), 1.0f, 1e-6f);

    // With one oscillator audible nothing is forced.
    apply("{\"parameters\": {\"synthOsc1Level\": 0, \"synthOsc2Level\": 0.5}}");
    // The synthesizer is still on from the answer before, so the rule is in force here; the second
    // oscillator at 0.5 is enough to leave the first at 0.
    EXPECT_NEAR(value("synthOsc1Level"), 0.0f, 1e-6f);

    // The synthesizer off: its levels are left as the answer set them.
    apply("{\"parameters\": {\"synthEnabled\": false, \"synthMix\": 0.1}}");
    // The same 0.1 was raised to 0.5 while the synthesizer was on, so the switch alone makes the
    // difference.
    EXPECT_NEAR(value("synthMix"), 0.1f, 1e-6f);
}

TEST_F(TranslatorAnswerTest, ResetRunsOnlyWhenAskedAndBeforeTheParameters)
{
    struct Case
    {
        const char* answer;
        bool resets;
        int applied;
        bool success;
    };
    // The boolean true and the numbers 1 and 1.7 ask for a reset; 0.9 and the text "1" do not. In
    // the last row the reset runs but no parameter follows, so the answer reports failure although
    // the rig has changed: rigReset has to be read apart from success.
    const Case cases[] {
        { "{\"resetRig\": true, \"parameters\": {\"preampGain\": 0.9}}", true, 1, true },
        { "{\"resetRig\": 1.7, \"parameters\": {\"preampGain\": 0.9}}", true, 1, true },
        { "{\"resetRig\": 0.9, \"parameters\": {\"preampGain\": 0.9}}", false, 1, true },
        { "{\"resetRig\": \"1\", \"parameters\": {\"preampGain\": 0.9}}", false, 1, true },
        { "{\"resetRig\": 1, \"parameters\": {}}", false, 0, false },
    };

    // chorusEnabled is the marker: it is switched on first, no answer mentions it, and a reset
    // switches it off.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.answer);
        set("chorusEnabled", 1.0f);
        set("preampGain", 0.2f);
        const auto result = apply(c.answer);
        EXPECT_EQ(result.rigReset, c.resets);
        EXPECT_EQ(result.parametersApplied, c.applied);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(value("chorusEnabled"), c.resets ? 0.0f : 1.0f);
        // A reset that ran after the parameters would wipe out the 0.9. The last row expects 0.2
        // after a reset, so it holds only while that is also the value a reset leaves in
        // preampGain.
        EXPECT_NEAR(value("preampGain"), c.applied > 0 ? 0.9f : 0.2f, 1e-6f);
    }
}

// Extreme sizes, nesting and values have to end in an ordinary error result, with no crash and
// nothing half applied.
TEST_F(TranslatorAnswerTest, HostileAnswersGiveAnErrorAndLeaveTheRigAlone)
{
    const auto before = stateXml();

    // Collected in an array and joined once, since the finished list runs to about 3.5 million
    // characters.
    juce::StringArray utilityNodes;
    for (int i = 0; i < 100000; ++i)
        utilityNodes.add("{\"type\":\"mixer\",\"id\":\"util_" + juce::String(i) + "\"}");
    // The preampGain beside the list is valid on its own, so a count of 0 shows that the oversized
    // list sinks the whole answer and not just the routing.
    const auto manyUtilityNodes = "{\"parameters\": {\"preampGain\": 0.9, \"utility_nodes\": ["
                                  + utilityNodes.joinIntoString(",") + "]}}";

    // The first row is 1,048,576 opening braces. The next two nest 200,000 arrays, first left open
    // and then properly closed, so depth is tried apart from the cut-off. The later rows hold a
    // number beyond a double, the long node list, half of a surrogate pair where a number belongs,
    // and a key made of 50,000 escaped quotes.
    const juce::String hostile[] {
        juce::String::repeatedString("{", 1 << 20),
        "{\"parameters\": {\"depth\": " + juce::String::repeatedString("[", 200000),
        "{\"parameters\": {\"preampGain\": 0.9, \"signal_graph\": " + juce::String::repeatedString("[", 200000)
            + juce::String::repeatedString("]", 200000) + "}}",
        "{\"parameters\": {\"preampGain\": 1e999}}",
        manyUtilityNodes,
        "{\"parameters\": {\"preampGain\": \"\\ud800\"}}",
        "{\"parameters\": {\"" + juce::String::repeatedString("\\\"", 50000) + "\": 1}}",
    };

    for (const auto& text : hostile)
    {
        // Only the first 40 characters are traced, as a failure would otherwise print the entire
        // text; the error message is cut to 200 below for the same reason.
        SCOPED_TRACE(text.substring(0, 40));
        const auto result = apply(text);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.errorMessage.startsWith("Error: ")) << result.errorMessage.substring(0, 200);
        EXPECT_EQ(result.parametersApplied, 0);
    }
    // Compared once after the loop, so a change made by any of the answers shows up here unless a
    // later one undid it.
    EXPECT_EQ(stateXml(), before);
}
} // namespace
} // namespace varn::test
