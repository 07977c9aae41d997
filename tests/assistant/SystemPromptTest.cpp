/*
 * Holds the assistant's stored prompt texts against the processor and signal chain they describe.
 * Two tests check how the prompt is put together: the order of its headings, and the rig summary
 * and JSON that follow it on request. The other two read the texts with regular expressions and
 * look up each parameter, node and answer key they find. Both directions are covered, so a
 * parameter or node added to the engine fails here until the texts mention it.
 */
#include "TranslatorTestRig.h"

#include "engine/DefaultSignalChain.h"

#include <regex>
#include <set>
#include <string>

namespace varn::test
{
namespace
{
using Kordo::AI::RigStateTranslator;

// Joined for searching only, without the headings buildSystemPrompt adds. The first text becomes a
// std::string so that + concatenates, and the line breaks keep words of neighbouring texts apart.
std::string allStoredTexts()
{
    return std::string(RigStateTranslator::mainPromptText) + "\n" + RigStateTranslator::cabinetDefinitionsText + "\n"
           + RigStateTranslator::cabinetAxiomsText + "\n" + RigStateTranslator::stabilityAxiomsText + "\n"
           + RigStateTranslator::outputProtocolText;
}

// The expected text is built from separate calls to the translator, so the rig must not change
// between them.
TEST_F(TranslatorTest, ContextPromptIsTheSystemPromptFollowedByTheRig)
{
    const auto system = RigStateTranslator::buildSystemPrompt();
    EXPECT_EQ(translator.buildContextPrompt(false), system);

    const auto context = translator.buildContextPrompt(true);
    EXPECT_EQ(context, system + "\n=== STRUCTURAL GRAPH SUMMARY ===\n" + translator.getRigSummary() + "\n"
                           + "\n=== DETAILED PARAMETERS (JSON) ===\n" + translator.getRigStateJson() + "\n");
    EXPECT_TRUE(context.endsWith(translator.getRigStateJson() + "\n"));
    // The summary heading starts its own line after the output protocol's last rule.
    EXPECT_TRUE(context.contains(juce::String(RigStateTranslator::outputProtocolText) + "\n=== STRUCTURAL GRAPH SUMMARY ===\n"));
}

TEST_F(TranslatorTest, SystemPromptHoldsItsHeadingsInOrder)
{
    const auto prompt = RigStateTranslator::buildSystemPrompt();
    // Each search starts where the previous heading was found, so a heading that comes too early
    // is missed. A miss gives -1, which fails the check, and jmax then keeps the old position so
    // the remaining headings are still tested.
    int from = 0;
    for (const char* heading : { "=== HARDWARE ROUTING MAP (MANDATORY) ===", "=== THE TEN-LAYER REASONING FRAMEWORK ===",
                                 "=== SONIC DECOMPOSITION FRAMEWORK ===", "=== RIG STABILITY PROTOCOLS (MANDATORY) ===",
                                 "=== PARAMETER MANIFEST & SCHEMA ===", "\n\n=== [RESTORED] THE CABINET MANIFEST ===\n",
                                 "\n\n=== STABILITY & SAFETY AXIOMS ===\n", "\n\n=== FINAL OUTPUT PROTOCOL (COMPLETELY MANDATORY) ===\n" })
    {
        const int at = prompt.indexOf(from, heading);
        EXPECT_GE(at, from) << heading;
        from = juce::jmax(from, at);
    }
    EXPECT_TRUE(prompt.startsWith(RigStateTranslator::mainPromptText));
    EXPECT_TRUE(prompt.endsWith(RigStateTranslator::outputProtocolText));
}

// The first loop checks each manifest line against its parameter; the second checks that no
// parameter is missing from the manifest.
TEST_F(TranslatorTest, ManifestStatesEveryParameterAnAnswerMaySetWithItsTrueRange)
{
    // Captures the ID, kind, low and high end. "- nuclearMode: choice 0 to 2 (0 Boutique, ..."
    // gives nuclearMode, choice, 0 and 2.
    const std::regex line(R"(^- (\w+): (float|integer|switch|choice) (-?[\d.]+) (?:to|or) (-?[\d.]+))");
    std::set<juce::String> listed;
    for (const auto& manifestLine : juce::StringArray::fromLines(RigStateTranslator::mainPromptText))
    {
        const auto text = manifestLine.toStdString();
        std::smatch match;
        if (! std::regex_search(text, match, line))
            continue;
        const juce::String id(match[1].str());
        // A manifest line whose form is broken is skipped above without a failure, but its ID is
        // then absent from this set and the second loop reports it.
        listed.insert(id);
        auto* parameter = processor->apvts.getParameter(id);
        ASSERT_NE(parameter, nullptr) << text;
        // The one-choice mode switch is its own parameter class with a zero-width plain range.
        if (id == "pitchType")
        {
            EXPECT_EQ(match[2].str(), "choice");
            EXPECT_EQ(std::stod(match[3].str()), 0.0);
            EXPECT_EQ(std::stod(match[4].str()), 0.0);
            continue;
        }
        const auto& range = parameter->getNormalisableRange();
        // The range holds floats and the text holds decimals, hence the small tolerance.
        EXPECT_NEAR(std::stod(match[3].str()), range.start, 1e-3) << text;
        EXPECT_NEAR(std::stod(match[4].str()), range.end, 1e-3) << text;

        const auto kind = match[2].str();
        // There is no test for float: when all three comparisons below expect false, float is the
        // only kind the pattern leaves.
        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*>(parameter) != nullptr;
        const bool isSwitch = dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr;
        const bool isInteger = dynamic_cast<juce::AudioParameterInt*>(parameter) != nullptr;
        EXPECT_EQ(kind == "choice", isChoice) << text;
        EXPECT_EQ(kind == "switch", isSwitch) << text;
        EXPECT_EQ(kind == "integer", isInteger) << text;
    }

    for (auto* base : processor->getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(base)->paramID;
        // Parameters the manifest must leave out. The check works both ways: a new parameter needs
        // either a manifest line or a place here, and listing one of these four fails too.
        const bool neverApplied = id == "srcProfile" || id == "masterInputGain" || id == "outGain" || id == "standaloneBpm";
        EXPECT_EQ(listed.count(id) == 1, ! neverApplied) << id;
    }
}

TEST_F(TranslatorTest, EveryNameTheStoredTextsTeachExists)
{
    // A quoted name may be a node of the default chain, a key of the answer's JSON or a parameter
    // ID; anything else fails.
    std::set<std::string> nodes(Kordo::Engine::defaultChainNodeIds.begin(), Kordo::Engine::defaultChainNodeIds.end());
    const std::set<std::string> answerKeys { "explanation", "resetRig", "parameters", "signal_graph" };
    // Kept in a variable because the regex iterators point into this string throughout the loop.
    const auto texts = allStoredTexts();

    // Matches single words in back quotes; a quoted phrase with spaces or punctuation is not
    // looked up.
    const std::regex quoted("`(\\w+)`");
    for (auto it = std::sregex_iterator(texts.begin(), texts.end(), quoted); it != std::sregex_iterator(); ++it)
    {
        const auto name = (*it)[1].str();
        EXPECT_TRUE(nodes.count(name) == 1 || answerKeys.count(name) == 1 || processor->apvts.getParameter(name) != nullptr) << name;
    }

    // Routing answers may use every node of the graph, the wah included.
    const std::string main = RigStateTranslator::mainPromptText;
    // The reverse of the loop above: each node must be named in back quotes in the main prompt
    // itself, not just in one of the other texts.
    for (const auto& node : nodes)
        EXPECT_NE(main.find("`" + node + "`"), std::string::npos) << node;

    // Three distortion engines, not four.
    EXPECT_NE(main.find("- nuclearMode: choice 0 to 2 (0 Boutique, 1 Hot-Rod, 2 Nuclear)"), std::string::npos);
    // Choices count from 0, so three engines end at 2; a range up to 3 would offer one that does
    // not exist.
    EXPECT_EQ(texts.find("`nuclearMode` 0 to 3"), std::string::npos);
}
} // namespace
} // namespace varn::test
