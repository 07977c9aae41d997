#pragma once

#include "engine/Connection.h"
#include "engine/LockFreeDeletionQueue.h"
#include "engine/SignalNode.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace Kordo::Engine
{
/** The rig's routing: a registry of nodes by ID, the cables between them, and the processing
    order the audio thread walks.

    Everything but process() and the getters marked audio-safe runs on the message thread. The
    engine holds its configuration lock around every structural change and takes it before
    graphLock; the audio thread never takes graphLock. It sees the graph only through the order
    published by rebuildProcessingOrder, which is swapped in with one atomic exchange. Superseded
    orders and retired nodes live on for at least 200 ms in the deletion queues, so a block that
    loaded the previous order never touches freed memory. */
class SignalGraph
{
public:
    struct InputEdge
    {
        SignalNode* source = nullptr;
        int sourcePort = 0;
        int destinationPort = 0;
        // The source's place in the order when it runs before the reader, else -1 (a cycle):
        // the reader then takes what the source's entry hands on this block.
        int sourceEntry = -1;
        // The reader's input buffer for destinationPort, asked once when the order is built (a
        // node's buffers are the same objects for its life); null: ask the node.
        juce::AudioBuffer<float>* destination = nullptr;
        // The edge closes a feedback loop: it reads the previous block of a source that the
        // reader itself feeds, directly or further on. The pass sums it through a gentle
        // saturating stage, so that no loop can grow without bound.
        bool closesLoop = false;
    };

    struct ProcessedNode;

    /** What a switched-off pedal in a row needs when its source handed on a scanned buffer. */
    struct PassOnRowMember
    {
        const std::atomic<bool>* passOnSwitch = nullptr;
        const juce::AudioBuffer<float>* output = nullptr;
        NodePeakMeter* meter = nullptr;
        const ProcessedNode* entry = nullptr;
    };

    struct ProcessedNode
    {
        SignalNode* node = nullptr;
        std::vector<InputEdge> inputs; // in connection-list order
        // Some entry earlier in the order reads this node (a cycle): it is never read through.
        bool feedsEarlierEntry = false;
        // The node has one input buffer, so its one edge may be copied in rather than cleared
        // and summed.
        bool singleInputBuffer = false;
        // The node may ever hand its input on, at most one edge, from an entry that runs before
        // it, and nobody earlier reads it: the node may hand its source on when it would only
        // copy it.
        bool mayPassOn = false;
        // The node's output buffer, asked once when the order is built; null: ask the node.
        juce::AudioBuffer<float>* output = nullptr;
        // The entry of the one input's source when the node may pass on (else null), and the
        // node's pass-on switch and meter when it names them (null: ask the node).
        const ProcessedNode* passOnSource = nullptr;
        const std::atomic<bool>* passOnSwitch = nullptr;
        NodePeakMeter* passOnMeter = nullptr;
        // A single-input node's one edge from an earlier entry, resolved when the order is built:
        // that entry and the input buffer it is copied into (null: the edge is looked up).
        const ProcessedNode* copyInSource = nullptr;
        juce::AudioBuffer<float>* copyInDestination = nullptr;
        // Everything the pass-on needs is named above (a source entry, the switch, the meter and
        // the output): a switched-off node then costs the pass a few loads and its meter push.
        bool plainPassOn = false;
        // The node and its output are known, it is not master_in and it copies its one input in
        // from an earlier entry (copyInSource): a pass that finds it not passing on runs it
        // straight away.
        bool copiesIn = false;
        // The plain pass-ons that follow this entry in a chain, each the source of the next and
        // read by nothing else but the last: once this entry has handed on a buffer the pass
        // scanned, each of them needs only its switch, its sizes and its meter, gathered here
        // side by side.
        std::vector<PassOnRowMember> rowAfter;
        // Audio thread only: the shortest output of rowAfter's members and the channel count they
        // all have (0 when they differ), as read while the graph's layout count stood at
        // rowLayoutCount (a meter's release, too, is set only where its node is prepared). A row
        // whose members all hold the block and suit its source then needs only each member's
        // switch and meter.
        mutable std::uint32_t rowLayoutCount = ~std::uint32_t {};
        mutable int rowShortestOutput = 0;
        mutable int rowChannels = 0;
        // Every member's meter releases alike (the same coefficient), as read with the sizes.
        mutable bool rowSharesRelease = false;
        // The switch a copying-in node reads before it runs: its pass-on switch where it may pass
        // on and names one, neverPassesOn() where it may not pass on, null: ask the node.
        const std::atomic<bool>* runSwitch = nullptr;
        // Audio thread only: a one-sample copy-in worked out for copyInSource handing on
        // copyPlanSource while the graph's layout count stood at copyPlanLayout (buffers keep their
        // channels until they are sized again): the channels it reads and writes, so that a pass
        // finding the same buffer handed on needs only its clear flag and the stores. A null
        // copyPlanTo[0]: that copy-in goes the general way; a null copyPlanTo[1]: a mono input.
        mutable const juce::AudioBuffer<float>* copyPlanSource = nullptr;
        mutable std::uint32_t copyPlanLayout = ~std::uint32_t {};
        mutable const float* copyPlanFrom[2] {};
        mutable float* copyPlanTo[2] {};
        // Audio thread only: the buffer this node hands on in the current pass, its own output or,
        // when it passed its input on, its source's (null: silence).
        mutable const juce::AudioBuffer<float>* handedOn = nullptr;
        // computeLatency's working values, one per calling thread (LatencyCaller): the largest
        // latency from master_in to the end of this node, or -1 where master_in does not reach it.
        mutable int pathLatency[2] { -1, -1 };
    };

    using ProcessingOrder = std::vector<ProcessedNode>;
    using Clock = LockFreeDeletionQueue<SignalNode>::Clock;

    /** The clock drives both deletion queues; tests inject one, the engine uses the default. */
    explicit SignalGraph(Clock clock = {});
    ~SignalGraph();

    //==============================================================================================
    // Registry (message thread)

    /** Registers a fixed node under id, replacing any earlier entry; the caller keeps ownership
        and must keep the node alive until retireNode has been called for it. */
    void registerNode(const juce::String& id, SignalNode* node);

    /** Hands over a node that has left the registry (a replaced fixed node). It is queued for
        deletion once an order that no longer names it has been published, and lives at least
        200 ms beyond that. */
    void retireNode(std::unique_ptr<SignalNode> node);

    /** Takes ownership of a utility node, keyed by its getId; a node already stored under that
        ID is retired. The order is not rebuilt: the caller does that. */
    void addDynamicNode(std::unique_ptr<SignalNode> node);

    /** Retires every utility node and republishes the order without them. */
    void clearDynamicNodes();

    /** The utility nodes in ID order, for the engine's prepare; valid until the next rebuild of
        the utility nodes. */
    std::vector<SignalNode*> getDynamicNodes() const;

    /** The node registered under id (exact match; fixed nodes hide utility nodes of the same ID),
        or null. A returned pointer stays valid until the node is retired, and 200 ms beyond. */
    SignalNode* getNode(const juce::String& id) const;

    /** Grows with every change of which node answers an ID (a node registered, a utility node
        added, the utility nodes cleared), made after the change: a reader that saw the same count
        before it last looked up its nodes holds the nodes the registry holds. Any thread. */
    std::uint32_t getRegistryChangeCount() const noexcept { return registryChanges.load(std::memory_order_acquire); }

    //==============================================================================================
    // Connections (message thread). Nothing is validated here; the order rebuild ignores
    // connections naming no node.

    void connect(const juce::String& sourceId, int sourcePort,
                 const juce::String& destinationId, int destinationPort);
    void clearConnections();
    std::vector<Connection> getConnections() const;

    //==============================================================================================
    // Routing held in the plug-in state (message thread; the caller holds the configuration lock)

    /** Rebuilds the connection list from a `signal_graph` value (JSON text or a parsed array),
        migrating graphs saved before the newer nodes existed, then republishes the order. A
        non-empty array from which nothing could be connected falls back to the default chain. */
    void rebuildGraphFromJSON(const juce::var& value);

    /** The cable list that a `signal_graph` value makes this graph play, in the form the routing
        page draws: the format marker first, IDs as the graph reads them, an older list migrated,
        ports brought to ones the nodes show jacks for, and no cable to a node the graph lacks or
        repeated; a list of which nothing can be connected gives the default chain. Rebuilding
        from it connects every cable it holds. Void when the value is no list. The processor
        stores this form, so the page draws exactly what plays. */
    juce::var routingAsPlayed(const juce::var& value) const;

    /** Re-creates the mixer and splitter nodes from a `utility_nodes` value, read as
        UtilityNodeList reads it, and republishes the order. Each node made gets its element as
        its settings and is prepared with the given rate and block size. */
    void rebuildUtilityNodes(const juce::var& value, double sampleRate, int blockSize);

    /** Connects the default chain from master_in to master_out, without logging. */
    void connectDefaultChain();

    /** Whether rebuilding from this `signal_graph` value would connect exactly the cables that
        play now, in their order: the rebuild would change nothing. */
    bool playsConnectionsOf(const juce::var& value) const;

    /** Whether this `utility_nodes` value lists exactly the mixers and mults the last rebuild
        made, with their settings: rebuilding them would change nothing. */
    bool holdsUtilityNodesOf(const juce::var& value) const;

    //==============================================================================================
    // Processing order

    /** Sorts the registered nodes, builds their input lists and publishes the new order. */
    void rebuildProcessingOrder();

    /** Kahn's sort over nodes, in the given order for ties. Nodes on a cycle, or fed by one, are
        left out. */
    static std::vector<SignalNode*> topologicalSort(const std::vector<SignalNode*>& nodes,
                                                    const std::vector<Connection>& connections);

    /** The order of a routing with feedback loops: every node exactly once; each loop (nodes that
        reach one another) runs as one step of the sort, entered at its first node (in the given
        order) fed from outside it, so only the cables that close a loop come from a later node.
        Without loops it gives what topologicalSort gives. */
    static std::vector<SignalNode*> loopAwareSort(const std::vector<SignalNode*>& nodes,
                                                  const std::vector<Connection>& connections);

    /** Who asks computeLatency: each thread works in its own slot of the order's entries. */
    enum class LatencyCaller
    {
        audioThread = 0,
        messageThread = 1
    };

    /** Audio-safe: the latency the host must compensate, the largest sum of getLatencySamples
        (0 for a bypassed node) along the paths from master_in to master_out that the published
        order runs. Edges that read the previous block (loops) are no such path; 0 when
        master_out is not reached. Allocates nothing; at most one call per caller at a time. */
    int computeLatency(LatencyCaller caller) const noexcept;

    /** Audio-safe: the published order. Never null while the graph exists. */
    const ProcessingOrder* getProcessingOrder() const noexcept { return currentOrder.load(); }

    /** Audio-safe: nodes cached by the last order rebuild, null when absent. */
    SignalNode* getMasterInNode() const noexcept { return cachedMasterIn.load(std::memory_order_acquire); }
    SignalNode* getMasterOutNode() const noexcept { return cachedMasterOut.load(std::memory_order_acquire); }
    SignalNode* getGateNode() const noexcept { return cachedGate.load(std::memory_order_acquire); }
    SignalNode* getCompNode() const noexcept { return cachedComp.load(std::memory_order_acquire); }

    /** Audio thread: one graph pass. The host input goes into master_in, every node of the order
        runs once with its inputs summed from its sources, and master_out's output replaces the
        host buffer: silence when there is no master_out, or when no way of cables leads from
        master_in to it (whatever a loop the input never reaches holds, it plays nothing). */
    void process(juce::AudioBuffer<float>& buffer, int numSamples, juce::MidiBuffer& midi,
                 float bpm, double ppqPosition) noexcept;

    /** Grows by one at the end of every pass that ran nodes, after they published their peak
        levels: a reader that sees the count it saw at its last look of the levels finds them
        as it found them then (a pass under way moves the count when it is done). A display of
        the levels needs to look at them only when the count has moved. Any thread. */
    std::uint32_t getPassCount() const noexcept { return passes.load(std::memory_order_acquire); }

    /** Audio thread, between two passes: every input and output buffer of the published order's
        nodes silent, as after their preparation. Whatever a node handed on last, and what a cable
        closing a loop would read a block late, is gone. */
    void clearNodeBuffers() noexcept;

    //==============================================================================================
    // Rate and block size the engine last prepared with; node creation uses them.
    /** Also tells the audio thread that the nodes' buffers are about to be sized again (the
        engine prepares every node after this call), so that the next pass reads them afresh. */
    void setSampleRateAndBlockSize(double newSampleRate, int newBlockSize);
    double getSampleRate() const noexcept { return sampleRate; }
    int getBlockSize() const noexcept { return blockSize; }

    LockFreeDeletionQueue<ProcessingOrder>& getOrderDeletionQueue() noexcept { return orderDeletionQueue; }
    LockFreeDeletionQueue<SignalNode>& getNodeDeletionQueue() noexcept { return nodeDeletionQueue; }

private:
    /** Per node (by position), the positions its links lead to. */
    static std::vector<std::vector<size_t>> successorLists(const std::vector<SignalNode*>& nodes,
                                                          const std::vector<Connection>& connections);
    void publishOrder(ProcessingOrder* newOrder);
    /** The cables rebuildGraphFromJSON makes of a parsed value (logging them when `logged`). */
    std::vector<Connection> connectionsFor(const juce::var& parsed, bool logged) const;
    void releaseRetiredNodes(const ProcessingOrder& publishedOrder);

    std::map<juce::String, SignalNode*> nodes;
    std::map<juce::String, std::unique_ptr<SignalNode>> dynamicNodes;
    std::vector<Connection> connections;
    // What the utility nodes in the registry were made of, as text to compare a list's with; "[]" for none.
    juce::String builtUtilityNodes { "[]" };
    std::atomic<std::uint32_t> registryChanges { 0 };
    std::atomic<ProcessingOrder*> currentOrder { nullptr };
    LockFreeDeletionQueue<ProcessingOrder> orderDeletionQueue;
    LockFreeDeletionQueue<SignalNode> nodeDeletionQueue;
    std::atomic<SignalNode*> cachedMasterIn { nullptr };
    std::atomic<SignalNode*> cachedMasterOut { nullptr };
    // master_in's input and master_out's output, asked with the nodes above (null: no node).
    std::atomic<juce::AudioBuffer<float>*> cachedMasterInInput { nullptr };
    std::atomic<juce::AudioBuffer<float>*> cachedMasterOutOutput { nullptr };
    std::atomic<SignalNode*> cachedGate { nullptr };
    std::atomic<SignalNode*> cachedComp { nullptr };
    // Counts the calls that announce new buffer sizes; a new order reads them afresh anyway.
    std::atomic<std::uint32_t> layoutCount { 0 };
    std::atomic<std::uint32_t> passes { 0 }; // written by the audio thread only

    // Nodes out of the registry that the published order may still name; they go to the node
    // deletion queue only once an order without them is out.
    std::vector<std::unique_ptr<SignalNode>> retiredAwaitingOrder;

    double sampleRate = 44100.0;
    int blockSize = 512;

    juce::CriticalSection graphLock;

    JUCE_DECLARE_NON_COPYABLE(SignalGraph)
};
} // namespace Kordo::Engine
