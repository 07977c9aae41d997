// Parameter values reach the audio thread through a lock-free hand-over; the configuration lock
// is for structural changes only, and nothing is written to a log file while it is held.
#include "AmpEngineTestRig.h"

#include "processor/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace ampengine_test;

namespace
{
constexpr double handoverRate = 48000.0;

void runOneBlock(AmpEngine& engine, int blockSize = 128)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    fillSine(buffer, 220.0f, handoverRate, 0.2f);
    juce::MidiBuffer midi;
    engine.process(buffer, midi, false, 0.0);
}

/** Holds a lock on a thread of its own until released, as a long structural change would. */
class LockHolder
{
public:
    explicit LockHolder(ConfigLock& lockToHold)
        : thread([this, &lockToHold] {
              const juce::GenericScopedLock<ConfigLock> hold(lockToHold);
              held.store(true);
              while (! releaseRequested.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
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

private:
    std::atomic<bool> held { false }, releaseRequested { false };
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

TEST(AmpEngineHandover, APushNeverWaitsForTheLockAndReachesTheNextBlock)
{
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    runOneBlock(*engine);

    auto s = transparentSnapshot();
    s.preampGain = 0.93f;
    s.masterVol = 0.5f;
    {
        LockHolder holder(engine->configLock);
        auto push = std::async(std::launch::async, [&] { engine->pushParameters(s, 120.0f); });
        const bool returned = push.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        holder.release();
        push.get();
        EXPECT_TRUE(returned) << "the push waited for the configuration lock";
    }
    EXPECT_EQ(engine->getStructuralPushCount(), 0);

    runOneBlock(*engine);
    EXPECT_FLOAT_EQ(engine->getCurrentSnapshot().preampGain, 0.93f);
    EXPECT_FLOAT_EQ(engine->getRamps().rigTrimLevel.getTargetValue(), 0.5f);
}

TEST(AmpEngineHandover, StructuralChangesTakeTheLockAndOrdinaryOnesDoNot)
{
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    struct Case
    {
        const char* what;
        void (*change)(ParameterSnapshot&);
        bool structural;
    };
    const Case cases[] = {
        { "gain", [](ParameterSnapshot& s) { s.preampGain = 0.8f; }, false },
        { "module switch", [](ParameterSnapshot& s) { s.chorusEnabled = true; }, false },
        { "sync division", [](ParameterSnapshot& s) { s.delaySyncDivision = 7; }, false },
        { "oversampling", [](ParameterSnapshot& s) { s.oversampleFactor = 2; }, true },
        { "cabinet", [](ParameterSnapshot& s) { s.cabType = 3; }, true },
    };
    auto s = transparentSnapshot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const int before = engine->getStructuralPushCount();
        c.change(s);
        engine->pushParameters(s, 120.0f);
        EXPECT_EQ(engine->getStructuralPushCount() - before, c.structural ? 1 : 0);
        runOneBlock(*engine);
    }
    EXPECT_EQ(engine->getOversamplingFactor(), 2);
}

TEST(AmpEngineHandover, ANewerPushAlwaysWinsOverAnOlderOne)
{
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    auto s = transparentSnapshot();
    for (int i = 1; i <= 5; ++i)
    {
        s.driveGain = 0.1f * static_cast<float>(i);
        engine->pushParameters(s, 120.0f);
    }
    // A structural push after ordinary ones: its values stand, the waiting ones never return.
    s.driveGain = 0.77f;
    s.oversampleFactor = 8;
    engine->pushParameters(s, 120.0f);
    runOneBlock(*engine);
    runOneBlock(*engine);
    EXPECT_FLOAT_EQ(engine->getCurrentSnapshot().driveGain, 0.77f);
}

TEST(AmpEngineHandover, AResetBeforeTheNextBlockKeepsAPushNotYetTaken)
{
    // Hosts reset between blocks at any time (transport jumps, bypass); values pushed just before
    // must not be lost to the settings the engine played until then.
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    runOneBlock(*engine);
    for (const bool waitForFade : { false, true })
    {
        SCOPED_TRACE(waitForFade ? "held for a fade" : "ordinary push");
        auto s = transparentSnapshot();
        s.preampGain = waitForFade ? 0.61f : 0.83f;
        s.masterVol = waitForFade ? 0.4f : 0.7f;
        engine->pushParameters(s, 120.0f, waitForFade);
        engine->resetToPrepared();
        EXPECT_FLOAT_EQ(engine->getCurrentSnapshot().preampGain, s.preampGain);
        runOneBlock(*engine);
        EXPECT_FLOAT_EQ(engine->getCurrentSnapshot().preampGain, s.preampGain);
        EXPECT_FLOAT_EQ(engine->getRamps().rigTrimLevel.getTargetValue(), s.masterVol);
    }
}

// Every destination the modulation menu offers must act within the block its value arrives in:
// either a field group of the per-block pass applies it, or the module reads it on every block.
TEST(AmpEngineHandover, EveryModulationDestinationActsWithinItsBlock)
{
    // Read by their modules on every block (or, for the assistant's temperature, by no module).
    const juce::StringArray everyBlockPrefixes { "synth", "mic", "dualMic", "subOctave", "formant",
                                                 "microPitch", "tamerHigh", "aiTemperature" };
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    runOneBlock(*engine);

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
        if (readEveryBlock)
            continue;

        SCOPED_TRACE(id.toStdString());
        auto s = engine->getCurrentSnapshot();
        if (d.floatField != nullptr)
            s.*d.floatField = (s.*d.floatField == d.high) ? d.low : d.high;
        else if (d.intField != nullptr)
            s.*d.intField = (s.*d.intField == static_cast<int>(d.high)) ? static_cast<int>(d.low)
                                                                         : static_cast<int>(d.high);
        else
            continue;
        const int before = engine->getSnapshotGroupsApplied();
        engine->pushParameters(s, 120.0f);
        runOneBlock(*engine);
        EXPECT_GT(engine->getSnapshotGroupsApplied(), before) << id << " changed no module in its block";
    }
}

TEST(AmpEngineHandover, StructuralLogLinesAreWrittenAfterTheLockIsReleasedInTheirOrder)
{
    auto engine = makeEngine(handoverRate, 128, transparentSnapshot());
    LockAwareLogger logger(engine->configLock);
    auto s = transparentSnapshot();
    s.cabType = 5;
    engine->pushParameters(s, 120.0f);

    EXPECT_TRUE(logger.linesWrittenUnderTheLock.isEmpty()) << logger.linesWrittenUnderTheLock.joinIntoString("\n");
    ASSERT_GE(logger.lines.size(), 4);
    EXPECT_EQ(logger.lines[0], "AmpEngine::configure - START");
    EXPECT_EQ(logger.lines[1], "ConfigGuard: WAITING for lock...");
    EXPECT_EQ(logger.lines[2], "ConfigGuard: LOCK ACQUIRED");
    EXPECT_TRUE(logger.lines.joinIntoString("\n").contains("CabinetNode::loadStereoIR (Data) - START"))
        << "the cabinet's own lines come inside the guard's";
    EXPECT_EQ(logger.lines[logger.lines.size() - 1], "ConfigGuard: LOCK RELEASED");
}
