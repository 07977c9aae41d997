// The routing page's model against a real processor: every edit goes through the parameter tree,
// the processor's listener rebuilds the engine's graph from it, and the controller's cable list
// follows the property.
#include "support/ProcessorTestSupport.h"

#include "engine/DefaultSignalChain.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PatchController.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <vector>

using Kordo::UI::Backside::Connection;
using Kordo::UI::Backside::JackComponent;
using Kordo::UI::Backside::PatchController;
using namespace varn::test;

namespace
{
// Properties of the processor's state tree that the tests write directly, and whose contents or
// absence they check after the controller's edits.
const juce::Identifier signalGraphId { "signal_graph" };
const juce::Identifier utilityNodesId { "utility_nodes" };
const juce::Identifier moduleOrderId { "module_order" };

/** A JSON value in one line, so two lists compare as text and a failure prints both. */
juce::String oneLine(const juce::var& value)
{
    return juce::JSON::toString(value, true);
}

// Parsing first takes the line breaks and spacing out of the comparison, so a stored multi-line
// list equals a literal typed on one line. Callers wrap a literal in juce::String, because a bare
// char pointer would convert equally well to juce::var and make the call ambiguous.
juce::String oneLine(const juce::String& jsonText)
{
    return oneLine(juce::JSON::parse(jsonText));
}

/** Only the cables of a list, in one line: the processor stores every list in the form the graph
    plays it, with the format marker that is no cable. */
juce::String cablesOf(const juce::var& value)
{
    // The property may hold JSON text or a ready array. Text is parsed and an array is taken as it
    // is; anything that yields no array ends up as "[]".
    const auto parsed = value.isString() ? juce::JSON::parse(value.toString()) : value;
    juce::Array<juce::var> cables;
    if (const auto* list = parsed.getArray())
        for (const auto& element : *list)
            if (element.isArray() && element.size() >= 4)
                cables.add(element);
    return oneLine(juce::var(cables));
}

juce::String oneLine(const std::vector<Connection>& list)
{
    // Each cable becomes the same four-item array the property uses, with the ports as numbers, so
    // the controller's cache, the engine's graph and the stored text can be compared as strings.
    // The order of the cables counts in that comparison.
    juce::Array<juce::var> cables;
    for (const auto& c : list)
        cables.add(juce::Array<juce::var> { c.sourceId, c.sourcePort, c.destinationId, c.destinationPort });
    return oneLine(juce::var(cables));
}

// Each test gets its own processor and a controller working on that processor's tree. The members
// are built in the order they are declared, so the processor must stay above the controller, whose
// constructor arguments come from it.
struct PatchControllerTest : ::testing::Test
{
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    // The controller's clock in milliseconds. It stands still unless a test assigns to it, so the
    // guard time between resets is tested without waiting.
    juce::uint32 now = 100000;
    std::unique_ptr<PatchController> controller = std::make_unique<PatchController>(
        processor->apvts, processor->presetManager.get(), [this] { return now; });

    ~PatchControllerTest() override
    {
        // The controller goes first because it was built on the processor's tree and preset
        // manager.
        controller.reset();
        processor.reset();
    }

    juce::ValueTree& state() { return processor->apvts.state; }
    juce::String stored(const juce::Identifier& id) { return state().getProperty(id).toString(); }
    // The tree calls its listeners before setProperty returns, so a test can look at the cache and
    // the engine's graph on the next line. Writing a value equal to the present one calls no
    // listener. The null undo manager keeps the write out of any undo history.
    void store(const juce::Identifier& id, const juce::String& text) { state().setProperty(id, text, nullptr); }

    juce::String engineConnections() { return oneLine(processor->engine.graph.getConnections()); }
    juce::String cachedConnections() { return oneLine(controller->connections); }

    // The ids in stored order, duplicates included. Text that does not parse to an array gives an
    // empty list.
    juce::StringArray utilityIds()
    {
        juce::StringArray ids;
        const auto parsed = juce::JSON::parse(stored(utilityNodesId));
        if (const auto* list = parsed.getArray())
            for (const auto& entry : *list)
                ids.add(entry.getProperty("id", {}).toString());
        return ids;
    }
};

// Counts deliveries, not sends: a ChangeBroadcaster merges the messages that are still pending
// into one callback, so tests may ask for at least one call but not for an exact number.
struct BroadcastCounter : juce::ChangeListener
{
    int calls = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++calls; }
};

void deliverPendingMessages()
{
    // Change messages arrive through the message loop, which does not run by itself in a test.
    // Running it for 30 ms lets the pending ones through.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
}
} // namespace

TEST_F(PatchControllerTest, StartsWithTheDefaultChainTheProcessorWrote)
{
    // A chain of n nodes has n - 1 cables, one between each pair of neighbours.
    EXPECT_EQ(controller->connections.size(), Kordo::Engine::defaultChainNodeIds.size() - 1);
    EXPECT_EQ(cachedConnections(), cablesOf(Kordo::Engine::makeDefaultSignalGraphValue()));
    EXPECT_EQ(cachedConnections(), engineConnections());
}

TEST_F(PatchControllerTest, AddAndRemoveEditTheStoredList)
{
    // The three-item element is no cable: it rides along every edit and never enters the cache.
    const juce::String start = R"([["boost",0,"drive",0],["drive",0,"fuzz",0],["odd",1,"drive"]])";

    struct Edit
    {
        const char* what;
        bool add;
        juce::String source;
        int sourcePort;
        juce::String destination;
        int destinationPort;
        const char* expected; // null: the stored text must not change at all
    };
    // The list is stored afresh before each edit, so the cases do not build on one another. Inputs
    // are exclusive and outputs are not: gate into drive's input 0 pushes out boost's cable, while
    // drive's output 0 can feed both fuzz and chorus. An added cable goes to the end, behind the
    // odd element.
    const std::vector<Edit> edits {
        { "self-cable, same port", true, "drive", 0, "drive", 0, nullptr },
        { "self-cable, other ports", true, "drive", 1, "drive", 2, nullptr },
        { "empty source", true, "", 0, "drive", 0, nullptr },
        { "second cable into an input replaces the first and goes last", true, "gate", 0, "drive", 0,
          R"([["drive",0,"fuzz",0],["odd",1,"drive"],["gate",0,"drive",0]])" },
        { "a second cable from one output keeps both", true, "drive", 0, "chorus", 0,
          R"([["boost",0,"drive",0],["drive",0,"fuzz",0],["odd",1,"drive"],["drive",0,"chorus",0]])" },
        { "the same cable twice stays once", true, "drive", 0, "fuzz", 0,
          R"([["boost",0,"drive",0],["odd",1,"drive"],["drive",0,"fuzz",0]])" },
        { "a cable closing a loop is stored; the graph leaves the loop out", true, "fuzz", 0, "boost", 0,
          R"([["boost",0,"drive",0],["drive",0,"fuzz",0],["odd",1,"drive"],["fuzz",0,"boost",0]])" },
        { "remove a cable", false, "boost", 0, "drive", 0, R"([["drive",0,"fuzz",0],["odd",1,"drive"]])" },
        { "remove with another port matches nothing", false, "boost", 1, "drive", 0, nullptr },
        { "remove never takes the three-item element", false, "odd", 1, "drive", 0, nullptr },
    };

    for (const auto& edit : edits)
    {
        SCOPED_TRACE(edit.what);
        store(signalGraphId, start);
        const auto before = stored(signalGraphId); // in the played form, the odd element kept
        // Makes sure the odd element survived the processor's own rewriting of the list, so that
        // its loss further down can only come from the edit.
        ASSERT_TRUE(before.contains("\"odd\""));
        if (edit.add)
            controller->addConnection(edit.source, edit.sourcePort, edit.destination, edit.destinationPort);
        else
            controller->removeConnection(edit.source, edit.sourcePort, edit.destination, edit.destinationPort);

        // The refused edits are compared as raw text, not through cablesOf, so even a rewrite that
        // only changed the layout would fail here.
        if (edit.expected == nullptr)
        {
            EXPECT_EQ(stored(signalGraphId), before);
            continue;
        }
        EXPECT_EQ(cablesOf(stored(signalGraphId)), cablesOf(juce::String(edit.expected)));
        EXPECT_TRUE(stored(signalGraphId).contains("\"odd\"")) << "the odd element rides along";
        // cablesOf hides the layout, so the multi-line form and the unquoted ports are looked for
        // in the raw text.
        EXPECT_TRUE(stored(signalGraphId).containsChar('\n')) << "stored on one line";
        EXPECT_FALSE(stored(signalGraphId).contains("\"0\"")) << "ports must be stored as numbers";

        const auto expected = juce::JSON::parse(juce::String(edit.expected));
        juce::Array<juce::var> cablesOnly;
        for (const auto& element : *expected.getArray())
            if (element.size() >= 4)
                cablesOnly.add(element);
        EXPECT_EQ(cachedConnections(), oneLine(juce::var(cablesOnly)));
        // This holds for the loop case too: the graph's connection list includes fuzz to boost,
        // although that cable is left out of what is played.
        EXPECT_EQ(engineConnections(), cachedConnections()) << "the engine's graph follows the property";
    }
}

TEST_F(PatchControllerTest, ResetAndClearReachTheEngine)
{
    store(utilityNodesId, R"([{"type":"mixer","id":"util_mixer_0000beef"}])");
    store(moduleOrderId, R"(["drive","gate"])");
    // Shows that the node was really built; without this, finding it gone after the clear would
    // prove nothing.
    ASSERT_NE(processor->engine.graph.getNode("util_mixer_0000beef"), nullptr);

    controller->clearAllCables();
    EXPECT_EQ(cablesOf(stored(signalGraphId)), "[]");
    // Clearing leaves an empty list behind, whereas the reset below removes the property
    // altogether. The module order is removed by both.
    EXPECT_EQ(stored(utilityNodesId), "[]");
    EXPECT_FALSE(state().hasProperty(moduleOrderId));
    EXPECT_TRUE(controller->connections.empty());
    EXPECT_TRUE(processor->engine.graph.getConnections().empty());
    EXPECT_EQ(processor->engine.graph.getNode("util_mixer_0000beef"), nullptr);

    store(utilityNodesId, R"([{"type":"mult","id":"util_mult_0000beef"}])");
    store(moduleOrderId, R"(["drive","gate"])");
    // The clear has just run at the same clock reading, so without this step the reset would be
    // ignored.
    now += PatchController::resetGuardMs;
    controller->resetToFactoryRouting();
    EXPECT_EQ(cachedConnections(), cablesOf(Kordo::Engine::makeDefaultSignalGraphValue()));
    EXPECT_EQ(cablesOf(stored(signalGraphId)), cachedConnections());
    EXPECT_FALSE(state().hasProperty(utilityNodesId));
    EXPECT_FALSE(state().hasProperty(moduleOrderId));
    EXPECT_EQ(processor->engine.graph.getNode("util_mult_0000beef"), nullptr);
}

TEST_F(PatchControllerTest, ResetOrClearWithinHalfASecondOfAnotherIsIgnored)
{
    const auto defaultChain = cablesOf(Kordo::Engine::makeDefaultSignalGraphValue());

    // Also across the 32-bit wrap of the millisecond counter, which comes after about 49 days.
    for (const juce::uint32 start : { 100000u, 0xffffff00u })
    {
        SCOPED_TRACE(start);
        // The second start lies 256 ms before the wrap, so start + 499 is 243 and start + 500 is
        // 244. Only an unsigned difference still gives 499 and 500 ms there; comparing the
        // readings themselves would go wrong.
        now = start;
        controller->clearAllCables();
        ASSERT_EQ(cablesOf(stored(signalGraphId)), "[]");

        now = start + 499;
        controller->resetToFactoryRouting();
        EXPECT_EQ(cablesOf(stored(signalGraphId)), "[]") << "a reset 499 ms after a clear";

        // The ignored reset one millisecond earlier must not have started the guard time again, or
        // this one would be refused as well.
        now = start + 500;
        controller->resetToFactoryRouting();
        EXPECT_EQ(cachedConnections(), defaultChain) << "a reset 500 ms after a clear";

        // Measured from the reset that took effect at start + 500, not from the clear at start.
        now = start + 999;
        controller->clearAllCables();
        EXPECT_EQ(cachedConnections(), defaultChain) << "a clear 499 ms after a reset";

        now = start + 1000;
        controller->clearAllCables();
        EXPECT_EQ(cablesOf(stored(signalGraphId)), "[]") << "a clear 500 ms after a reset";
        // Puts the default chain back, so the clear that opens the next round has cables to
        // remove.
        now = start + 1500;
        controller->resetToFactoryRouting();
    }
}

TEST_F(PatchControllerTest, CompletingADragStoresTheOutputAsSource)
{
    auto* drive = processor->engine.graph.getNode("drive");
    auto* fuzz = processor->engine.graph.getNode("fuzz");
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(fuzz, nullptr);

    struct Release
    {
        const char* what;
        bool startedAtInput;
        Kordo::Engine::SignalNode* releasedOn;
        bool releasedOnInput;
        const char* expected; // null: nothing stored
    };
    // The drag starts at drive's port 0 in each case. Begun at the input and released on fuzz's
    // output, it is stored as fuzz to drive: the output becomes the source whichever end was
    // pressed first. Two jacks of the same side, or no jack, store nothing.
    const std::vector<Release> releases {
        { "output to input", false, fuzz, true, R"([["drive",0,"fuzz",0]])" },
        { "input to output", true, fuzz, false, R"([["fuzz",0,"drive",0]])" },
        { "output to output", false, fuzz, false, nullptr },
        { "input to input", true, fuzz, true, nullptr },
        { "no jack", false, nullptr, true, nullptr },
    };

    BroadcastCounter counter;
    controller->addChangeListener(&counter);

    for (const auto& release : releases)
    {
        SCOPED_TRACE(release.what);
        store(signalGraphId, "[]");
        // Messages caused by emptying the list are delivered before the count is set to zero, so
        // that what is counted afterwards comes from completing the drag.
        deliverPendingMessages();
        counter.calls = 0;

        // Sets by hand the state of a drag in progress, including a snap, so that both flags can
        // be seen to fall even when no cable is stored.
        controller->dragActive = true;
        controller->dragNodeId = drive->getId();
        controller->dragPort = 0;
        controller->dragFromInput = release.startedAtInput;
        controller->snapActive = true;
        controller->completeCableDrag(release.releasedOn, 0, release.releasedOnInput);

        EXPECT_EQ(cablesOf(stored(signalGraphId)), cablesOf(juce::String(release.expected ? release.expected : "[]")));
        EXPECT_FALSE(controller->dragActive);
        EXPECT_FALSE(controller->snapActive);
        deliverPendingMessages();
        EXPECT_GE(counter.calls, 1) << "the cable layer must hear that the drag ended";
    }

    // The counter is a local and dies before the fixture's controller, which must not keep a
    // pointer to it.
    controller->removeChangeListener(&counter);
}

TEST_F(PatchControllerTest, AddedUtilityNodesGetFreshIdsTheEngineKnows)
{
    controller->addUtilityNode("mixer");
    controller->addUtilityNode("mixer");
    controller->addUtilityNode("mult");

    const auto ids = utilityIds();
    ASSERT_EQ(ids.size(), 3);
    EXPECT_NE(ids[0], ids[1]);
    EXPECT_TRUE(stored(utilityNodesId).containsChar('\n'));

    const std::regex mixerId("^util_mixer_[0-9a-f]{8}$");
    EXPECT_TRUE(std::regex_match(ids[0].toStdString(), mixerId)) << ids[0];
    EXPECT_TRUE(std::regex_match(ids[1].toStdString(), mixerId)) << ids[1];
    EXPECT_TRUE(std::regex_match(ids[2].toStdString(), std::regex("^util_mult_[0-9a-f]{8}$"))) << ids[2];

    for (const auto& id : ids)
        EXPECT_NE(processor->engine.graph.getNode(id), nullptr) << id;

    const auto parsed = juce::JSON::parse(stored(utilityNodesId));
    // A reference into the object that parsed keeps alive, so parsed must outlive it. The
    // properties keep their stored order, which is why the first name can be checked.
    const auto& entry = parsed[0].getDynamicObject()->getProperties();
    EXPECT_EQ(entry.getName(0).toString(), "type");
    EXPECT_EQ(entry.size(), 2) << "a new node carries no gains";
}

TEST_F(PatchControllerTest, UnmountingRemovesTheFirstEntryOnlyAndEveryCableOfTheNode)
{
    // The same mixer id appears twice and only the first entry has a gain, so what remains shows
    // which of the two was removed.
    const juce::String twice =
        R"([{"type":"mixer","id":"util_mixer_aaaaaaaa","gain0":0.5},{"type":"mult","id":"util_mult_bbbbbbbb"},)"
        R"({"type":"mixer","id":"util_mixer_aaaaaaaa"}])";
    const juce::String cables = R"([["drive",0,"util_mixer_aaaaaaaa",1],["util_mixer_aaaaaaaa",0,"fuzz",0],)"
                                R"(["drive",0,"util_mult_bbbbbbbb",0],["fuzz",0,"chorus",0]])";
    store(utilityNodesId, twice);
    store(signalGraphId, cables);
    ASSERT_EQ(controller->connections.size(), 4u);

    // A hidden cable left behind would be picked up by the next press on drive's output.
    ASSERT_TRUE(processor->engine.waitForWorker());
    // The worker has finished by now, so a rebuild still under way cannot add to the lock's hold
    // count. The difference then belongs to the unmounting alone.
    const auto holdsBefore = processor->engine.configLock.getHoldCount();
    controller->unmountUtilityNode("util_mixer_aaaaaaaa");
    EXPECT_EQ(processor->engine.configLock.getHoldCount() - holdsBefore, 1u) << "one rebuild: the node and its cables go together";
    EXPECT_EQ(oneLine(stored(utilityNodesId)),
              oneLine(juce::String(R"([{"type":"mult","id":"util_mult_bbbbbbbb"},{"type":"mixer","id":"util_mixer_aaaaaaaa"}])")));
    const auto left = cablesOf(juce::String(R"([["drive",0,"util_mult_bbbbbbbb",0],["fuzz",0,"chorus",0]])"));
    EXPECT_EQ(cablesOf(stored(signalGraphId)), left);
    EXPECT_EQ(cachedConnections(), left);
    EXPECT_EQ(engineConnections(), left);

    // An id that is not there still rewrites the property, in the edits' multi-line form.
    store(utilityNodesId, twice);
    const auto cablesBefore = stored(signalGraphId);
    controller->unmountUtilityNode("util_mixer_cccccccc");
    // The raw text differs but the parsed content is equal, so only the layout was rewritten.
    EXPECT_NE(stored(utilityNodesId), twice);
    EXPECT_EQ(oneLine(stored(utilityNodesId)), oneLine(twice));
    EXPECT_EQ(stored(signalGraphId), cablesBefore);
}

TEST_F(PatchControllerTest, UnparsableCableListReadsEmptyAndTheNextAddStartsAfresh)
{
    // Text that is no JSON, a valid object and a valid number: none of them is a list, and all
    // must read as having no cables.
    for (const juce::String broken : { "not json [", "{\"a\": 1}", "42" })
    {
        SCOPED_TRACE(broken);
        store(signalGraphId, broken);
        EXPECT_TRUE(controller->connections.empty());
        EXPECT_EQ(controller->getConnectionsArray().size(), 0);

        controller->addConnection("drive", 0, "fuzz", 0);
        EXPECT_EQ(cablesOf(stored(signalGraphId)), cablesOf(juce::String(R"([["drive",0,"fuzz",0]])")));
    }

    store(utilityNodesId, "{broken");
    controller->addUtilityNode("mult");
    EXPECT_EQ(utilityIds().size(), 1);
}

TEST_F(PatchControllerTest, ArrayValuedPropertiesAreReadLikeText)
{
    const juce::String cables = R"([["drive",0,"fuzz",0],["fuzz",0,"chorus",0]])";
    state().setProperty(signalGraphId, juce::JSON::parse(cables), nullptr);
    EXPECT_EQ(cachedConnections(), oneLine(cables));

    controller->addConnection("gate", 0, "drive", 0);
    // The first edit turns an array value into text, with the cables it held kept in front of the
    // new one.
    EXPECT_TRUE(state().getProperty(signalGraphId).isString());
    EXPECT_EQ(cablesOf(stored(signalGraphId)),
              cablesOf(juce::String(R"([["drive",0,"fuzz",0],["fuzz",0,"chorus",0],["gate",0,"drive",0]])")));
}

TEST_F(PatchControllerTest, RestoredStateReplacesThePreviousRigsCables)
{
    auto other = makeProcessor();
    const juce::String restoredCables = R"([["master_in",0,"drive",0],["drive",0,"master_out",0]])";
    other->apvts.state.setProperty(signalGraphId, restoredCables, nullptr);
    juce::MemoryBlock chunk;
    other->getStateInformation(chunk);

    // This cable is in neither the default chain nor the restored list, so it must be gone once
    // the other processor's state is loaded.
    controller->addConnection("gate", 0, "fuzz", 0);
    processor->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));

    EXPECT_EQ(cachedConnections(), oneLine(restoredCables));

    // The controller still listens to the tree the processor now holds.
    controller->addConnection("drive", 0, "reverb", 0);
    // The two restored cables and the new one; reverb's input was free, so nothing was replaced.
    EXPECT_EQ(controller->connections.size(), 3u);
    EXPECT_EQ(engineConnections(), cachedConnections());
}

TEST_F(PatchControllerTest, JackRegistryKeepsTheNewestJackOfAKey)
{
    auto* drive = processor->engine.graph.getNode("drive");
    // A jack registers itself under its node, port and side when built and unregisters when
    // destroyed. Both have the same key, so the second takes the entry over from the first.
    auto older = std::make_unique<JackComponent>(drive, 0, true, *controller);
    auto newer = std::make_unique<JackComponent>(drive, 0, true, *controller);
    const Kordo::UI::Backside::JackKey key { "drive", 0, true };

    EXPECT_EQ(controller->jackRegistry.at(key), newer.get());
    older.reset();
    EXPECT_EQ(controller->jackRegistry.at(key), newer.get()) << "an older jack must not unregister a newer one";
    // Registering a null jack is ignored and leaves the present entry alone.
    controller->registerJack("drive", 0, true, nullptr);
    EXPECT_EQ(controller->jackRegistry.at(key), newer.get());
    newer.reset();
    // The entry itself is erased, so no pointer to the destroyed jack stays behind.
    EXPECT_EQ(controller->jackRegistry.count(key), 0u);
}

TEST_F(PatchControllerTest, FindJackAtUsesThePickRadiusKeyOrderAndSkipsTheDragOrigin)
{
    auto* drive = processor->engine.graph.getNode("drive");
    auto* fuzz = processor->engine.graph.getNode("fuzz");
    juce::Component rack;
    rack.setBounds(0, 0, 400, 400);

    // Three 32 px jacks centred on (116, 116): fuzz's output, and drive's input and output.
    JackComponent fuzzOut(fuzz, 0, false, *controller);
    // Fuzz's jack is built first although drive's keys sort before it, so the result cannot come
    // from the order of registration.
    JackComponent driveIn(drive, 0, true, *controller);
    JackComponent driveOut(drive, 0, false, *controller);
    for (auto* jack : { &fuzzOut, &driveIn, &driveOut })
    {
        rack.addAndMakeVisible(jack);
        jack->setBounds(100, 100, 32, 32);
    }

    // The jack reaches only 16 px from its centre, so a point 19 px away is found by the pick
    // radius and not by the component's bounds.
    EXPECT_EQ(controller->findJackAt({ 116 + 19, 116 }, &rack), &driveOut) << "drive before fuzz, output before input";
    EXPECT_EQ(controller->findJackAt({ 116 + 20, 116 }, &rack), nullptr) << "20 px away is outside";
    // The distance is measured in a straight line: 12 across and 15 down is about 19.2 px, still
    // inside 20.
    EXPECT_EQ(controller->findJackAt({ 116 + 12, 116 + 15 }, &rack), &driveOut);

    // Node, port and side together name the drag's origin. Only drive's output is skipped, and the
    // next in key order is drive's input on the same node.
    controller->dragActive = true;
    controller->dragNodeId = "drive";
    controller->dragPort = 0;
    controller->dragFromInput = false;
    EXPECT_EQ(controller->findJackAt({ 116, 116 }, &rack), &driveIn) << "the drag's own jack is never found";
}
