#include "engine/SignalGraph.h"

#include "engine/DefaultSignalChain.h"
#include "engine/NodeMeter.h"

#include <algorithm>
#include <deque>
#include <unordered_map>

namespace Kordo::Engine
{
SignalGraph::SignalGraph(Clock clock)
    : currentOrder(new ProcessingOrder()),
      orderDeletionQueue(clock),
      nodeDeletionQueue(clock)
{
}

SignalGraph::~SignalGraph()
{
    // The audio thread has stopped by now: the current order goes directly, everything retired
    // goes with the queues and the rest of the members.
    delete currentOrder.exchange(nullptr);
}

//==================================================================================================
void SignalGraph::registerNode(const juce::String& id, SignalNode* node)
{
    const juce::ScopedLock sl(graphLock);
    nodes[id] = node;
    registryChanges.fetch_add(1, std::memory_order_acq_rel);
}

void SignalGraph::retireNode(std::unique_ptr<SignalNode> node)
{
    if (node == nullptr)
        return;
    const juce::ScopedLock sl(graphLock);
    retiredAwaitingOrder.push_back(std::move(node));
}

void SignalGraph::addDynamicNode(std::unique_ptr<SignalNode> node)
{
    if (node == nullptr)
        return;

    const auto id = node->getId();
    const juce::ScopedLock sl(graphLock);
    auto& slot = dynamicNodes[id];
    if (slot != nullptr)
        retiredAwaitingOrder.push_back(std::move(slot));
    slot = std::move(node);
    registryChanges.fetch_add(1, std::memory_order_acq_rel);
}

void SignalGraph::clearDynamicNodes()
{
    juce::Logger::writeToLog("SignalGraph::clearDynamicNodes - START");
    const juce::ScopedLock sl(graphLock);

    const bool hadNodes = ! dynamicNodes.empty();
    for (auto& [id, node] : dynamicNodes)
    {
        juce::Logger::writeToLog("SignalGraph: Pushing dynamic node " + id + " to garbage queue");
        retiredAwaitingOrder.push_back(std::move(node));
    }
    dynamicNodes.clear();
    builtUtilityNodes = "[]";
    registryChanges.fetch_add(1, std::memory_order_acq_rel);

    // The published order still names the removed nodes; replace it now, so that they can never
    // be deleted while it is current, whoever rebuilds (or fails to rebuild) next.
    if (hadNodes)
        rebuildProcessingOrder();

    juce::Logger::writeToLog("SignalGraph::clearDynamicNodes - END");
}

std::vector<SignalNode*> SignalGraph::getDynamicNodes() const
{
    const juce::ScopedLock sl(graphLock);
    std::vector<SignalNode*> result;
    result.reserve(dynamicNodes.size());
    for (const auto& entry : dynamicNodes)
        result.push_back(entry.second.get());
    return result;
}

SignalNode* SignalGraph::getNode(const juce::String& id) const
{
    const juce::ScopedLock sl(graphLock);
    if (auto it = nodes.find(id); it != nodes.end())
        return it->second;
    if (auto it = dynamicNodes.find(id); it != dynamicNodes.end())
        return it->second.get();
    return nullptr;
}

//==================================================================================================
void SignalGraph::connect(const juce::String& sourceId, int sourcePort,
                          const juce::String& destinationId, int destinationPort)
{
    const juce::ScopedLock sl(graphLock);
    connections.push_back({ sourceId, sourcePort, destinationId, destinationPort });
}

void SignalGraph::clearConnections()
{
    const juce::ScopedLock sl(graphLock);
    connections.clear();
}

std::vector<Connection> SignalGraph::getConnections() const
{
    const juce::ScopedLock sl(graphLock);
    return connections;
}

void SignalGraph::connectDefaultChain()
{
    const juce::ScopedLock sl(graphLock);
    for (size_t i = 0; i + 1 < defaultChainNodeIds.size(); ++i)
        connect(defaultChainNodeIds[i], 0, defaultChainNodeIds[i + 1], 0);
}

void SignalGraph::setSampleRateAndBlockSize(double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    layoutCount.fetch_add(1, std::memory_order_relaxed);
}

//==================================================================================================
std::vector<std::vector<size_t>> SignalGraph::successorLists(const std::vector<SignalNode*>& nodesToSort,
                                                             const std::vector<Connection>& links)
{
    // Later nodes win an ID, as a map insert would; successors are per position, in link order,
    // a link given twice counting twice.
    const auto count = nodesToSort.size();
    std::unordered_map<juce::String, size_t> indexById;
    indexById.reserve(count);
    for (size_t i = 0; i < count; ++i)
        if (nodesToSort[i] != nullptr)
            indexById[nodesToSort[i]->getId()] = i;

    std::vector<std::vector<size_t>> successors(count);
    for (const auto& link : links)
    {
        const auto source = indexById.find(link.sourceId);
        const auto destination = indexById.find(link.destinationId);
        if (source != indexById.end() && destination != indexById.end())
            successors[source->second].push_back(destination->second);
    }
    return successors;
}

std::vector<SignalNode*> SignalGraph::topologicalSort(const std::vector<SignalNode*>& nodesToSort,
                                                      const std::vector<Connection>& links)
{
    const auto count = nodesToSort.size();

    const auto successors = successorLists(nodesToSort, links);
    std::vector<int> incoming(count, 0);
    for (const auto& next : successors)
        for (const auto destination : next)
            ++incoming[destination];

    std::deque<size_t> ready;
    for (size_t i = 0; i < count; ++i)
        if (nodesToSort[i] != nullptr && incoming[i] == 0)
            ready.push_back(i);

    std::vector<SignalNode*> sorted;
    sorted.reserve(count);
    while (! ready.empty())
    {
        const auto index = ready.front();
        ready.pop_front();
        sorted.push_back(nodesToSort[index]);
        for (const auto next : successors[index])
            if (--incoming[next] == 0)
                ready.push_back(next);
    }
    return sorted;
}

void SignalGraph::rebuildProcessingOrder()
{
    const juce::ScopedLock sl(graphLock);

    std::vector<SignalNode*> allNodes;
    allNodes.reserve(nodes.size() + dynamicNodes.size());
    for (const auto& entry : nodes)
        if (entry.second != nullptr)
            allNodes.push_back(entry.second);
    for (const auto& entry : dynamicNodes)
        allNodes.push_back(entry.second.get());

    auto sorted = topologicalSort(allNodes, connections);

    // Loops never stop the rebuild: each runs as one step of the sort, so what feeds it runs
    // before it and what it feeds after it, and only the cables closing it read the previous
    // block. Every registered node is listed exactly once.
    if (sorted.size() < allNodes.size())
        sorted = loopAwareSort(allNodes, connections);

    auto newOrder = std::make_unique<ProcessingOrder>();
    newOrder->reserve(sorted.size());
    for (auto* node : sorted)
    {
        ProcessedNode entry;
        entry.node = node;
        entry.output = node->getOutputBuffer();
        entry.singleInputBuffer = node->getNumInputs() == 1;
        const auto id = node->getId();
        for (const auto& link : connections)
        {
            if (link.destinationId != id)
                continue;
            if (auto* source = getNode(link.sourceId))
                entry.inputs.push_back({ source, link.sourcePort, link.destinationPort, -1,
                                         node->getInputBuffer(link.destinationPort) });
        }
        newOrder->push_back(std::move(entry));
    }

    std::map<const SignalNode*, int> placeInOrder;
    for (size_t i = 0; i < newOrder->size(); ++i)
        placeInOrder.emplace((*newOrder)[i].node, static_cast<int>(i));
    // Who reads each entry, for the loop test below.
    std::vector<std::vector<size_t>> readersOf(newOrder->size());
    for (size_t i = 0; i < newOrder->size(); ++i)
        for (auto& edge : (*newOrder)[i].inputs)
        {
            const auto found = placeInOrder.find(edge.source);
            if (found == placeInOrder.end())
                continue;
            readersOf[static_cast<size_t>(found->second)].push_back(i);
            if (found->second < static_cast<int>(i))
                edge.sourceEntry = found->second;
            else
                (*newOrder)[static_cast<size_t>(found->second)].feedsEarlierEntry = true;
        }
    // An edge that reads a later entry (or its own node) closes a loop when its reader feeds its
    // source. One that does not (a node fed by a loop may be placed after its reader) only comes a
    // block late, as it always has.
    auto feeds = [&readersOf](size_t from, size_t to) {
        std::vector<bool> seen(readersOf.size(), false);
        std::vector<size_t> pending { from };
        seen[from] = true;
        while (! pending.empty())
        {
            const auto at = pending.back();
            pending.pop_back();
            if (at == to)
                return true;
            for (const auto next : readersOf[at])
                if (! seen[next])
                {
                    seen[next] = true;
                    pending.push_back(next);
                }
        }
        return false;
    };
    for (size_t i = 0; i < newOrder->size(); ++i)
        for (auto& edge : (*newOrder)[i].inputs)
            if (edge.sourceEntry < 0)
                if (const auto found = placeInOrder.find(edge.source); found != placeInOrder.end())
                    edge.closesLoop = feeds(i, static_cast<size_t>(found->second));
    // master_in keeps the host signal the pass writes into it: it never copies an input in.
    const auto* masterIn = getNode("master_in");
    // The output plays what the input reaches, and nothing else: a loop that no cable from the
    // input leads into plays nothing, whatever it holds.
    bool inputReachesOutput = false;
    {
        const auto in = placeInOrder.find(masterIn);
        const auto out = placeInOrder.find(getNode("master_out"));
        if (in != placeInOrder.end() && out != placeInOrder.end())
            inputReachesOutput = feeds(static_cast<size_t>(in->second), static_cast<size_t>(out->second));
    }
    for (auto& entry : *newOrder)
    {
        entry.passOnSwitch = entry.node->getPassOnSwitch();
        // A node that never hands its input on is not asked on every block.
        const bool neverPassesOn = entry.passOnSwitch == SignalNode::neverPassesOn();
        if (neverPassesOn)
            entry.passOnSwitch = nullptr;
        entry.mayPassOn = ! neverPassesOn && ! entry.feedsEarlierEntry && entry.inputs.size() <= 1
                          && (entry.inputs.empty() || entry.inputs.front().sourceEntry >= 0);
        if (entry.mayPassOn && ! entry.inputs.empty())
            entry.passOnSource = &(*newOrder)[static_cast<size_t>(entry.inputs.front().sourceEntry)];
        entry.passOnMeter = entry.node->getPassOnMeter();
        if (entry.singleInputBuffer && entry.inputs.size() == 1 && entry.inputs.front().source != nullptr
            && entry.inputs.front().sourceEntry >= 0 && entry.inputs.front().destination != nullptr)
        {
            entry.copyInSource = &(*newOrder)[static_cast<size_t>(entry.inputs.front().sourceEntry)];
            entry.copyInDestination = entry.inputs.front().destination;
        }
        entry.plainPassOn = entry.passOnSource != nullptr && entry.passOnSwitch != nullptr
                            && entry.passOnMeter != nullptr && entry.output != nullptr;
        entry.copiesIn = entry.copyInSource != nullptr && entry.output != nullptr && entry.node != masterIn;
        entry.runSwitch = ! entry.mayPassOn ? SignalNode::neverPassesOn() : entry.passOnSwitch;
    }
    // How many edges read each entry's hand-over in the pass.
    std::vector<int> readers(newOrder->size(), 0);
    for (const auto& entry : *newOrder)
        for (const auto& edge : entry.inputs)
            if (edge.sourceEntry >= 0)
                ++readers[static_cast<size_t>(edge.sourceEntry)];
    // From the end, so that each row is the next entry followed by that entry's own row. The walk
    // along a row stores the hand-over of its last member only: a member read by anything but the
    // next member ends its row.
    for (size_t i = newOrder->size(); i-- > 1;)
    {
        const auto& next = (*newOrder)[i];
        auto& entry = (*newOrder)[i - 1];
        // A meter showing each block as it is ends the row: the row's pushes leave that case out.
        if (! next.plainPassOn || next.passOnSource != &entry || next.passOnMeter->showsEachBlockAsItIs())
            continue;
        entry.rowAfter.reserve(next.rowAfter.size() + 1);
        entry.rowAfter.push_back({ next.passOnSwitch, next.output, next.passOnMeter, &next });
        if (readers[i] == 1)
            entry.rowAfter.insert(entry.rowAfter.end(), next.rowAfter.begin(), next.rowAfter.end());
    }

    auto* masterInNode = getNode("master_in");
    auto* masterOutNode = getNode("master_out");
    cachedMasterIn.store(masterInNode, std::memory_order_relaxed);
    cachedMasterOut.store(masterOutNode, std::memory_order_relaxed);
    cachedMasterInInput.store(masterInNode != nullptr ? masterInNode->getInputBuffer(0) : nullptr,
                              std::memory_order_relaxed);
    cachedMasterOutOutput.store(masterOutNode != nullptr && inputReachesOutput ? masterOutNode->getOutputBuffer()
                                                                               : nullptr,
                                std::memory_order_relaxed);
    cachedGate.store(getNode("gate"), std::memory_order_relaxed);
    cachedComp.store(getNode("comp"), std::memory_order_relaxed);

    publishOrder(newOrder.release());
}

int SignalGraph::computeLatency(LatencyCaller caller) const noexcept
{
    const auto* order = currentOrder.load();
    const auto* masterIn = getMasterInNode();
    const auto* masterOut = getMasterOutNode();
    if (order == nullptr || masterIn == nullptr || masterOut == nullptr)
        return 0;

    // The order runs every source before its readers, loops apart: one walk finds the longest
    // path. Edges from later entries (loops) read the previous block and start no path.
    const auto slot = static_cast<size_t>(caller);
    int total = 0;
    for (const auto& entry : *order)
    {
        int reached = entry.node == masterIn ? 0 : -1;
        for (const auto& edge : entry.inputs)
            if (edge.sourceEntry >= 0)
                reached = juce::jmax(reached, (*order)[static_cast<size_t>(edge.sourceEntry)].pathLatency[slot]);
        if (reached >= 0 && entry.node != nullptr && ! entry.node->isBypassed())
            reached += juce::jmax(0, entry.node->getLatencySamples());
        entry.pathLatency[slot] = reached;
        if (entry.node == masterOut)
            total = juce::jmax(0, reached);
    }
    return total;
}

void SignalGraph::publishOrder(ProcessingOrder* newOrder)
{
    // Sequentially consistent: the order and the cached nodes written above are complete for any
    // pass that loads the new pointer.
    auto* previous = currentOrder.exchange(newOrder);
    orderDeletionQueue.scheduleDeletion(previous);
    releaseRetiredNodes(*newOrder);
}

void SignalGraph::releaseRetiredNodes(const ProcessingOrder& publishedOrder)
{
    auto isNamed = [&publishedOrder](const SignalNode* node)
    {
        for (const auto& entry : publishedOrder)
        {
            if (entry.node == node)
                return true;
            for (const auto& edge : entry.inputs)
                if (edge.source == node)
                    return true;
        }
        return false;
    };

    // A node still named (retired but left registered by mistake) stays here rather than be
    // freed under the audio thread; it goes with the graph at the latest.
    auto keep = retiredAwaitingOrder.begin();
    for (auto it = retiredAwaitingOrder.begin(); it != retiredAwaitingOrder.end(); ++it)
    {
        if (isNamed(it->get()))
            *keep++ = std::move(*it);
        else
            nodeDeletionQueue.scheduleDeletion(it->release());
    }
    retiredAwaitingOrder.erase(keep, retiredAwaitingOrder.end());
}
} // namespace Kordo::Engine
