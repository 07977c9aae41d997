/*
 * Plays sine tones through a dynamic equaliser node and compares the output level, envelope and
 * gain with a fixed cutting rule. makeNode prepares a node and sets its bypass state; runTone then
 * feeds it block by block and collects the left output. Cuts are measured over the second half of
 * a tone, when the gain has had time to settle.
 */
#include "dsp/amp/DynamicEqNode.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <memory>

using Kordo::Engine::DynamicEqNode;

namespace
{
constexpr double rate = 48000.0;

/** Runs the same tone on both channels through the node in 512-sample blocks. */
std::vector<float> runTone(DynamicEqNode& node, const std::vector<float>& tone)
{
    std::vector<float> out(tone.size());
    juce::MidiBuffer midi;
    for (size_t start = 0; start < tone.size(); start += 512)
    {
        // The last block may be short: 9600 samples make 18 full blocks and one of 384.
        const int n = static_cast<int>(std::min<size_t>(512, tone.size() - start));
        node.clearInputs();
        for (int ch = 0; ch < 2; ++ch)
            node.getInputBuffer(0)->copyFrom(ch, 0, tone.data() + start, n);
        node.process(n, midi, 120.0f, 0.0);
        std::copy(node.getOutputBuffer()->getReadPointer(0), node.getOutputBuffer()->getReadPointer(0) + n,
                  out.begin() + static_cast<long>(start));
    }
    return out;
}

std::unique_ptr<DynamicEqNode> makeNode(bool bypassed)
{
    auto node = std::make_unique<DynamicEqNode>();
    node->prepare(rate, 512);
    node->setBypassed(bypassed);
    return node;
}
} // namespace

TEST(DynamicEqNodeBuilt, StartsBypassedAndPassesItsInput)
{
    auto node = std::make_unique<DynamicEqNode>();
    EXPECT_TRUE(node->isBypassed());
    node->prepare(rate, 512);
    EXPECT_TRUE(node->isBypassed());

    const auto tone = ampdyn::sine(150.0, rate, 9600, 0.9f);
    EXPECT_EQ(runTone(*node, tone), tone);
    EXPECT_EQ(node->getGainReduction(), 1.0f);
    // The closing 384-sample block still holds a whole 320-sample period of 150 Hz, so it contains
    // the 0.9 crest.
    EXPECT_GT(node->getPeakLevel(0), 0.85f);
    EXPECT_EQ(node->getId(), "dyn_eq");
    EXPECT_EQ(node->getPorts().size(), 2u);
}

TEST(DynamicEqNodeSound, CutsTheBandByOneAndAHalfDbPerDbOverTheThreshold)
{
    // Amplitudes chosen so the envelope (sum of both channels' band levels) settles near -20 dB
    // and -10 dB: 4 and 14 dB over -24 dB, so 6 dB and the full 12 dB range of cut.
    struct Case
    {
        float amplitude;
        double envelopeDb;
    };
    for (const auto& c : { Case { 0.067f, -20.0 }, Case { 0.21f, -10.0 } })
    {
        SCOPED_TRACE(c.envelopeDb);
        auto node = makeNode(false);
        const auto tone = ampdyn::sine(150.0, rate, 96000, c.amplitude);
        const auto out = runTone(*node, tone);
        const double envelopeDb = ampdyn::toDb(node->getEnvelope());
        ASSERT_NEAR(envelopeDb, c.envelopeDb, 1.0);

        // Uses the measured envelope, so its 1 dB tolerance does not widen the cut's. At -10 dB
        // the slope alone would give 14 * 1.5 = 21 dB, which the range limits to 12.
        const double expectedCut = std::min(12.0, (envelopeDb + 24.0) * 1.5);
        const double changeDb = ampdyn::toDb(ampdyn::rms(out, 48000, 96000) / ampdyn::rms(tone, 48000, 96000));
        EXPECT_NEAR(changeDb, -expectedCut, 0.75);
        EXPECT_NEAR(node->getGainReduction(), std::pow(10.0, -expectedCut / 20.0), 0.1);
    }
}

TEST(DynamicEqNodeSound, TonesAwayFromTheBandPassAlmostUnchanged)
{
    auto node = makeNode(false);
    // More than twice the 0.21 that earns the full cut at 150 Hz, so only the frequency can keep
    // this tone from being cut.
    const auto tone = ampdyn::sine(2000.0, rate, 48000, 0.5f);
    const auto out = runTone(*node, tone);
    EXPECT_GT(ampdyn::toDb(ampdyn::rms(out, 24000, 48000) / ampdyn::rms(tone, 24000, 48000)), -1.0);
}
