#include "AmpEngineTestRig.h"

#include "engine/NodeMeter.h"
#include "engine/PassThroughNode.h"

#include <gtest/gtest.h>

#include <limits>

using namespace ampengine_test;

// Checks that run over every fixed node the engine builds, each running (not bypassed) with a
// rig in which every module is switched on and set to be heard (mixes above 0, gains away from
// unity), so a check cannot pass only because a module quietly copies its input.

namespace
{
constexpr double rate = 48000.0;
constexpr int maxBlock = 4096;

ParameterSnapshot everythingOn()
{
    ParameterSnapshot s;
    s.gateEnabled = s.pitchEnabled = s.synthEnabled = s.compEnabled = s.wahEnabled = true;
    s.boostEnabled = s.fuzzEnabled = s.driveEnabled = s.chorusEnabled = s.phaserEnabled = true;
    s.flangerEnabled = s.tremoloEnabled = s.delayEnabled = s.reverbEnabled = true;
    s.delay2Enabled = s.reverb2Enabled = s.postEqEnabled = s.stereoEnabled = s.widenerEnabled = true;
    s.subOctaveEnabled = s.formantEnabled = s.tamerHighEnabled = s.microPitchEnabled = true;
    s.delay2Mix = s.reverb2Mix = 0.3f;
    s.tamerDepth = 0.6f;
    s.profileDepth = 0.7f;
    s.pitchSemitones = 7;
    s.boostGain = 6.0f;
    s.tamerHighDepth = 0.6f;
    s.subOctaveLevel = 0.6f;
    s.postEq1kHz = 4.0f;
    s.widthSpread = 0.6f;
    s.widthHaas = 0.5f;
    s.msBalance = 0.2f;
    s.msSideAir = 0.5f;
    s.cabType = 5;
    s.oversampleFactor = 2;
    return s;
}

struct NodeRig
{
    NodeRig() : engine(makeEngine(rate, maxBlock, everythingOn()))
    {
        // One block through the engine: the modules whose settings it writes on every block
        // (sub-octave, micro-pitch, formant filter) get theirs before the nodes run on their own.
        juce::AudioBuffer<float> block(2, 512);
        block.clear();
        engine->process(block, midi, true, 0.0, 120.0f);
        for (const auto& [id, node] : engine->getFixedNodes())
        {
            node->setBypassed(false);
            nodes.emplace_back(id, node);
        }
    }

    static void feed(Kordo::Engine::SignalNode& node, int numSamples, int offset, float amplitude, bool withNaN = false)
    {
        node.clearInputs();
        auto* input = node.getInputBuffer(0);
        for (int ch = 0; ch < input->getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                input->setSample(ch, i, amplitude * std::sin(0.05f * static_cast<float>(offset + i)));
        if (withNaN)
            for (int ch = 0; ch < input->getNumChannels(); ++ch)
                for (int i = 0; i < numSamples; i += 7)
                    input->setSample(ch, i, (i / 7) % 2 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                            : std::numeric_limits<float>::infinity());
    }

    void run(Kordo::Engine::SignalNode& node, int numSamples)
    {
        node.process(numSamples, midi, 120.0f, 0.0);
    }

    static float outputPeak(Kordo::Engine::SignalNode& node, int numSamples)
    {
        const auto* out = node.getOutputBuffer();
        float peak = 0.0f;
        for (int ch = 0; ch < out->getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
            {
                const float v = out->getSample(ch, i);
                if (! std::isfinite(v))
                    return std::numeric_limits<float>::infinity();
                peak = std::max(peak, std::abs(v));
            }
        return peak;
    }

    static float inputPeak(Kordo::Engine::SignalNode& node, int numSamples)
    {
        const auto* in = node.getInputBuffer(0);
        float peak = 0.0f;
        for (int ch = 0; ch < in->getNumChannels(); ++ch)
            for (int i = 0; i < numSamples; ++i)
                peak = std::max(peak, std::abs(in->getSample(ch, i)));
        return peak;
    }

    std::unique_ptr<AmpEngine> engine;
    std::vector<std::pair<juce::String, Kordo::Engine::SignalNode*>> nodes;
    juce::MidiBuffer midi;
};
} // namespace

TEST(AmpEngineNodeChecks, SilenceInGivesSilenceOut)
{
    NodeRig rig;
    ASSERT_EQ(rig.nodes.size(), 33u);
    for (auto& [id, node] : rig.nodes)
    {
        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            NodeRig::feed(*node, 512, 0, 0.0f);
            rig.run(*node, 512);
            peak = std::max(peak, NodeRig::outputPeak(*node, 512));
        }
        EXPECT_LT(peak, 1.0e-6f) << id;
    }
}

TEST(AmpEngineNodeChecks, NonFiniteInputNeverLeavesANodeAndItRecovers)
{
    NodeRig rig;
    for (auto& [id, node] : rig.nodes)
    {
        // The pass-through points only copy: what reaches them is the conditioned host input or
        // the scrubbed output of a node, and the engine's output guard stands behind them.
        if (dynamic_cast<Kordo::Engine::PassThroughNode*>(node) != nullptr)
            continue;
        int offset = 0;
        for (int block = 0; block < 4; ++block, offset += 512)
        {
            NodeRig::feed(*node, 512, offset, 0.3f, block == 1);
            rig.run(*node, 512);
            ASSERT_TRUE(std::isfinite(NodeRig::outputPeak(*node, 512))) << id << " block " << block;
        }
        float lastPeak = 0.0f;
        for (int block = 0; block < 12; ++block, offset += 512)
        {
            NodeRig::feed(*node, 512, offset, 0.3f);
            rig.run(*node, 512);
            lastPeak = NodeRig::outputPeak(*node, 512);
            ASSERT_TRUE(std::isfinite(lastPeak)) << id;
        }
        EXPECT_GT(lastPeak, 0.001f) << id << " stays silent after a non-finite block";
    }
}

TEST(AmpEngineNodeChecks, AnyBlockSizeUpToThePreparedOneGivesFiniteOutput)
{
    NodeRig rig;
    for (auto& [id, node] : rig.nodes)
    {
        int offset = 0;
        for (int size : { 1, 2, 3, 17, 64, 511, 512, 1000, 2048, maxBlock })
        {
            NodeRig::feed(*node, size, offset, 0.5f);
            rig.run(*node, size);
            offset += size;
            ASSERT_TRUE(std::isfinite(NodeRig::outputPeak(*node, size))) << id << " size " << size;
        }
    }
}

TEST(AmpEngineNodeChecks, EveryEffectNodeIsHeardInTheRig)
{
    // Besides the routing points, the nodes whose job leaves a moderate low sine as it is: the
    // gate, open above its threshold, and the high resonance tamer, which cuts only a peak up high.
    const juce::StringArray leftAsTheyAre { "gate", "resonance_tamer" };
    NodeRig rig;
    for (auto& [id, node] : rig.nodes)
    {
        if (dynamic_cast<Kordo::Engine::PassThroughNode*>(node) != nullptr || leftAsTheyAre.contains(id))
            continue;
        float largestChange = 0.0f;
        int offset = 0;
        for (int block = 0; block < 24; ++block, offset += 512)
        {
            NodeRig::feed(*node, 512, offset, 0.3f);
            rig.run(*node, 512);
            if (block < 16)
                continue; // the delays, reverbs and trackers have settled by now
            const auto* in = node->getInputBuffer(0);
            const auto* out = node->getOutputBuffer();
            for (int ch = 0; ch < out->getNumChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                    largestChange = std::max(largestChange, std::abs(out->getSample(ch, i)
                                                                      - in->getSample(ch % in->getNumChannels(), i)));
        }
        EXPECT_GT(largestChange, 0.01f) << id << " passes its input through unchanged";
    }
}

TEST(AmpEngineNodeChecks, ANodeNamingItsPassOnSwitchReadsAsItsOwnBypassedProcessWould)
{
    // The graph hands a switched-off node's input on and only pushes the block's peak into the
    // meter the node names: the node's readings (meter, gain reduction) must come out as its own
    // bypassed process leaves them. Two identical rigs, one run each way, after the nodes ran
    // switched on with a loud signal (a compressor then holds a reduction, the meters a level).
    NodeRig byGraph;
    NodeRig byNode;
    ASSERT_EQ(byGraph.nodes.size(), byNode.nodes.size());
    int named = 0;
    for (size_t n = 0; n < byGraph.nodes.size(); ++n)
    {
        auto& [id, graphSide] = byGraph.nodes[n];
        auto* nodeSide = byNode.nodes[n].second;
        const auto* passOnSwitch = graphSide->getPassOnSwitch();
        auto* passOnMeter = graphSide->getPassOnMeter();
        if (passOnSwitch == nullptr || passOnMeter == nullptr)
            continue;
        ++named;
        int offset = 0;
        for (int block = 0; block < 8; ++block, offset += 512)
            for (auto* node : { graphSide, nodeSide })
            {
                NodeRig::feed(*node, 512, offset, 0.9f);
                byGraph.run(*node, 512);
            }
        ASSERT_EQ(graphSide->getGainReduction(), nodeSide->getGainReduction()) << id;

        graphSide->setBypassed(true);
        nodeSide->setBypassed(true);
        ASSERT_TRUE(passOnSwitch->load()) << id;
        // Louder, then fading and silent blocks, so that the meter's attack and release both show.
        for (const float amplitude : { 0.95f, 0.5f, 0.2f, 0.05f, 0.0f, 0.0f, 0.3f })
        {
            for (const int size : { 512, 1, 16 })
            {
                NodeRig::feed(*graphSide, size, offset, amplitude);
                passOnMeter->pushBlockPeak(NodeRig::inputPeak(*graphSide, size));
                NodeRig::feed(*nodeSide, size, offset, amplitude);
                byNode.run(*nodeSide, size);
                offset += size;
                ASSERT_EQ(graphSide->getPeakLevel(0), nodeSide->getPeakLevel(0)) << id << " amplitude " << amplitude;
                ASSERT_EQ(graphSide->getGainReduction(), nodeSide->getGainReduction()) << id << " amplitude " << amplitude;
            }
        }
    }
    EXPECT_GE(named, 20) << "the rig's switched-off pedals are handed on by the graph";
}
