#pragma once

#include "engine/DefaultSignalChain.h"
#include "engine/SignalGraph.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

namespace GraphTesting
{
/** A node that copies the sum of its inputs (times gain) to its output and counts its calls.
    With several inputs it keeps them apart, like a mixer, so tests can see which port was fed. */
class GraphFakeNode : public Kordo::Engine::SignalNode
{
public:
    GraphFakeNode(juce::String nodeId, int numChannels = 2, int numInputs = 1, std::atomic<int>* liveCounter = nullptr)
        : id(std::move(nodeId)), channels(numChannels), inputs(static_cast<size_t>(numInputs)), live(liveCounter)
    {
        if (live != nullptr)
            ++*live;
    }

    ~GraphFakeNode() override
    {
        if (live != nullptr)
            --*live;
    }

    void prepare(double, int maximumBlockSize) override
    {
        output.setSize(channels, maximumBlockSize);
        output.clear();
        for (auto& in : inputs)
        {
            in.setSize(channels, maximumBlockSize);
            in.clear();
        }
    }

    void process(int numSamples, juce::MidiBuffer&, float, double) override
    {
        ++processCalls;
        // The inputs are added onto a cleared output, so 0.25 and 0.5 with a gain of 2 give 1.5.
        // The inputs stay filled until clearInputs, and the bypass flag changes nothing here.
        output.clear();
        for (auto& in : inputs)
            for (int ch = 0; ch < channels; ++ch)
                output.addFrom(ch, 0, in, ch, 0, numSamples, gain);
    }

    juce::AudioBuffer<float>* getOutputBuffer() override { return &output; }
    int getNumInputs() const override { return static_cast<int>(inputs.size()); }
    juce::AudioBuffer<float>* getInputBuffer(int index) override
    {
        // Out-of-range ports land on the nearest input, so port 2 of a one-input node is input 0;
        // this needs at least one input.
        return &inputs[static_cast<size_t>(juce::jlimit(0, getNumInputs() - 1, index))];
    }
    void clearInputs() override
    {
        for (auto& in : inputs)
            in.clear();
    }
    void applySettings(const juce::var& settings) override { lastSettings = settings; }
    std::vector<Kordo::Engine::NodePort> getPorts() const override { return {}; }
    float getPeakLevel(int) const override { return 0.0f; }
    void setBypassed(bool b) override { bypassed = b; }
    bool isBypassed() const override { return bypassed; }
    juce::String getId() const override { return id; }

    juce::String id;
    int channels;
    float gain = 1.0f;
    int processCalls = 0;
    bool bypassed = false;
    juce::var lastSettings;
    juce::AudioBuffer<float> output;
    std::vector<juce::AudioBuffer<float>> inputs;
    // Optional counter owned by the test, up one per construction and down one per destruction, so
    // it must outlive the node; it shows when a retired node is really freed.
    std::atomic<int>* live;
};

/** The 33 fixed nodes as fakes, registered and prepared; the graph does not own them. */
struct GraphFakeRig
{
    explicit GraphFakeRig(Kordo::Engine::SignalGraph& graph, int blockSize = 64)
    {
        for (const char* id : Kordo::Engine::defaultChainNodeIds)
        {
            auto node = std::make_unique<GraphFakeNode>(id);
            node->prepare(44100.0, blockSize);
            graph.registerNode(id, node.get());
            nodes.push_back(std::move(node));
        }
    }

    GraphFakeNode* get(const juce::String& id) const
    {
        for (auto& node : nodes)
            if (node->id == id)
                return node.get();
        return nullptr;
    }

    // Owns the fakes that the graph knows only by raw pointer, so the rig must stay alive while
    // the graph may still run them.
    std::vector<std::unique_ptr<GraphFakeNode>> nodes;
};

/** Collects log lines while alive. */
struct GraphCapturingLogger : juce::Logger
{
    GraphCapturingLogger() { juce::Logger::setCurrentLogger(this); }
    ~GraphCapturingLogger() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    int count(const juce::String& line) const
    {
        int n = 0;
        for (auto& l : lines)
            n += l == line ? 1 : 0;
        return n;
    }
    juce::StringArray lines;
};
} // namespace GraphTesting
