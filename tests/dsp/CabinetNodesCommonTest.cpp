// Checks both cabinet nodes must pass whatever they do to the sound, with and without a loaded
// impulse response: silence stays silence, NaN and infinity never leave the node and do not
// linger, and any block size up to the prepared one gives the same result.

#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "core/ParameterSnapshot.h"
#include "tests/dsp/CabinetTestKit.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace
{
struct CabinetCase
{
    const char* name;
    bool withResponse;
    bool binaural = true;  // cab: both channels run (else the right output is a copy of the left)
    bool bypassed = false; // dual_cab: the switched-off node still pads and meters its input
};

const CabinetCase cabinetCases[] = {
    { "cab", false }, { "cab", true }, { "cab", true, false }, { "dual_cab", false }, { "dual_cab", true },
    { "dual_cab", false, true, true },
};

// A short decaying stereo response, different per channel.
juce::File responseFile(const cab_kit::TempFolder& folder)
{
    std::vector<float> left(300), right(300);
    juce::Random random(11);
    for (size_t i = 0; i < left.size(); ++i)
    {
        const float decay = std::exp(-static_cast<float>(i) / 60.0f);
        left[i] = decay * (2.0f * random.nextFloat() - 1.0f);
        right[i] = decay * (2.0f * random.nextFloat() - 1.0f);
    }
    return cab_kit::writeWav(folder.file("room.wav"), { left, right }, 44100.0);
}

class CabinetNodesCommon : public ::testing::Test
{
protected:
    // A node at 44.1 kHz, active, with every shaping stage doing something, and (when asked) its
    // response loaded and in use.
    std::unique_ptr<Kordo::Engine::SignalNode> makeNode(const CabinetCase& c, int blockSize, float thump = 0.5f)
    {
        if (juce::String(c.name) == "cab")
        {
            auto node = std::make_unique<Kordo::Engine::CabinetNode>();
            node->prepare(44100.0, blockSize);
            ParameterSnapshot s;
            s.cabTilt = 0.8f;
            s.cabThump = thump;
            s.cabLowCut = 80.0f;
            s.cabHighCut = 9000.0f;
            s.binauralEnabled = c.binaural;
            node->updateParameters(s);
            if (c.withResponse)
                node->loadStereoIR(responseFile(folder));
            waitForLoad(*node, c.withResponse);
            return node;
        }

        auto node = std::make_unique<Kordo::Engine::DualCabinetNode>();
        node->setBypassed(c.bypassed);
        node->prepare(44100.0, blockSize);
        node->_micType[0] = Kordo::Engine::DualCabinetNode::sm57;
        node->_micDistance[0] = 0.3f;
        node->updateMicFilters(0);
        node->setMicPan(1, 0.6f);
        if (c.withResponse)
        {
            node->loadSlotIR(0, responseFile(folder));
            node->loadSlotIR(1, responseFile(folder));
        }
        waitForLoad(*node, c.withResponse);
        return node;
    }

    // Runs silence until the loader thread has installed the response and the crossfade is over,
    // then clears the node's state the way a fresh start would leave it.
    static void waitForLoad(Kordo::Engine::SignalNode& node, bool withResponse)
    {
        if (! withResponse)
            return;
        const int n = node.getInputBuffer(0)->getNumSamples();
        const std::vector<float> silence(static_cast<size_t>(n), 0.0f);
        for (int i = 0; i < 100; ++i)
        {
            cab_kit::processBlock(node, silence.data(), silence.data(), n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    cab_kit::LogRecorder log; // keeps the nodes' progress lines out of the test output
    cab_kit::TempFolder folder;
};
} // namespace

TEST_F(CabinetNodesCommon, SilenceInGivesSilenceOut)
{
    for (const auto& c : cabinetCases)
    {
        auto node = makeNode(c, 512);
        // Once through a cleared input (the graph's usual "nothing connected"), once through
        // written zeros.
        node->clearInputs();
        juce::MidiBuffer midi;
        node->process(512, midi, 120.0f, 0.0);
        EXPECT_EQ(node->getOutputBuffer()->getMagnitude(0, 512), 0.0f) << c.name << (c.withResponse ? " + IR" : "");
        const auto out = cab_kit::run(*node, std::vector<float>(8192, 0.0f), 512);
        EXPECT_EQ(pedal_kit::peak(out.left), 0.0f) << c.name << (c.withResponse ? " + IR" : "");
        EXPECT_EQ(pedal_kit::peak(out.right), 0.0f) << c.name << (c.withResponse ? " + IR" : "");
        EXPECT_EQ(node->getPeakLevel(0), 0.0f);
    }
}

TEST_F(CabinetNodesCommon, NonFiniteInputNeverLeavesAndDoesNotLinger)
{
    for (const auto& c : cabinetCases)
    {
        auto node = makeNode(c, 512);
        auto poisoned = pedal_kit::sine(300.0, 44100.0, 512, 0.5f);
        poisoned[3] = std::numeric_limits<float>::quiet_NaN();
        poisoned[4] = std::numeric_limits<float>::infinity();
        poisoned[5] = -std::numeric_limits<float>::infinity();
        const auto hit = cab_kit::processBlock(*node, poisoned.data(), poisoned.data(), 512);
        EXPECT_TRUE(pedal_kit::allFinite(hit.left) && pedal_kit::allFinite(hit.right)) << c.name;

        const auto clean = pedal_kit::sine(300.0, 44100.0, 512, 0.5f);
        const auto next = cab_kit::processBlock(*node, clean.data(), clean.data(), 512);
        EXPECT_TRUE(pedal_kit::allFinite(next.left) && pedal_kit::allFinite(next.right)) << c.name;
        EXPECT_GT(pedal_kit::rms(next.left, 0), 1.0e-3) << c.name << (c.withResponse ? " + IR" : "");
    }
}

TEST_F(CabinetNodesCommon, HugeInputStaysFinite)
{
    for (const auto& c : cabinetCases)
    {
        auto node = makeNode(c, 512);
        const auto out = cab_kit::run(*node, pedal_kit::noise(4096, 1.0e30f), 512);
        EXPECT_TRUE(pedal_kit::allFinite(out.left) && pedal_kit::allFinite(out.right)) << c.name;
    }
}

TEST_F(CabinetNodesCommon, BlockSizeDoesNotChangeTheResult)
{
    // The thump shelf follows each block's input peak by design, so it is left out here.
    // Values that are not finite are scrubbed to 0 on the way in, in short blocks as in long ones.
    auto left = pedal_kit::noise(4000, 0.4f, 5);
    auto right = pedal_kit::noise(4000, 0.4f, 6);
    left[1234] = std::numeric_limits<float>::quiet_NaN();
    right[2001] = std::numeric_limits<float>::infinity();
    for (const auto& c : cabinetCases)
    {
        auto reference = makeNode(c, 4096, 0.0f);
        const auto expected = cab_kit::run(*reference, left, right, 4096);
        // The framework convolution transforms a whole partition on every call, so the tiny
        // blocks run on a node prepared for 512 to keep the test quick.
        struct Run
        {
            int preparedSize, blockSize;
        };
        for (const auto [preparedSize, blockSize] : { Run { 4096, 1000 }, Run { 512, 1 }, Run { 512, 13 }, Run { 512, 480 } })
        {
            auto node = makeNode(c, preparedSize, 0.0f);
            const auto out = cab_kit::run(*node, left, right, blockSize);
            // The convolution's FFT partitions round differently for other block sizes.
            for (size_t i = 0; i < left.size(); ++i)
            {
                ASSERT_NEAR(out.left[i], expected.left[i], 1.0e-5f) << c.name << c.binaural << c.bypassed << ", block " << blockSize << ", sample " << i;
                ASSERT_NEAR(out.right[i], expected.right[i], 1.0e-5f) << c.name << c.binaural << c.bypassed << ", block " << blockSize << ", sample " << i;
            }
            // The meter reads the largest magnitude of the last block's output.
            float lastBlockPeak = 0.0f;
            for (size_t i = (left.size() - 1) / static_cast<size_t>(blockSize) * static_cast<size_t>(blockSize); i < left.size(); ++i)
                lastBlockPeak = std::max({ lastBlockPeak, std::abs(out.left[i]), std::abs(out.right[i]) });
            EXPECT_EQ(node->getPeakLevel(0), lastBlockPeak) << c.name << c.binaural << c.bypassed << ", block " << blockSize;
        }
    }
}
