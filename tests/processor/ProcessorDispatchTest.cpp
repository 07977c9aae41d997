#include "support/ProcessorTestSupport.h"

#include "engine/DefaultSignalChain.h"
#include "processor/ParameterPush.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using namespace varn::test;

namespace
{
/** Log lines written from now on. */
class LogWatch
{
public:
    LogWatch() : start(readSessionLog().length()) {}
    juce::String newText() const { return readSessionLog().substring(start); }
    int count(const juce::String& needle) const { return countOccurrences(newText(), needle); }

private:
    int start;
};

void pumpMessages(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** A host transport the test sets up field by field. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        return info;
    }

    bool hasPosition = true;
    PositionInfo info;
};

void runBlocks(KordoAudioProcessor& processor, int numBlocks, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < numBlocks; ++i)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}
} // namespace

TEST(ProcessorTransport, FreeRunsAtStandaloneTempoWithoutAPlayHead)
{
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 480);
    processor->prepareToPlay(48000.0, 480);
    setParameterValue(*processor, "standaloneBpm", 120.0f);

    runBlocks(*processor, 10, 480);
    EXPECT_NEAR(processor->ppqPosition.load(), 0.2, 1.0e-9); // 0.02 per block
    EXPECT_FALSE(processor->hostTempoAvailable.load());
    EXPECT_FLOAT_EQ(processor->currentBpm.load(), 120.0f);

    // A block without samples changes nothing.
    juce::AudioBuffer<float> empty(2, 0);
    juce::MidiBuffer midi;
    processor->processBlock(empty, midi);
    EXPECT_NEAR(processor->ppqPosition.load(), 0.2, 1.0e-9);
}

TEST(ProcessorTransport, FollowsTheHostAsFarAsItReports)
{
    struct Case
    {
        const char* name;
        bool playing;
        juce::Optional<double> bpm;
        juce::Optional<double> ppq;
        double expectedPpqAfterOneBlock; // from a start of 1.0, 4800 samples at 48 kHz
        bool expectedHostTempo;
        float expectedBpm;
    };
    const Case cases[] = {
        { "stopped with tempo free-runs at the host tempo", false, 90.0, 7.0, 1.0 + 90.0 / 60.0 * 0.1, true, 90.0f },
        { "playing without tempo free-runs at standaloneBpm", true, {}, 7.0, 1.0 + 120.0 / 60.0 * 0.1, false, 120.0f },
        { "playing with tempo and position takes the position", true, 100.0, 7.0, 7.0, true, 100.0f },
        { "playing with tempo but no position keeps the position", true, 100.0, {}, 1.0, true, 100.0f },
    };

    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        processor->setRateAndBufferSizeDetails(48000.0, 4800);
        processor->prepareToPlay(48000.0, 4800);
        setParameterValue(*processor, "standaloneBpm", 120.0f);
        processor->ppqPosition.store(1.0);

        TestPlayHead playHead;
        playHead.info.setIsPlaying(c.playing);
        playHead.info.setBpm(c.bpm);
        playHead.info.setPpqPosition(c.ppq);
        processor->setPlayHead(&playHead);

        runBlocks(*processor, 1, 4800);
        EXPECT_NEAR(processor->ppqPosition.load(), c.expectedPpqAfterOneBlock, 1.0e-9) << c.name;
        EXPECT_EQ(processor->hostTempoAvailable.load(), c.expectedHostTempo) << c.name;
        EXPECT_FLOAT_EQ(processor->currentBpm.load(), c.expectedBpm) << c.name;
        processor->setPlayHead(nullptr);
    }
}

TEST(ProcessorDispatch, ManyParameterChangesReachTheNextBlockAndCoalesceIntoOneUpdate)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(44100.0, 512);
    pumpMessages(50);

    LogWatch watch;
    const int takesBefore = processor->engine.getParameterTakeCount();
    auto& parameters = processor->getParameters();
    for (int i = 0; i < 50; ++i)
    {
        auto* parameter = parameters[i * 7];
        parameter->setValueNotifyingHost(parameter->getValue() > 0.5f ? 0.2f : 0.8f);
    }

    // The next block takes them all, with no message thread in between.
    runBlocks(*processor, 1, 512);
    EXPECT_EQ(processor->engine.getParameterTakeCount() - takesBefore, 1);
    auto expected = processor->engine.getCurrentSnapshot();
    varn::readParameterSnapshot(processor->apvts, expected);
    EXPECT_EQ(std::memcmp(&expected, &processor->engine.getCurrentSnapshot(), sizeof(ParameterSnapshot)), 0)
        << "the block plays other values than the parameters hold";

    // The message thread still gets one update for all of them.
    pumpMessages(1200);
    EXPECT_EQ(watch.count("Handling Async Update (Pending Reset)..."), 1) << watch.newText();
    EXPECT_EQ(watch.count("Async Update Completed."), 1);
}

TEST(ProcessorDispatch, TheMessageThreadsLateUpdateNeverUndoesANewerValue)
{
    // The host moves a value twice while the message thread is busy elsewhere, so the parameter
    // tree still holds the value from before both; the worker's pass and the message thread's
    // update run only afterwards. The blocks keep the newest value throughout.
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 128);
    pumpMessages(50);

    setParameterValue(*processor, "preampGain", 0.2f);
    runBlocks(*processor, 1, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.2f);
    setParameterValue(*processor, "preampGain", 0.8f);
    runBlocks(*processor, 1, 128);

    ASSERT_TRUE(processor->engine.waitForWorker());
    runBlocks(*processor, 1, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.8f) << "the worker's pass";
    pumpMessages(200);
    runBlocks(*processor, 1, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.8f) << "the message thread's update";
}

TEST(ProcessorDispatch, RoutingAndImpulseResponsePropertiesReachTheEngineOnce)
{
    auto processor = makeProcessor();
    auto state = processor->apvts.state;

    struct Case
    {
        juce::Identifier property;
        juce::String value;
        juce::String listenerLine;
        juce::String engineLine;
    };
    const Case cases[] = {
        { "cabFilePath", "/nowhere/cab.wav", "valueTreePropertyChanged: cabFilePath changed to: /nowhere/cab.wav",
          "AmpEngine::loadCustomCabAsync - START. Path: /nowhere/cab.wav" },
        { "cabFilePath", "", "valueTreePropertyChanged: cabFilePath changed to: ",
          "AmpEngine::loadCustomCabAsync - cleared _lastCabFilePath because path was empty" },
        { "dualMicIrA", "/nowhere/a.wav", "valueTreePropertyChanged: dualMicIrA changed to: /nowhere/a.wav",
          "AmpEngine::loadDualMicIR - START. Slot: 0, Path: /nowhere/a.wav" },
        { "dualMicIrB", "/nowhere/b.wav", "valueTreePropertyChanged: dualMicIrB changed to: /nowhere/b.wav",
          "AmpEngine::loadDualMicIR - START. Slot: 1, Path: /nowhere/b.wav" },
        { "dualMicIrA", "", "valueTreePropertyChanged: dualMicIrA changed to: ",
          "AmpEngine::unloadDualMicIR - START. Slot: 0" },
        { "signal_graph", "[{\"routingFormat\":2},[\"master_in\",0,\"master_out\",0]]",
          "valueTreePropertyChanged: signal_graph changed", "rebuildGraphFromJSON: START" },
        { "utility_nodes", "[{\"type\":\"mixer\",\"id\":\"util_mixer_a\"}]", "valueTreePropertyChanged: utility_nodes changed",
          "ConfigGuard: LOCK ACQUIRED" },
    };

    // The engine's worker writes to the same log whenever the machine lets it run: each watch
    // starts once it has done what earlier changes asked of it, and ends once it has done what
    // this one asked, so what a watch holds never depends on how the threads were scheduled.
    ASSERT_TRUE(processor->engine.waitForWorker());
    for (const auto& c : cases)
    {
        LogWatch watch;
        state.setProperty(c.property, c.value, nullptr);
        ASSERT_TRUE(processor->engine.waitForWorker());
        EXPECT_EQ(watch.count(c.listenerLine), 1) << c.property.toString() << " = " << c.value;
        EXPECT_EQ(watch.count(c.engineLine), 1) << watch.newText();
    }
    EXPECT_NE(processor->engine.graph.getNode("util_mixer_a"), nullptr);

    // A list from before the format marker is stored again in the played form first; the graph
    // is still rebuilt once, from that (not the cables that play already: those change nothing).
    LogWatch watch;
    state.setProperty("signal_graph", "[[\"master_in\",0,\"rig_trim\",0],[\"rig_trim\",0,\"master_out\",0]]", nullptr);
    ASSERT_TRUE(processor->engine.waitForWorker());
    EXPECT_EQ(watch.count("valueTreePropertyChanged: signal_graph changed"), 2);
    EXPECT_EQ(watch.count("rebuildGraphFromJSON: START"), 1) << watch.newText();
}

TEST(ProcessorDispatch, RemovingTheRoutingWritesTheDefaultChainBack)
{
    auto processor = makeProcessor();
    auto state = processor->apvts.state;
    state.setProperty("signal_graph", "[]", nullptr);
    EXPECT_TRUE(processor->engine.graph.getConnections().empty());

    state.removeProperty("signal_graph", nullptr);
    EXPECT_EQ(state.getProperty("signal_graph").toString(), Kordo::Engine::makeDefaultSignalGraphJSON());
    EXPECT_EQ(processor->engine.graph.getConnections().size(), 32u);
}

TEST(ProcessorDispatch, FreshProcessorRunsTheDefaultChain)
{
    auto processor = makeProcessor();
    EXPECT_EQ(processor->apvts.state.getProperty("signal_graph").toString(),
              Kordo::Engine::makeDefaultSignalGraphJSON());
    EXPECT_EQ(processor->engine.graph.getConnections().size(), 32u);
}

TEST(ProcessorDispatch, PrepareConfiguresTheEngineWithTheParameterDefaults)
{
    auto processor = makeProcessor();
    processor->prepareToPlay(48000.0, 256);
    const auto& snapshot = processor->engine.getCurrentSnapshot();
    EXPECT_FLOAT_EQ(snapshot.subOctaveLevel, 0.7f);
    EXPECT_FLOAT_EQ(snapshot.delayMix, 0.0f);
    EXPECT_EQ(snapshot.reverbType, 1);
    EXPECT_FLOAT_EQ(snapshot.acousticNotchFreq, 98.0f);
    EXPECT_EQ(snapshot.oversampleFactor, 4);
    EXPECT_FLOAT_EQ(snapshot.paCrossover, 100.0f);
}

TEST(ProcessorDispatch, RestoredStateReachesTheEngine)
{
    auto source = makeProcessor();
    setParameterValue(*source, "preampGain", 0.91f);
    juce::MemoryBlock block;
    source->getStateInformation(block);

    auto target = makeProcessor();
    target->prepareToPlay(44100.0, 512);
    pumpMessages(50);
    target->setStateInformation(block.getData(), static_cast<int>(block.getSize()));
    pumpMessages(200);
    // The values take over at the silent point of the restore's fade, in the blocks that follow.
    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int i = 0; i < 4; ++i)
    {
        buffer.clear();
        target->processBlock(buffer, midi);
    }

    EXPECT_NEAR(target->engine.getCurrentSnapshot().preampGain, 0.91f, 1.0e-4f);
}

TEST(ProcessorLatency, ReportedToTheHostOnlyFromTheMessageThread)
{
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(44100.0, 512);
    processor->prepareToPlay(44100.0, 512);
    pumpMessages(200);

    const int latency = processor->computeGraphLatency();
    EXPECT_EQ(processor->getLatencySamples(), latency);
    EXPECT_EQ(processor->lastReportedLatency.load(), latency);

    // Bypassing every node of the order drops its latency from the sum.
    if (const auto* order = processor->engine.graph.getProcessingOrder())
        for (const auto& entry : *order)
            if (entry.node != nullptr)
                entry.node->setBypassed(true);
    EXPECT_EQ(processor->computeGraphLatency(), 0);

    {
        // While a structural change holds the configuration lock, the audio thread leaves the
        // order alone: the change may be retiring it.
        const ConfigGuard guard(processor->engine.configLock);
        std::thread audio([&] { runBlocks(*processor, 2, 512); });
        audio.join();
    }
    pumpMessages(200);
    EXPECT_EQ(processor->getLatencySamples(), latency);

    runBlocks(*processor, 2, 512);
    EXPECT_EQ(processor->getLatencySamples(), latency); // the audio thread never reports
    ASSERT_TRUE(processor->engine.waitForWorker());     // the engine's worker posts the update
    pumpMessages(200);
    EXPECT_EQ(processor->getLatencySamples(), 0);
}

namespace
{
struct LatencyChanges final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
            ++count;
    }
    int count = 0;
};

juce::MemoryBlock stateWithOversampling(float choice)
{
    auto source = makeProcessor();
    setParameterValue(*source, "oversampleFactor", choice);
    juce::MemoryBlock block;
    source->getStateInformation(block);
    return block;
}
} // namespace

TEST(ProcessorLatency, IsTheGraphsFromConstructionAndAfterEveryRestore)
{
    // A host that reads the latency before it activates the processor reads the real one, and
    // activating it then changes nothing the host must be told about.
    auto processor = makeProcessor();
    EXPECT_GT(processor->computeGraphLatency(), 0) << "the oversampled amp stages delay the signal";
    EXPECT_EQ(processor->getLatencySamples(), processor->computeGraphLatency());

    LatencyChanges changes;
    processor->addListener(&changes);
    processor->setRateAndBufferSizeDetails(48000.0, 512);
    processor->prepareToPlay(48000.0, 512);
    pumpMessages(50);
    EXPECT_EQ(changes.count, 0);

    // "1x" runs the amp stages at the host rate, without resamplers; "8x" brings them back.
    for (const float choice : { 0.0f, 3.0f })
    {
        const auto state = stateWithOversampling(choice);
        processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        EXPECT_EQ(processor->getLatencySamples(), processor->computeGraphLatency()) << "factor choice " << choice;
        EXPECT_EQ(processor->lastReportedLatency.load(), processor->getLatencySamples());
        EXPECT_EQ(processor->getLatencySamples() == 0, choice == 0.0f);
    }
    EXPECT_EQ(changes.count, 2);
    processor->removeListener(&changes);

    // Restored before the host ever prepares: the restored graph's latency from the start.
    const auto state = stateWithOversampling(0.0f);
    auto fresh = makeProcessor();
    fresh->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(fresh->getLatencySamples(), 0);
}

TEST(ProcessorStartUp, FirstBlocksAfterPreparePlayWhileTheStartUpUpdateIsStillDue)
{
    // A host sets parameters that change the rig's structure (a factory cabinet, the dual
    // microphones, the oversampling factor), restores nothing, prepares and plays at once: the
    // message thread has not yet served the update those changes raised. Preparing serves it,
    // so nothing is left that would hold the configuration lock while the first blocks run.
    for (const bool restoreFirst : { false, true })
    {
        SCOPED_TRACE(restoreFirst ? "after a restore" : "after parameter changes");
        auto processor = makeProcessor();
        if (restoreFirst)
        {
            const auto state = stateWithOversampling(3.0f);
            processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        }
        setParameterValue(*processor, "cabType", 5.0f);
        setParameterValue(*processor, "dualMicEnabled", 1.0f);
        setParameterValue(*processor, "oversampleFactor", 1.0f);
        processor->apvts.copyState(); // the parameter state writes the values into its tree
        ASSERT_TRUE(processor->isUpdatePending());

        processor->setRateAndBufferSizeDetails(48000.0, 512);
        processor->prepareToPlay(48000.0, 512);
        EXPECT_FALSE(processor->isUpdatePending()) << "served by the preparation";
        const int structuralPushes = processor->engine.getStructuralChangeCount();

        std::atomic<bool> done { false };
        std::vector<float> blockLevels;
        std::thread audio([&] {
            juce::AudioBuffer<float> buffer(2, 512);
            juce::MidiBuffer midi;
            juce::Random random(5);
            for (int block = 0; block < 8; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample(ch, i, random.nextFloat() * 0.2f - 0.1f);
                processor->processBlock(buffer, midi);
                blockLevels.push_back(buffer.getMagnitude(0, 512));
            }
            done = true;
        });
        while (! done)
            pumpMessages(1); // the message thread serves whatever it has, as a host's would
        audio.join();

        for (size_t block = 0; block < blockLevels.size(); ++block)
            EXPECT_GT(blockLevels[block], 0.0f) << "block " << block << " is silent";
        EXPECT_EQ(processor->engine.getStructuralChangeCount(), structuralPushes) << "nothing took the lock";
        EXPECT_EQ(processor->engine.getCurrentSnapshot().cabType, 5);
        EXPECT_EQ(processor->engine.getOversamplingFactor(), 2);
    }
}
