// The routing an answer leaves the rig with, heard through the whole processor: answers and
// pasted texts whose utility nodes would cut the signal the rig's cables carry (nodes dropped, a
// node renamed, mixer inputs at zero) keep the routing that plays, while their other values
// apply; a good routing plays.
#include "AiControllerTestRig.h"
#include "engine/DefaultSignalChain.h"
#include "support/GuitarRender.h"

#include <cmath>
#include <limits>

using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;
constexpr int replyLimitMs = 60000;

/** The level a listener hears: RMS of both channels in dBFS, -inf for silence. */
double levelDb(const std::vector<std::vector<float>>& channels)
{
    double sum = 0.0;
    size_t count = 0;
    for (const auto& channel : channels)
    {
        for (const float sample : channel)
            sum += static_cast<double>(sample) * sample;
        count += channel.size();
    }
    return sum > 0.0 ? 10.0 * std::log10(sum / static_cast<double>(count)) : -std::numeric_limits<double>::infinity();
}

/** The default chain up to the cabinet, then a split: one branch dry into the mixer's first
    input, the other through the reverb into its second; the mixer feeds the limiter. */
juce::String splitCables()
{
    juce::StringArray cables;
    for (size_t i = 0; juce::String(Kordo::Engine::defaultChainNodeIds[i]) != "cab"; ++i)
        cables.add(juce::String("[\"") + Kordo::Engine::defaultChainNodeIds[i] + "\",0,\""
                   + Kordo::Engine::defaultChainNodeIds[i + 1] + "\",0]");
    cables.addArray({ R"(["cab",0,"util_mult_a",0])", R"(["util_mult_a",0,"util_mixer_a",0])",
                      R"(["util_mult_a",1,"reverb",0])", R"(["reverb",0,"util_mixer_a",1])",
                      R"(["util_mixer_a",0,"limiter",0])", R"(["limiter",0,"master_out",0])" });
    return "[" + cables.joinIntoString(",") + "]";
}

const juce::String splitNodes = R"([{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_a","gain0":0.7,"gain1":0.7}])";

class AssistantRouting : public AiControllerTest
{
protected:
    void SetUp() override { useLoopbackProvider(); }

    double renderedLevel() { return levelDb(renderGuitar(*processor, rate, block, 1.0)); }

    juce::String property(const char* name) { return processor->apvts.state.getProperty(name).toString(); }

    void setRouting(const juce::String& nodes, const juce::String& cables)
    {
        processor->apvts.state.setProperty("utility_nodes", nodes, nullptr);
        processor->apvts.state.setProperty("signal_graph", cables, nullptr);
    }

    /** Applies a text the way a player does: as the model's answer, or pasted from the clipboard. */
    juce::String applyAs(bool answer, const juce::String& text)
    {
        if (! answer)
        {
            juce::SystemClipboard::copyTextToClipboard(text);
            controller.pasteRigFromClipboard();
            return {};
        }
        replyWith(text);
        const auto reply = VarnTest::waitForText([&](auto callback) { controller.sendUserRequest("Brighter, please", callback); });
        EXPECT_EQ(reply.calls, 1) << "no reply within the limit";
        return reply.text;
    }
};
} // namespace

TEST_F(AssistantRouting, UtilityNodesThatWouldCutTheSignalAreRefusedAndTheRigKeepsPlaying)
{
    struct Case
    {
        const char* name;
        juce::String utilityNodes;
        juce::String reason;
    };
    const Case cases[] {
        { "every utility node dropped", "[]",
          "its way to the output runs through util_mult_a and util_mixer_a, nodes the rig does not have" },
        { "the mixer renamed", R"([{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_b"}])",
          "its way to the output runs through util_mixer_a, a node the rig does not have" },
        { "both mixer inputs at zero", R"([{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_a","gain0":0,"gain1":-0.5}])",
          "every way from the input to the output runs through a mixer input at gain 0: util_mixer_a In 1 and util_mixer_a In 2" },
    };

    for (const bool answer : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(answer ? "answer: " : "Paste JSON: ") + c.name);
            set("tsTreble", 0.55f); // the answer turns it up a touch
            setRouting(splitNodes, splitCables());
            const auto nodesBefore = property("utility_nodes");
            const auto cablesBefore = property("signal_graph");

            // The fixture cuts the signal indeed: written as it stands, the rig falls silent.
            processor->apvts.state.setProperty("utility_nodes", c.utilityNodes, nullptr);
            EXPECT_LT(renderedLevel(), -120.0);
            setRouting(splitNodes, splitCables());

            const double before = renderedLevel();
            ASSERT_GT(before, -40.0) << "the split routing plays";
            const auto shown = applyAs(answer, R"({"explanation":"Brighter.","parameters":{"tsTreble":0.58,"utility_nodes":)"
                                                   + c.utilityNodes + "}}");
            if (answer)
            {
                EXPECT_EQ(shown, "Brighter.\n\n[Applied 1 parameters as a delta patch.\nRouting not applied: " + c.reason + ".]");
            }
            EXPECT_NEAR(value("tsTreble"), 0.58f, 1e-6f) << "the other values apply";
            EXPECT_EQ(property("utility_nodes"), nodesBefore);
            EXPECT_EQ(property("signal_graph"), cablesBefore);
            EXPECT_NEAR(renderedLevel(), before, 0.5) << "the rig sounds as before";
        }
    }
}

TEST_F(AssistantRouting, AGoodRoutingOfMultAndMixerPlays)
{
    const auto good = R"({"explanation":"Split.","parameters":{"utility_nodes":)" + splitNodes
                      + R"(,"signal_graph":)" + splitCables() + "}}";
    for (const bool answer : { true, false })
    {
        SCOPED_TRACE(answer ? "answer" : "Paste JSON");
        processor->apvts.state.setProperty("utility_nodes", "[]", nullptr);
        processor->apvts.state.removeProperty("signal_graph", nullptr);
        const double before = renderedLevel();

        const auto shown = applyAs(answer, good);
        if (answer)
        {
            EXPECT_EQ(shown, "Split.\n\n[Applied 2 parameters as a delta patch.]");
        }
        EXPECT_TRUE(property("utility_nodes").contains("util_mixer_a"));
        EXPECT_TRUE(property("signal_graph").contains("util_mixer_a"));
        EXPECT_NE(processor->engine.graph.getNode("util_mixer_a"), nullptr);
        const double after = renderedLevel();
        EXPECT_GT(after, -40.0) << "the split rig plays";
        EXPECT_GT(std::abs(after - before), 0.01) << "and it is the split routing that plays";
    }
}
