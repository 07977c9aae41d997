// The watch that hands the engine's blocks the values a host sets: each take brings exactly the
// values set since the last one, through the same conversions as a full read; a value set while
// a rig change is held waits for the fade's take; and no value is ever lost or older than its
// mark while other threads set values as a block takes them.
#include "ParamsTestProcessor.h"

#include "processor/AmpEngine.h"
#include "processor/ParameterWatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
struct WatchedParameters
{
    std::unique_ptr<ParamsTestProcessor> processor = std::make_unique<ParamsTestProcessor>();
    varn::ParameterWatch watch { processor->state, AmpEngine::getStructuralFields(), AmpEngine::getLineFields() };
};

bool recordsMatch(const ParameterSnapshot& a, const ParameterSnapshot& b)
{
    return std::memcmp(&a, &b, sizeof(ParameterSnapshot)) == 0;
}
} // namespace

TEST(ParamsParameterWatch, ATakeBringsWhatWasSetSinceTheLastInTheFullReadsForm)
{
    WatchedParameters w;
    auto taken = std::make_unique<ParameterSnapshot>();
    w.watch.takeEverything(*taken);
    EXPECT_FALSE(w.watch.hasNews());
    EXPECT_FALSE(w.watch.takeChanged(*taken).values);

    // One of each rule: a float, a switch, a choice, the oversampling factor, the formant vowel,
    // the chord voicing (which brings the polyphony flag along) and a modulation slot's depth.
    w.processor->set("gateThreshold", -42.5f);
    w.processor->set("compEnabled", 1.0f);
    w.processor->set("driveType", 2.0f);
    w.processor->set("oversampleFactor", 3.0f);
    w.processor->set("formantVowel", 3.0f);
    w.processor->set("synthChordMode", 2.0f);
    w.processor->set("modSlot6Depth", -0.75f);
    ASSERT_TRUE(w.watch.hasNews());
    const auto result = w.watch.takeChanged(*taken);
    EXPECT_TRUE(result.values);
    EXPECT_TRUE(result.structure) << "the oversampling factor needs a structural change";
    EXPECT_FALSE(result.lines);
    EXPECT_FALSE(w.watch.hasNews());

    auto read = std::make_unique<ParameterSnapshot>(*taken);
    varn::readParameterSnapshot(w.processor->state, *read);
    EXPECT_TRUE(recordsMatch(*taken, *read)) << "the take and the full read disagree";
    EXPECT_EQ(taken->oversampleFactor, 8);
    EXPECT_EQ(taken->synthPolyMode, 1);
    EXPECT_FLOAT_EQ(taken->modSlots[5].depth, -0.75f);

    // Marks for the engine's worker, once each.
    EXPECT_TRUE(w.watch.hasWorkPending());
    const auto work = w.watch.takeWork();
    EXPECT_TRUE(work.structure);
    EXPECT_FALSE(work.lines);
    EXPECT_FALSE(w.watch.hasWorkPending());
    EXPECT_FALSE(w.watch.takeWork());
    w.processor->set("delayType", 4.0f);
    EXPECT_TRUE(w.watch.takeChanged(*taken).lines);
    const auto lineWork = w.watch.takeWork();
    EXPECT_TRUE(lineWork.lines);
    EXPECT_FALSE(lineWork.structure);
    // The tail is worked out when the host asks for it: a value that only moves it asks nothing.
    w.processor->set("reverbSize", 0.9f);
    w.processor->set("preampGain", 0.4f);
    EXPECT_FALSE(w.watch.hasWorkPending()) << "a plain value asks the worker for nothing";
}

TEST(ParamsParameterWatch, ValuesSetDuringAHeldRigChangeWaitForTheFadesTake)
{
    WatchedParameters w;
    auto taken = std::make_unique<ParameterSnapshot>();
    w.watch.takeEverything(*taken);

    w.watch.beginHeldChange();
    w.processor->set("preampGain", 0.9f);
    w.processor->set("masterVol", 0.3f);
    EXPECT_FALSE(w.watch.takeChanged(*taken).values) << "a held value went to a block before the fade";
    EXPECT_FALSE(w.watch.heldValuesReady()) << "the change is not complete yet";
    w.watch.endHeldChange();

    // Automation of a held parameter meanwhile waits with it; another goes to the next block.
    w.processor->set("masterVol", 0.35f);
    w.processor->set("outGain", -6.0f);
    const auto live = w.watch.takeChanged(*taken);
    EXPECT_TRUE(live.values);
    EXPECT_FLOAT_EQ(taken->outGain, -6.0f);
    EXPECT_FLOAT_EQ(taken->masterVol, 0.8f);

    ASSERT_TRUE(w.watch.heldValuesReady());
    EXPECT_TRUE(w.watch.takeHeld(*taken).values);
    EXPECT_FALSE(w.watch.heldValuesReady());
    EXPECT_FLOAT_EQ(taken->preampGain, 0.9f);
    EXPECT_FLOAT_EQ(taken->masterVol, 0.35f) << "the newest value, not the held change's";
}

TEST(ParamsParameterWatchConcurrency, NoValueIsLostWhileABlockTakesThemAsTheyArrive)
{
    // Every value below is a new one (the ranges step by 0.01), so every set marks its parameter,
    // and each parameter's values only rise.
    constexpr float cutoffFrom = 200.0f, highCutFrom = 1000.0f, stepSize = 0.5f;
    WatchedParameters w;
    w.processor->set("synthCutoff", cutoffFrom);
    w.processor->set("cabHighCut", highCutFrom);
    auto taken = std::make_unique<ParameterSnapshot>();
    w.watch.takeEverything(*taken);

    // Two threads set values as a host's automation and a control surface would, while a third
    // takes them as blocks do. Each setter waits after every run of values until a take has
    // begun and ended after its last value, so takes fall between the sets however the threads
    // are scheduled; within a run, sets and takes overlap as they come. Whatever the
    // interleaving, a take never brings a value older than one an earlier take brought, and the
    // last take holds the last values.
    constexpr int runs = 100, runLength = 200;
    std::atomic<int> takesEnded { 0 }, running { 2 };
    auto setter = [&](const char* id, float from) {
        return std::thread([&, id, from] {
            for (int run = 0; run < runs; ++run)
            {
                for (int i = 1; i <= runLength; ++i)
                    w.processor->set(id, from + stepSize * static_cast<float>(run * runLength + i));
                // Two ends from now: the second of them belongs to a take that began after the last set.
                const int waitFor = takesEnded.load() + 2;
                while (takesEnded.load() < waitFor)
                    std::this_thread::yield();
            }
            --running;
        });
    };
    auto first = setter("synthCutoff", cutoffFrom);
    auto second = setter("cabHighCut", highCutFrom);

    int takesWithValues = 0;
    bool neverOlder = true;
    float lastCutoff = taken->synthCutoff, lastHighCut = taken->cabHighCut;
    while (running.load() > 0)
    {
        takesWithValues += w.watch.takeChanged(*taken).values ? 1 : 0;
        neverOlder = neverOlder && taken->synthCutoff >= lastCutoff && taken->cabHighCut >= lastHighCut;
        lastCutoff = taken->synthCutoff;
        lastHighCut = taken->cabHighCut;
        ++takesEnded;
    }
    first.join();
    second.join();
    w.watch.takeChanged(*taken);

    // Each run's last value is taken before its setter starts the next run, so every run of
    // either setter needed a take of its own.
    EXPECT_GE(takesWithValues, runs);
    EXPECT_TRUE(neverOlder) << "a take brought a value older than an earlier take's";
    EXPECT_FLOAT_EQ(taken->synthCutoff, w.processor->state.getRawParameterValue("synthCutoff")->load());
    EXPECT_FLOAT_EQ(taken->cabHighCut, w.processor->state.getRawParameterValue("cabHighCut")->load());
    EXPECT_NEAR(taken->synthCutoff, cutoffFrom + stepSize * runs * runLength, 0.01f);
    EXPECT_NEAR(taken->cabHighCut, highCutFrom + stepSize * runs * runLength, 0.01f);
}

TEST(ParamsParameterWatchConcurrency, AValueMarkedForAHoldEndingMeanwhileIsStillReadyForTheFade)
{
    // A value is set on one thread while a rig change holds; the hold ends while the mark is on
    // its way, between finding the hold and recording the value as held, and the fade takes what
    // is ready at that very moment (a block may come at any time). The mark joined the hold in
    // the step that found it, so the hold's end did not declare its values ready without it: the
    // value is ready for the next fade, never left held with no one to take it (which would also
    // hide the parameter's later live changes until the next rig change). The setter is held
    // inside its mark, so the threads meet there however they are scheduled.
    WatchedParameters w;
    auto taken = std::make_unique<ParameterSnapshot>();
    w.watch.takeEverything(*taken);

    std::atomic<bool> inMark { false }, holdEnded { false };
    w.watch.onMarkJoinedHold = [&] {
        inMark = true;
        while (! holdEnded.load())
            std::this_thread::yield();
    };
    w.watch.beginHeldChange();
    std::thread setter([&] { w.processor->set("preampGain", 0.65f); });
    while (! inMark.load())
        std::this_thread::yield();
    w.watch.endHeldChange();
    // The fade's silent point comes now: it takes whatever is ready.
    if (w.watch.heldValuesReady())
        w.watch.takeHeld(*taken);
    holdEnded = true;
    setter.join();
    w.watch.onMarkJoinedHold = nullptr;

    ASSERT_TRUE(w.watch.heldValuesReady()) << "the held value was left with no fade to take it";
    EXPECT_TRUE(w.watch.takeHeld(*taken).values);
    EXPECT_FLOAT_EQ(taken->preampGain, 0.65f);

    // And the parameter's live changes reach the blocks again.
    w.processor->set("preampGain", 0.85f);
    EXPECT_TRUE(w.watch.takeChanged(*taken).values);
    EXPECT_FLOAT_EQ(taken->preampGain, 0.85f);
}
