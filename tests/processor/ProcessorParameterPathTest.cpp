// Parameter values reach the audio thread through the parameter watch without a lock; the
// configuration lock is for structural changes only, which the engine's worker makes, and nothing
// is written to a log file while it is held.
#include "AmpEngineTestRig.h"

#include "processor/ModulationDestinations.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace ampengine_test;
using varn::test::setParameterValue;

namespace
{
constexpr double pathRate = 48000.0;

void runOneBlock(KordoAudioProcessor& processor, int blockSize = 128)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    fillSine(buffer, 220.0f, pathRate, 0.2f);
    juce::MidiBuffer midi;
    processor.processBlock(buffer, midi);
}

std::unique_ptr<KordoAudioProcessor> preparedAt128()
{
    return varn::test::preparedProcessor(pathRate, 128);
}

/** Holds a lock on a thread of its own until released (or, should nothing release it, a minute
    later), as a long structural change would. */
class LockHolder
{
public:
    explicit LockHolder(ConfigLock& lockToHold)
        : thread([this, &lockToHold] {
              const juce::GenericScopedLock<ConfigLock> hold(lockToHold);
              held.store(true);
              const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
              while (! releaseRequested.load())
              {
                  if (std::chrono::steady_clock::now() > giveUpAt)
                  {
                      letGo.store(true);
                      break;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          })
    {
        while (! held.load())
            std::this_thread::yield();
    }

    ~LockHolder() { release(); }

    void release()
    {
        releaseRequested.store(true);
        if (thread.joinable())
            thread.join();
    }

    /** True when nothing released the lock and the holder let go by itself. */
    bool gaveUp() const noexcept { return letGo.load(); }

private:
    std::atomic<bool> held { false }, releaseRequested { false }, letGo { false };
    std::thread thread;
};

/** Keeps each line together with whether the lock was free (tried from another thread) when the
    line reached the logger. */
class LockAwareLogger final : public juce::Logger
{
public:
    explicit LockAwareLogger(ConfigLock& lockToWatch)
        : watched(lockToWatch), previous(juce::Logger::getCurrentLogger())
    {
        juce::Logger::setCurrentLogger(this);
    }
    ~LockAwareLogger() override { juce::Logger::setCurrentLogger(previous); }

    juce::StringArray lines;
    juce::StringArray linesWrittenUnderTheLock;

private:
    void logMessage(const juce::String& message) override
    {
        // Tried as the audio thread tries it: a line written while the lock is free is one a
        // block could overlap.
        const bool free = std::async(std::launch::async, [this] {
                              return ConfigLock::BlockScope(watched).isLocked();
                          }).get();
        lines.add(message);
        if (! free)
            linesWrittenUnderTheLock.add(message);
    }

    ConfigLock& watched;
    juce::Logger* previous;
};
} // namespace

TEST(ProcessorParameterPath, AValueSetNeverWaitsForTheLockAndReachesTheNextBlock)
{
    auto processor = preparedAt128();
    runOneBlock(*processor);
    {
        // Set on this thread while another holds the lock: a set that waited for it would only
        // return once the holder gave up.
        LockHolder holder(processor->engine.configLock);
        setParameterValue(*processor, "preampGain", 0.93f);
        setParameterValue(*processor, "masterVol", 0.5f);
        holder.release();
        EXPECT_FALSE(holder.gaveUp()) << "setting a value waited for the configuration lock";
    }
    runOneBlock(*processor);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.93f);
    EXPECT_FLOAT_EQ(processor->engine.getRamps().rigTrimLevel.getTargetValue(), 0.5f);
}

TEST(ProcessorParameterPath, OnlyStructuralChangesTakeTheLockAndTheWorkerTakesIt)
{
    auto processor = preparedAt128();
    ASSERT_TRUE(processor->engine.waitForWorker());
    struct Case
    {
        const char* what;
        const char* id;
        float value;
        bool structural;
    };
    const Case cases[] = {
        { "gain", "preampGain", 0.8f, false },
        { "module switch", "chorusEnabled", 1.0f, false },
        { "a delay switched on", "delayEnabled", 1.0f, false },
        { "sync division", "delaySyncDivision", 7.0f, false },
        { "oversampling", "oversampleFactor", 1.0f, true },
        { "cabinet", "cabType", 3.0f, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = processor->engine.getStructuralChangeCount();
        setParameterValue(*processor, c.id, c.value);
        ASSERT_TRUE(processor->engine.waitForWorker());
        EXPECT_EQ(processor->engine.getStructuralChangeCount() - before, c.structural ? 1 : 0);
        runOneBlock(*processor);
    }
    EXPECT_EQ(processor->engine.getOversamplingFactor(), 2);
    EXPECT_EQ(processor->engine.getCurrentSnapshot().cabType, 3);
}

TEST(ProcessorParameterPath, AResetBeforeTheNextBlockKeepsValuesNotYetTaken)
{
    // Hosts reset between blocks at any time (transport jumps, bypass); values set just before
    // must not be lost to the settings the engine played until then, also those held for a fade.
    auto processor = preparedAt128();
    runOneBlock(*processor);
    for (const bool held : { false, true })
    {
        SCOPED_TRACE(held ? "held for a fade" : "set live");
        const float gain = held ? 0.61f : 0.83f;
        const float volume = held ? 0.4f : 0.7f;
        if (held)
            processor->parameterWatch.beginHeldChange();
        setParameterValue(*processor, "preampGain", gain);
        setParameterValue(*processor, "masterVol", volume);
        if (held)
            processor->parameterWatch.endHeldChange();
        processor->reset();
        EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, gain);
        runOneBlock(*processor);
        EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, gain);
        EXPECT_FLOAT_EQ(processor->engine.getRamps().rigTrimLevel.getTargetValue(), volume);
    }
}

// Every destination the modulation menu offers must act within the block its value arrives in:
// either a field group of the per-block pass applies it, or the module reads it on every block.
TEST(ProcessorParameterPath, EveryModulationDestinationActsWithinItsBlock)
{
    // Read by their modules on every block (or, for the assistant's temperature, by no module).
    const juce::StringArray everyBlockPrefixes { "synth", "mic", "dualMic", "subOctave", "formant",
                                                 "microPitch", "tamerHigh", "aiTemperature" };
    auto processor = preparedAt128();
    runOneBlock(*processor);

    const auto& table = varn::getModulationDestinations();
    for (size_t index = 1; index < table.size(); ++index)
    {
        const auto& d = table[index];
        if (d.rule == varn::ModulationDestination::Rule::noEffect)
            continue;
        const juce::String id(d.parameterId);
        bool readEveryBlock = false;
        for (const auto& prefix : everyBlockPrefixes)
            readEveryBlock = readEveryBlock || id.startsWith(prefix);
        auto* parameter = processor->apvts.getParameter(id);
        if (readEveryBlock || parameter == nullptr)
            continue;

        SCOPED_TRACE(id.toStdString());
        const float now = varn::test::getParameterValue(*processor, id);
        const float other = now == d.high ? d.low : d.high;
        const int before = processor->engine.getSnapshotGroupsApplied();
        setParameterValue(*processor, id, other);
        runOneBlock(*processor);
        EXPECT_GT(processor->engine.getSnapshotGroupsApplied(), before) << id << " changed no module in its block";
    }
}

TEST(AmpEngineConfiguration, StructuralLogLinesAreWrittenAfterTheLockIsReleasedInTheirOrder)
{
    auto engine = makeEngine(pathRate, 128, transparentSnapshot());
    LockAwareLogger logger(engine->configLock);
    auto s = transparentSnapshot();
    s.cabType = 5;
    engine->configure(s, 120.0f);

    EXPECT_TRUE(logger.linesWrittenUnderTheLock.isEmpty()) << logger.linesWrittenUnderTheLock.joinIntoString("\n");
    ASSERT_GE(logger.lines.size(), 4);
    EXPECT_EQ(logger.lines[0], "AmpEngine::configure - START");
    EXPECT_EQ(logger.lines[1], "ConfigGuard: WAITING for lock...");
    EXPECT_EQ(logger.lines[2], "ConfigGuard: LOCK ACQUIRED");
    EXPECT_TRUE(logger.lines.joinIntoString("\n").contains("CabinetNode::loadStereoIR (Data) - START"))
        << "the cabinet's own lines come inside the guard's";
    EXPECT_EQ(logger.lines[logger.lines.size() - 1], "ConfigGuard: LOCK RELEASED");
}
