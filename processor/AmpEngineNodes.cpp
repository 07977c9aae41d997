#include "processor/AmpEngine.h"

#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/TamerNode.h"
#include "dsp/effects/PostEQNode.h"
#include "dsp/effects/StereoSuiteNode.h"
#include "engine/NodeFactory.h"
#include "engine/PassThroughNode.h"

using Kordo::Engine::PassThroughNode;
using Kordo::Engine::SignalNode;

void AmpEngine::registerFixedNode(const juce::String& id, SignalNode* node)
{
    graph.registerNode(id, node);
    fixedNodes[id] = node;
}

template <typename X>
void AmpEngine::addNode(const juce::String& id, X* module, int channels, int factor)
{
    // Built before anything is registered: a wrapper that refuses the factor leaves no trace.
    auto node = Kordo::Engine::createModuleNode(module, &currentSnapshot, id, channels, factor);
    node->prepare(graph.getSampleRate(), graph.getBlockSize());
    registerFixedNode(id, node.get());
    moduleNodes.push_back(std::move(node));
}

void AmpEngine::createCoreNodes()
{
    const ConfigGuard guard(configLock);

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
        registerFixedNode(node->getId(), node);
    }

    auto addOwned = [this](std::unique_ptr<SignalNode> node)
    {
        registerFixedNode(node->getId(), node.get());
        moduleNodes.push_back(std::move(node));
    };

    addNode("profiler", &profiler, 1, 1);
    addNode("gate", &gate, 1, 1);
    addNode("pitch", &pitchShifter, 1, 1);
    addNode("synth", &synth, 2, 1);
    {
        auto node = std::make_unique<Kordo::Engine::CompressorNode>(&compressor);
        compNode = node.get();
        addOwned(std::move(node));
    }
    addNode("wah", &wah, 1, 1);
    addNode("boost", &boost, 1, 1);
    addNode("fuzz", &fuzz, 1, 1);
    addNode("drive", &overdrive, 1, 1);
    addNode("preamp", &preamp, 1, oversamplingFactor);
    addNode("poweramp", &powerAmp, 1, oversamplingFactor);
    {
        auto node = std::make_unique<Kordo::Engine::CabinetNode>();
        _cabNode = node.get();
        addOwned(std::move(node));
    }
    addNode("chorus", &chorus, 2, 1);
    addNode("phaser", &phaser, 2, 1);
    addNode("flanger", &flanger, 2, 1);
    addNode("tremolo", &tremolo, 2, 1);
    addNode("delay", &delay, 2, 1);
    addNode("reverb", &reverb, 2, 1);
    addNode("delay2", &delay2, 2, 1);
    addNode("reverb2", &reverb2, 2, 1);
    addNode("limiter", &limiter, 2, 1);
    addOwned(std::make_unique<Kordo::Engine::PostEQNode>(&postEqLeft, &postEqRight));
    addOwned(std::make_unique<Kordo::Engine::TamerNode>(&tamerLeft, &tamerRight));
    addOwned(std::make_unique<Kordo::Engine::StereoSuiteNode>(&widener, &sideAir));
    {
        auto node = std::make_unique<Kordo::Engine::DualCabinetNode>();
        _dualCabNode = node.get();
        addOwned(std::move(node));
    }
    {
        auto node = std::make_unique<Kordo::Engine::DynamicEqNode>();
        dynEqNode = node.get();
        addOwned(std::move(node));
    }
    addNode("sub_octave", &subOctave, 1, 1);
    addNode("vocal_formant", &vocalFormant, 1, 1);
    addNode("resonance_tamer", &resonanceTamer, 1, 1);
    addNode("micro_pitch", &microPitch, 2, 1);

    auto find = [this](const char* id) -> SignalNode*
    {
        const auto it = fixedNodes.find(id);
        return it != fixedNodes.end() ? it->second : nullptr;
    };
    handles = { find("gate"), find("pitch"), find("synth"), find("comp"), find("wah"), find("boost"),
                find("fuzz"), find("drive"), find("chorus"), find("phaser"), find("flanger"), find("tremolo"),
                find("delay"), find("reverb"), find("delay2"), find("reverb2"), find("cab"), find("post_eq"),
                find("stereo_suite"), find("tamer"), find("limiter"), find("profiler"), find("sub_octave"),
                find("vocal_formant"), find("resonance_tamer"), find("micro_pitch"), find("dual_cab") };

    graph.rebuildProcessingOrder();

    for (const char* id : { "master_in", "master_out", "profiler", "gate", "pitch", "synth", "comp", "wah", "boost",
                            "fuzz", "drive", "preamp", "poweramp", "cab", "post_eq", "tamer", "stereo_suite",
                            "chorus", "phaser", "flanger", "tremolo", "delay", "reverb", "delay2", "reverb2",
                            "rig_trim", "limiter", "dual_cab", "dyn_eq", "sub_octave", "vocal_formant",
                            "resonance_tamer", "micro_pitch" })
    {
        if (auto* node = find(id))
        {
            const juce::String name(id);
            node->setBypassed(name == "dual_cab" || name == "dyn_eq");
        }
    }
}

void AmpEngine::replaceOversampledNodes()
{
    auto replace = [this](const char* id, auto* module)
    {
        auto node = Kordo::Engine::createModuleNode(module, &currentSnapshot, id, 1, oversamplingFactor);
        node->prepare(graph.getSampleRate(), graph.getBlockSize());
        SignalNode* old = fixedNodes[id];
        node->setBypassed(old != nullptr && old->isBypassed());
        registerFixedNode(id, node.get());
        for (auto& owned : moduleNodes)
        {
            if (owned.get() == old)
            {
                graph.retireNode(std::move(owned));
                owned = std::move(node);
                return;
            }
        }
        moduleNodes.push_back(std::move(node));
    };
    replace("preamp", &preamp);
    replace("poweramp", &powerAmp);
    graph.rebuildProcessingOrder();
}
