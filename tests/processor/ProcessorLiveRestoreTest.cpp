// A state restored by the message thread while the audio thread plays, as a live host does it:
// the old rig plays on untouched until its fade, fades out to silence, and only the new rig comes
// back from there. The restore's structural work (routing, responses, oversampling) happens while
// the blocks are silent; no block is cut to silence without a fade into it. Checked against a
// second processor that plays the same blocks with no restore, sample by sample, so the checks
// hold however the two threads happen to interleave. A change of the routing page (its mixers,
// mults and cables written as one change) fades the same way.
#include "support/BlockArrivals.h"
#include "support/ProcessorTestSupport.h"
#include "support/SinePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace live_restore_test
{
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;

float peakOf(const std::vector<float>& x, size_t from, size_t to)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, x.size()); ++i)
        peak = std::max(peak, std::abs(x[i]));
    return peak;
}

struct Outcome
{
    std::string failure;      // empty when everything held
    bool blocksStalled = false; // the audio thread itself went an arrival window without a block
    bool holderGaveUp = false;
};

/** Plays `from` on an audio thread of its own, runs `change` on this (the message) thread once
    the blocks run, and checks what was played against the same blocks without the change; the
    rig after it is `to`, or where that is null, the state the change left. */
Outcome changeWhilePlaying(const juce::MemoryBlock& from, const std::function<void(KordoAudioProcessor&)>& change,
                           const juce::MemoryBlock* to, int blockSize)
{
    auto live = preparedProcessor(rate, blockSize, false, &from);
    const auto giveUpsBefore = live->engine.configLock.silence.getGiveUpCount();

    SinePlayer player(*live, rate, blockSize);
    // After the restore, a third of a second more: the fade and the new rig settle.
    const int blocksAfter = static_cast<int>(0.3 * rate) / blockSize + 1;
    BlockArrivals arrivals(blockSize / rate, static_cast<size_t>(blocksAfter) * 4);
    std::atomic<int> blocksPlayed { 0 };
    std::atomic<bool> restored { false }, stop { false };
    int blocksWhenRestored = 0;
    std::thread audio([&] {
        int afterRestore = 0;
        while (! stop.load() && afterRestore < blocksAfter)
        {
            arrivals.noteStart();
            player.playBlock();
            blocksPlayed.fetch_add(1);
            if (restored.load())
                ++afterRestore;
            std::this_thread::yield();
        }
    });
    // A tenth of a second of the old rig first.
    const int preRoll = static_cast<int>(0.1 * rate) / blockSize + 1;
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (blocksPlayed.load() < preRoll && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::yield();
    blocksWhenRestored = blocksPlayed.load();
    change(*live);
    restored = true;
    audio.join();
    juce::MemoryBlock left;
    if (to == nullptr)
        live->getStateInformation(left);

    Outcome outcome;
    outcome.holderGaveUp = live->engine.configLock.silence.getGiveUpCount() != giveUpsBefore;
    outcome.blocksStalled = arrivals.stalledBetween(static_cast<size_t>(blocksWhenRestored), arrivals.count());
    const auto& y = player.output;

    // The same blocks without the restore.
    auto reference = preparedProcessor(rate, blockSize, false, &from);
    SinePlayer referencePlayer(*reference, rate, blockSize);
    referencePlayer.play(static_cast<int>(y.size()));
    const auto& r = referencePlayer.output;
    const float oldPeak = peakOf(r, 0, r.size());

    const auto at = [blockSize](size_t i) {
        return "sample " + std::to_string(i) + " (block offset " + std::to_string(i % static_cast<size_t>(blockSize)) + ")";
    };

    // Up to its fade the old rig plays as if nothing happened; then it fades, sample by sample.
    size_t i = 0;
    while (i < y.size() && y[i] == r[i])
        ++i;
    if (i == y.size())
    {
        outcome.failure = "the restore never reached the output";
        return outcome;
    }
    if (i < static_cast<size_t>(blocksWhenRestored - 1) * static_cast<size_t>(blockSize))
    {
        outcome.failure = "the output changed before the restore began, at " + at(i);
        return outcome;
    }
    const float step = fadeStepAt(rate);
    float level = 1.0f;
    for (; i < y.size(); ++i)
    {
        level -= step;
        if (level <= 0.0f)
            break;
        const float expected = r[i] * level;
        if (std::abs(y[i] - expected) > 1.0e-6f + 1.0e-5f * std::abs(r[i]))
        {
            outcome.failure = "the old rig did not fade out alone: at " + at(i) + " the output is "
                              + std::to_string(y[i]) + " where the old rig at fade level " + std::to_string(level)
                              + " gives " + std::to_string(expected);
            return outcome;
        }
    }
    if (i >= y.size() || y[i] != 0.0f)
    {
        outcome.failure = "the fade-out did not end in silence";
        return outcome;
    }

    // From the silent point: silence, then the new rig fading in, never above its fresh start at
    // the same point of the input (where a rig starts in a sine decides how far it overshoots).
    size_t fadeInFrom = i;
    while (fadeInFrom < y.size() && y[fadeInFrom] == 0.0f)
        ++fadeInFrom;
    auto fresh = preparedProcessor(rate, blockSize, false, to != nullptr ? to : &left);
    SinePlayer freshPlayer(*fresh, rate, blockSize, static_cast<long long>(fadeInFrom));
    freshPlayer.play(static_cast<int>(0.5 * rate));
    const float newPeak = peakOf(freshPlayer.output, 0, freshPlayer.output.size());
    const float tolerance = std::pow(10.0f, 0.5f / 20.0f);
    float fadeIn = 0.0f;
    for (size_t k = fadeInFrom; k < y.size(); ++k)
    {
        fadeIn = std::min(1.0f, fadeIn + step);
        if (std::abs(y[k]) > fadeIn * newPeak * tolerance + 1.0e-6f)
        {
            outcome.failure = "after the silent point the output rises to " + std::to_string(std::abs(y[k]))
                              + " at " + at(k) + ", above the new rig's fresh start (" + std::to_string(newPeak)
                              + " at fade level " + std::to_string(fadeIn) + "; the old rig peaks at "
                              + std::to_string(oldPeak) + ")";
            return outcome;
        }
        if (y[k] == 0.0f && k > fadeInFrom)
        {
            outcome.failure = "the new rig was cut to silence again at " + at(k);
            return outcome;
        }
    }
    return outcome;
}

/** What a run shows, unless its holder stopped waiting for the fade: a holder does so only for
    blocks that stopped coming, when the audio thread itself went a whole arrival window without
    a block (counted as exempt, not judged). */
void expectFadedUnlessStalled(const Outcome& outcome, ExemptChanges& changes)
{
    if (outcome.holderGaveUp)
    {
        EXPECT_TRUE(outcome.blocksStalled) << "the change stopped waiting for the fade while blocks kept coming";
        ++changes.exempt;
        return;
    }
    ++changes.judged;
    EXPECT_TRUE(outcome.failure.empty()) << outcome.failure;
}
} // namespace

TEST(ProcessorLiveRestore, TheOldRigFadesOutAloneAndOnlyTheNewRigComesBack)
{
    const float loud = 0.8f, quiet = 0.8f * std::pow(10.0f, -24.0f / 20.0f);
    struct Change
    {
        const char* what;
        juce::MemoryBlock from, to;
    };
    const Change changes[] = {
        { "24 dB quieter", stateWithSettings({ { "masterVol", loud } }), stateWithSettings({ { "masterVol", quiet } }) },
        { "oversampling 4x to 1x", stateWithSettings({ { "oversampleFactor", 2.0f } }), stateWithSettings({ { "oversampleFactor", 0.0f } }) },
        { "another cabinet", stateWithSettings({ { "cabType", 1.0f } }), stateWithSettings({ { "cabType", 12.0f }, { "masterVol", quiet } }) },
    };
    ExemptChanges runs;
    for (const auto& change : changes)
        for (const int blockSize : { 32, 128, 512 })
            for (int run = 0; run < 3; ++run)
            {
                SCOPED_TRACE(std::string(change.what) + ", blocks of " + std::to_string(blockSize) + ", run "
                             + std::to_string(run));
                expectFadedUnlessStalled(changeWhilePlaying(
                                             change.from, [&](KordoAudioProcessor& live) { restore(live, change.to); },
                                             &change.to, blockSize),
                                         runs);
            }
    runs.expectMostJudged();
}

TEST(ProcessorLiveRestore, ARoutingChangeWhilePlayingFadesOutAndInWithoutACut)
{
    // From the amplifier's chain to a mixer straight from the input to the output: the nodes and
    // cables the page writes as one change, rebuilt in one hold while blocks play.
    const auto amp = stateWithSettings({});
    const juce::String direct = R"([["master_in",0,"util_mixer_0000aaaa",0],["util_mixer_0000aaaa",0,"master_out",0]])";
    const auto toDirect = [&](KordoAudioProcessor& live) {
        const KordoAudioProcessor::RoutingChange routing(live);
        live.apvts.state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_0000aaaa"}])", nullptr);
        live.apvts.state.setProperty("signal_graph", direct, nullptr);
    };
    ExemptChanges runs;
    for (const int blockSize : { 32, 128, 512 })
        for (int run = 0; run < 3; ++run)
        {
            SCOPED_TRACE("blocks of " + std::to_string(blockSize) + ", run " + std::to_string(run));
            expectFadedUnlessStalled(changeWhilePlaying(amp, toDirect, nullptr, blockSize), runs);
        }
    runs.expectMostJudged();
}
} // namespace live_restore_test

namespace live_restore_test
{
// A host that stops calling for blocks (saying so by setProcessing, which reaches the processor
// as a reset, or without a word), or has not called since it prepared, and then restores a state
// or loads a preset: there were no blocks to fade the old rig out, so none of it may play when
// the blocks come back. The first block starts at the silent point and fades the new rig in.
TEST(ProcessorLiveRestore, ARigChangedWhileNoBlocksComeFadesInFromSilenceWithNothingOfTheOldRig)
{
    const auto loud = stateWithSettings({ { "masterVol", 0.8f } });
    const auto quiet = stateWithSettings({ { "masterVol", 0.8f * std::pow(10.0f, -24.0f / 20.0f) } });
    {
        auto source = makeProcessor();
        restore(*source, quiet);
        ASSERT_TRUE(source->presetManager->savePreset("Quiet After A Pause", "User"));
    }
    struct Pause
    {
        const char* what;
        bool playsFirst;
        std::function<void(KordoAudioProcessor&)> stop;
    };
    const Pause pauses[] = {
        { "the host stopped calling without a word", true, [](KordoAudioProcessor&) {} },
        { "the host stopped processing (setProcessing off)", true, [](KordoAudioProcessor& p) { p.reset(); } },
        { "no block since the preparation", false, [](KordoAudioProcessor&) {} },
    };
    struct Change
    {
        const char* what;
        std::function<void(KordoAudioProcessor&)> make;
    };
    const Change changes[] = {
        { "a restore", [&](KordoAudioProcessor& p) { restore(p, quiet); } },
        { "a preset load", [](KordoAudioProcessor& p) { ASSERT_TRUE(p.presetManager->loadPreset("Quiet After A Pause", "User")); } },
    };
    const float step = fadeStepAt(rate);
    for (const auto& pause : pauses)
        for (const auto& change : changes)
            for (const int blockSize : { 32, 128, 512 })
            {
                SCOPED_TRACE(std::string(pause.what) + ", " + change.what + ", blocks of " + std::to_string(blockSize));
                auto live = preparedProcessor(rate, blockSize, false, &loud);
                SinePlayer player(*live, rate, blockSize);
                // The host's audio thread plays; its message thread (this one) makes the change.
                const auto playOnAudioThread = [&player] { std::thread([&player] { player.play(static_cast<int>(0.1 * rate)); }).join(); };
                if (pause.playsFirst)
                    playOnAudioThread();
                pause.stop(*live);
                change.make(*live);
                const int resumedAt = player.mark();
                playOnAudioThread();
                const auto after = saveState(*live);

                // The new rig started afresh at the same point of the input.
                auto fresh = preparedProcessor(rate, blockSize, false, &after);
                SinePlayer freshPlayer(*fresh, rate, blockSize, resumedAt);
                freshPlayer.play(static_cast<int>(0.5 * rate));
                const float newPeak = peakOf(freshPlayer.output, 0, freshPlayer.output.size());
                const float tolerance = std::pow(10.0f, 0.5f / 20.0f);

                const auto& y = player.output;
                float fadeIn = 0.0f, heard = 0.0f;
                for (size_t k = static_cast<size_t>(resumedAt); k < y.size(); ++k)
                {
                    fadeIn = std::min(1.0f, fadeIn + step);
                    heard = std::max(heard, std::abs(y[k]));
                    if (std::abs(y[k]) > fadeIn * newPeak * tolerance + 1.0e-6f)
                    {
                        ADD_FAILURE() << "the output is " << std::abs(y[k]) << " " << (k - static_cast<size_t>(resumedAt))
                                      << " samples after the blocks came back, above the new rig fading in from "
                                         "silence ("
                                      << newPeak << " at fade level " << fadeIn << ")";
                        break;
                    }
                }
                EXPECT_GT(heard, 0.5f * newPeak) << "the new rig never came back";
            }
}
} // namespace live_restore_test
