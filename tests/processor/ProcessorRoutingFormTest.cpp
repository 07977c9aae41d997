// The processor keeps `signal_graph` in the form the graph plays: whoever writes the cable list (the
// routing page, a preset, a routing preset, the assistant, a restored state), what is stored
// afterwards is exactly what the graph connects, so the routing page draws what plays.
#include "support/ProcessorTestSupport.h"

#include "engine/DefaultSignalChain.h"
#include "engine/RoutingListFormat.h"

#include <gtest/gtest.h>

using Kordo::Engine::Connection;
using namespace varn::test;

namespace routing_form
{
std::vector<Connection> storedCables(KordoAudioProcessor& processor)
{
    std::vector<Connection> cables;
    const auto list = juce::JSON::parse(processor.apvts.state.getProperty("signal_graph").toString());
    if (const auto* elements = list.getArray())
        for (const auto& e : *elements)
            if (e.isArray() && e.size() >= 4)
                cables.push_back({ e[0].toString(), static_cast<int>(e[1]), e[2].toString(), static_cast<int>(e[3]) });
    return cables;
}

bool storedAsPlayedList(KordoAudioProcessor& processor)
{
    const auto list = juce::JSON::parse(processor.apvts.state.getProperty("signal_graph").toString());
    return list.isArray() && Kordo::Engine::isPlayedAsListed(*list.getArray());
}

std::vector<Connection> chainOf(const std::vector<const char*>& ids)
{
    std::vector<Connection> chain;
    for (size_t i = 0; i + 1 < ids.size(); ++i)
        chain.push_back({ ids[i], 0, ids[i + 1], 0 });
    return chain;
}

juce::String textOf(const std::vector<Connection>& cables, bool marked)
{
    juce::Array<juce::var> list;
    if (marked)
        list.add(Kordo::Engine::makeRoutingFormatMarker());
    for (const auto& c : cables)
        list.add(juce::Array<juce::var> { c.sourceId, c.sourcePort, c.destinationId, c.destinationPort });
    return juce::JSON::toString(juce::var(list), false, 15);
}

/** The default chain without the four nodes that routings saved before them lack. */
std::vector<Connection> chainBeforeTheNewerNodes()
{
    std::vector<const char*> ids;
    for (const char* id : Kordo::Engine::defaultChainNodeIds)
        if (juce::StringArray { "sub_octave", "vocal_formant", "resonance_tamer", "micro_pitch" }.contains(id) == false)
            ids.push_back(id);
    return chainOf(ids);
}

std::vector<Connection> defaultChain()
{
    return chainOf({ Kordo::Engine::defaultChainNodeIds.begin(), Kordo::Engine::defaultChainNodeIds.end() });
}

bool names(const std::vector<Connection>& cables, const juce::String& id)
{
    for (const auto& c : cables)
        if (c.sourceId == id || c.destinationId == id)
            return true;
    return false;
}

TEST(ProcessorRoutingForm, WhatIsStoredIsWhatTheGraphConnects)
{
    auto processor = makeProcessor();
    auto& state = processor->apvts.state;
    state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_0000aaaa"}])", nullptr);

    struct Case
    {
        const char* name;
        juce::String written;
        std::vector<Connection> stored;
    };
    const auto legacy = chainBeforeTheNewerNodes();
    const std::vector<Case> cases {
        // Saved before the four newest nodes: they are placed behind their predecessors, in the
        // stored list too.
        { "older list", textOf(legacy, false), [&] {
              std::vector<Connection> c = legacy;
              for (auto& link : c)
              {
                  if (link.sourceId == "pitch") link.destinationId = "sub_octave";
                  if (link.sourceId == "wah") link.destinationId = "vocal_formant";
                  if (link.sourceId == "post_eq") link.destinationId = "resonance_tamer";
                  if (link.sourceId == "stereo_suite") link.destinationId = "micro_pitch";
              }
              c.push_back({ "sub_octave", 0, "synth", 0 });
              c.push_back({ "vocal_formant", 0, "boost", 0 });
              c.push_back({ "resonance_tamer", 0, "dyn_eq", 0 });
              c.push_back({ "micro_pitch", 0, "delay", 0 });
              return c;
          }() },
        // Written by this version with the four unplugged: played, and kept, as listed.
        { "list played as listed", textOf(legacy, true), legacy },
        // IDs as the graph reads them; ports brought to a jack the node shows; a cable to a node
        // the rig lacks, a repeated cable, one out of master_out and one into master_in dropped.
        { "lenient list",
          R"([["Master_In",0,"INPUT",0],["input",0,"util_mixer_0000aaaa",7],["util_mixer_0000aaaa",3,"master_out",-2],
              ["chorus",0,"ghost",0],["util_mixer_0000aaaa",0,"master_out",0],["master_out",0,"delay",0],
              ["delay",0,"master_in",0],{"routingFormat":2}])",
          { { "master_in", 0, "profiler", 0 }, { "profiler", 0, "util_mixer_0000aaaa", 2 },
            { "util_mixer_0000aaaa", 0, "master_out", 0 } } },
        // Nothing the graph could connect: it plays the default chain, and the page shows it.
        { "nothing connectable", R"([["nowhere",0,"nothing",0]])", defaultChain() },
        { "empty list", "[]", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.setProperty("signal_graph", c.written, nullptr);
        EXPECT_EQ(storedCables(*processor), c.stored);
        EXPECT_EQ(processor->engine.graph.getConnections(), c.stored);
        EXPECT_TRUE(storedAsPlayedList(*processor));
    }

    // A text that is no list is left as written; nothing plays and nothing is drawn.
    state.setProperty("signal_graph", "not json", nullptr);
    EXPECT_EQ(state.getProperty("signal_graph").toString(), "not json");
    EXPECT_TRUE(processor->engine.graph.getConnections().empty());
}

TEST(ProcessorRoutingForm, AMixerOrMultThatLeavesTakesItsCablesWithIt)
{
    auto processor = makeProcessor();
    auto& state = processor->apvts.state;
    state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_0000aaaa"},{"type":"mult","id":"util_mult_0000bbbb"}])", nullptr);
    state.setProperty("signal_graph", R"([["master_in",0,"util_mult_0000bbbb",0],["util_mult_0000bbbb",0,"util_mixer_0000aaaa",0],
                                          ["util_mult_0000bbbb",1,"delay",0],["delay",0,"util_mixer_0000aaaa",1],
                                          ["util_mixer_0000aaaa",0,"master_out",0]])", nullptr);
    ASSERT_EQ(storedCables(*processor).size(), 5u);

    // As a rig preset, the assistant or a routing preset replaces the utility list.
    state.setProperty("utility_nodes", R"([{"type":"mult","id":"util_mult_0000bbbb"}])", nullptr);
    const std::vector<Connection> left { { "master_in", 0, "util_mult_0000bbbb", 0 }, { "util_mult_0000bbbb", 1, "delay", 0 } };
    EXPECT_EQ(storedCables(*processor), left);
    EXPECT_EQ(processor->engine.graph.getConnections(), left);
}

TEST(ProcessorRoutingForm, SavedStatesComeBackAsTheyWereDrawn)
{
    auto source = makeProcessor();
    // A state from before the newer nodes, as an older version saved it.
    source->apvts.state.setProperty("signal_graph", textOf(chainBeforeTheNewerNodes(), false), nullptr);
    auto migrated = storedCables(*source);
    ASSERT_TRUE(names(migrated, "sub_octave"));

    juce::ValueTree old("KordoState");
    auto parameters = source->apvts.copyState();
    parameters.setProperty("signal_graph", textOf(chainBeforeTheNewerNodes(), false), nullptr);
    old.appendChild(parameters, nullptr);
    juce::MemoryBlock oldChunk;
    KordoAudioProcessor::copyXmlToBinary(*old.createXml(), oldChunk);

    // Restored: the four newer nodes are placed once, and stored with the cables.
    auto restored = makeProcessor();
    restore(*restored, oldChunk);
    EXPECT_EQ(storedCables(*restored), migrated);
    EXPECT_EQ(restored->engine.graph.getConnections(), migrated);

    // Unplugged on purpose and saved: they stay out after every restart, in the graph too.
    restored->apvts.state.setProperty("signal_graph", textOf(chainBeforeTheNewerNodes(), true), nullptr);
    auto again = makeProcessor();
    restore(*again, saveState(*restored));
    EXPECT_EQ(storedCables(*again), chainBeforeTheNewerNodes());
    EXPECT_EQ(again->engine.graph.getConnections(), chainBeforeTheNewerNodes());
}

TEST(ProcessorRoutingForm, ALegacyChunkLeavesTheRoutingAsItWasInTheTreeAsInTheGraph)
{
    auto source = makeProcessor();
    source->apvts.state.setProperty("signal_graph", R"([["master_in",0,"reverb",0],["reverb",0,"master_out",0]])", nullptr);
    auto legacy = source->apvts.copyState().createXml();
    juce::MemoryBlock chunk;
    KordoAudioProcessor::copyXmlToBinary(*legacy, chunk);

    auto target = makeProcessor();
    const std::vector<Connection> direct { { "master_in", 0, "master_out", 0 } };
    target->apvts.state.setProperty("signal_graph", textOf(direct, true), nullptr);
    restore(*target, chunk);
    EXPECT_EQ(storedCables(*target), direct);
    EXPECT_EQ(target->engine.graph.getConnections(), direct);
}
} // namespace routing_form
