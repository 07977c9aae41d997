// The built VST3 as a live host plays it: an audio thread plays blocks of 32, 128 and 512 paced at
// the wall clock while the host's message thread restores states (a level change, an oversampling
// change, a cabinet change), and while automation changes the oversampling and the cabinet. No
// sample goes from sound to exact zero or back without a fade, and once a change's dip is over
// nothing rises above the new rig started afresh at the same point of the input.
//
// What depends on the scheduler is exempt, and only that: a structural change stops waiting for
// the blocks' fade once no block has come for an arrival window (a host that stopped calling), so
// a change during which this audio thread itself was held off for a window is not judged; a test
// fails when that takes a third of its changes or all of them. A host that does stop calling
// without a word costs the first change after it no more than four of its last blocks and a
// little over, and what it restores meanwhile comes back from silence, with nothing of the old rig.
#include "host/Vst3Bundle.h"
#include "support/BlockArrivals.h"
#include "support/HostAutomation.h"
#include "support/ProcessorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace vst3_live_restore_test
{
namespace
{
using Clock = std::chrono::steady_clock;
using varn::test::findParameterNamed;
using varn::test::stateWithSettings;

constexpr double rate = 48000.0;
constexpr float sineLevel = 0.1f;
constexpr double sineHz = 1000.0;
const float fadeStep = 1.0f / static_cast<float>(0.0075 * rate);

float sineAt(long long sample)
{
    return sineLevel * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * sineHz * static_cast<double>(sample) / rate));
}

/** What the audio thread played, with the wall-clock start of each block. */
struct Played
{
    explicit Played(int blockLength) : arrivals(blockLength / rate) {}
    std::vector<float> output;
    varn::test::BlockArrivals arrivals;
};

/** One change while playing: made at `at` (an output sample), by the message thread or as
    automation on the audio thread; `rig` is the state the rig has afterwards. */
struct Change
{
    long long at = 0;
    const juce::MemoryBlock* rig = nullptr;
};

/** Plays the instance on an audio thread of its own, paced at the wall clock, and runs
    `changeNow(i)` for i = 0 .. changes - 1 on the calling (message) thread, or `automationAt`
    before the audio thread's blocks, a quarter second apart after a tenth of a second. */
Played playWhileChanging(juce::AudioPluginInstance& instance, int blockLength, int changes,
                         const std::function<void(int)>& changeNow,
                         const std::function<void(long long)>& automationAt, std::vector<long long>& changedAt)
{
    Played played(blockLength);
    const long long firstAt = static_cast<long long>(0.1 * rate);
    const long long apart = static_cast<long long>(0.25 * rate);
    const long long total = firstAt + apart * changes + static_cast<long long>(0.05 * rate);
    played.output.reserve(static_cast<size_t>(total + blockLength));
    std::atomic<long long> position { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockLength);
        juce::MidiBuffer midi;
        const auto start = Clock::now();
        for (long long at = 0; at < total; at += blockLength)
        {
            played.arrivals.noteStart();
            if (automationAt)
                automationAt(at);
            for (int i = 0; i < blockLength; ++i)
            {
                buffer.setSample(0, i, sineAt(at + i));
                buffer.setSample(1, i, sineAt(at + i));
            }
            instance.processBlock(buffer, midi);
            for (int i = 0; i < blockLength; ++i)
                played.output.push_back(buffer.getSample(0, i));
            position = at + blockLength;
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(1.0e6 * (at + blockLength) / rate)));
        }
    });
    if (changeNow)
        for (int i = 0; i < changes; ++i)
        {
            const long long due = firstAt + apart * i;
            while (position.load() < due)
                juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
            changedAt.push_back(position.load());
            changeNow(i);
        }
    audio.join();
    return played;
}

/** The most the rig in `state` reaches started afresh at sample `from` of the sine. */
float freshPeak(const juce::MemoryBlock& state, int blockLength, long long from)
{
    auto fresh = varn::test::preparedProcessor(rate, blockLength, false, &state);
    juce::AudioBuffer<float> buffer(2, blockLength);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (long long at = from; at < from + static_cast<long long>(0.25 * rate); at += blockLength)
    {
        for (int i = 0; i < blockLength; ++i)
        {
            buffer.setSample(0, i, sineAt(at + i));
            buffer.setSample(1, i, sineAt(at + i));
        }
        fresh->processBlock(buffer, midi);
        peak = std::max(peak, buffer.getMagnitude(0, 0, blockLength));
    }
    return peak;
}

/** Checks what was heard around each change, counting it as judged or exempt. */
void expectFadedChanges(const Played& played, const std::vector<Change>& changes, int blockLength, float loudest,
                        varn::test::ExemptChanges& counted)
{
    const auto& y = played.output;
    const auto at = [blockLength](size_t i) {
        return "sample " + std::to_string(i) + " (block offset " + std::to_string(i % static_cast<size_t>(blockLength)) + ")";
    };
    for (size_t c = 0; c < changes.size(); ++c)
    {
        SCOPED_TRACE("change " + std::to_string(c));
        const auto from = static_cast<size_t>(changes[c].at);
        const auto to = c + 1 < changes.size() ? static_cast<size_t>(changes[c + 1].at) : y.size();
        // The audio thread held off for a whole window while this change ran, from the block
        // after whose end it began: not judged.
        const auto blocks = static_cast<size_t>(blockLength);
        if (played.arrivals.stalledBetween(from / blocks, (to + blocks - 1) / blocks))
        {
            ++counted.exempt;
            continue;
        }
        ++counted.judged;

        // Sound and exact zero meet only where a fade has brought the sound down to a few steps.
        const float faded = 4.0f * fadeStep * loudest;
        for (size_t i = std::max<size_t>(1, from); i < to; ++i)
            if ((y[i] == 0.0f) != (y[i - 1] == 0.0f))
            {
                const float sound = std::abs(y[i] == 0.0f ? y[i - 1] : y[i]);
                EXPECT_LE(sound, faded) << "a cut between sound and silence at " << at(i) << ": " << sound;
                if (sound > faded)
                    break;
            }

        // The dip: the last exact zero before the next change; then the new rig fades in.
        size_t fadeInFrom = 0;
        for (size_t i = from; i < to; ++i)
            if (y[i] == 0.0f)
                fadeInFrom = i + 1;
        if (fadeInFrom == 0)
        {
            ADD_FAILURE() << "no dip after the change at " << at(from);
            continue;
        }
        const float newPeak = freshPeak(*changes[c].rig, blockLength, static_cast<long long>(fadeInFrom));
        const float tolerance = std::pow(10.0f, 0.5f / 20.0f);
        float fadeIn = 0.0f;
        for (size_t i = fadeInFrom; i < to; ++i)
        {
            fadeIn = std::min(1.0f, fadeIn + fadeStep);
            if (std::abs(y[i]) > fadeIn * newPeak * tolerance + 1.0e-6f)
            {
                ADD_FAILURE() << "after the dip the output rises to " << std::abs(y[i]) << " at " << at(i)
                              << ", above the new rig started afresh (" << newPeak << " at fade level " << fadeIn << ")";
                break;
            }
        }
    }
}

class Vst3LiveRestore : public varn::test::Vst3BundleTest
{
};
} // namespace

TEST_F(Vst3LiveRestore, StatesRestoredByTheMessageThreadWhileBlocksPlayFadeWithoutACut)
{
    const float quiet = 0.8f * std::pow(10.0f, -24.0f / 20.0f);
    struct Pair
    {
        const char* what;
        juce::MemoryBlock a, b;
    };
    const Pair pairs[] = {
        { "24 dB quieter", stateWithSettings({ { "masterVol", 0.8f } }), stateWithSettings({ { "masterVol", quiet } }) },
        { "oversampling 4x and 1x", stateWithSettings({ { "oversampleFactor", 2.0f } }),
          stateWithSettings({ { "oversampleFactor", 0.0f } }) },
        { "another cabinet, quieter", stateWithSettings({ { "cabType", 1.0f } }),
          stateWithSettings({ { "cabType", 12.0f }, { "masterVol", quiet } }) },
    };
    varn::test::ExemptChanges counted;
    for (const auto& pair : pairs)
        for (const int blockLength : { 32, 128, 512 })
        {
            SCOPED_TRACE(std::string(pair.what) + ", blocks of " + std::to_string(blockLength));
            auto instance = makeInstance(rate, blockLength, false, &pair.a);
            ASSERT_NE(instance, nullptr);
            const auto hostA = varn::test::hostChunkOf(pair.a), hostB = varn::test::hostChunkOf(pair.b);
            std::vector<long long> changedAt;
            const auto played = playWhileChanging(
                *instance, blockLength, 4,
                [&](int i) {
                    const auto& chunk = i % 2 == 0 ? hostB : hostA;
                    instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
                },
                {}, changedAt);
            std::vector<Change> changes;
            for (size_t i = 0; i < changedAt.size(); ++i)
                changes.push_back({ changedAt[i], i % 2 == 0 ? &pair.b : &pair.a });
            expectFadedChanges(played, changes, blockLength, 2.0f * sineLevel, counted);
        }
    counted.expectMostJudged();
}

TEST_F(Vst3LiveRestore, OversamplingAndCabinetChangedByAutomationWhilePlayingFadeWithoutACut)
{
    struct Automated
    {
        const char* what;
        const char* name; // the choice as the host sees it
        const char* id;   // the same parameter, for the fresh rig
        int a, b;         // the two choices
    };
    const Automated cases[] = { { "oversampling", "Oversampling", "oversampleFactor", 2, 0 },
                                { "cabinet", "Cabinet Type", "cabType", 1, 12 } };
    varn::test::ExemptChanges counted;
    for (const auto& c : cases)
        for (const int blockLength : { 32, 128, 512 })
        {
            SCOPED_TRACE(std::string(c.what) + ", blocks of " + std::to_string(blockLength));
            auto instance = makeInstance(rate, blockLength);
            ASSERT_NE(instance, nullptr);
            auto* parameter = findParameterNamed(*instance, c.name);
            ASSERT_NE(parameter, nullptr);
            const float valueA = varn::test::normalisedChoice(c.a, parameter->getNumSteps());
            const float valueB = varn::test::normalisedChoice(c.b, parameter->getNumSteps());
            const auto rigA = stateWithSettings({ { c.id, static_cast<float>(c.a) } });
            const auto rigB = stateWithSettings({ { c.id, static_cast<float>(c.b) } });

            // Four changes a quarter second apart, each in the block that starts there.
            const long long firstAt = static_cast<long long>(0.1 * rate), apart = static_cast<long long>(0.25 * rate);
            std::vector<long long> changedAt;
            const auto played = playWhileChanging(*instance, blockLength, 4, {},
                                                  [&](long long at) {
                                                      const long long since = at - firstAt;
                                                      if (since < 0 || since / apart >= 4 || since % apart >= blockLength)
                                                          return;
                                                      changedAt.push_back(at);
                                                      parameter->setValueNotifyingHost(changedAt.size() % 2 == 1 ? valueB : valueA);
                                                  },
                                                  changedAt);
            ASSERT_EQ(changedAt.size(), 4u);
            std::vector<Change> changes;
            for (size_t i = 0; i < changedAt.size(); ++i)
                changes.push_back({ changedAt[i], i % 2 == 0 ? &rigB : &rigA });
            expectFadedChanges(played, changes, blockLength, 2.0f * sineLevel, counted);
        }
    counted.expectMostJudged();
}
TEST_F(Vst3LiveRestore, AHostThatStopsCallingWithoutAWordCostsTheFirstRestoreFourBlocksAndNoneOfTheOldRigReturns)
{
    // Prepared for the longest blocks a host may send, playing 128: the first restore after the
    // blocks stop waits for four of the blocks that came last and a little over, not for four of
    // the longest ones; it leaves the rest of the silence to the blocks that come back.
    constexpr int prepared = 8192, blockLength = 128;
    const auto loud = stateWithSettings({ { "masterVol", 0.8f } });
    const auto quiet = stateWithSettings({ { "masterVol", 0.8f * std::pow(10.0f, -24.0f / 20.0f) } });
    const auto hostLoud = varn::test::hostChunkOf(loud), hostQuiet = varn::test::hostChunkOf(quiet);
    auto instance = makeInstance(rate, prepared, false, &loud);
    ASSERT_NE(instance, nullptr);

    juce::AudioBuffer<float> buffer(2, blockLength);
    juce::MidiBuffer midi;
    std::vector<float> output;
    long long position = 0;
    varn::test::BlockArrivals arrivals(blockLength / rate);
    const auto playPaced = [&](double seconds) {
        const auto start = Clock::now();
        const long long end = position + static_cast<long long>(seconds * rate);
        for (long long first = position; position < end; position += blockLength)
        {
            arrivals.noteStart();
            for (int i = 0; i < blockLength; ++i)
            {
                buffer.setSample(0, i, sineAt(position + i));
                buffer.setSample(1, i, sineAt(position + i));
            }
            instance->processBlock(buffer, midi);
            for (int i = 0; i < blockLength; ++i)
                output.push_back(buffer.getSample(0, i));
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<long long>(
                                                      1.0e6 * static_cast<double>(position + blockLength - first) / rate)));
        }
    };
    const auto restoreTaking = [&](const juce::MemoryBlock& chunk) {
        const auto started = Clock::now();
        instance->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        return std::chrono::duration<double>(Clock::now() - started).count();
    };

    std::thread(playPaced, 0.2).join();
    const double window = arrivals.windowAfter(arrivals.count() - 1);
    const double first = restoreTaking(hostQuiet);
    // What a restore costs with no block to wait for: the blocks count as stopped from here on.
    double work = std::numeric_limits<double>::infinity();
    for (int i = 0; i < 4; ++i)
        work = std::min(work, restoreTaking(i % 2 == 0 ? hostLoud : hostQuiet));
    std::cout << "[ restore  ] the first after the stop took " << 1000.0 * first << " ms, a restore's own work "
              << 1000.0 * work << " ms, four of the last blocks and the slack " << 1000.0 * window << " ms" << std::endl;
    EXPECT_LE(first - work, window - BlockSilence::arrivalSlackSeconds + 0.02)
        << "the first restore after the blocks stopped waited more than 20 ms beyond four of the blocks that came last";

    // The blocks come back: the restored rig fades in from silence, and nothing of the old one,
    // 24 dB louder, is heard.
    const auto resumedAt = static_cast<long long>(output.size());
    std::thread(playPaced, 0.1).join();
    const float newPeak = freshPeak(quiet, blockLength, resumedAt);
    const float tolerance = std::pow(10.0f, 0.5f / 20.0f);
    float fadeIn = 0.0f, heard = 0.0f;
    for (auto k = static_cast<size_t>(resumedAt); k < output.size(); ++k)
    {
        fadeIn = std::min(1.0f, fadeIn + fadeStep);
        heard = std::max(heard, std::abs(output[k]));
        if (std::abs(output[k]) > fadeIn * newPeak * tolerance + 1.0e-6f)
        {
            ADD_FAILURE() << "the output is " << std::abs(output[k]) << " " << k - static_cast<size_t>(resumedAt)
                          << " samples after the blocks came back, above the restored rig fading in from silence ("
                          << newPeak << " at fade level " << fadeIn << ")";
            break;
        }
    }
    EXPECT_GT(heard, 0.5f * newPeak) << "the restored rig never came back";
}
} // namespace vst3_live_restore_test
