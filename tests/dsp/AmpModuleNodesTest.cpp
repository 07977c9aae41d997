/*
 * Drives the preamp, the power amp and the source profiler through the node interface and checks
 * only what comes out of the node's buffers. One helper writes the shared settings and builds the
 * nodes over modules that the test owns; two others fill a node's input and scan its output. Each
 * node is prepared, then configured, then reset. From there its state carries through all later
 * blocks, so the sine blocks after the non-finite one show whether anything bad stayed behind.
 */
#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "dsp/amp/SourceProfiler.h"
#include "engine/NodeFactory.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

// The amp modules in hot settings behind the wrappers the graph uses: silence stays silent, a
// non-finite block is survived, and every block size up to the prepared one is served.
namespace
{
using Kordo::Engine::SignalNode;

constexpr double ampNodesRate = 48000.0;
constexpr int ampNodesMaxBlock = 4096;

// The node and the lambda work on modules and a snapshot that live outside the rig, so those must
// outlive it.
struct AmpNodeRig
{
    const char* name;
    std::unique_ptr<SignalNode> node;
    std::function<void()> configure; // runs after the node's prepare, as the engine's configure does
};

// Both factors share one preamp and one power amp, and both profiler rigs share one profiler. A
// rig must therefore be prepared and configured right before its run, or it would play with the
// settings of another.
std::vector<AmpNodeRig> ampNodeRigs(ParameterSnapshot& s, Kordo::DSP::ParametricPreamp& preamp,
                                    Kordo::DSP::PowerAmpSimulator& power, Kordo::DSP::SourceProfiler& profiler,
                                    int profilerTarget)
{
    s.preampGain = 1.0f;
    s.clipStages = 8;
    s.nuclearMode = Kordo::DSP::ParametricPreamp::nuclear;
    s.biasAmount = 1.0f;
    s.paSag = 1.0f;
    s.paGain = 2.0f;
    s.paPresenceGain = 15.0f;

    std::vector<AmpNodeRig> rigs;
    for (int factor : { 1, 4 })
    {
        // The factor goes to the node and also scales the rate the module is tuned for: 48000 * 4
        // = 192000 Hz at x4.
        rigs.push_back({ factor == 1 ? "preamp x1" : "preamp x4",
                         Kordo::Engine::createModuleNode(&preamp, &s, "preamp", 1, factor),
                         [&s, &preamp, factor] { preamp.updateParameters(s, ampNodesRate * factor); } });
        rigs.push_back({ factor == 1 ? "poweramp x1" : "poweramp x4",
                         Kordo::Engine::createModuleNode(&power, &s, "poweramp", 1, factor),
                         [&s, &power, factor] { power.updateParameters(s, ampNodesRate * factor); } });
    }
    for (int channels : { 1, 2 })
        rigs.push_back({ channels == 1 ? "profiler mono" : "profiler stereo",
                         Kordo::Engine::createModuleNode(&profiler, &s, "profiler", channels, 1),
                         [&profiler, profilerTarget] {
                             // The module takes the block size first and the rate second, the
                             // reverse of the node's prepare.
                             profiler.prepare(ampNodesMaxBlock, ampNodesRate);
                             profiler.updateParameters(Kordo::DSP::SourceProfiler::activePickup, profilerTarget, 2, {},
                                                       true, 1.0f, 0.3f, 1.0f, 0.5f, 0.5f, 0.5f, 200.0f, 0.5f, false,
                                                       12.0f);
                         } });
    return rigs;
}

// Every channel gets the same samples, as the function is asked again from index 0 for each one. n
// may not exceed the prepared block size.
void ampNodeFeed(SignalNode& node, int n, const std::function<float(int)>& sample)
{
    auto* in = node.getInputBuffer(0);
    for (int ch = 0; ch < in->getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
            in->setSample(ch, i, sample(i));
    juce::MidiBuffer midi;
    node.process(n, midi, 120.0f, 0.0);
}

// Looks at the first n samples only. On a non-finite sample it returns at once and leaves peak
// unwritten.
bool ampNodeOutputFinite(SignalNode& node, int n, float* peak = nullptr)
{
    auto* out = node.getOutputBuffer();
    float p = 0.0f;
    for (int ch = 0; ch < out->getNumChannels(); ++ch)
        for (int i = 0; i < n; ++i)
        {
            const float x = out->getSample(ch, i);
            // This must come before the maximum: std::max(p, NaN) gives p and would hide the NaN.
            if (! std::isfinite(x))
                return false;
            p = std::max(p, std::abs(x));
        }
    if (peak != nullptr)
        *peak = p;
    return true;
}
} // namespace

TEST(AmpModuleNodesTest, HotSettingsSurviveSilenceNonFiniteInputAndAnyBlockSize)
{
    for (int target : { Kordo::DSP::SourceProfiler::strat, Kordo::DSP::SourceProfiler::acousticSim })
    {
        auto s = std::make_unique<ParameterSnapshot>();
        auto preamp = std::make_unique<Kordo::DSP::ParametricPreamp>();
        auto power = std::make_unique<Kordo::DSP::PowerAmpSimulator>();
        auto profiler = std::make_unique<Kordo::DSP::SourceProfiler>();
        for (auto& rig : ampNodeRigs(*s, *preamp, *power, *profiler, target))
        {
            rig.node->prepare(ampNodesRate, ampNodesMaxBlock);
            rig.configure();
            rig.node->reset();

            // Silence in, silence out.
            ampNodeFeed(*rig.node, 2048, [](int) { return 0.0f; });
            float peak = 1.0f;
            ASSERT_TRUE(ampNodeOutputFinite(*rig.node, 2048, &peak)) << rig.name;
            EXPECT_EQ(peak, 0.0f) << rig.name << " target " << target;

            // A block holding NaN and infinities, then music again in every block size.
            ampNodeFeed(*rig.node, 256, [](int i) {
                // Samples 0, 1, 2 are NaN, infinity, 0.5, and so on in turn; the output of this
                // very block must already be finite.
                return i % 3 == 0 ? std::numeric_limits<float>::quiet_NaN()
                                  : (i % 3 == 1 ? std::numeric_limits<float>::infinity() : 0.5f);
            });
            ASSERT_TRUE(ampNodeOutputFinite(*rig.node, 256)) << rig.name;
            for (int n : { 1, 2, 17, 64, 480, 4096 })
            {
                for (int rep = 0; rep < 8; ++rep)
                {
                    ampNodeFeed(*rig.node, n, [n, rep](int i) {
                        // Adding rep * n continues the sine across repeats: with n = 64 the second
                        // block starts at index 64.
                        return 0.4f * std::sin(0.05f * static_cast<float>(i + rep * n));
                    });
                    ASSERT_TRUE(ampNodeOutputFinite(*rig.node, n)) << rig.name << " block " << n;
                }
            }
            ampNodeFeed(*rig.node, 4096, [](int i) { return 0.4f * std::sin(0.05f * static_cast<float>(i)); });
            ASSERT_TRUE(ampNodeOutputFinite(*rig.node, 4096, &peak)) << rig.name;
            // A node stuck at zero after the bad block would pass every finite check, so the level
            // is tested too.
            EXPECT_GT(peak, 0.01f) << rig.name << " target " << target << ": the node recovered";
        }
    }
}
