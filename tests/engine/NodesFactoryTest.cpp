/*
 * Pins the call form of each listed module at compile time, then runs every node of the rig
 * through silence, non-finite samples and changing block sizes. Each test builds its own rig for
 * one sample rate and largest block, and gives every node a new Feeder. The Feeder fills input 0
 * and processes one block, after which outputPeak reads the result from the output buffer. Nodes
 * keep their state between blocks, so the order of the blocks within a test matters.
 */
#include "support/NodesFactoryRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Kordo::Engine;

// The wrappers learn each module's call form from its process signature; these are the forms the
// engine's node table needs.
static_assert(ModuleTraits<Kordo::DSP::SourceProfiler>::callForm == ModuleCallForm::stereo);
// A process signature that changes its form stops the build here, before any node runs with it.
static_assert(ModuleTraits<Kordo::DSP::NoiseGate>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::NoiseGate>::reportsGateGain);
static_assert(ModuleTraits<Kordo::DSP::PitchShifterPedal>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::TurboSynth>::callForm == ModuleCallForm::stereoTimed);
static_assert(ModuleTraits<Kordo::DSP::WahPedal>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::BoostPedal>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::FuzzPedal>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::OverdrivePedal>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::ParametricPreamp>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::PowerAmpSimulator>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<juce::dsp::Chorus<float>>::callForm == ModuleCallForm::context);
static_assert(ModuleTraits<juce::dsp::Phaser<float>>::callForm == ModuleCallForm::context);
static_assert(ModuleTraits<Kordo::DSP::FlangerPedal>::callForm == ModuleCallForm::context);
static_assert(ModuleTraits<Kordo::DSP::TremoloPedal>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::StereoDelay>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::StereoReverb>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::OutputLimiter::Processor>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::SubOctavePedal>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::VocalFormantFilter>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<Kordo::DSP::ResonanceTamer>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<Kordo::DSP::MicroPitchDoubler>::callForm == ModuleCallForm::stereo);

namespace
{
// Used for preparing the rigs and for the Feeder's phase step; the two must agree or the sine is
// no longer 220 Hz.
constexpr double rate = 48000.0;
juce::MidiBuffer midi;

/** Feeds every channel of the node's input with a 220 Hz sine (or silence) and processes. */
struct Feeder
{
    // Carried from one run to the next so that the sine continues across block borders. Starting
    // at 0 each time would put a jump into most blocks.
    double phase = 0.0;

    void run(SignalNode& node, int numSamples, float amplitude)
    {
        // Removes the previous block's input; with amplitude 0 this clearing is itself the
        // silence.
        node.clearInputs();
        auto& in = *node.getInputBuffer(0);
        if (amplitude != 0.0f)
            for (int i = 0; i < numSamples; ++i)
            {
                const auto v = static_cast<float>(amplitude * std::sin(phase));
                // About 0.0288 radians per sample, or roughly 218 samples per cycle.
                phase += 2.0 * 3.141592653589793 * 220.0 / rate;
                for (int ch = 0; ch < in.getNumChannels(); ++ch)
                    in.setSample(ch, i, v);
            }
        node.process(numSamples, midi, 120.0f, 0.0);
    }
};

float outputPeak(SignalNode& node, int numSamples)
{
    auto& out = *node.getOutputBuffer();
    float peak = 0.0f;
    for (int ch = 0; ch < out.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = out.getSample(ch, i);
            // std::max(peak, NaN) returns peak and would hide the bad sample. Infinity instead
            // fails both the upper limits and the isfinite checks of the callers.
            if (! std::isfinite(v))
                return std::numeric_limits<float>::infinity();
            peak = std::max(peak, std::abs(v));
        }
    return peak;
}
} // namespace

TEST(NodesFactory, EveryNodeKeepsSilenceSilent)
{
    NodesFactoryRig rig(rate, 512);
    for (auto& node : rig.nodes)
    {
        SCOPED_TRACE(node->getId().toStdString());
        Feeder feeder;
        float worst = 0.0f;
        // 100 blocks of 512 samples are about 1.07 s, which gives slowly growing noise or offsets
        // time to show.
        for (int block = 0; block < 100; ++block)
        {
            feeder.run(*node, 512, 0.0f);
            worst = std::max(worst, outputPeak(*node, 512));
        }
        // The output may carry a residue below -120 dB relative to 1.0, but the peak level must be
        // exactly zero.
        EXPECT_LT(worst, 1.0e-6f);
        EXPECT_EQ(node->getPeakLevel(0), 0.0f);
    }
}

TEST(NodesFactory, EveryNodeRecoversFromNonFiniteInput)
{
    NodesFactoryRig rig(rate, 512);
    for (auto& node : rig.nodes)
    {
        SCOPED_TRACE(node->getId().toStdString());
        Feeder feeder;
        float before = 0.0f;
        // Runs for about half a second and keeps only the last block's peak, so start-up behaviour
        // does not enter the reference.
        for (int block = 0; block < 50; ++block)
        {
            feeder.run(*node, 512, 0.1f);
            before = outputPeak(*node, 512);
        }

        // Filled by hand because the Feeder writes finite values only. Of the 512 samples in a
        // channel 171 are NaN, 171 infinite and 170 are 0.1.
        node->clearInputs();
        auto& in = *node->getInputBuffer(0);
        for (int ch = 0; ch < in.getNumChannels(); ++ch)
            for (int i = 0; i < 512; ++i)
                in.setSample(ch, i, i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                                : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.1f));
        node->process(512, midi, 120.0f, 0.0);
        // The utility nodes are plain copies and sums; every node that runs a module removes
        // non-finite samples.
        const auto id = node->getId();
        // rig_trim lacks the util_ prefix and has to be named. The nodes left out here must still
        // recover in the loop below.
        if (! id.startsWith("util_") && id != "rig_trim")
        {
            EXPECT_TRUE(std::isfinite(outputPeak(*node, 512)));
            EXPECT_TRUE(std::isfinite(node->getPeakLevel(0)));
        }

        float after = 0.0f;
        for (int block = 0; block < 94; ++block) // about a second
        {
            feeder.run(*node, 512, 0.1f);
            after = outputPeak(*node, 512);
            ASSERT_TRUE(std::isfinite(after)) << "block " << block;
        }
        // The comparison is strict, so a node that was silent from the start (0 against 0) fails
        // as well.
        EXPECT_GT(after, 0.5f * before) << "the node must sound again, not stay silent";
    }
}

TEST(NodesFactory, EveryNodeTakesAnyBlockSizeUpToThePreparedOne)
{
    NodesFactoryRig rig(rate, 20000);
    for (auto& node : rig.nodes)
    {
        SCOPED_TRACE(node->getId().toStdString());
        Feeder feeder;
        // The sizes run up to exactly the prepared maximum, with odd ones among them, and then
        // drop back to 1 and 17 to show that a large block leaves nothing behind that upsets a
        // small one.
        for (int n : { 1, 2, 3, 64, 441, 4096, 19999, 20000, 1, 17 })
        {
            feeder.run(*node, n, 0.3f);
            ASSERT_TRUE(std::isfinite(outputPeak(*node, n))) << n;
        }
    }
}
