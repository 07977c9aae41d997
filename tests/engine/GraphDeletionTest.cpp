#include "GraphFakeNode.h"

#include "engine/LockFreeDeletionQueue.h"
#include "engine/SignalGraph.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using Kordo::Engine::LockFreeDeletionQueue;
using Kordo::Engine::SignalGraph;
using namespace GraphTesting;

namespace
{
/** A clock the test moves by hand; the queues' own timers read it too, which is harmless. */
struct GraphManualClock
{
    std::shared_ptr<std::atomic<juce::uint32>> now = std::make_shared<std::atomic<juce::uint32>>(1000);
    SignalGraph::Clock get() const
    {
        return [n = now] { return n->load(); };
    }
    void set(juce::uint32 value) { now->store(value); }
    void advance(juce::uint32 ms) { now->fetch_add(ms); }
};

struct GraphDeletionProbe
{
    explicit GraphDeletionProbe(int& counter) : deleted(counter) {}
    ~GraphDeletionProbe() { ++deleted; }
    int& deleted;
};
} // namespace

TEST(GraphDeletionTest, RetiredOrderLivesPastTwoHundredMillisecondsThenGoesAtTheNextTick)
{
    GraphManualClock clock;
    auto graph = std::make_unique<SignalGraph>(clock.get());
    auto& queue = graph->getOrderDeletionQueue();

    const auto* first = graph->getProcessingOrder();
    graph->rebuildProcessingOrder();
    ASSERT_NE(graph->getProcessingOrder(), first);
    ASSERT_TRUE(queue.isPending(first));

    clock.advance(200);
    queue.timerCallback();
    EXPECT_TRUE(queue.isPending(first)) << "200 ms after retirement an audio block may still read it";

    clock.advance(1);
    queue.timerCallback();
    EXPECT_FALSE(queue.isPending(first));
    EXPECT_EQ(queue.getNumPending(), 0u);
}

TEST(GraphDeletionTest, QueueTicksOnlyWhileSomethingWaitsAndTheMessageLoopEmptiesIt)
{
    // An idle program is not woken for an empty queue; an entry starts the tick, and the real
    // message loop deletes it once its grace period is over, then the tick stops again.
    int deleted = 0;
    LockFreeDeletionQueue<GraphDeletionProbe> queue;
    EXPECT_FALSE(queue.isTimerRunning());

    queue.scheduleDeletion(new GraphDeletionProbe(deleted));
    EXPECT_TRUE(queue.isTimerRunning());
    varn::test::pumpUntil([&queue] { return queue.getNumPending() == 0; });
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(queue.isTimerRunning());

    queue.scheduleDeletion(new GraphDeletionProbe(deleted));
    EXPECT_TRUE(queue.isTimerRunning()) << "a later entry starts it again";
}

TEST(GraphDeletionTest, AgeSurvivesTheMillisecondCounterWrap)
{
    struct Case
    {
        juce::uint32 retiredAt;
    };
    for (auto c : { Case { 0xFFFFFFFFu }, Case { 0xFFFFFF9Cu }, Case { 0xFFFFFF38u } })
    {
        SCOPED_TRACE(c.retiredAt);
        GraphManualClock clock;
        clock.set(c.retiredAt);
        int deleted = 0;
        LockFreeDeletionQueue<GraphDeletionProbe> queue(clock.get());
        queue.scheduleDeletion(new GraphDeletionProbe(deleted));
        queue.scheduleDeletion(nullptr);
        EXPECT_EQ(queue.getNumPending(), 1u);

        clock.advance(200); // wraps past zero for every case
        queue.timerCallback();
        EXPECT_EQ(deleted, 0);

        clock.advance(1);
        queue.timerCallback();
        EXPECT_EQ(deleted, 1);
    }
}

TEST(GraphDeletionTest, QueueKeepsYoungerEntriesInOrderAndDeletesTheRestOnDestruction)
{
    GraphManualClock clock;
    int deleted = 0;
    {
        LockFreeDeletionQueue<GraphDeletionProbe> queue(clock.get());
        auto* old = new GraphDeletionProbe(deleted);
        queue.scheduleDeletion(old);
        clock.advance(150);
        auto* young = new GraphDeletionProbe(deleted);
        queue.scheduleDeletion(young);

        clock.advance(60);
        queue.timerCallback();
        EXPECT_EQ(deleted, 1);
        EXPECT_FALSE(queue.isPending(old));
        EXPECT_TRUE(queue.isPending(young));
    }
    EXPECT_EQ(deleted, 2);
}

TEST(GraphDeletionTest, UtilityNodesOutliveEveryOrderThatNamesThem)
{
    GraphCapturingLogger log;
    GraphManualClock clock;
    std::atomic<int> live { 0 };
    auto graph = std::make_unique<SignalGraph>(clock.get());
    GraphFakeRig rig(*graph);
    auto& nodeQueue = graph->getNodeDeletionQueue();

    auto orderNames = [&graph](const Kordo::Engine::SignalNode* node)
    {
        for (const auto& entry : *graph->getProcessingOrder())
            if (entry.node == node)
                return true;
        return false;
    };

    auto first = std::make_unique<GraphFakeNode>("util_mult_a", 2, 1, &live);
    auto* firstNode = first.get();
    graph->addDynamicNode(std::move(first));
    graph->connect("master_in", 0, "util_mult_a", 0);
    graph->rebuildProcessingOrder();
    ASSERT_TRUE(orderNames(firstNode));

    // Replacing a node under the same ID does not republish; until the caller does, the old node
    // is still what the audio thread runs, so it must not even start its grace period.
    auto second = std::make_unique<GraphFakeNode>("util_mult_a", 2, 1, &live);
    auto* secondNode = second.get();
    graph->addDynamicNode(std::move(second));
    EXPECT_FALSE(nodeQueue.isPending(firstNode));
    clock.advance(1000);
    nodeQueue.timerCallback();
    EXPECT_EQ(live.load(), 2);

    graph->rebuildProcessingOrder();
    EXPECT_TRUE(orderNames(secondNode));
    EXPECT_TRUE(nodeQueue.isPending(firstNode));

    // Clearing (as a state restore does, possibly without a rebuild afterwards) republishes at
    // once: the current order never names a node that is on its way out.
    graph->clearDynamicNodes();
    EXPECT_FALSE(orderNames(secondNode));
    EXPECT_EQ(graph->getProcessingOrder()->size(), 33u);
    EXPECT_TRUE(nodeQueue.isPending(secondNode));
    EXPECT_EQ(graph->getNode("util_mult_a"), nullptr);

    clock.advance(201);
    nodeQueue.timerCallback();
    EXPECT_EQ(live.load(), 0);
}

TEST(GraphDeletionTest, RetiredFixedNodeStillRegisteredIsNotFreed)
{
    GraphManualClock clock;
    std::atomic<int> live { 0 };
    auto graph = std::make_unique<SignalGraph>(clock.get());

    auto oldPreamp = std::make_unique<GraphFakeNode>("preamp", 1, 1, &live);
    auto* oldPreampNode = oldPreamp.get();
    graph->registerNode("preamp", oldPreampNode);
    graph->rebuildProcessingOrder();

    // Retired but left in the registry: it would be freed under a running order.
    graph->retireNode(std::move(oldPreamp));
    graph->rebuildProcessingOrder();
    clock.advance(1000);
    graph->getNodeDeletionQueue().timerCallback();
    EXPECT_EQ(live.load(), 1);

    // The usual replacement: register the new node, retire the old, rebuild.
    auto newPreamp = std::make_unique<GraphFakeNode>("preamp", 1, 1, &live);
    graph->registerNode("preamp", newPreamp.get());
    graph->rebuildProcessingOrder();
    EXPECT_TRUE(graph->getNodeDeletionQueue().isPending(oldPreampNode));
    clock.advance(201);
    graph->getNodeDeletionQueue().timerCallback();
    EXPECT_EQ(live.load(), 1);

    graph.reset();
}
