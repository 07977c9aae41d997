// Each instance's engine runs a worker thread of its own: it starts with the instance, serves it
// alone, and is gone when the instance is, also while it was busy and with no message loop
// running (a host that never pumps messages).
#include "support/ProcessThreads.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <utility>
#include <vector>

using namespace varn::test;

namespace
{
/** Engine workers, by their thread name, that started since `before` and are still listed. */
int workersSince(const std::set<int>& before)
{
    return threadsStartedSince(before, "Varn worker");
}
} // namespace

TEST(ProcessorWorkerConcurrency, EachInstanceHasItsOwnWorkerWhichEndsWithItWhateverItIsDoing)
{
    // Only threads that start here count: a worker of an instance an earlier test destroyed may
    // still be listed for a moment.
    const auto before = processThreadIds();
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<KordoAudioProcessor>> instances;
        for (int i = 0; i < 3; ++i)
            instances.push_back(preparedProcessor(48000.0, 256));
        // A worker gives itself its name once it runs, which a busy machine may put off.
        EXPECT_TRUE(waitWithoutMessagesUntil([&] { return workersSince(before) == 3; }))
            << workersSince(before) << " workers for three instances";

        // Work for every worker: memory to map, nodes to make, a cabinet to load; one instance
        // plays meanwhile on an audio thread of its own. Then they go, at once, none waited for.
        std::atomic<bool> playing { true };
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 256);
            juce::MidiBuffer midi;
            while (playing.load())
            {
                buffer.clear();
                instances[0]->processBlock(buffer, midi);
            }
        });
        for (auto& instance : instances)
        {
            setParameterValue(*instance, "reverbType", static_cast<float>(round + 3));
            setParameterValue(*instance, "reverbEnabled", 1.0f);
            setParameterValue(*instance, "delayEnabled", 1.0f);
            setParameterValue(*instance, "oversampleFactor", static_cast<float>(round));
            setParameterValue(*instance, "cabType", static_cast<float>(round + 2));
        }
        // A worker needs no block to do its work: the instance that never played has its nodes.
        ASSERT_TRUE(instances[2]->engine.waitForWorker());
        EXPECT_EQ(instances[2]->engine.getOversamplingFactor(), 1 << round);
        playing = false;
        audio.join();
        instances.clear();
        EXPECT_TRUE(waitWithoutMessagesUntil([&] { return workersSince(before) == 0; }))
            << "a worker outlived its instance";
    }
}

TEST(ProcessorWorker, SleepsWhileNothingChangesAndWakesForWhatNeedsIt)
{
    // A rig that plays on with nothing moving wakes nothing: no thread of the instance polls.
    auto processor = preparedProcessor(48000.0, 128);
    setParameterValue(*processor, "reverbEnabled", 1.0f);
    setParameterValue(*processor, "reverbMix", 0.3f);
    ASSERT_TRUE(processor->engine.waitForWorker());
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buffer.setSample(ch, i, 0.1f * std::sin(0.03f * static_cast<float>(b * 128 + i)));
            processor->processBlock(buffer, midi);
        }
    };
    play(10);
    ASSERT_TRUE(processor->engine.waitForWorker());
    const auto wakes = processor->engine.getWorkerWakeCount();
    play(2000);
    EXPECT_EQ(processor->engine.getWorkerWakeCount(), wakes) << "the worker was woken while nothing changed";

    // A plain value asks nothing of it; a delay switched on does.
    setParameterValue(*processor, "preampGain", 0.7f);
    play(4);
    EXPECT_EQ(processor->engine.getWorkerWakeCount(), wakes);
    setParameterValue(*processor, "delayEnabled", 1.0f);
    EXPECT_GT(processor->engine.getWorkerWakeCount(), wakes);
}

namespace
{
/** A host's transport that plays at a tempo the test moves. */
struct MovingTempo final : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(bpm);
        info.setIsPlaying(true);
        info.setPpqPosition(ppq);
        return info;
    }
    double bpm = 120.0;
    double ppq = 0.0;
};
} // namespace

TEST(ProcessorWorker, TempoAutomationWakesNothingAndTheTailStillFollowsIt)
{
    // A host ramping its tempo moves every synced value from the block that carries it; none of
    // that is the worker's (no memory or structure depends on the tempo), so the audio thread
    // posts nothing for it, and the tail the host asks for still follows the synced delay.
    auto processor = preparedProcessor(48000.0, 128);
    for (const auto& [id, value] : { std::pair<const char*, float> { "delayEnabled", 1.0f }, { "delayMix", 0.4f },
                                     { "delayFeedback", 0.5f }, { "delaySync", 1.0f } })
        setParameterValue(*processor, id, value);
    MovingTempo transport;
    processor->setPlayHead(&transport);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            buffer.setSample(0, 0, 0.1f);
            processor->processBlock(buffer, midi);
            transport.ppq += transport.bpm / 60.0 * 128.0 / 48000.0;
        }
    };
    play(4);
    ASSERT_TRUE(processor->engine.waitForWorker());
    const auto wakes = processor->engine.getWorkerWakeCount();
    const double tailAt120 = processor->getTailLengthSeconds();

    for (int step = 0; step < 200; ++step)
    {
        transport.bpm = 120.0 - 0.3 * step;
        play(1);
    }
    EXPECT_EQ(processor->engine.getWorkerWakeCount(), wakes) << "the tempo woke the worker";
    EXPECT_GT(processor->getTailLengthSeconds(), tailAt120 * 1.5) << "a synced delay at 60 bpm rings longer";
    processor->setPlayHead(nullptr);
}
