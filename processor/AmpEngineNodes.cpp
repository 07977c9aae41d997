/*
 * Builds the nodes that the engine's graph runs and swaps some of them later. createCoreNodes()
 * keeps its three pass-through nodes between calls but retires and remakes the nodes from the
 * module table, while replaceOversampledNodes() remakes just the entries marked oversampled.
 * moduleNodes owns the table-made nodes and tableNodes points at them by table index, so the two
 * must change together. Both paths end by rebuilding the processing order.
 */
#include "processor/AmpEngine.h"

#include "engine/PassThroughNode.h"

#include <algorithm>

using Kordo::Engine::PassThroughNode;
using Kordo::Engine::SignalNode;

// Registering an id again overwrites its fixedNodes entry, so a replacement node takes over its
// predecessor's id.
void AmpEngine::registerFixedNode(const juce::String& id, SignalNode* node)
{
    graph.registerNode(id, node);
    fixedNodes[id] = node;
}

void AmpEngine::createCoreNodes()
{
    const ConfigGuard guard(configLock);
    const std::lock_guard<std::mutex> mappingGuard(lineMappingLock); // the nodes prepare their modules

    // Ownership moves to the graph here, so clear() only drops emptied pointers.
    for (auto& node : moduleNodes)
        graph.retireNode(std::move(node));
    moduleNodes.clear();
    graph.clearConnections();

    auto makePassThrough = [this](std::unique_ptr<PassThroughNode>& slot, const char* id,
                                  PassThroughNode::PortMode mode, juce::SmoothedValue<float>& ramp)
    {
        if (slot == nullptr)
        {
            slot = std::make_unique<PassThroughNode>(id, 2, mode);
            slot->setGainRamp(&ramp);
        }
    };
    makePassThrough(masterInNode, "master_in", PassThroughNode::OutputOnly, ramps.masterInLevel);
    makePassThrough(rigTrimNode, "rig_trim", PassThroughNode::InputAndOutput, ramps.rigTrimLevel);
    makePassThrough(masterOutNode, "master_out", PassThroughNode::InputOnly, ramps.masterOutLevel);

    for (auto* node : { masterInNode.get(), rigTrimNode.get(), masterOutNode.get() })
    {
        node->prepare(graph.getSampleRate(), graph.getBlockSize());
        node->setBypassed(false);
        registerFixedNode(node->getId(), node);
    }

    const auto& modules = getModules();
    // Entries without a maker stay null, keeping indices aligned with the table: if entry 1 of 3
    // has none, tableNodes[1] is null and moduleNodes holds two nodes.
    tableNodes.assign(modules.size(), nullptr);
    for (size_t i = 0; i < modules.size(); ++i)
    {
        if (modules[i].nodeMaker == nullptr)
            continue;
        auto node = modules[i].nodeMaker(*this);
        jassert(node->getId() == modules[i].name);
        node->setBypassed(modules[i].startsBypassed);
        tableNodes[i] = node.get();
        registerFixedNode(node->getId(), node.get());
        moduleNodes.push_back(std::move(node));
    }

    remapMemoryRenewedByPreparation();
    graph.rebuildProcessingOrder();
}

void AmpEngine::replaceOversampledNodes()
{
    const auto& modules = getModules();
    for (size_t i = 0; i < modules.size() && i < tableNodes.size(); ++i)
    {
        if (! modules[i].oversampled)
            continue;
        auto node = modules[i].nodeMaker(*this);
        SignalNode* old = tableNodes[i];
        // The bypass state carries over from the old node; with no old node the new one starts
        // active.
        node->setBypassed(old != nullptr && old->isBypassed());
        tableNodes[i] = node.get();
        registerFixedNode(node->getId(), node.get());
        auto owned = std::find_if(moduleNodes.begin(), moduleNodes.end(),
                                  [old](const auto& candidate) { return candidate.get() == old; });
        if (owned != moduleNodes.end())
        {
            // The slot is reused once its old node has moved to the graph, so moduleNodes keeps
            // its size and order.
            graph.retireNode(std::move(*owned));
            *owned = std::move(node);
        }
        else
        {
            moduleNodes.push_back(std::move(node));
        }
    }
    graph.rebuildProcessingOrder();
}
