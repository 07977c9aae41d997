// The engine's worker meets a state restore: a pass that read the values just before the restore
// set its own must not build the structure it read and then the restored one (two holds of the
// configuration lock, two fades through silence where one would do): it fits the restored
// structure once. The worker is held right after its read until the restore has set its values,
// so the two meet there however the threads are scheduled.
#include "support/ProcessorTestSupport.h"
#include "support/SteppedParameterSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

using namespace varn::test;

TEST(ProcessorWorkerRestore, APassThatReadTheValuesBeforeARestoreFitsTheRestoredStructureOnce)
{
    auto processor = preparedProcessor(48000.0, 256);
    juce::MemoryBlock restored;
    {
        auto source = makeProcessor();
        setParameterValue(*source, "oversampleFactor", 0.0f); // 1x
        restored = saveState(*source);
    }
    ASSERT_TRUE(processor->engine.waitForWorker());
    ASSERT_EQ(processor->engine.getOversamplingFactor(), 4);

    const auto testThread = std::this_thread::get_id();
    std::atomic<bool> workerRead { false }, held { false };
    SteppedParameterSource stepped(processor->parameterWatch, [&](const std::string& step) {
        if (step != "after the newest values are read" || std::this_thread::get_id() == testThread || held.exchange(true))
            return;
        // The worker has the values from before the restore in hand; it goes on once the restore
        // has set all of its own.
        workerRead = true;
        auto* factor = processor->apvts.getRawParameterValue("oversampleFactor");
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((factor->load() != 0.0f || processor->parameterWatch.isChangeHeld())
               && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::yield();
    });
    processor->engine.setParameterSource(&stepped);
    const int changesBefore = processor->engine.getStructuralChangeCount();

    // Automation asks for 2x; the worker reads it, and the host restores a state at 1x meanwhile.
    setParameterValue(*processor, "oversampleFactor", 1.0f);
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! workerRead.load() && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::yield();
    ASSERT_TRUE(workerRead.load()) << "the worker never looked at the values";
    restore(*processor, restored);
    ASSERT_TRUE(processor->engine.waitForWorker());
    processor->engine.setParameterSource(&processor->parameterWatch);

    EXPECT_EQ(processor->engine.getOversamplingFactor(), 1);
    EXPECT_EQ(processor->engine.getStructuralChangeCount() - changesBefore, 1)
        << "the structure was fitted to the values read before the restore, then to the restored ones";
}
