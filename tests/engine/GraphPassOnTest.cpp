#include "GraphFakeNode.h"

#include "engine/GenericNodeWrapper.h"
#include "engine/SignalGraph.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <memory>
#include <vector>

using namespace GraphTesting;
using Kordo::Engine::GenericNodeWrapper;
using Kordo::Engine::SignalGraph;

namespace
{
/** Doubles what it is given and counts its calls, so a node that ran shows in the signal. */
struct PassOnDoubler
{
    void reset() {}
    void process(float* samples, int n)
    {
        ++calls;
        for (int i = 0; i < n; ++i)
            samples[i] *= 2.0f;
    }
    int calls = 0;
};

using DoublerNode = GenericNodeWrapper<PassOnDoubler>;

/** master_in → the wrappers given, in a row → sink → master_out, with fakes at both ends. */
struct PassOnRig
{
    PassOnRig(std::initializer_list<int> wrapperChannels, int blockSize) : blockLength(blockSize)
    {
        addFake("master_in");
        juce::String previous = "master_in";
        for (const int channels : wrapperChannels)
        {
            modules.push_back(std::make_unique<PassOnDoubler>());
            const juce::String id = "pedal_" + juce::String(static_cast<int>(wrappers.size()));
            wrappers.push_back(std::make_unique<DoublerNode>(modules.back().get(), nullptr, id, channels));
            wrappers.back()->prepare(48000.0, blockSize);
            graph->registerNode(id, wrappers.back().get());
            graph->connect(previous, 0, id, 0);
            previous = id;
        }
        sink = &addFake("sink");
        addFake("master_out");
        graph->connect(previous, 0, "sink", 0);
        graph->connect("sink", 0, "master_out", 0);
        graph->rebuildProcessingOrder();
    }

    ~PassOnRig() { graph.reset(); }

    GraphFakeNode& addFake(const juce::String& id)
    {
        fakes.push_back(std::make_unique<GraphFakeNode>(id));
        fakes.back()->prepare(48000.0, blockLength);
        graph->registerNode(id, fakes.back().get());
        return *fakes.back();
    }

    void play(float left, float right, int numSamples, int nanAt = -1)
    {
        juce::AudioBuffer<float> host(2, numSamples);
        for (int i = 0; i < numSamples; ++i)
        {
            host.setSample(0, i, left);
            host.setSample(1, i, right);
        }
        if (nanAt >= 0)
            host.setSample(0, nanAt, std::numeric_limits<float>::quiet_NaN());
        juce::MidiBuffer midi;
        graph->process(host, numSamples, midi, 120.0f, 0.0);
    }

    int blockLength;
    std::unique_ptr<SignalGraph> graph = std::make_unique<SignalGraph>();
    std::vector<std::unique_ptr<GraphFakeNode>> fakes;
    std::vector<std::unique_ptr<PassOnDoubler>> modules;
    std::vector<std::unique_ptr<DoublerNode>> wrappers;
    GraphFakeNode* sink = nullptr;
};
} // namespace

TEST(GraphPassOn, BypassedWrappersHandOnWhatTheirCopyWouldHave)
{
    struct Case
    {
        std::initializer_list<int> channels;
        float sinkLeft, sinkRight;
    };
    // Host left 0.5, right -0.25. A mono node keeps the left of a stereo source, and a stereo node
    // fed by a mono one carries it on both channels, whether the nodes run or pass their input on.
    const Case cases[] = {
        { { 2, 2, 2 }, 0.5f, -0.25f },
        { { 2, 1, 2 }, 0.5f, 0.5f },
        { { 1, 2 }, 0.5f, 0.5f },
        { { 1, 1 }, 0.5f, 0.5f },
    };
    for (const int blockSize : { 1, 17, 512 })
        for (const auto& c : cases)
        {
            PassOnRig rig(c.channels, blockSize);
            for (auto& wrapper : rig.wrappers)
                wrapper->setBypassed(true);
            rig.play(0.5f, -0.25f, blockSize);

            SCOPED_TRACE("block " + std::to_string(blockSize) + ", " + std::to_string(rig.wrappers.size()) + " nodes");
            EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, blockSize - 1), c.sinkLeft);
            EXPECT_FLOAT_EQ(rig.sink->output.getSample(1, blockSize - 1), c.sinkRight);
            for (size_t i = 0; i < rig.wrappers.size(); ++i)
            {
                EXPECT_EQ(rig.modules[i]->calls, 0);
                // Each meter saw what went through it: the first a stereo or mono source.
                EXPECT_GT(rig.wrappers[i]->getPeakLevel(0), 0.2f);
            }

            // Switched on again, every node runs and doubles (the left: the module is mono).
            for (auto& wrapper : rig.wrappers)
                wrapper->setBypassed(false);
            rig.play(0.5f, -0.25f, blockSize);
            const float gain = static_cast<float>(1 << rig.wrappers.size());
            EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, blockSize - 1), c.sinkLeft * gain);
            EXPECT_FLOAT_EQ(rig.sink->output.getSample(1, blockSize - 1), c.sinkLeft * gain);
        }
}

TEST(GraphPassOn, NonFiniteSourceIsScrubbedByTheBypassedNodeAndTheMeterFollowsTheSignal)
{
    PassOnRig rig({ 2, 2 }, 64);
    for (auto& wrapper : rig.wrappers)
        wrapper->setBypassed(true);

    rig.play(0.5f, -0.25f, 64, 3);
    EXPECT_EQ(rig.sink->output.getSample(0, 3), 0.0f);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, 4), 0.5f);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(1, 3), -0.25f);

    // The next clean block reads through again; silence lets every meter fall.
    rig.play(0.25f, 0.25f, 64);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, 3), 0.25f);
    const float held = rig.wrappers[1]->getPeakLevel(0);
    for (int b = 0; b < 2000; ++b)
        rig.play(0.0f, 0.0f, 64);
    EXPECT_GT(held, 0.2f);
    for (auto& wrapper : rig.wrappers)
        EXPECT_LT(wrapper->getPeakLevel(0), 0.9f * held);
}

namespace
{
/** Rows of switched-off nodes hand one scanned buffer along: every meter and the signal must come
    out as when each node runs by itself, fed by the one before it, whatever the switches, the
    channel counts, the block lengths and the level (silence, a NaN) do from block to block. The
    nodes' meters run at the given rates, one per node in turn. */
void expectRowsReadAsEachNodeAlone(const std::vector<double>& rates)
{
    const std::initializer_list<int> channels { 1, 1, 2, 2, 1, 2, 2, 1 };
    PassOnRig rig(channels, 64);
    std::vector<std::unique_ptr<PassOnDoubler>> alone;
    std::vector<std::unique_ptr<DoublerNode>> reference;
    for (const int count : channels)
    {
        const double rate = rates[reference.size() % rates.size()];
        rig.wrappers[reference.size()]->prepare(rate, 64);
        alone.push_back(std::make_unique<PassOnDoubler>());
        reference.push_back(std::make_unique<DoublerNode>(alone.back().get(), nullptr, "alone", count));
        reference.back()->prepare(rate, 64);
    }

    const int lengths[] = { 1, 7, 64, 16, 3, 1, 1 };
    const float levels[] = { 0.5f, 0.02f, 0.0f, 0.0004f, 0.9f, 0.1f, 0.0f, 0.0f, 0.3f };
    juce::AudioBuffer<float> source(2, 64);
    juce::MidiBuffer midi;
    for (int block = 0; block < 400; ++block)
    {
        const int n = lengths[block % std::size(lengths)];
        const float level = levels[(block / 3) % std::size(levels)];
        const int nanAt = block % 37 == 5 ? n - 1 : -1;
        for (size_t k = 0; k < rig.wrappers.size(); ++k)
        {
            // Mostly switched off, with one or two nodes switched on that move along the row.
            const bool off = (block / 4 + static_cast<int>(k) * 3) % 5 != 0;
            rig.wrappers[k]->setBypassed(off);
            reference[k]->setBypassed(off);
        }
        rig.play(level, -0.5f * level, n, nanAt);

        // The same chain by hand: each input is cleared and gets its source summed in, channels
        // wrapping, as the graph does for a node that runs.
        for (int i = 0; i < n; ++i)
        {
            source.setSample(0, i, i == nanAt ? std::numeric_limits<float>::quiet_NaN() : level);
            source.setSample(1, i, -0.5f * level);
        }
        const juce::AudioBuffer<float>* from = &source;
        for (auto& node : reference)
        {
            node->clearInputs();
            auto* in = node->getInputBuffer(0);
            for (int ch = 0; ch < in->getNumChannels(); ++ch)
                in->addFrom(ch, 0, *from, ch % from->getNumChannels(), 0, n);
            node->process(n, midi, 120.0f, 0.0);
            from = node->getOutputBuffer();
        }

        for (size_t k = 0; k < rig.wrappers.size(); ++k)
            ASSERT_EQ(rig.wrappers[k]->getPeakLevel(0), reference[k]->getPeakLevel(0))
                << "block " << block << ", node " << k;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(rig.sink->output.getSample(ch, i), from->getSample(ch % from->getNumChannels(), i))
                    << "block " << block << ", channel " << ch << ", sample " << i;
    }
}
} // namespace

TEST(GraphPassOn, RowsOfSwitchedOffNodesReadAsEachNodeRunOnItsOwn)
{
    expectRowsReadAsEachNodeAlone({ 48000.0 });
}

TEST(GraphPassOn, RowMetersWithOtherReleasesOrHeldLevelsWorkOutTheirOwn)
{
    // A row's meters holding the same level take the one before them's result: meters that
    // release at another rate, or hold another level (a node that ran lately), must still work
    // out their own.
    expectRowsReadAsEachNodeAlone({ 48000.0, 48000.0, 44100.0 });
    expectRowsReadAsEachNodeAlone({ 96000.0, 8000.0 });
}

TEST(GraphPassOn, ANodeReadBeyondItsRowHandsOnToEveryReader)
{
    // pedal_1 feeds pedal_2 and a tap as well: the row walk must leave its hand-over for the tap,
    // whatever the switches do around it.
    for (const int blockSize : { 1, 16 })
    {
        PassOnRig rig({ 2, 2, 2, 2 }, blockSize);
        auto& tap = rig.addFake("tap");
        rig.graph->connect("pedal_1", 0, "tap", 0);
        rig.graph->rebuildProcessingOrder();

        for (int block = 0; block < 12; ++block)
        {
            // The first pedal runs (doubling the left onto both channels) every third block.
            const bool firstRuns = block % 3 == 1;
            for (size_t k = 0; k < rig.wrappers.size(); ++k)
                rig.wrappers[k]->setBypassed(k != 0 || ! firstRuns);
            rig.play(0.5f, -0.25f, blockSize);

            SCOPED_TRACE("block " + std::to_string(block) + " of " + std::to_string(blockSize) + " samples");
            EXPECT_EQ(tap.processCalls, block + 1);
            EXPECT_FLOAT_EQ(tap.output.getSample(0, blockSize - 1), firstRuns ? 1.0f : 0.5f);
            EXPECT_FLOAT_EQ(tap.output.getSample(1, blockSize - 1), firstRuns ? 1.0f : -0.25f);
            EXPECT_FLOAT_EQ(rig.sink->output.getSample(1, blockSize - 1), firstRuns ? 1.0f : -0.25f);
        }
    }
}

TEST(GraphPassOn, RowsReadTheirMembersSizesAgainWhenTheGraphIsPreparedAgain)
{
    PassOnRig rig({ 2, 2, 2, 2 }, 64);
    for (auto& wrapper : rig.wrappers)
        wrapper->setBypassed(true);
    // Announced as the engine announces it, before it prepares every node.
    const auto prepareAll = [&rig](int thirdPedalBlock, int otherBlock)
    {
        rig.graph->setSampleRateAndBlockSize(48000.0, otherBlock);
        for (size_t k = 0; k < rig.wrappers.size(); ++k)
            rig.wrappers[k]->prepare(48000.0, k == 2 ? thirdPedalBlock : otherBlock);
        for (auto& fake : rig.fakes)
            fake->prepare(48000.0, otherBlock);
    };

    rig.play(0.5f, -0.25f, 16);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, 15), 0.5f);

    // A pedal that cannot hold the block is skipped, so what follows reads its own (silent)
    // output; prepared for longer blocks, it hands the signal on again.
    prepareAll(8, 64);
    rig.play(0.5f, -0.25f, 16);
    EXPECT_EQ(rig.sink->output.getMagnitude(0, 16), 0.0f);
    EXPECT_EQ(rig.sink->output.getMagnitude(1, 16), 0.0f);
    prepareAll(128, 128);
    rig.play(0.5f, -0.25f, 100);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(0, 99), 0.5f);
    EXPECT_FLOAT_EQ(rig.sink->output.getSample(1, 99), -0.25f);
    for (auto& wrapper : rig.wrappers)
        EXPECT_GT(wrapper->getPeakLevel(0), 0.4f);
}

TEST(GraphPassOn, OneSampleCopyInsFollowTheirSourcesBuffersAndSizes)
{
    // One-sample blocks copy each running node's input from the buffer its source hands on, as
    // worked out for that buffer: a source that starts or stops passing on, a silent block, a mono
    // node between stereo ones and buffers sized again must each give what a fresh pass gives.
    PassOnRig rig({ 2, 1, 2 }, 1);
    struct Step
    {
        bool firstBypassed, secondBypassed, silent;
        float left, right;
    };
    // Host (0.5, -0.25); every running pedal doubles; the mono pedal keeps the left and hands it to
    // both channels of the last one. Bypassed, the mono pedal still runs (it cannot hand a stereo
    // source on) and copies its input's left.
    const Step steps[] = {
        { false, false, false, 4.0f, 4.0f }, { true, false, false, 2.0f, 2.0f },
        { true, true, false, 1.0f, 1.0f },   { false, true, false, 2.0f, 2.0f },
        { false, false, true, 0.0f, 0.0f },  { false, false, false, 4.0f, 4.0f },
        { true, false, false, 2.0f, 2.0f },
    };
    for (const int preparedFor : { 1, 4096 })
    {
        if (preparedFor > 1)
        {
            rig.graph->setSampleRateAndBlockSize(48000.0, preparedFor);
            for (auto& wrapper : rig.wrappers)
                wrapper->prepare(48000.0, preparedFor);
            for (auto& fake : rig.fakes)
                fake->prepare(48000.0, preparedFor);
        }
        for (size_t s = 0; s < std::size(steps); ++s)
        {
            const auto& step = steps[s];
            rig.wrappers[0]->setBypassed(step.firstBypassed);
            rig.wrappers[1]->setBypassed(step.secondBypassed);
            if (step.silent)
            {
                // A host block flagged clear: the sources downstream stay flagged clear too.
                juce::AudioBuffer<float> host(2, 1);
                host.clear();
                juce::MidiBuffer midi;
                rig.graph->process(host, 1, midi, 120.0f, 0.0);
            }
            else
            {
                rig.play(0.5f, -0.25f, 1);
            }
            SCOPED_TRACE("prepared for " + std::to_string(preparedFor) + ", step " + std::to_string(s));
            EXPECT_EQ(rig.sink->output.getSample(0, 0), step.left);
            EXPECT_EQ(rig.sink->output.getSample(1, 0), step.right);
        }
    }
}
