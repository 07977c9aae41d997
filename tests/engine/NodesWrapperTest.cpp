/*
 * Exercises the wrappers that turn a DSP module into a graph node, one running at the host rate
 * and one oversampled, and the factory that picks between them. Small fake modules with different
 * process signatures record what they are handed, so a test writes the node's input, runs a block,
 * and then checks both the node's output and the module's fields. The wrappers take modules by raw
 * pointer and the tests own them, so each module is declared before its node and outlives it.
 * Non-finite samples, single-sample blocks, bypass and unprepared nodes get checks of their own.
 */
#include "dsp/amp/NoiseGate.h"
#include "engine/NodeFactory.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Kordo::Engine;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 32;
constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

/** Small stand-ins, one per call form, that record what the wrapper hands them. */
struct FakeMono
{
    void prepare(double rate) { preparedRate = rate; }
    void reset() { ++resets; }
    // Doubling makes the number of passes visible: a module run twice over the same samples would
    // give four times the input.
    void process(float* samples, int n)
    {
        lastCount = n;
        for (int i = 0; i < n; ++i)
            samples[i] *= 2.0f;
    }
    double preparedRate = 0.0;
    int resets = 0;
    // Stays 0 until process runs, which is how the tests tell that a block was skipped.
    int lastCount = 0;
};

// Has no prepare at all, which the wrapper must accept. The two channels move in opposite
// directions, so swapped pointers would show in the output.
struct FakeStereo
{
    void reset() {}
    void process(float* left, float* right, int n)
    {
        rightWasNull = right == nullptr;
        for (int i = 0; i < n; ++i)
        {
            left[i] += 1.0f;
            if (right != nullptr)
                right[i] -= 1.0f;
        }
    }
    bool rightWasNull = false;
};

// Leaves the audio alone and keeps the last arguments, so a test can compare them with what it
// passed to the node.
struct FakeTimed
{
    void reset() {}
    void process(float* left, float* right, int n, const ParameterSnapshot* s, float tempo, double position)
    {
        juce::ignoreUnused(left, right, n);
        snapshot = s;
        bpm = tempo;
        ppq = position;
    }
    const ParameterSnapshot* snapshot = nullptr;
    float bpm = 0.0f;
    double ppq = 0.0;
};

// Takes JUCE's spec and context types. The block is a view of the wrapper's samples, so inverting
// it changes the audio in place.
struct FakeContext
{
    void prepare(const juce::dsp::ProcessSpec& s) { spec = s; }
    void reset() {}
    void process(const juce::dsp::ProcessContextReplacing<float>& context)
    {
        auto& block = context.getOutputBlock();
        channels = block.getNumChannels();
        samples = block.getNumSamples();
        block.multiplyBy(-1.0f);
    }
    juce::dsp::ProcessSpec spec {};
    size_t channels = 0, samples = 0;
};

/** A module the engine prepares: the wrapper must not call this prepare. */
struct FakeEnginePrepared
{
    // Takes two arguments, unlike the one-argument and ProcessSpec forms above, which the wrapper
    // does call.
    void prepare(int, double) { ++prepares; }
    void reset() {}
    void process(float*, int) {}
    int prepares = 0;
};

/** Blows up: writes non-finite samples. */
struct FakeExploding
{
    void reset() {}
    void process(float* samples, int n)
    {
        // The input is never read, so any finite output must come from the wrapper's scrub. Even
        // samples are NaN and odd ones -Inf, which covers both kinds from two samples on.
        for (int i = 0; i < n; ++i)
            samples[i] = (i % 2 == 0) ? quietNan : -inf;
    }
};

// Shared by the tests here because process needs one; nothing adds events to it.
juce::MidiBuffer midi;

// Channel 0 rises by the scale per sample and the others get -0.5 times that, so channels cannot
// be mistaken for each other. With the default scale, sample 3 is 0.04 on the left and -0.02 on
// the right.
void ramp(juce::AudioBuffer<float>& buffer, int numSamples, float scale = 0.01f)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample(ch, i, scale * static_cast<float>(i + 1) * (ch == 0 ? 1.0f : -0.5f));
}
} // namespace

// The call form is worked out at compile time from the module type, so a wrong choice stops the
// build instead of failing a test.
static_assert(ModuleTraits<FakeMono>::callForm == ModuleCallForm::mono);
static_assert(ModuleTraits<FakeStereo>::callForm == ModuleCallForm::stereo);
static_assert(ModuleTraits<FakeTimed>::callForm == ModuleCallForm::stereoTimed);
static_assert(ModuleTraits<FakeContext>::callForm == ModuleCallForm::context);
// A module whose process takes left and right pointers does not run inside the oversampled
// wrapper, which then only resamples.
static_assert(! ModuleTraits<FakeStereo>::runsOversampled && ModuleTraits<FakeContext>::runsOversampled);

TEST(NodesWrapper, GenericCallFormsReachTheModule)
{
    {
        SCOPED_TRACE("mono form on two channels copies channel 0 over channel 1");
        FakeMono module;
        GenericNodeWrapper<FakeMono> node(&module, nullptr, "boost", 2);
        node.prepare(sampleRate, blockSize);
        EXPECT_EQ(module.preparedRate, sampleRate);
        // Channel 1 starts at -0.005 x (i + 1). Had it been doubled on its own it would read -0.01
        // x (i + 1), not the copy of channel 0 expected below.
        ramp(*node.getInputBuffer(0), blockSize);
        node.process(blockSize, midi, 120.0f, 0.0);
        for (int i = 0; i < blockSize; ++i)
        {
            EXPECT_FLOAT_EQ(node.getOutputBuffer()->getSample(0, i), 0.02f * (i + 1));
            EXPECT_FLOAT_EQ(node.getOutputBuffer()->getSample(1, i), 0.02f * (i + 1));
        }
    }
    {
        SCOPED_TRACE("stereo form on one channel gets no right channel");
        FakeStereo module;
        GenericNodeWrapper<FakeStereo> mono(&module, nullptr, "wah", 1);
        mono.prepare(sampleRate, blockSize);
        // No input is written, so the node processes the silence left by prepare and the module's
        // offset of 1 is all that comes out.
        mono.process(blockSize, midi, 120.0f, 0.0);
        EXPECT_TRUE(module.rightWasNull);
        EXPECT_FLOAT_EQ(mono.getOutputBuffer()->getSample(0, 5), 1.0f);

        GenericNodeWrapper<FakeStereo> stereo(&module, nullptr, "tremolo", 2);
        stereo.prepare(sampleRate, blockSize);
        stereo.process(blockSize, midi, 120.0f, 0.0);
        // Both nodes drive the same module, so the flag set by the mono node has to be overwritten
        // here.
        EXPECT_FALSE(module.rightWasNull);
        EXPECT_FLOAT_EQ(stereo.getOutputBuffer()->getSample(1, 5), -1.0f);
    }
    {
        SCOPED_TRACE("the synthesizer's form receives the snapshot, the tempo and the position");
        FakeTimed module;
        auto snapshot = std::make_unique<ParameterSnapshot>();
        GenericNodeWrapper<FakeTimed> node(&module, snapshot.get(), "synth", 2);
        node.prepare(sampleRate, blockSize);
        node.process(blockSize, midi, 97.5f, 12.25);
        EXPECT_EQ(module.snapshot, snapshot.get());
        EXPECT_EQ(module.bpm, 97.5f);
        EXPECT_EQ(module.ppq, 12.25);
    }
    {
        SCOPED_TRACE("context form over every channel and only the block's samples");
        FakeContext module;
        GenericNodeWrapper<FakeContext> node(&module, nullptr, "chorus", 2);
        // Prepared for 128 samples but run with 32: the spec must carry the maximum, while the
        // context covers just the current block.
        node.prepare(sampleRate, 4 * blockSize);
        EXPECT_EQ(module.spec.sampleRate, sampleRate);
        EXPECT_EQ(module.spec.maximumBlockSize, 4u * blockSize);
        EXPECT_EQ(module.spec.numChannels, 2u);
        ramp(*node.getInputBuffer(0), blockSize);
        node.process(blockSize, midi, 120.0f, 0.0);
        EXPECT_EQ(module.channels, 2u);
        EXPECT_EQ(module.samples, static_cast<size_t>(blockSize));
        // The right channel's sample 3 goes in as -0.5 x 0.04 = -0.02 and comes out inverted.
        EXPECT_FLOAT_EQ(node.getOutputBuffer()->getSample(1, 3), 0.5f * 0.04f);
    }
    {
        SCOPED_TRACE("a module the engine prepares is left alone");
        FakeEnginePrepared module;
        GenericNodeWrapper<FakeEnginePrepared> node(&module, nullptr, "profiler", 1);
        node.prepare(sampleRate, blockSize);
        EXPECT_EQ(module.prepares, 0);
    }
}

TEST(NodesWrapper, GenericScrubsNonFiniteSamplesBypassedOrNot)
{
    FakeExploding module;
    GenericNodeWrapper<FakeExploding> node(&module, nullptr, "pitch", 2);
    node.prepare(sampleRate, blockSize);
    // These references stay in use for the whole test, which is possible because the node is not
    // prepared again.
    auto& in = *node.getInputBuffer(0);
    auto& out = *node.getOutputBuffer();

    // Running, the module's NaN and Inf become 0.
    ramp(in, blockSize);
    node.process(blockSize, midi, 120.0f, 0.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(out.getSample(0, i), 0.0f);

    // Bypassed, the input passes unchanged except that its non-finite samples become 0, and the
    // meter follows the output.
    node.setBypassed(true);
    node.clearInputs();
    ramp(in, blockSize);
    // One bad value on the left and two on the right, each at a different index, show that a scrub
    // touches just its own sample and channel.
    in.setSample(0, 3, quietNan);
    in.setSample(1, 4, -inf);
    in.setSample(1, 5, inf);
    node.process(blockSize, midi, 120.0f, 0.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
        {
            const bool wasNonFinite = (ch == 0 && i == 3) || (ch == 1 && (i == 4 || i == 5));
            // The comparison is exact, so bypass may not scale or filter the finite samples.
            ASSERT_EQ(out.getSample(ch, i), wasNonFinite ? 0.0f : in.getSample(ch, i)) << ch << " " << i;
        }
    // The last left sample, 0.32, is the loudest, as the right channel reaches only 0.16. A NaN or
    // infinity let into the meter would spoil this value.
    EXPECT_FLOAT_EQ(node.getPeakLevel(0), 0.01f * blockSize);

    // A one-sample block (hosts splitting at every sample), bypassed and then running.
    node.clearInputs();
    in.setSample(0, 0, -inf);
    in.setSample(1, 0, -0.7f);
    // Only sample 0 counts now. The scrubbed left sample adds nothing, and the right one lifts the
    // meter from 0.32 to 0.7 at once.
    node.process(1, midi, 120.0f, 0.0);
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    EXPECT_EQ(out.getSample(1, 0), -0.7f);
    EXPECT_FLOAT_EQ(node.getPeakLevel(0), 0.7f);
    node.setBypassed(false);
    // The module replaces the single sample with NaN on both channels, so zeros here come from the
    // scrub and not from the input.
    node.process(1, midi, 120.0f, 0.0);
    EXPECT_EQ(out.getSample(0, 0), 0.0f);
    EXPECT_EQ(out.getSample(1, 0), 0.0f);
}

namespace
{
/** Feeds one node single-sample blocks and another the same samples twice over in two-sample
    blocks, which the longer path runs: for a module without state each sample, its scrub and the
    meter (one peak per block either way) must come out alike, bypassed or not. */
template <typename Module>
void expectOneSampleBlocksMatchTheLongerPath(int channels)
{
    struct Case
    {
        float left, right;
        // When set, the buffer is cleared after the samples are written, so the node sees silence
        // that also carries JUCE's cleared flag.
        bool cleared;
    };
    const Case cases[] = { { 0.25f, -0.5f, false }, { quietNan, 0.3f, false }, { -inf, -0.0f, false },
                           { inf, quietNan, false }, { -0.0f, 0.0f, false }, { 0.7f, 0.1f, true },
                           { 0.001f, -0.002f, false } };
    for (const bool bypassed : { false, true })
    {
        // Each node has its own module, and both are new for each bypass setting, so the two paths
        // start from the same state.
        Module oneModule, twoModule;
        GenericNodeWrapper<Module> one(&oneModule, nullptr, "pitch", channels);
        GenericNodeWrapper<Module> two(&twoModule, nullptr, "pitch", channels);
        for (auto* node : { &one, &two })
        {
            node->prepare(sampleRate, blockSize);
            node->setBypassed(bypassed);
        }
        // The nodes are kept across the cases, so the meter's fall from one block to the next is
        // compared too, not just its first value.
        for (const auto& c : cases)
        {
            for (auto* node : { &one, &two })
            {
                auto& in = *node->getInputBuffer(0);
                // The cleared case leaves JUCE's flag set on the buffer, and the case after it
                // must start without it, since that flag is among the things compared.
                in.setNotClear();
                // Both samples of the pair are alike, so the two-sample block has the same peak as
                // the single-sample one.
                for (int i = 0; i < 2; ++i)
                    for (int ch = 0; ch < channels; ++ch)
                        in.setSample(ch, i, ch == 0 ? c.left : c.right);
                if (c.cleared)
                    in.clear();
            }
            one.process(1, midi, 120.0f, 0.0);
            two.process(2, midi, 120.0f, 0.0);
            const auto& a = *one.getOutputBuffer();
            const auto& b = *two.getOutputBuffer();
            EXPECT_EQ(a.hasBeenCleared(), b.hasBeenCleared()) << c.left << " " << bypassed;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = a.getSample(ch, 0), y = b.getSample(ch, 0);
                // Bits are compared because 0.0 and -0.0 are equal to the == operator, and some
                // cases feed -0.0 to see that its sign is treated alike on both paths.
                EXPECT_TRUE(std::memcmp(&x, &y, sizeof x) == 0) << ch << ": " << x << " " << y << " " << c.left << " " << bypassed;
            }
            EXPECT_EQ(one.getPeakLevel(0), two.getPeakLevel(0)) << c.left << " " << bypassed;
        }
    }
}
} // namespace

TEST(NodesWrapper, OneSampleBlocksGiveWhatTheLongerPathGives)
{
    expectOneSampleBlocksMatchTheLongerPath<FakeMono>(1);
    expectOneSampleBlocksMatchTheLongerPath<FakeMono>(2);
    expectOneSampleBlocksMatchTheLongerPath<FakeStereo>(1);
    expectOneSampleBlocksMatchTheLongerPath<FakeStereo>(2);
    expectOneSampleBlocksMatchTheLongerPath<FakeContext>(2);
    expectOneSampleBlocksMatchTheLongerPath<FakeExploding>(2);
}

TEST(NodesWrapper, UnpreparedNodesSkipBlocksAndReportNothing)
{
    FakeMono mono;
    FakeContext context;
    GenericNodeWrapper<FakeMono> generic(&mono, nullptr, "gate", 1);
    OversampledNodeWrapper<FakeContext> oversampled(&context, "preamp", 4);
    for (SignalNode* node : std::initializer_list<SignalNode*> { &generic, &oversampled })
    {
        node->process(blockSize, midi, 120.0f, 0.0);
        EXPECT_EQ(node->getPeakLevel(0), 0.0f);
        EXPECT_EQ(node->getGainReduction(), 1.0f);
        EXPECT_EQ(node->getOutputBuffer()->getNumSamples(), 0);
    }
    // The module was not called at all; silent output alone would not prove that.
    EXPECT_EQ(mono.lastCount, 0);

    // A block longer than the prepared one is skipped as well.
    generic.prepare(sampleRate, blockSize);
    generic.process(blockSize + 1, midi, 120.0f, 0.0);
    EXPECT_EQ(mono.lastCount, 0);
}

TEST(NodesWrapper, ResetClearsBuffersAndTheModuleButKeepsBypassAndMeter)
{
    FakeMono module;
    GenericNodeWrapper<FakeMono> node(&module, nullptr, "fuzz", 1);
    node.prepare(sampleRate, blockSize);
    // With bypass on, the ramp reaches the output unscaled, which gives the meter and the output
    // buffer something for reset to act on.
    node.setBypassed(true);
    ramp(*node.getInputBuffer(0), blockSize);
    node.process(blockSize, midi, 120.0f, 0.0);
    const float peak = node.getPeakLevel(0);
    ASSERT_GT(peak, 0.0f);

    node.reset();
    // Exactly one call, so neither prepare, setBypassed nor process resets the module by itself.
    EXPECT_EQ(module.resets, 1);
    EXPECT_TRUE(node.isBypassed());
    EXPECT_EQ(node.getPeakLevel(0), peak);
    EXPECT_EQ(node.getOutputBuffer()->getMagnitude(0, 0, blockSize), 0.0f);
    EXPECT_EQ(node.getInputBuffer(0)->getMagnitude(0, 0, blockSize), 0.0f);
}

TEST(NodesWrapper, GateNodeReportsTheGateGain)
{
    auto gate = std::make_unique<Kordo::DSP::NoiseGate>();
    gate->updateParameters(-60.0f, 1.0f, 50.0f, true, sampleRate);
    GenericNodeWrapper<Kordo::DSP::NoiseGate> node(gate.get(), nullptr, "gate", 1);
    node.prepare(sampleRate, blockSize);

    // A steady loud tone opens the gate; the node reports the gate's own gain.
    for (int block = 0; block < 200; ++block)
    {
        auto& in = *node.getInputBuffer(0);
        // The phase runs on from block to block, so the gate hears one continuous tone without
        // jumps. The 200 blocks make 6400 samples, about 0.13 s, for it to open.
        for (int i = 0; i < blockSize; ++i)
            in.setSample(0, i, 0.5f * std::sin(0.1f * static_cast<float>(block * blockSize + i)));
        node.process(blockSize, midi, 120.0f, 0.0);
    }
    // The range is checked before the comparison with the gate, because two gains that were both
    // stuck at 0 would match as well.
    EXPECT_GT(node.getGainReduction(), 0.5f);
    EXPECT_LE(node.getGainReduction(), 1.0f);
    EXPECT_FLOAT_EQ(node.getGainReduction(), gate->getCurrentGain());

    // Any other module's node reports no reduction.
    FakeMono other;
    GenericNodeWrapper<FakeMono> otherNode(&other, nullptr, "boost", 1);
    otherNode.prepare(sampleRate, blockSize);
    otherNode.process(blockSize, midi, 120.0f, 0.0);
    EXPECT_EQ(otherNode.getGainReduction(), 1.0f);
}

TEST(NodesWrapper, OversampledRunsTheModuleAtTheHighRate)
{
    FakeContext module;
    OversampledNodeWrapper<FakeContext> node(&module, "preamp", 4);
    node.prepare(sampleRate, blockSize);
    // The module is prepared for the rate it really runs at: 4 x 48000 = 192000 Hz, and blocks of
    // up to 4 x 32 = 128 samples on one channel.
    EXPECT_EQ(module.spec.sampleRate, 4 * sampleRate);
    EXPECT_EQ(module.spec.maximumBlockSize, 4u * blockSize);
    EXPECT_EQ(module.spec.numChannels, 1u);

    const auto ports = node.getPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].label, "In (Mono @ 4x)");
    EXPECT_EQ(ports[0].direction, 0);
    EXPECT_EQ(ports[1].label, "Out (Mono @ 4x)");
    EXPECT_EQ(ports[1].direction, 1);

    // The module sees factor x n samples; here it inverts, so a DC input comes out inverted after
    // the resampler pair's delay.
    const int latency = node.getLatencySamples();
    EXPECT_EQ(latency, 32);
    // The latency equals one whole block here, so the first block mostly shows the delay. Four
    // blocks let the constant input get through and the filters settle before the last sample is
    // checked.
    for (int block = 0; block < 4; ++block)
    {
        node.clearInputs();
        auto& in = *node.getInputBuffer(0);
        for (int i = 0; i < blockSize; ++i)
            in.setSample(0, i, 0.5f);
        node.process(blockSize, midi, 120.0f, 0.0);
        EXPECT_EQ(module.samples, 4u * blockSize);
        EXPECT_EQ(module.channels, 1u);
    }
    EXPECT_NEAR(node.getOutputBuffer()->getSample(0, blockSize - 1), -0.5f, 1.0e-4f);
    // The meter holds the step's small overshoot.
    EXPECT_GE(node.getPeakLevel(0), 0.5f);
    EXPECT_LT(node.getPeakLevel(0), 0.6f);

    // Bypassed: channel 0 unchanged (non-finite samples included), no latency.
    node.setBypassed(true);
    // The latency follows the bypass flag at once, before another block runs, so it has to be read
    // again after each change of bypass.
    EXPECT_EQ(node.getLatencySamples(), 0);
    auto& in = *node.getInputBuffer(0);
    ramp(in, blockSize);
    // Unlike the generic wrapper, this one lets the infinity through in bypass. Infinity equals
    // itself, so the exact comparison below works, which it would not for NaN.
    in.setSample(0, 2, inf);
    node.process(blockSize, midi, 120.0f, 0.0);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(node.getOutputBuffer()->getSample(0, i), in.getSample(0, i));
}

TEST(NodesWrapper, OversampledScrubsAroundTheModuleAndSkipsTwoChannelModules)
{
    FakeExploding exploding;
    OversampledNodeWrapper<FakeExploding> node(&exploding, "poweramp", 2);
    node.prepare(sampleRate, blockSize);
    ramp(*node.getInputBuffer(0), blockSize);
    // The input carries a NaN of its own, in addition to those the module makes. Let into the
    // resampling filters, it would spread to neighbouring samples.
    node.getInputBuffer(0)->setSample(0, 0, quietNan);
    node.process(blockSize, midi, 120.0f, 0.0);
    // The module fills its whole block with NaN and -Inf, so exact zeros mean that nothing of it
    // got into the result.
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ(node.getOutputBuffer()->getSample(0, i), 0.0f);

    // A module with only a two-channel process is not run: the node only resamples.
    FakeStereo stereo;
    // If the module did run, it would add 1 to every sample, and the settled output would be near
    // 1.25 instead of 0.25.
    OversampledNodeWrapper<FakeStereo> resampleOnly(&stereo, "wah", 2);
    resampleOnly.prepare(sampleRate, blockSize);
    // As with the inverted constant above, several blocks are needed before the delayed step has
    // settled.
    for (int block = 0; block < 3; ++block)
    {
        auto& in = *resampleOnly.getInputBuffer(0);
        for (int i = 0; i < blockSize; ++i)
            in.setSample(0, i, 0.25f);
        resampleOnly.process(blockSize, midi, 120.0f, 0.0);
    }
    EXPECT_NEAR(resampleOnly.getOutputBuffer()->getSample(0, blockSize - 1), 0.25f, 1.0e-4f);
}

TEST(NodesWrapper, FactoryBuildsTheWrapperForTheFactor)
{
    FakeMono module;
    auto snapshot = std::make_unique<ParameterSnapshot>();

    // A factor of 1 gives the host-rate wrapper, and the channel count of 2 then sets both its
    // labels and its buffers.
    auto stereo = createModuleNode(&module, snapshot.get(), "chorus", 2, 1);
    ASSERT_NE(dynamic_cast<GenericNodeWrapper<FakeMono>*>(stereo.get()), nullptr);
    stereo->prepare(sampleRate, blockSize);
    EXPECT_EQ(stereo->getPorts()[0].label, "In (Stereo)");
    EXPECT_EQ(stereo->getPorts()[1].label, "Out (Stereo)");
    EXPECT_EQ(stereo->getOutputBuffer()->getNumChannels(), 2);
    EXPECT_EQ(stereo->getId(), "chorus");

    // A factor of 0 is accepted as well and also means no oversampling, as the labels without a
    // rate show.
    auto mono = createModuleNode(&module, snapshot.get(), "gate", 1, 0);
    EXPECT_EQ(mono->getPorts()[0].label, "In (Mono)");
    EXPECT_EQ(mono->getPorts()[1].label, "Out (Mono)");

    for (int factor : { 2, 4, 8 })
    {
        // Two channels are asked for, yet the oversampled node ends up with one, as checked below.
        auto node = createModuleNode(&module, snapshot.get(), "preamp", 2, factor);
        auto* oversampled = dynamic_cast<OversampledNodeWrapper<FakeMono>*>(node.get());
        ASSERT_NE(oversampled, nullptr);
        EXPECT_EQ(oversampled->getFactor(), factor);
        node->prepare(sampleRate, blockSize);
        EXPECT_EQ(node->getOutputBuffer()->getNumChannels(), 1); // the channel count is not used
    }

    // Rejected when the node is created, not later in prepare. Being a power of two is not enough:
    // 16 is refused along with 3 and 5.
    for (int factor : { 3, 5, 16 })
        EXPECT_THROW(createModuleNode(&module, snapshot.get(), "preamp", 1, factor), std::invalid_argument);
}
