// Host automation as the VST3 wrapper delivers it: set with setValueNotifyingHost on the thread
// that runs the blocks, between two blocks, with no message loop running. A value is heard from
// the block that carries it, in real time and offline; a bounce comes out the same on every
// run, whatever the message thread does meanwhile; and a change that needs structural work
// (lines to map, nodes to make, a cabinet to load) lands in its own block when rendering offline.
// tests/host/Vst3AutomationTest.cpp runs the same cases through the built VST3.
#include "support/AutomationScenarios.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

using namespace varn::test;
using namespace varn::test::automation;

namespace
{
std::unique_ptr<juce::AudioProcessor> makeInstance(bool offline, int blockSize)
{
    return preparedProcessor(sampleRate, blockSize, offline);
}
} // namespace

TEST(ProcessorAutomation, AStepIsHeardFromTheBlockThatCarriesItAfterAnIdleSpell)
{
    const auto input = guitar(3.0);
    for (const bool offline : { false, true })
        for (const int blockSize : { 1, 32, 512 })
        {
            SCOPED_TRACE(std::string(offline ? "offline" : "real time") + ", blocks of " + std::to_string(blockSize));
            expectAStepHeardFromItsBlock(makeInstance, offline, blockSize, input);
        }
}

TEST(ProcessorAutomation, AnOfflineRenderFollowsAStaircaseOfTwelveSteps)
{
    const auto input = guitar(3.5);
    for (const auto& pattern : { BlockPattern::fixed(512), BlockPattern::fixed(64) })
    {
        SCOPED_TRACE("blocks of " + std::to_string(pattern.sizes.front()));
        expectAStaircaseFollowed(makeInstance, pattern, input);
    }
}

TEST(ProcessorAutomation, OfflineRendersWithTheSameAutomationAreIdentical)
{
    // Lanes on many modules at once: a drive pedal switched on and off every half second, the
    // preamp gain swept, the delay's mix stepped, the master volume ramped, at irregular blocks.
    const auto input = guitar(3.0);
    std::vector<AutomationPoint> lanes;
    for (int k = 0; k < 6; ++k)
        lanes.push_back({ 12000 * (2 * k + 1), "Drive Enabled", (k % 2) == 0 ? 1.0f : 0.0f });
    for (int i = 0; i < 140; ++i)
        lanes.push_back({ 1000 * i, "Preamp Gain", 0.3f + 0.004f * static_cast<float>(i) });
    for (int k = 0; k < 5; ++k)
        lanes.push_back({ 20000 * k + 7, "Delay Mix", 0.1f * static_cast<float>(k) });
    lanes.push_back({ 0, "Delay 1 Enabled", 1.0f });
    for (int i = 0; i < 50; ++i)
        lanes.push_back({ 40000 + 500 * i, "Master Volume", 0.8f - 0.01f * static_cast<float>(i) });

    auto first = makeInstance(true, 2048);
    const auto a = renderBesideTheMessageThread(*first, input, BlockPattern::irregular(), lanes);
    // The second one on the message thread itself, with no loop running: the host that renders
    // there.
    auto second = makeInstance(true, 2048);
    const auto b = renderWithAutomation(*second, input, BlockPattern::irregular(), lanes);
    EXPECT_EQ(firstDifferenceBetween(a, b), static_cast<int>(input.size()));
    EXPECT_GT(largestDifferenceBetween(a, renderWithAutomation(*makeInstance(true, 2048), input, BlockPattern::irregular())), 1.0e-3f)
        << "the automation changed nothing";
}

TEST(ProcessorAutomation, StructuralChangesLandInTheirBlockInEveryOfflineRender)
{
    const auto input = guitar(2.0);
    for (const int blockSize : { 256, 1 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        std::vector<AutomationPoint> changes;
        const auto rendered = expectStructuralChangesInTheirBlocks(makeInstance, blockSize, input, changes);

        // Again, rendered on the message thread itself with no loop running: the same to the bit,
        // and the structure changed by the blocks themselves, never under the lock.
        auto again = makeInstance(true, blockSize);
        const auto repeated = renderWithAutomation(*again, input, BlockPattern::fixed(blockSize), changes);
        EXPECT_EQ(firstDifferenceBetween(rendered, repeated), static_cast<int>(input.size()));
        const auto& engine = dynamic_cast<KordoAudioProcessor&>(*again).engine;
        EXPECT_EQ(engine.getBlockStructuralChangeCount(), 2) << "the oversampling factor and the cabinet";
        EXPECT_EQ(engine.getStructuralChangeCount(), 0);
    }
}

TEST(ProcessorAutomation, InRealTimeTheEnginesWorkerMakesStructuralChangesWithoutTheMessageThread)
{
    // A block in real time must not allocate, load or take page faults: a delay character never
    // used before stays silent until its lines are mapped, and a new oversampling factor waits for
    // the nodes to be made. The engine's worker does both as soon as the values are set; nothing
    // here runs the message loop. The blocks wait for the worker only to be sure it had its turn.
    auto instance = makeInstance(false, 256);
    auto& processor = dynamic_cast<KordoAudioProcessor&>(*instance);
    const auto input = guitar(0.5);
    auto* delay = processor.engine.getFixedNodes().at("delay");
    const std::vector<AutomationPoint> switchedOn {
        { 0, "Delay Type", choice(processor, "Delay Type", 5) }, // "Reverse", never used by this instance
        { 0, "Delay Mix", 0.5f },
        { 0, "Delay 1 Enabled", 1.0f },
        { 0, "Oversampling", choice(processor, "Oversampling", 0) },
    };
    const int changesBefore = processor.engine.getStructuralChangeCount();
    renderWithAutomation(processor, input, BlockPattern::fixed(256), switchedOn, [&processor](int start) {
        if (start > 0)
        {
            EXPECT_TRUE(processor.engine.waitForWorker());
        }
    });
    EXPECT_FALSE(delay->isBypassed());
    EXPECT_EQ(processor.engine.getOversamplingFactor(), 1);
    EXPECT_EQ(processor.engine.getCurrentSnapshot().oversampleFactor, 1);
    EXPECT_EQ(processor.engine.getStructuralChangeCount() - changesBefore, 1) << "the worker made the new nodes";
    EXPECT_EQ(processor.engine.getBlockStructuralChangeCount(), 0) << "no block in real time did";
}
