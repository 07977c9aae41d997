/*
 * Drives the pass-through, mixer and mult nodes the way a host graph would: prepare sizes the
 * buffers, a test writes into the input buffers, process runs one block, and the output buffer and
 * peak meter are read back. Expected samples are worked out from the same input values, so the
 * checks cover gain, summing, metering and the skipping of blocks that do not fit. Each test
 * builds its own nodes, but within a test the gains, the meter and the buffer contents carry over
 * from one block to the next, so the order of the steps matters.
 */
#include "engine/MixerNode.h"
#include "engine/MultNode.h"
#include "engine/PassThroughNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

using namespace Kordo::Engine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 64;

// Writes a ramp whose last sample is the given value, so the peak of the block is known: 0.5 over
// 64 samples runs from 0.0078125 to 0.5. Other channels are left as they were.
void fill(juce::AudioBuffer<float>& buffer, int channel, float value, int numSamples = blockSize)
{
    for (int i = 0; i < numSamples; ++i)
        buffer.setSample(channel, i, value * static_cast<float>(i + 1) / numSamples);
}

// Collects the labels of one direction, 0 for inputs and 1 for outputs, in port order, so
// comparing two lists also checks the order.
std::vector<juce::String> labels(const SignalNode& node, int direction)
{
    std::vector<juce::String> result;
    for (const auto& port : node.getPorts())
        if (port.direction == direction)
            result.push_back(port.label);
    return result;
}
} // namespace

TEST(NodesUtility, PortsOfTheFixedAndUtilityNodes)
{
    struct Case
    {
        // Shared ownership is needed because the braced list below copies its elements into the
        // vector, which a unique_ptr would not allow.
        std::shared_ptr<SignalNode> node;
        std::vector<juce::String> inputs, outputs;
    };
    const std::vector<Case> cases {
        { std::make_shared<PassThroughNode>("master_in", 2, PassThroughNode::OutputOnly), {}, { "Out (Stereo)" } },
        { std::make_shared<PassThroughNode>("master_out", 2, PassThroughNode::InputOnly), { "In (Stereo)" }, {} },
        { std::make_shared<PassThroughNode>("rig_trim", 2, PassThroughNode::InputAndOutput), { "In (Stereo)" }, { "Out (Stereo)" } },
        { std::make_shared<PassThroughNode>("mono", 1, PassThroughNode::InputAndOutput), { "In (Mono)" }, { "Out (Mono)" } },
        { std::make_shared<MixerNode>("util_mixer_a"), { "In 1", "In 2", "In 3" }, { "Sum Out" } },
        { std::make_shared<MultNode>("util_mult_a"), { "In" }, { "Out 1", "Out 2", "Out 3" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.node->getId().toStdString());
        EXPECT_EQ(labels(*c.node, 0), c.inputs);
        EXPECT_EQ(labels(*c.node, 1), c.outputs);

        // Inputs come first, and each direction numbers its ports from 0.
        const auto ports = c.node->getPorts();
        // One counter per direction, indexed by the port's own direction value. The mixer, for
        // example, must give 0, 1, 2 for its inputs and then start again at 0 for its output.
        int expectedIndex[2] = { 0, 0 };
        bool seenOutput = false;
        for (const auto& port : ports)
        {
            EXPECT_EQ(port.kind, 0);
            EXPECT_EQ(port.index, expectedIndex[port.direction]++);
            // The flag latches at the first output, so an input found after it fails the check
            // below.
            seenOutput = seenOutput || port.direction == 1;
            EXPECT_FALSE(seenOutput && port.direction == 0);
        }
    }
}

TEST(NodesUtility, PassThroughAppliesTheEngineRampSharedByChannels)
{
    PassThroughNode node("rig_trim", 2, PassThroughNode::InputAndOutput);
    node.prepare(sampleRate, blockSize);
    juce::MidiBuffer midi;

    juce::SmoothedValue<float> ramp;
    // The step count must be set before the target: with no steps, setTargetValue would jump
    // straight to 1 and there would be no ramp to observe.
    ramp.reset(blockSize); // one block long
    ramp.setCurrentAndTargetValue(0.0f);
    ramp.setTargetValue(1.0f);
    // The node keeps this pointer, so the ramp must outlive its use by process, and changing the
    // ramp later changes the gain without another call here.
    node.setGainRamp(&ramp);

    auto& in = *node.getInputBuffer(0);
    for (int i = 0; i < blockSize; ++i)
    {
        in.setSample(0, i, 1.0f);
        in.setSample(1, i, -0.5f);
    }
    node.process(blockSize, midi, 120.0f, 0.0);

    const auto& out = *node.getOutputBuffer();
    for (int i = 0; i < blockSize; ++i)
    {
        // The smoother advances before it returns a value, so sample 0 gets 1/64 and sample 63
        // gets 1. Both channels share each step: advancing once per channel would leave the right
        // channel at full gain from its first sample.
        const float step = static_cast<float>(i + 1) / blockSize;
        EXPECT_NEAR(out.getSample(0, i), step, 1.0e-6f);
        EXPECT_NEAR(out.getSample(1, i), -0.5f * step, 1.0e-6f);
    }
    EXPECT_FLOAT_EQ(node.getPeakLevel(0), 1.0f);

    // At rest at 0.5 every sample is halved; the peak is the block's own, with no release.
    ramp.setCurrentAndTargetValue(0.5f);
    // Without this the right channel would still hold -0.5, which halves to -0.25 and would beat
    // the 0.2 expected as the peak.
    node.clearInputs();
    fill(in, 0, 0.4f);
    node.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_FLOAT_EQ(out.getSample(0, blockSize - 1), 0.2f);
    EXPECT_FLOAT_EQ(out.getSample(1, blockSize - 1), 0.0f);
    EXPECT_FLOAT_EQ(node.getPeakLevel(0), 0.2f);

    // The bypass flag is stored but changes nothing.
    node.setBypassed(true);
    EXPECT_TRUE(node.isBypassed());
    // The input is not refilled: process leaves it unscaled, so a second pass gives 0.4 x 0.5 =
    // 0.2 again rather than 0.1.
    node.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_FLOAT_EQ(out.getSample(0, blockSize - 1), 0.2f);
}

TEST(NodesUtility, PassThroughSplitBlocksScaleAndMeasureAsLongOnesDo)
{
    // Split host blocks take a pass of their own: every length under it, mono and stereo, with a
    // NaN (scaled through, left out of the peak, zeroed by a gain of 0) and the peak on the right.
    juce::MidiBuffer midi;
    for (const int channels : { 1, 2 })
        for (const float level : { 1.0f, 0.5f, 0.0f })
            for (int length = 1; length < 16; ++length)
            {
                // A new node for each combination keeps the meter of one case out of the next.
                PassThroughNode node("rig_trim", channels, PassThroughNode::InputAndOutput);
                node.prepare(sampleRate, blockSize);
                juce::SmoothedValue<float> ramp;
                ramp.setCurrentAndTargetValue(level);
                node.setGainRamp(&ramp);

                auto& in = *node.getInputBuffer(0);
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                        in.setSample(ch, i, (ch == channels - 1 ? -0.8f : 0.3f) * static_cast<float>(i + 1) / length);
                // At length 1 this replaces the only sample of channel 0, and at length 2 its last
                // one. In mono the expected peak is then 0, or 0.4 times the level.
                in.setSample(0, length / 2, std::numeric_limits<float>::quiet_NaN());
                node.process(length, midi, 120.0f, 0.0);

                float peak = 0.0f;
                const auto& out = *node.getOutputBuffer();
                for (int ch = 0; ch < channels; ++ch)
                    for (int i = 0; i < length; ++i)
                    {
                        const float x = in.getSample(ch, i);
                        // NaN times 0 is still NaN, so the zero gain is spelled out: the node has
                        // to write zeros there, not multiply.
                        const float expected = level == 0.0f ? 0.0f : x * level;
                        if (std::isnan(expected))
                        {
                            // NaN compares unequal even to itself, so it needs its own check, and
                            // it is skipped before the peak is updated.
                            EXPECT_TRUE(std::isnan(out.getSample(ch, i))) << channels << " " << level << " " << length;
                            continue;
                        }
                        EXPECT_EQ(out.getSample(ch, i), expected) << channels << " " << level << " " << length;
                        peak = std::max(peak, std::abs(expected));
                    }
                EXPECT_EQ(node.getPeakLevel(0), peak) << channels << " " << level << " " << length;
                // Mono is left out because its NaN can fall on the last, loudest sample. In stereo
                // the NaN stays in the left channel.
                if (channels == 2 && level != 0.0f)
                {
                    EXPECT_FLOAT_EQ(peak, 0.8f * level); // the right channel's last sample
                }
            }
}

TEST(NodesUtility, BlocksLongerThanPreparedAreSkipped)
{
    juce::MidiBuffer midi;
    PassThroughNode pass("master_in", 2, PassThroughNode::OutputOnly);
    MixerNode mixer("util_mixer");
    MultNode mult("util_mult");

    // Unprepared: empty buffers, every block is skipped and the meters read 0.
    for (SignalNode* node : std::initializer_list<SignalNode*> { &pass, &mixer, &mult })
    {
        node->process(16, midi, 120.0f, 0.0);
        EXPECT_EQ(node->getOutputBuffer()->getNumSamples(), 0);
        EXPECT_EQ(node->getPeakLevel(0), 0.0f);
        EXPECT_EQ(node->getGainReduction(), 1.0f);
    }

    pass.prepare(sampleRate, blockSize);
    fill(*pass.getInputBuffer(0), 0, 0.5f);
    pass.process(blockSize, midi, 120.0f, 0.0);
    const float before = pass.getOutputBuffer()->getSample(0, 3);
    // With silent input, a block that did run would overwrite the old sample 3, which is 0.5 x
    // 4/64 = 0.03125.
    pass.clearInputs();
    pass.process(blockSize + 1, midi, 120.0f, 0.0);
    EXPECT_EQ(pass.getOutputBuffer()->getSample(0, 3), before);
    EXPECT_FLOAT_EQ(pass.getPeakLevel(0), 0.5f);
}

TEST(NodesUtility, MixerSumsItsInputsWithTheirGains)
{
    MixerNode mixer("util_mixer_1");
    mixer.prepare(sampleRate, blockSize);
    juce::MidiBuffer midi;

    // Input 1 gets a gain but no signal, so it adds nothing to the sum checked below.
    mixer.applySettings(juce::JSON::parse(R"({"gain0": 1.0, "gain1": 0.5, "gain2": 2.0})"));
    mixer.clearInputs();
    fill(*mixer.getInputBuffer(0), 0, 0.1f);
    fill(*mixer.getInputBuffer(0), 1, -0.2f);
    fill(*mixer.getInputBuffer(2), 0, 0.3f);
    fill(*mixer.getInputBuffer(2), 1, 0.05f);
    mixer.process(blockSize, midi, 120.0f, 0.0);

    const auto& out = *mixer.getOutputBuffer();
    const auto& in1 = *mixer.getInputBuffer(0);
    const auto& in3 = *mixer.getInputBuffer(2);
    // Traced at the last sample: left is 0.1 + 2 x 0.3 = 0.7 and right is -0.2 + 2 x 0.05 = -0.1.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            EXPECT_FLOAT_EQ(out.getSample(ch, i), in1.getSample(ch, i) + 2.0f * in3.getSample(ch, i));

    // A gain at or below 0.001 drops its input (also a negative one: it does not invert).
    for (const char* json : { R"({"gain1": 0.0005})", R"({"gain1": -1.0})" })
    {
        SCOPED_TRACE(json);
        // Only the named gain changes. Inputs 0 and 2 keep gains of 1 and 2, but their buffers are
        // cleared, so input 1 alone could be heard.
        mixer.applySettings(juce::JSON::parse(json));
        mixer.clearInputs();
        fill(*mixer.getInputBuffer(1), 0, 0.7f);
        mixer.process(blockSize, midi, 120.0f, 0.0);
        // This reads JUCE's cleared flag, which write access drops, so it asks for more than zero
        // samples: the node must leave its output marked as cleared.
        EXPECT_TRUE(out.hasBeenCleared());
    }
}

TEST(NodesUtility, MixerSettingsAndInputIndices)
{
    MixerNode mixer("util_mixer_2");
    // Indices out of range are clamped to the nearest input, so 7 gives input 2 and -1 gives input
    // 0.
    EXPECT_EQ(mixer.getInputBuffer(7), mixer.getInputBuffer(2));
    EXPECT_EQ(mixer.getInputBuffer(-1), mixer.getInputBuffer(0));
    EXPECT_NE(mixer.getInputBuffer(1), mixer.getInputBuffer(0));

    // Unknown keys are ignored, and a missing gain keeps its current value, here the initial 1.
    mixer.applySettings(juce::JSON::parse(R"({"gain1": 0.25, "other": 9})"));
    EXPECT_EQ(mixer.getGain(0), 1.0f);
    EXPECT_EQ(mixer.getGain(1), 0.25f);
    EXPECT_EQ(mixer.getGain(2), 1.0f);

    // A gain beyond any float would be infinite and turn a silent input into NaN (0 x inf): it
    // leaves the gain as it was.
    mixer.applySettings(juce::JSON::parse(R"({"gain0": 1e39, "gain2": -1e39})"));
    EXPECT_EQ(mixer.getGain(0), 1.0f);
    EXPECT_EQ(mixer.getGain(2), 1.0f);

    // These are valid JSON but not objects. Gain 1 stands at 0.25 from above, so a fallback to the
    // defaults would show as well.
    for (const char* notAnObject : { "[0.1, 0.2, 0.3]", "0.5", "\"gain0\"", "null" })
    {
        SCOPED_TRACE(notAnObject);
        mixer.applySettings(juce::JSON::parse(notAnObject));
        EXPECT_EQ(mixer.getGain(0), 1.0f);
        EXPECT_EQ(mixer.getGain(1), 0.25f);
        EXPECT_EQ(mixer.getGain(2), 1.0f);
    }
}

TEST(NodesUtility, MeterAttacksAtOnceAndReleasesOncePerBlock)
{
    MixerNode mixer("util_mixer_meter");
    mixer.prepare(sampleRate, blockSize);
    juce::MidiBuffer midi;
    // A time constant of 0.2 s is 9600 samples, which gives a coefficient of about 0.999896.
    const double release = std::exp(-1.0 / (0.2 * sampleRate));
    EXPECT_DOUBLE_EQ(mixer.getReleaseCoefficient(), release);

    mixer.clearInputs();
    mixer.getInputBuffer(0)->setSample(0, 10, 0.8f);
    mixer.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_FLOAT_EQ(mixer.getPeakLevel(0), 0.8f);

    // Silence: the envelope falls by the coefficient once per block, whatever the block length.
    float expected = 0.8f;
    int blocks = 0;
    // Falling from 0.8 to 0.005 is a ratio of 160, and ln 160 x 9600 gives roughly 48,700 blocks.
    while (expected >= 0.005f)
    {
        mixer.clearInputs();
        mixer.process(blocks % 2 == 0 ? blockSize : 3, midi, 120.0f, 0.0);
        // Rounding to float after every step follows the node's envelope. Over this many steps a
        // value kept in double could drift past the few units in the last place that the
        // comparison allows.
        expected = static_cast<float>(expected * release);
        ++blocks;
        // The last step falls below 0.005, where the meter publishes 0, so it is checked after the
        // loop instead.
        if (expected >= 0.005f)
        {
            ASSERT_FLOAT_EQ(mixer.getPeakLevel(0), expected) << "block " << blocks;
        }
    }
    EXPECT_EQ(mixer.getPeakLevel(0), 0.0f);
    EXPECT_GT(blocks, 40000); // about 5 s of 64-sample blocks at 48 kHz before it reaches 0.005

    // A block peak below 0.001 counts as silence; a louder block is taken at once.
    mixer.clearInputs();
    mixer.getInputBuffer(0)->setSample(1, 0, 0.0009f);
    mixer.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_EQ(mixer.getPeakLevel(0), 0.0f);
    mixer.clearInputs();
    mixer.getInputBuffer(0)->setSample(1, 0, 0.004f);
    mixer.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_EQ(mixer.getPeakLevel(0), 0.0f); // envelope 0.004 is published as 0
    mixer.clearInputs();
    mixer.getInputBuffer(0)->setSample(1, 0, 0.3f);
    mixer.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_FLOAT_EQ(mixer.getPeakLevel(0), 0.3f);
}

TEST(NodesUtility, MultCarriesTheSumOfItsSourcesOnEveryOutput)
{
    MultNode mult("util_mult_1");
    mult.prepare(sampleRate, blockSize);
    juce::MidiBuffer midi;

    // The graph sums two sources into the one input buffer.
    juce::AudioBuffer<float> a(2, blockSize), b(2, blockSize);
    for (int ch = 0; ch < 2; ++ch)
    {
        fill(a, ch, 0.25f);
        fill(b, ch, -0.5f);
    }
    // The sources are added onto whatever the buffer holds, so it has to be cleared first.
    mult.clearInputs();
    auto* in = mult.getInputBuffer(0);
    for (int ch = 0; ch < 2; ++ch)
    {
        in->addFrom(ch, 0, a, ch, 0, blockSize);
        in->addFrom(ch, 0, b, ch, 0, blockSize);
    }
    mult.process(blockSize, midi, 120.0f, 0.0);

    auto* out = mult.getOutputBuffer();
    // The output is the input buffer itself, so clearing the inputs also wipes the output.
    EXPECT_EQ(out, in);
    for (int i = 0; i < blockSize; ++i)
        EXPECT_FLOAT_EQ(out->getSample(1, i), a.getSample(1, i) + b.getSample(1, i));
    // The last sample is 0.25 - 0.5 = -0.25, and the meter reports its magnitude. The port index
    // makes no difference, since the outputs carry one signal.
    EXPECT_FLOAT_EQ(mult.getPeakLevel(2), 0.25f);
    EXPECT_EQ(mult.getPeakLevel(0), mult.getPeakLevel(1));
}
