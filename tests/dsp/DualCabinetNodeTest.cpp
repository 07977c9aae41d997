/*
 * Checks the two-slot cabinet node from outside: settings and responses go in, signals run
 * through, and the output, peak meter, flags and log lines are compared with worked values. The
 * mix behind most expectations is 0.5 times the sum of the slots, each weighted by its pan, its
 * level and its share of the blend, 1 - blend for slot 0 and blend for slot 1. Settings stored
 * before prepare apply from the first sample, while level and blend changes made later glide, so
 * several tests run silence or a spare pass before they measure. Loaded responses are awaited with
 * a polling helper instead of being expected in the next block.
 */
#include "dsp/amp/DualCabinetNode.h"
#include "engine/SampleBits.h"
#include "tests/dsp/CabinetTestKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace
{
using Kordo::Engine::DualCabinetNode;
using Kordo::Engine::sameBits;

// Fixed gain that stays in the path even when the node is bypassed, so it is a factor in every
// expected level below.
constexpr float halfPad = 0.5f;
// Pan 0 puts the angle at a quarter of pi, so each channel gets cos(pi/4) = 0.7071. Together with
// the pad, a centred slot at level 1 and full blend share passes 0.5 x 0.7071 = 0.35355.
const float centrePan = std::cos(juce::MathConstants<float>::halfPi * 0.5f); // 0.7071

std::unique_ptr<DualCabinetNode> activeDualCab(double sampleRate, int blockSize)
{
    auto node = std::make_unique<DualCabinetNode>();
    // A new node starts bypassed, and in that state it would only pad the input, leaving out pan,
    // level and blend.
    node->setBypassed(false);
    node->prepare(sampleRate, blockSize);
    return node;
}

// Sets a slot's microphone the way the engine's node settings do.
void setMic(DualCabinetNode& node, int slot, int type, float tilt, float distance)
{
    // The slot indexes the arrays directly with no range check here, so callers must pass 0 or 1.
    node._micType[static_cast<size_t>(slot)] = type;
    node._micTilt[static_cast<size_t>(slot)] = tilt;
    node._micDistance[static_cast<size_t>(slot)] = distance;
    // Comes last so that the filters are updated when type, tilt and distance all hold their new
    // values.
    node.updateMicFilters(slot);
}

juce::File impulseFile(const cab_kit::TempFolder& folder, const juce::String& name, float value, double sampleRate)
{
    // Both channels get a single sample, so the response has no tail: it can only scale the
    // signal, and a negative value also flips its sign.
    return cab_kit::writeWav(folder.file(name), { { value }, { value } }, sampleRate);
}

class DualCabinetNodeTest : public ::testing::Test
{
protected:
    // The fixture is built before the test body runs, so the recorder already exists when a test
    // creates its node and can catch the constructor's log lines.
    cab_kit::LogRecorder log;
    cab_kit::TempFolder folder;
};
} // namespace

TEST_F(DualCabinetNodeTest, StartsBypassedPassingHalfTheInput)
{
    DualCabinetNode node;
    EXPECT_TRUE(node.isBypassed());
    node.prepare(44100.0, 512);
    // 1500 samples in blocks of 512 end with a short block of 476, so a partly filled block is
    // covered too.
    const auto left = pedal_kit::noise(1500, 1.0f, 1);
    const auto right = pedal_kit::noise(1500, 1.0f, 2);
    const auto out = cab_kit::run(node, left, right, 512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // Exact equality is fair because halving a normal float only lowers its exponent. The
        // factor is 0.5 and not 0.35355: the pan law plays no part while bypassed.
        ASSERT_EQ(out.left[i], halfPad * left[i]);
        ASSERT_EQ(out.right[i], halfPad * right[i]);
    }
    EXPECT_EQ(node.getLatencySamples(), 0);
}

TEST_F(DualCabinetNodeTest, SwitchedOffOneSampleBlocksPadAndMeterAsLongBlocks)
{
    // The switched-off node's 1-sample pass against its general path (a 64-sample block), bit for
    // bit: non-finite values, products below the normal range (the general path flushes them) and
    // signed zeros must come out and be metered the same. The caller sets no denormal mode here.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float tiny = std::numeric_limits<float>::min(); // smallest normal: half of it is not
    // Still subnormal after halving, so this value starts and ends below the normal range, whereas
    // `tiny` only drops below it through the pad.
    const float denormal = std::numeric_limits<float>::denorm_min() * 1000.0f;
    // The values sit on both sides of each limit: 2 x tiny halves to exactly the smallest normal
    // and must survive, tiny halves to a subnormal, and 3.0e38 is close to the largest float.
    const std::vector<std::pair<float, float>> samples {
        { 0.25f, -0.75f }, { nan, 0.5f }, { 0.5f, -inf }, { inf, nan }, { denormal, 0.5f }, { 0.5f, -tiny },
        { 2.0f * tiny, -2.0f * tiny }, { -0.0f, 0.0f }, { 0.0f, -0.0f }, { 3.0e38f, -1.0e-30f }, { 1.0f, 1.0f },
    };
    std::vector<float> left, right;
    for (const auto& [l, r] : samples)
    {
        left.push_back(l);
        right.push_back(r);
    }
    DualCabinetNode whole, single;
    whole.prepare(48000.0, 64);
    single.prepare(48000.0, 512);
    // All pairs go through in one call, which gives the reference for the one-sample calls below.
    const auto expected = cab_kit::processBlock(whole, left.data(), right.data(), static_cast<int>(left.size()));
    for (size_t i = 0; i < samples.size(); ++i)
    {
        const auto out = cab_kit::processBlock(single, &left[i], &right[i], 1);
        // Compared by bits because == would take -0.0 and 0.0 as equal and would reject a NaN even
        // against itself.
        EXPECT_TRUE(sameBits(out.left[0], expected.left[i])) << "sample " << i;
        EXPECT_TRUE(sameBits(out.right[0], expected.right[i])) << "sample " << i;
        // The meter reads the louder padded channel of this one block: 0.25 and -0.75 come out as
        // 0.125 and -0.375 and read 0.375. Nothing is held from earlier blocks, or the last pair
        // could not read 0.5 straight after 3.0e38.
        EXPECT_EQ(single.getPeakLevel(0), std::max(std::abs(expected.left[i]), std::abs(expected.right[i]))) << "sample " << i;
    }

    // A cleared input gives silence and a zero reading.
    single.clearInputs();
    juce::MidiBuffer midi;
    single.process(1, midi, 120.0f, 0.0);
    EXPECT_EQ(single.getPeakLevel(0), 0.0f);
    EXPECT_EQ(single.getOutputBuffer()->getSample(0, 0), 0.0f);
    EXPECT_EQ(single.getOutputBuffer()->getSample(1, 0), 0.0f);
}

TEST_F(DualCabinetNodeTest, ConstructionDefaultsGiveACentredUnfilteredMix)
{
    // No response, "Flat" at distance 0, pan 0, level 1 on both slots, blend 0.4:
    // 0.5 x 0.7071 x (0.6 + 0.4).
    auto node = activeDualCab(44100.0, 512);
    const auto left = pedal_kit::noise(2048, 1.0f, 3);
    const auto right = pedal_kit::noise(2048, 1.0f, 4);
    const auto out = cab_kit::run(*node, left, right, 512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        // The tolerance covers both the rounded constant 0.35355 and the float rounding of the two
        // slots' sum.
        ASSERT_NEAR(out.left[i], 0.35355f * left[i], 1.0e-5f) << i;
        ASSERT_NEAR(out.right[i], 0.35355f * right[i], 1.0e-5f) << i;
    }

    // "Flat" at distance 0 skips the filters entirely, whatever the tilt.
    setMic(*node, 0, DualCabinetNode::flat, 1.0f, 0.0f);
    // The slots get opposite extremes of tilt, so a filter running in either one would alter the
    // sum.
    setMic(*node, 1, DualCabinetNode::flat, 0.0f, 0.0f);
    const auto tilted = cab_kit::run(*node, left, right, 512);
    EXPECT_EQ(tilted.left, out.left);
}

TEST_F(DualCabinetNodeTest, LevelAndBlendRampOverTwentyMilliseconds)
{
    struct Case
    {
        double sampleRate;
        // 20 ms in samples: 0.02 x 44100 = 882 and 0.02 x 48000 = 960.
        int rampLength;
    };
    for (const auto& c : { Case { 44100.0, 882 }, Case { 48000.0, 960 } })
    {
        // The block is longer than the whole signal (1082 or 1160 samples), so the ramp has to
        // advance per sample inside one block, not once per block.
        auto node = activeDualCab(c.sampleRate, 4096);
        // The 200 samples after the ramp show that the value settles at its target.
        const std::vector<float> ones(static_cast<size_t>(c.rampLength + 200), 1.0f);

        // Slot A's level 1 -> 0: the output falls linearly to slot B's share alone.
        node->setMicLevel(0, 0.0f);
        auto out = cab_kit::run(*node, ones, 4096).left;
        // Slot B's part is 0.35355 x 0.4 = 0.1414 and slot A's is 0.35355 x 0.6 = 0.2121. Halfway
        // down at 44.1 kHz, i = 440, the output should be 0.1414 + 0.1061 = 0.2475.
        const float bShare = halfPad * centrePan * 0.4f;
        const float aShare = halfPad * centrePan * 0.6f;
        // The ramp takes its first step on sample 0, hence i + 1, and reaches the target on sample
        // rampLength - 1.
        for (int i = 0; i < c.rampLength; ++i)
            ASSERT_NEAR(out[static_cast<size_t>(i)], bShare + aShare * (1.0f - static_cast<float>(i + 1) / static_cast<float>(c.rampLength)), 1.0e-5f)
                << "level, sample " << i << " at " << c.sampleRate;
        EXPECT_NEAR(out.back(), bShare, 1.0e-7f);

        // Blend 0.4 -> 1 moves over to slot B only.
        node->setMicLevel(0, 1.0f);
        node->setMicLevel(1, 0.0f);
        // Lets both level ramps finish, so that the blend is the only thing moving in the next
        // run.
        cab_kit::run(*node, ones, 4096);
        node->_blendTarget = 1.0f;
        out = cab_kit::run(*node, ones, 4096).left;
        for (int i = 0; i < c.rampLength; ++i)
        {
            // With slot B silent, only slot A's share 1 - b is heard. At i = 440 and 44.1 kHz, b
            // is 0.7 and the output 0.35355 x 0.3 = 0.1061.
            const float b = 0.4f + 0.6f * static_cast<float>(i + 1) / static_cast<float>(c.rampLength);
            ASSERT_NEAR(out[static_cast<size_t>(i)], halfPad * centrePan * (1.0f - b), 1.0e-5f) << "blend, sample " << i;
        }
        EXPECT_NEAR(out.back(), 0.0f, 1.0e-7f);
    }
}

TEST_F(DualCabinetNodeTest, BlendSelectsSlotsAndPanWeightsTheirChannels)
{
    struct Case
    {
        float blend;
        float pan; // on the selected slot
        // A pan at either end gives one channel the full 1 and the other 0, so a hard-panned slot
        // is louder on its side (0.5) than a centred one (0.35355).
        float expectedLeft, expectedRight;
    };
    // Slot A at level 1, slot B at level 0.5.
    const Case cases[] = {
        { 0.0f, 0.0f, halfPad * centrePan, halfPad * centrePan },
        { 1.0f, 0.0f, halfPad * centrePan * 0.5f, halfPad * centrePan * 0.5f },
        { 0.0f, -1.0f, halfPad, 0.0f },
        { 0.0f, 1.0f, 0.0f, halfPad },
        { 1.0f, -1.0f, halfPad * 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Built by hand because activeDualCab prepares the node at once, and settings made after
        // that would ramp.
        auto node = std::make_unique<DualCabinetNode>();
        node->setBypassed(false);
        node->setMicLevel(1, 0.5f);
        node->setMicPan(c.blend < 0.5f ? 0 : 1, c.pan);
        node->_blendTarget = c.blend;
        node->prepare(44100.0, 512); // settings before prepare take effect without a ramp

        const std::vector<float> ones(512, 1.0f);
        const auto out = cab_kit::run(*node, ones, 512);
        // Sample 0 is the strictest place to look: a ramp from the defaults would still be near
        // its start there.
        EXPECT_NEAR(out.left[0], c.expectedLeft, 1.0e-6f) << "blend " << c.blend << ", pan " << c.pan;
        EXPECT_NEAR(out.right[0], c.expectedRight, 1.0e-6f) << "blend " << c.blend << ", pan " << c.pan;
    }
}

TEST_F(DualCabinetNodeTest, PhaseInvertsTheSlot)
{
    auto node = activeDualCab(44100.0, 512);
    // Only slot A may sound. At the default blend the upright slot B would cancel part of it,
    // leaving -0.6 + 0.4 = -0.2 of the gain.
    node->_blendTarget = 0.0f;
    node->_micPhase[0] = true;
    cab_kit::run(*node, std::vector<float>(1024, 0.0f), 512); // let the blend ramp finish
    const auto input = pedal_kit::noise(512, 1.0f);
    const auto out = cab_kit::run(*node, input, 512);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_NEAR(out.left[i], -halfPad * centrePan * input[i], 1.0e-6f);
}

TEST_F(DualCabinetNodeTest, MicrophoneModelsShapeTheSlot)
{
    struct Case
    {
        int type;
        float tilt, distance;
        double frequency;
        // Decibels added by the microphone stages alone. The measured figure also holds the pad
        // and centre pan, 20 log10(0.35355) = -9.03 dB, which is subtracted before the comparison.
        double expectedDb;
        double tolerance;
    };
    const Case cases[] = {
        { DualCabinetNode::sm57, 0.5f, 0.5f, 4000.0, 3.0, 0.2 },  // presence bell
        { DualCabinetNode::sm57, 0.5f, 0.5f, 30.0, -2.0, 0.3 },   // model low shelf
        { DualCabinetNode::flat, 0.5f, 0.01f, 30.0, 2.94, 0.3 },  // the distance shelf comes in
        { DualCabinetNode::flat, 0.5f, 0.5f, 1000.0, 0.0, 0.05 }, // all stages at 0 dB
        { DualCabinetNode::c414, 0.5f, 0.5f, 18000.0, 3.0, 0.5 }, // bright high shelf
        { DualCabinetNode::r121, 0.5f, 0.5f, 18000.0, -4.0, 0.5 },
        { DualCabinetNode::flat, 1.0f, 0.5f, 18000.0, 6.0, 0.7 }, // tilt: +4 dB model shelf term, +2 dB tilt shelf
    };
    for (const auto& c : cases)
    {
        auto node = activeDualCab(44100.0, 512);
        node->_blendTarget = 0.0f;
        setMic(*node, 0, c.type, c.tilt, c.distance);
        // 1024 samples of silence outlast the 882-sample blend ramp, so slot B has faded out
        // before the gain is measured.
        cab_kit::run(*node, std::vector<float>(1024, 0.0f), 512);
        // Relative to the pad and the centre pan.
        const double gain = cab_kit::sineGainDb(*node, c.frequency, 44100.0, 0.2f) - pedal_kit::toDb(halfPad * centrePan);
        EXPECT_NEAR(gain, c.expectedDb, c.tolerance) << "model " << c.type << " at " << c.frequency << " Hz";
    }
}

TEST_F(DualCabinetNodeTest, LoaderRejectionsChangeNothing)
{
    auto node = activeDualCab(44100.0, 512);
    const auto good = impulseFile(folder, "good.wav", 1.0f, 44100.0);
    node->loadSlotIR(0, good);
    ASSERT_TRUE(node->_irLoaded[0].load());
    // Drops the lines of the successful load, so the checks further down that no load was begun
    // look at the rejected calls only.
    log.clear();

    node->loadSlotIR(2, good);
    EXPECT_TRUE(log.contains("DualCabinetNode::loadSlotIR (File) ERROR: invalid slot 2"));
    // The bytes are a valid file, which leaves the slot number as the only reason to refuse them.
    const auto bytes = cab_kit::readBytes(good);
    node->loadSlotIR(-1, bytes.getData(), bytes.getSize());
    EXPECT_TRUE(log.contains("DualCabinetNode::loadSlotIR (Data) ERROR: invalid slot -1"));

    const auto missing = folder.file("missing.wav");
    node->loadSlotIR(1, missing);
    EXPECT_TRUE(log.contains("DualCabinetNode::loadSlotIR (File) ERROR: File does not exist: " + missing.getFullPathName()));

    // A file that exists but is not audio must not be reported as loaded.
    const auto junk = folder.file("junk.wav");
    junk.replaceWithText("RIFF but not really");
    node->loadSlotIR(1, junk);
    // Tried on the loaded slot as well as the empty one: a failed read must neither set the flag
    // of slot 1 nor clear that of slot 0.
    node->loadSlotIR(0, junk);
    EXPECT_TRUE(log.containsStartingWith("DualCabinetNode::loadSlotIR (File) ERROR: cannot read impulse response"));
    const juce::MemoryBlock garbage("garbage bytes", 13);
    node->loadSlotIR(1, garbage.getData(), garbage.getSize());
    EXPECT_TRUE(log.containsStartingWith("DualCabinetNode::loadSlotIR (Data) ERROR: cannot read impulse response"));

    EXPECT_FALSE(log.containsStartingWith("DualCabinetNode::loadSlotIR (File) - calling loadImpulseResponse"));
    EXPECT_FALSE(log.containsStartingWith("DualCabinetNode::loadSlotIR (Data) - calling loadImpulseResponse"));
    EXPECT_TRUE(node->_irLoaded[0].load());
    EXPECT_FALSE(node->_irLoaded[1].load());

    // Slot A keeps the good response it had.
    node->_blendTarget = 0.0f;
    // With the response in place the expected gain is 0.35355 x 0.125 = 0.0442. Had slot A lost
    // it, the level would stay at 0.35355.
    cab_kit::processUntil(*node, 44100.0, cab_kit::levelNear(halfPad * centrePan * 0.125));
}

TEST_F(DualCabinetNodeTest, LoadingBeforeAndAfterTheFirstPrepare)
{
    const auto fileA = impulseFile(folder, "a.wav", 1.0f, 44100.0);
    const auto bytes = cab_kit::readBytes(impulseFile(folder, "b.wav", -1.0f, 44100.0));

    // Not prepared yet, so the node has no sample rate when the two loads arrive.
    DualCabinetNode node;
    node.setBypassed(false);
    node.loadSlotIR(0, fileA);
    // Data in memory is treated differently from a file: a file path is kept and loaded by
    // prepare, but this load is dropped, so slot 1 is still empty after prepare.
    node.loadSlotIR(1, bytes.getData(), bytes.getSize());
    EXPECT_TRUE(log.contains("DualCabinetNode::loadSlotIR (File) - SR <= 0, deferring IR path: " + fileA.getFullPathName()));
    EXPECT_TRUE(log.contains("DualCabinetNode::loadSlotIR (Data) - SR <= 0, skipping load"));
    EXPECT_FALSE(node._irLoaded[0].load());
    EXPECT_FALSE(node._irLoaded[1].load());

    node.prepare(44100.0, 512);
    EXPECT_TRUE(log.contains("DualCabinetNode::prepare: loading pending IR for slot 0: " + fileA.getFullPathName()));
    EXPECT_TRUE(node._irLoaded[0].load());
    EXPECT_FALSE(node._irLoaded[1].load());

    node._blendTarget = 0.0f;
    cab_kit::processUntil(node, 44100.0, cab_kit::levelNear(halfPad * centrePan * 0.125));

    // Clearing the slot flag (the engine's unload) goes back to the padded input at once.
    node._irLoaded[0] = false;
    const std::vector<float> ones(512, 1.0f);
    // Checking the very first sample shows that the change is immediate: 0.35355 straight away,
    // with no fade from 0.0442.
    EXPECT_NEAR(cab_kit::run(node, ones, 512).left[0], halfPad * centrePan, 1.0e-6f);

    log.clear();
    // Same rate and block size as before, so the inner prepare is skipped, yet the call must still
    // run through to its end.
    node.prepare(44100.0, 512);
    EXPECT_TRUE(log.contains("DualCabinetNode::prepare: skipping inner prepare (spec unchanged)"));
    EXPECT_TRUE(log.contains("DualCabinetNode::prepare - END"));
}

TEST_F(DualCabinetNodeTest, SwappingResponsesWhileRunningCrossfades)
{
    auto node = activeDualCab(44100.0, 512);
    node->_blendTarget = 0.0f;
    node->loadSlotIR(0, impulseFile(folder, "up.wav", 1.0f, 44100.0));
    cab_kit::processUntil(*node, 44100.0, cab_kit::levelNear(halfPad * centrePan * 0.125));

    // The new response is the old one negated, so the gain has to travel from 0.0442 to -0.0442,
    // the hardest change to hide.
    node->loadSlotIR(0, impulseFile(folder, "down.wav", -1.0f, 44100.0));
    std::vector<float> input;
    const auto out = cab_kit::processUntil(*node, 44100.0, cab_kit::inverted(), &input);
    // The output may not jump by more than the input itself does between neighbouring samples, so
    // an abrupt sign flip on a loud sample would show up as an oversized step.
    EXPECT_LE(pedal_kit::largestStep(out), pedal_kit::largestStep(input));
}

TEST_F(DualCabinetNodeTest, NodeDescription)
{
    DualCabinetNode node;
    EXPECT_TRUE(log.contains("DualCabinetNode::Constructor - START"));
    EXPECT_TRUE(log.contains("DualCabinetNode::Constructor - END"));
    EXPECT_EQ(node.getId(), "dual_cab");
    EXPECT_EQ(node.getNumInputs(), 1);
    const auto ports = node.getPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].label, "In (Stereo)");
    EXPECT_EQ(ports[1].label, "Out (Stereo)");
    EXPECT_EQ(ports[1].direction, 1);

    // Out-of-range slots are ignored by the setters.
    node.setMicPan(2, 1.0f);
    node.setMicLevel(-1, 3.0f);
    node.updateMicFilters(5);
    EXPECT_EQ(node._micPan[0].load(), 0.0f);
    EXPECT_EQ(node._micLevel[1].load(), 1.0f);
}

TEST_F(DualCabinetNodeTest, EqualInputChannelsComeOutAsEachChannelWouldAlone)
{
    // Three nodes alike: one fed (x, x), one (x, y), one (y, x). A channel's path never reads the
    // other channel, so the first node's left must equal the second's and its right the third's,
    // bit for bit, while the microphones move, a response fades in and a NaN comes through.
    const int length = 12000;
    auto x = pedal_kit::noise(length, 0.5f, 3);
    const auto y = pedal_kit::noise(length, 0.5f, 4);
    // In the first node the NaN enters both channels, in the other two only the channel carrying
    // x, so it would also reveal a leak from one channel into the other.
    x[7000] = std::numeric_limits<float>::quiet_NaN();
    const auto taps = pedal_kit::noise(300, 0.3f, 5);
    const auto slotA = cab_kit::writeWav(folder.file("a.wav"), { taps, taps }, 44100.0);
    // A one-channel file, unlike slot A's, so both file layouts are covered.
    const auto slotB = cab_kit::writeWav(folder.file("b.wav"), { pedal_kit::noise(200, 0.3f, 6) }, 44100.0);

    std::unique_ptr<DualCabinetNode> nodes[3];
    for (auto& node : nodes)
    {
        node = activeDualCab(44100.0, 512);
        node->loadSlotIR(0, slotA);
        node->loadSlotIR(1, slotB);
        setMic(*node, 1, DualCabinetNode::c414, 0.8f, 0.3f);
    }
    // One row per node, holding its left and right input.
    const std::vector<float>* inputs[3][2] { { &x, &x }, { &x, &y }, { &y, &x } };
    std::vector<cab_kit::Stereo> outputs(3);
    juce::Random random(7);
    bool swapped = false;
    for (int start = 0, n = 0, block = 0; start < length; start += n, ++block)
    {
        // The first 1000 samples go one at a time, then blocks of 1 to 300 follow, cut short at
        // the end of the signal. The size is drawn once per block, outside the node loop, so the
        // three nodes share the same block boundaries.
        n = std::min(start < 1000 ? 1 : 1 + random.nextInt(300), length - start);
        // The && stops before the exchange until sample 9000 is reached, so the flag flips at the
        // first block starting there or later and the swap happens once.
        const bool swap = start >= 9000 && ! std::exchange(swapped, true);
        for (size_t k = 0; k < 3; ++k)
        {
            // Every fifth block moves slot A's tilt, in the order 0, 0.5, 1.0, 0.4 and so on, at
            // the same block for each node.
            if (block % 5 == 0)
                setMic(*nodes[k], 0, DualCabinetNode::sm57, 0.1f * static_cast<float>(block % 11), 0.4f);
            if (swap)
                nodes[k]->loadSlotIR(1, slotA);
            const auto out = cab_kit::processBlock(*nodes[k], inputs[k][0]->data() + start, inputs[k][1]->data() + start, n);
            outputs[k].left.insert(outputs[k].left.end(), out.left.begin(), out.left.end());
            outputs[k].right.insert(outputs[k].right.end(), out.right.begin(), out.right.end());
        }
    }
    for (size_t i = 0; i < static_cast<size_t>(length); ++i)
    {
        // A NaN never equals itself, so this also demands that the one fed in at sample 7000 does
        // not reach the compared outputs.
        ASSERT_EQ(outputs[0].left[i], outputs[1].left[i]) << "sample " << i;
        ASSERT_EQ(outputs[0].right[i], outputs[2].right[i]) << "sample " << i;
    }
}
