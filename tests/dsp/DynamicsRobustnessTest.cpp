// Checks shared by every dynamics module and node of the amp side: silence stays silence, a
// non-finite input is forgotten, the block size never changes the result, and extreme settings
// and rates keep the output finite.
#include "dsp/amp/CompressorCore.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/MuteTamer.h"
#include "dsp/amp/NoiseGate.h"
#include "dsp/amp/ResonanceTamer.h"
#include "dsp/amp/TamerNode.h"

#include "AmpDynamicsSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace
{
// The block length announced to every prepare call in the runners. Blocks passed to process must
// not be longer, as the node runners copy them into buffers prepared for this size.
constexpr int maxBlock = 4096;

/** One configured module or node, driven as a stereo pair in place. */
struct Runner
{
    // Subjects hand out runners as std::unique_ptr<Runner>, so they are deleted through this base
    // and the destructor has to be virtual.
    virtual ~Runner() = default;
    virtual void process(float* left, float* right, int numSamples) = 0;
};

// Drives a single-channel gate: left is processed and the result copied over right, so whatever
// right held on entry is ignored.
struct GateRunner final : Runner
{
    GateRunner(double rate, float thresholdDb, float attack, float release)
    {
        gate->updateParameters(thresholdDb, attack, release, true, rate);
        gate->reset();
    }
    void process(float* left, float* right, int n) override
    {
        gate->process(left, n);
        std::copy(left, left + n, right);
    }
    std::unique_ptr<Kordo::DSP::NoiseGate> gate = std::make_unique<Kordo::DSP::NoiseGate>();
};

struct CompressorRunner final : Runner
{
    CompressorRunner(double rate, int mode, float threshold, float ratio, float attack, float release, float makeup)
    {
        core->prepare(maxBlock, rate);
        core->updateParameters(mode, threshold, ratio, attack, release, makeup);
    }
    void process(float* left, float* right, int n) override
    {
        // The buffer only refers to the caller's two arrays and copies no samples, so the core's
        // in-place result lands directly in left and right.
        float* channels[] = { left, right };
        juce::AudioBuffer<float> view(channels, 2, n);
        core->process(view, n);
    }
    std::unique_ptr<CompressorCore> core = std::make_unique<CompressorCore>();
};

struct MuteTamerRunner final : Runner
{
    MuteTamerRunner(double rate, float depth)
    {
        for (auto* t : { left.get(), right.get() })
        {
            t->prepare(maxBlock, rate);
            t->setDepth(depth);
        }
    }
    // The parameters are called l and r because left and right already name the two tamers. Each
    // channel keeps its own tamer, so their states never mix.
    void process(float* l, float* r, int n) override
    {
        left->process(l, n);
        right->process(r, n);
    }
    std::unique_ptr<MuteTamer> left = std::make_unique<MuteTamer>();
    std::unique_ptr<MuteTamer> right = std::make_unique<MuteTamer>();
};

// Like the gate, the tamer runs on left alone and right receives a copy of the result.
struct ResonanceTamerRunner final : Runner
{
    ResonanceTamerRunner(double rate, float sensitivity, float frequency, float depth)
    {
        tamer->prepare(maxBlock, rate);
        tamer->updateParameters(true, sensitivity, frequency, depth);
    }
    void process(float* left, float* right, int n) override
    {
        tamer->process(left, n);
        std::copy(left, left + n, right);
    }
    std::unique_ptr<Kordo::DSP::ResonanceTamer> tamer = std::make_unique<Kordo::DSP::ResonanceTamer>();
};

/** Drives a node through its input and output buffers, as the graph does. */
struct NodeRunner : Runner
{
    void process(float* left, float* right, int n) override
    {
        // The node has separate input and output buffers. Copying in before process and back out
        // afterwards makes it look like an in-place module to the tests.
        node().clearInputs();
        auto* in = node().getInputBuffer(0);
        in->copyFrom(0, 0, left, n);
        in->copyFrom(1, 0, right, n);
        juce::MidiBuffer midi;
        node().process(n, midi, 120.0f, 0.0);
        const auto* out = node().getOutputBuffer();
        std::copy(out->getReadPointer(0), out->getReadPointer(0) + n, left);
        std::copy(out->getReadPointer(1), out->getReadPointer(1) + n, right);
    }
    // Called from process, never from a constructor, so the derived runner's node is fully built
    // by the time it is used.
    virtual Kordo::Engine::SignalNode& node() = 0;
};

struct CompressorNodeRunner final : NodeRunner
{
    CompressorNodeRunner(double rate, int mode)
    {
        compNode.prepare(rate, maxBlock);
        // Settings go straight to the core, after the node has been prepared; the node itself is
        // only given a pointer to that core.
        core->updateParameters(mode, -40.0f, 20.0f, 0.1f, 1.0f, 24.0f);
    }
    Kordo::Engine::SignalNode& node() override { return compNode; }
    // Must stay declared above compNode. Members are built from top to bottom and destroyed in
    // reverse, so the raw pointer given to the node is valid when it is built and until it is
    // gone.
    std::unique_ptr<CompressorCore> core = std::make_unique<CompressorCore>();
    Kordo::Engine::CompressorNode compNode { core.get() };
};

struct TamerNodeRunner final : NodeRunner
{
    TamerNodeRunner(double rate, float depth)
    {
        for (auto* t : { left.get(), right.get() })
        {
            t->prepare(maxBlock, rate);
            t->setDepth(depth);
        }
        tamerNode.prepare(rate, maxBlock);
    }
    Kordo::Engine::SignalNode& node() override { return tamerNode; }
    std::unique_ptr<MuteTamer> left = std::make_unique<MuteTamer>();
    std::unique_ptr<MuteTamer> right = std::make_unique<MuteTamer>();
    // Holds raw pointers to both tamers, so it has to come after them for the same reason as in
    // CompressorNodeRunner.
    Kordo::Engine::TamerNode tamerNode { left.get(), right.get() };
};

struct DynamicEqRunner final : NodeRunner
{
    explicit DynamicEqRunner(double rate)
    {
        eq.prepare(rate, maxBlock);
        // The node starts bypassed. Without this call the tests would only exercise a plain
        // pass-through and would say nothing about the equaliser.
        eq.setBypassed(false);
    }
    Kordo::Engine::SignalNode& node() override { return eq; }
    Kordo::Engine::DynamicEqNode eq;
};

struct Subject
{
    std::string name;
    // Builds a new, configured runner on each call. Modules carry state from block to block, so
    // runs that are to be compared each need their own instance.
    std::function<std::unique_ptr<Runner>(double rate)> make;
};

// Lists eight fixed entries plus three for each of the four compressor modes, 20 in all. A module
// added here is picked up by every test below.
std::vector<Subject> subjects()
{
    std::vector<Subject> list {
        { "gate", [](double r) { return std::make_unique<GateRunner>(r, -60.0f, 1.0f, 50.0f); } },
        { "gate extreme", [](double r) { return std::make_unique<GateRunner>(r, -100.0f, 0.01f, 1.0f); } },
        { "gate closed", [](double r) { return std::make_unique<GateRunner>(r, 0.0f, 100.0f, 500.0f); } },
        { "mute tamer", [](double r) { return std::make_unique<MuteTamerRunner>(r, 1.0f); } },
        { "tamer node", [](double r) { return std::make_unique<TamerNodeRunner>(r, 1.0f); } },
        { "resonance tamer low", [](double r) { return std::make_unique<ResonanceTamerRunner>(r, 1.0f, 2000.0f, 18.0f); } },
        { "resonance tamer high", [](double r) { return std::make_unique<ResonanceTamerRunner>(r, 0.0f, 5000.0f, 18.0f); } },
        { "dynamic eq", [](double r) { return std::make_unique<DynamicEqRunner>(r); } },
    };
    for (int mode = 0; mode < 4; ++mode)
    {
        const auto m = std::to_string(mode);
        // The mode is captured by value because these functions are called after the loop has
        // ended, when a reference to it would dangle.
        list.push_back({ "compressor " + m, [mode](double r)
                         { return std::make_unique<CompressorRunner>(r, mode, -20.0f, 4.0f, 10.0f, 100.0f, 0.0f); } });
        list.push_back({ "compressor extreme " + m, [mode](double r)
                         { return std::make_unique<CompressorRunner>(r, mode, -60.0f, 20.0f, 0.1f, 1.0f, 24.0f); } });
        list.push_back({ "compressor node " + m, [mode](double r) { return std::make_unique<CompressorNodeRunner>(r, mode); } });
    }
    return list;
}

/** A guitar-like test signal: a decaying low note, a high partial and some noise. */
std::vector<float> programme(double rate, int numSamples, float gain = 1.0f)
{
    auto low = ampdyn::sine(110.0, rate, numSamples, 0.6f * gain);
    // 3300 Hz stays below half of 8000 Hz, the lowest rate used here, so the partial does not
    // alias at any of them.
    const auto high = ampdyn::sine(3300.0, rate, numSamples, 0.2f * gain);
    const auto hiss = ampdyn::noise(numSamples, 0.05f * gain);
    // The low note falls to 1/e in one second, from 0.6 to about 0.22 at unit gain, while the
    // partial and the noise keep their level.
    for (size_t i = 0; i < low.size(); ++i)
        low[i] = low[i] * std::exp(-static_cast<float>(i) / static_cast<float>(rate)) + high[i] + hiss[i];
    return low;
}

/** Runs a signal through a runner in blocks of the given size; returns the left output. */
std::vector<float> runInBlocks(Runner& runner, const std::vector<float>& signal, int blockSize)
{
    std::vector<float> left = signal;
    // Both channels get the same signal in their own copies, since runners overwrite their input.
    // What ends up in the right one is not compared.
    std::vector<float> right = signal;
    for (size_t start = 0; start < signal.size(); start += static_cast<size_t>(blockSize))
    {
        // Shortens the last block when the length does not divide evenly: 20000 samples in blocks
        // of 4096 leave 3616 for the fifth.
        const int n = static_cast<int>(std::min(signal.size() - start, static_cast<size_t>(blockSize)));
        runner.process(left.data() + start, right.data() + start, n);
    }
    return left;
}
} // namespace

TEST(AmpDynamicsRobustness, SilenceInSilenceOut)
{
    for (const auto& subject : subjects())
    {
        SCOPED_TRACE(subject.name);
        auto runner = subject.make(48000.0);
        const auto out = runInBlocks(*runner, std::vector<float>(48000, 0.0f), 512);
        // Exact on purpose: even the subjects with 24 dB of make-up gain must return zero, as any
        // gain times zero is zero. ASSERT stops at the first bad sample instead of reporting
        // thousands.
        for (const float s : out)
            ASSERT_EQ(s, 0.0f);
    }
}

TEST(AmpDynamicsRobustness, BlockSizeNeverChangesTheResult)
{
    const auto signal = programme(44100.0, 20000);
    for (const auto& subject : subjects())
    {
        SCOPED_TRACE(subject.name);
        auto reference = subject.make(44100.0);
        const auto expected = runInBlocks(*reference, signal, maxBlock);
        // From single samples to one short of maxBlock. The odd sizes put block edges at positions
        // that do not line up with those of the reference run.
        for (const int blockSize : { 1, 3, 64, 511, 4095 })
        {
            auto runner = subject.make(44100.0);
            const auto out = runInBlocks(*runner, signal, blockSize);
            // Compares every sample without tolerance, so even a rounding difference caused by
            // where a block ends fails. A NaN would fail too, since it does not equal itself.
            ASSERT_EQ(out, expected) << "block size " << blockSize;
        }
    }
}

TEST(AmpDynamicsRobustness, NonFiniteInputIsForgotten)
{
    const double rate = 48000.0;
    const auto signal = programme(rate, 48000);
    for (const auto& subject : subjects())
    {
        SCOPED_TRACE(subject.name);
        auto runner = subject.make(rate);
        auto poisoned = programme(rate, 512);
        poisoned[10] = std::numeric_limits<float>::quiet_NaN();
        poisoned[20] = std::numeric_limits<float>::infinity();
        poisoned[30] = -std::numeric_limits<float>::infinity();
        // The output of this block is thrown away and may hold anything. Only what the same runner
        // gives from the next block on is checked.
        runInBlocks(*runner, poisoned, 512);

        const auto recovered = runInBlocks(*runner, signal, 512);
        // Covers the recovered run from its first sample. It also comes before the level check,
        // where a single NaN would spoil the RMS.
        ASSERT_TRUE(ampdyn::allFinite(recovered.data(), static_cast<int>(recovered.size())));

        auto fresh = subject.make(rate);
        const auto reference = runInBlocks(*fresh, signal, 512);
        const double recoveredRms = ampdyn::rms(recovered, 36000, 48000);
        const double referenceRms = ampdyn::rms(reference, 36000, 48000);
        // Levels are compared over the last quarter, not sample by sample, because this runner has
        // already processed 512 more samples than the fresh one. The small absolute term keeps the
        // tolerance above zero when a subject's output is silent and 5 percent of the reference
        // would be nothing.
        EXPECT_NEAR(recoveredRms, referenceRms, 0.05 * referenceRms + 1.0e-6);
    }
}

TEST(AmpDynamicsRobustness, ExtremeLevelsAndRatesStayFinite)
{
    // At 8000 Hz the 5000 Hz setting of "resonance tamer high" lies above the 4000 Hz Nyquist
    // limit, so filter settings out of range are covered as well.
    for (const double rate : { 8000.0, 22050.0, 44100.0, 192000.0, 384000.0 })
    {
        // A gain of 30 raises the two sines to amplitudes of 18 and 6, far beyond full scale. The
        // 8192 samples last about a second at 8000 Hz but only 21 ms at 384000 Hz.
        const auto loud = programme(rate, 8192, 30.0f);
        for (const auto& subject : subjects())
        {
            SCOPED_TRACE(testing::Message() << subject.name << " at " << rate);
            auto runner = subject.make(rate);
            const auto out = runInBlocks(*runner, loud, 1024);
            ASSERT_TRUE(ampdyn::allFinite(out.data(), static_cast<int>(out.size())));
        }
    }
}
