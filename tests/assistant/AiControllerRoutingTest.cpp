// The routing an answer, a pasted text or an imported rig file leaves the rig with, heard through
// the whole processor: each way a routing can cut the signal (cables that stop short, mixer inputs
// at zero, a node renamed or dropped, a loop with no way out) is refused with its own reason
// wherever it comes from, and the rig plays on as it was; a good routing plays, and a clean paste
// or import says nothing. A new routing arrives whole: a block rendered after each routing write
// of the apply plays a path from the input to the output, and the graph is rebuilt once.
#include "AiControllerTestRig.h"
#include "assistant/SignalPath.h"
#include "presets/PresetManager.h"
#include "support/GuitarRender.h"
#include "support/RoutingWriteBlocks.h"

#include <nlohmann/json.hpp>

#include <cmath>

using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 512;

/** Where a rig text comes from: the model's answer, the clipboard, a rig file. */
enum class Source
{
    answer,
    paste,
    import
};

const char* nameOf(Source source)
{
    return source == Source::answer ? "answer" : source == Source::paste ? "Paste JSON" : "Import JSON";
}

/** What the rig is, as a listener would not hear but a player could see: every parameter, the
    routing properties, and the cables the graph connects. */
struct RigPrint
{
    std::vector<float> values;
    juce::String utilityNodes, signalGraph;
    juce::StringArray connections;

    explicit RigPrint(KordoAudioProcessor& processor)
    {
        for (auto* parameter : processor.getParameters())
            values.push_back(parameter->getValue());
        utilityNodes = processor.apvts.state.getProperty("utility_nodes").toString();
        signalGraph = processor.apvts.state.getProperty("signal_graph").toString();
        for (const auto& c : processor.engine.graph.getConnections())
            connections.add(c.sourceId + ":" + juce::String(c.sourcePort) + ">" + c.destinationId + ":" + juce::String(c.destinationPort));
    }

    void expectSameAs(const RigPrint& before) const
    {
        ASSERT_EQ(values.size(), before.values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], before.values[i], 1e-6f) << "parameter " << i;
        EXPECT_EQ(utilityNodes, before.utilityNodes);
        EXPECT_EQ(signalGraph, before.signalGraph);
        EXPECT_EQ(connections.joinIntoString("\n"), before.connections.joinIntoString("\n"));
    }
};

class AssistantRouting : public AiControllerTest
{
protected:
    void SetUp() override { useLoopbackProvider(); }
    void TearDown() override { rigFile.deleteFile(); }

    double renderedLevel() { return renderedLevelDb(renderGuitar(*processor, rate, block, 1.0)); }

    juce::String property(const char* name) { return processor->apvts.state.getProperty(name).toString(); }

    void setRouting(const juce::String& nodes, const juce::String& cables)
    {
        processor->apvts.state.setProperty("utility_nodes", nodes, nullptr);
        processor->apvts.state.setProperty("signal_graph", cables, nullptr);
    }

    /** Applies a text the way a player does, and returns what the chat shows of it: the reply to
        an answer, the note of a paste or an import (empty when there is none). */
    juce::String applyAs(Source source, const juce::String& text)
    {
        if (source == Source::paste)
        {
            juce::SystemClipboard::copyTextToClipboard(text);
            return controller.pasteRigFromClipboard();
        }
        if (source == Source::import)
        {
            EXPECT_TRUE(rigFile.replaceWithText(text, false, false, "\r\n"));
            return controller.loadRigFromFile(rigFile);
        }
        replyWith(text);
        const auto reply = VarnTest::waitForText([&](auto callback) { controller.sendUserRequest("Reroute it, please", callback); });
        EXPECT_EQ(reply.calls, 1) << "no reply within the limit";
        EXPECT_TRUE(reply.success) << "the model answered";
        return reply.text;
    }

    /** The rig as Copy JSON gives it, with these routing members in place of its own: a copied
        rig edited by hand, or by a chat elsewhere. */
    juce::String rigWith(const juce::String& routingMembers)
    {
        auto rig = juce::JSON::parse(controller.getTranslator().getRigStateJson());
        const auto routing = juce::JSON::parse("{" + routingMembers + "}");
        for (const auto& member : routing.getDynamicObject()->getProperties())
            rig.getDynamicObject()->setProperty(member.name, member.value);
        return juce::JSON::toString(rig);
    }

    juce::File rigFile = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("rerouted.json");
};
} // namespace

TEST_F(AssistantRouting, EachShapeOfACutRoutingIsRefusedWithItsOwnReasonWhereverItComesFromAndTheRigPlaysOn)
{
    const auto loopCables = listOf(chainToCabinet(), { R"(["cab",0,"delay",0])", R"(["delay",0,"reverb",0])",
                                                       R"(["reverb",0,"delay",0])" });
    struct Shape
    {
        const char* name;
        juce::String routing; // members of the parameter set
        juce::String reason;
    };
    const Shape shapes[] {
        { "no path: the cables end at the cabinet", "\"signal_graph\": " + listOf(chainToCabinet(), {}),
          "it does not connect the input to the output: the signal stops at cab" },
        { "every gain on the path at zero",
          R"("utility_nodes": [{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_a","gain0":0,"gain1":0}])",
          "every way from the input to the output runs through a mixer input at gain 0: util_mixer_a In 1 and util_mixer_a In 2" },
        { "a gain on the path below what plays, the other negative",
          R"("utility_nodes": [{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_a","gain0":0.0005,"gain1":-1}])",
          "every way from the input to the output runs through a mixer input that passes nothing: util_mixer_a In 1 at gain "
          "0.0005 (too low to pass sound: a mixer input plays from above 0.001) and util_mixer_a In 2 at gain -1 (negative: "
          "a mixer input drops the signal rather than invert it)" },
        { "a cable to a node that does not exist: the mixer renamed",
          R"("utility_nodes": [{"type":"mult","id":"util_mult_a"},{"type":"mixer","id":"util_mixer_b"}])",
          "its way to the output runs through util_mixer_a, a node the rig does not have" },
        { "cables to nodes that do not exist: every utility node dropped", R"("utility_nodes": [])",
          "its way to the output runs through util_mult_a and util_mixer_a, nodes the rig does not have" },
        { "a loop with no way out", "\"signal_graph\": " + loopCables,
          "the signal goes round a loop with no way out to the output: delay and reverb" },
    };

    setRouting(splitNodes(), splitCables());
    const double before = renderedLevel();
    ASSERT_GT(before, -40.0) << "the split routing plays";

    for (const auto& shape : shapes)
    {
        // The shape cuts the signal indeed: written as it stands, the rig falls silent.
        const auto members = juce::JSON::parse("{" + shape.routing + "}");
        for (const auto* name : { "utility_nodes", "signal_graph" })
            if (members.hasProperty(name))
                processor->apvts.state.setProperty(name, juce::JSON::toString(members[name], true), nullptr);
        EXPECT_LT(renderedLevel(), -120.0) << shape.name;

        for (const auto source : { Source::answer, Source::paste, Source::import })
        {
            SCOPED_TRACE(juce::String(nameOf(source)) + ": " + shape.name);
            setRouting(splitNodes(), splitCables());
            const RigPrint rig(*processor);

            const auto shown = source == Source::answer
                                   ? applyAs(source, R"({"explanation":"Rerouted.","parameters":{)" + shape.routing + "}}")
                                   : applyAs(source, rigWith(shape.routing));
            if (source == Source::answer)
            {
                EXPECT_EQ(shown, "Rerouted.\n\n[No parameter changes applied.\nRouting not applied: " + shape.reason + ".]");
            }
            else
            {
                const juce::String from = source == Source::paste ? "Paste JSON: " : "Import JSON (rerouted.json): ";
                EXPECT_TRUE(shown.startsWith(from + "Applied ")) << shown;
                EXPECT_TRUE(shown.endsWith(" parameters.\nRouting not applied: " + shape.reason + "."))
                    << "nothing else to say of a copied rig: " << shown;
            }
            RigPrint(*processor).expectSameAs(rig);
            EXPECT_NEAR(renderedLevel(), before, 0.4) << "the rig sounds as before";
        }
    }
}

TEST_F(AssistantRouting, AGoodRoutingOfMultAndMixerPlaysAndAPasteOrImportOfItSaysNothing)
{
    const auto good = R"({"explanation":"Split.","parameters":{"utility_nodes":)" + splitNodes()
                      + R"(,"signal_graph":)" + splitCables() + "}}";
    for (const auto source : { Source::answer, Source::paste, Source::import })
    {
        SCOPED_TRACE(nameOf(source));
        processor->apvts.state.setProperty("utility_nodes", "[]", nullptr);
        processor->apvts.state.removeProperty("signal_graph", nullptr);
        const double before = renderedLevel();

        const auto shown = applyAs(source, good);
        EXPECT_EQ(shown, source == Source::answer ? juce::String("Split.\n\n[Applied the new routing.]") : juce::String());
        EXPECT_TRUE(property("utility_nodes").contains("util_mixer_a"));
        EXPECT_TRUE(property("signal_graph").contains("util_mixer_a"));
        EXPECT_NE(processor->engine.graph.getNode("util_mixer_a"), nullptr);
        const double after = renderedLevel();
        EXPECT_GT(after, -40.0) << "the split rig plays";
        EXPECT_GT(std::abs(after - before), 0.01) << "and it is the split routing that plays";
    }
}

TEST_F(AssistantRouting, AnAnswerThatReroutesPlaysAWholePathInEveryBlockAndRebuildsTheGraphOnce)
{
    // The mult and mixer of the answer's split are not the rig's: written one by one, the new
    // mixer and mult would play with the old cables, which run through nodes that left.
    const auto members = R"("utility_nodes":)" + splitNodes("util_mult_b", "util_mixer_b") + R"(,"signal_graph":)"
                         + splitCables("util_mult_b", "util_mixer_b");
    prepareAndSettle(*processor, rate, block, 20);
    ToneBlocks blocks(*processor);
    for (const auto source : { Source::answer, Source::paste, Source::import })
    {
        SCOPED_TRACE(nameOf(source));
        setRouting(splitNodes(), splitCables());
        const float before = blocks.settle();
        ASSERT_GT(before, -40.0f) << "the rig's own split plays";

        const auto heard = renderAcross(*processor, blocks, [&] {
            applyAs(source, source == Source::answer ? R"({"explanation":"Split anew.","parameters":{)" + members + "}}"
                                                     : rigWith(members));
        });
        ASSERT_NE(processor->engine.graph.getNode("util_mixer_b"), nullptr) << "the answer's routing plays";
        EXPECT_EQ(processor->engine.graph.getNode("util_mixer_a"), nullptr);
        const float after = blocks.settle();
        ASSERT_GT(after, -40.0f);
        expectWholeInEveryBlockAndOneRebuild(heard, before, after);
    }
}

// The utility-node list is read one way by whoever judges a routing and by the graph that plays
// it: the first entry of an ID decides it, an entry of no known type makes nothing, an entry
// named like a fixed node is left alone. Each list is played where nothing can refuse it (written
// to the state, restored from a host's chunk, loaded with a preset, whose silence reason follows)
// and offered where it can be (an answer, Paste JSON, Import JSON): a list that passes plays a
// path, one that is refused names why, and a list of the answer's own that repeats an ID is
// refused as such.
TEST_F(AssistantRouting, TheCheckAndTheGraphReadEveryUtilityListAlikeWhereverItComesFrom)
{
    const juce::String mult = R"({"type":"mult","id":"util_mult_a"})";
    const juce::String mixer = R"({"type":"mixer","id":"util_mixer_a","gain0":0.7,"gain1":0.7})";
    const juce::String silentMixer = R"({"type":"mixer","id":"util_mixer_a","gain0":0,"gain1":0})";
    const juce::String repeated = "it lists util_mixer_a more than once among its mixers and mults";
    struct List
    {
        const char* name;
        juce::String nodes;
        juce::String silence; // why it plays nothing where nothing can refuse it; empty: it plays
        juce::String refusal; // why an answer, a paste or an import is refused it; empty: it is written
    };
    const List lists[] {
        { "the mixer, then an entry of an unknown type under its ID that would mute it",
          "[" + mult + "," + mixer + R"(,{"type":"splitter","id":"util_mixer_a","gain0":0,"gain1":0}])", {}, repeated },
        { "a silent mixer, then a loud one under the same ID", "[" + mult + "," + silentMixer + "," + mixer + "]",
          "every way from the input to the output runs through a mixer input at gain 0: util_mixer_a In 1 and util_mixer_a In 2",
          repeated },
        { "an entry of an unknown type that no cable uses", "[" + mult + "," + mixer + R"(,{"type":"splitter","id":"util_spare"}])",
          {}, {} },
        { "the mixer given an unknown type",
          "[" + mult + R"(,{"type":"splitter","id":"util_mixer_a","gain0":0.7,"gain1":0.7}])",
          "its way to the output runs through util_mixer_a, a node the rig does not have (util_mixer_a is listed with the "
          "type \"splitter\", and only a mixer or a mult makes a node)",
          "its way to the output runs through util_mixer_a, a node the rig does not have (util_mixer_a is listed with the "
          "type \"splitter\", and only a mixer or a mult makes a node)" },
        { "a gain below what plays and a negative one",
          "[" + mult + R"(,{"type":"mixer","id":"util_mixer_a","gain0":0.0005,"gain1":-1}])",
          "every way from the input to the output runs through a mixer input that passes nothing: util_mixer_a In 1 at gain "
          "0.0005 (too low to pass sound: a mixer input plays from above 0.001) and util_mixer_a In 2 at gain -1 (negative: "
          "a mixer input drops the signal rather than invert it)",
          "every way from the input to the output runs through a mixer input that passes nothing: util_mixer_a In 1 at gain "
          "0.0005 (too low to pass sound: a mixer input plays from above 0.001) and util_mixer_a In 2 at gain -1 (negative: "
          "a mixer input drops the signal rather than invert it)" },
        { "an entry named like a fixed node", "[" + mult + "," + mixer + R"(,{"type":"mixer","id":"reverb","gain0":0}])", {}, {} },
        { "elements that are no entry", R"([5,"util_mixer_a",[1],)" + mult + "," + mixer + "]", {}, {} },
    };

    const auto cables = splitCables();
    const auto expectHeard = [&](const List& list, const char* where) {
        const double level = renderedLevel();
        if (list.silence.isEmpty())
            EXPECT_GT(level, -40.0) << where << ": judged to play";
        else
            EXPECT_LT(level, -120.0) << where << ": judged silent";
    };
    const auto presetFile = Kordo::AI::PresetManager::getPresetsFolder().getChildFile("User").getChildFile("Utility List.json");
    presetFile.getParentDirectory().createDirectory();
    auto& presets = *processor->presetManager;

    for (const auto& list : lists)
    {
        SCOPED_TRACE(list.name);
        EXPECT_EQ(Kordo::AI::SignalPath(cables, list.nodes).reason, list.silence);

        // Where nothing can refuse it, the list plays as judged.
        setRouting(list.nodes, cables);
        expectHeard(list, "written to the state");

        const auto chunk = saveState(*processor);
        setRouting(splitNodes(), splitCables());
        restore(*processor, chunk);
        expectHeard(list, "restored from a host's chunk");

        ASSERT_TRUE(presetFile.replaceWithText("{ \"utility_nodes\": " + list.nodes + ", \"signal_graph\": " + cables + " }"));
        setRouting(splitNodes(), splitCables());
        ASSERT_TRUE(presets.loadPreset("Utility List", "User")) << presets.getLastError();
        EXPECT_EQ(presets.getLoadedSilence(), list.silence);
        expectHeard(list, "loaded with a preset");

        // Where it can be refused, it is written and plays, or is refused with its reason while
        // the rig plays on as it was.
        const auto routing = R"("utility_nodes":)" + list.nodes + R"(,"signal_graph":)" + cables;
        for (const auto source : { Source::answer, Source::paste, Source::import })
        {
            SCOPED_TRACE(nameOf(source));
            setRouting("[" + mult + "," + mixer + "]", cables);
            const RigPrint rig(*processor);
            const auto shown = applyAs(source, source == Source::answer ? R"({"explanation":"Rerouted.","parameters":{)" + routing + "}}"
                                                                        : "{" + routing + "}");
            if (list.refusal.isEmpty())
            {
                EXPECT_EQ(shown, source == Source::answer ? juce::String("Rerouted.\n\n[Applied the new routing.]") : juce::String());
                EXPECT_EQ(nlohmann::json::parse(property("utility_nodes").toStdString()),
                          nlohmann::json::parse(list.nodes.toStdString()));
                EXPECT_GT(renderedLevel(), -40.0) << "passed, and plays";
                continue;
            }
            if (source == Source::answer)
                EXPECT_EQ(shown, "Rerouted.\n\n[No parameter changes applied.\nRouting not applied: " + list.refusal + ".]");
            else
                EXPECT_EQ(shown, (source == Source::paste ? "Paste JSON: " : "Import JSON (rerouted.json): ")
                                     + juce::String("Error: Found a routing and no parameter values; the routing was not "
                                                    "applied, because ")
                                     + list.refusal + ".");
            RigPrint(*processor).expectSameAs(rig);
            EXPECT_GT(renderedLevel(), -40.0) << "refused, and the rig plays on";
        }
    }
    presetFile.deleteFile();
}
