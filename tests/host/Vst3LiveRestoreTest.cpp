// The built VST3 as a live host plays it: an audio thread plays blocks of 32, 128 and 512 paced at
// the wall clock while the host's message thread restores states (a level change, an oversampling
// change, a cabinet change), and while automation changes the oversampling and the cabinet. No
// sample goes from sound to exact zero or back without a fade, and once a change's dip is over
// nothing rises above the new rig started afresh at the same point of the input.
//
// What depends on the scheduler is exempt, and only that: a structural change stops waiting for
// the blocks' fade once no block has come for an arrival window (a host that stopped calling), so
// a change during which this audio thread itself was held off for a window is not judged.
#include "host/Vst3Bundle.h"
#include "support/HostAutomation.h"
#include "support/ProcessorTestSupport.h"

#include "processor/BlockSilence.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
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
    std::vector<float> output;
    std::vector<Clock::time_point> blockStarts;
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
    Played played;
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
            played.blockStarts.push_back(Clock::now());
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

/** Checks what was heard around each change; returns how many were exempt. */
int expectFadedChanges(const Played& played, const std::vector<Change>& changes, int blockLength, float loudest)
{
    const auto& y = played.output;
    const auto window = std::chrono::duration<double>(BlockSilence::minimumArrivalWindowSeconds);
    const auto at = [blockLength](size_t i) {
        return "sample " + std::to_string(i) + " (block offset " + std::to_string(i % static_cast<size_t>(blockLength)) + ")";
    };
    int exempt = 0;
    for (size_t c = 0; c < changes.size(); ++c)
    {
        SCOPED_TRACE("change " + std::to_string(c));
        const auto from = static_cast<size_t>(changes[c].at);
        const auto to = c + 1 < changes.size() ? static_cast<size_t>(changes[c + 1].at) : y.size();
        // The audio thread held off for a whole window while this change ran: not judged.
        bool stalled = false;
        for (size_t b = from / blockLength + 1; b < played.blockStarts.size() && b * blockLength < to; ++b)
            stalled = stalled || played.blockStarts[b] - played.blockStarts[b - 1] >= window;
        if (stalled)
        {
            ++exempt;
            continue;
        }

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
    return exempt;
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
    int exempt = 0;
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
            exempt += expectFadedChanges(played, changes, blockLength, 2.0f * sineLevel);
        }
    if (exempt > 0)
        std::cout << "[ note     ] " << exempt << " restores ran while the audio thread was held off for a window" << std::endl;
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
    int exempt = 0;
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
            exempt += expectFadedChanges(played, changes, blockLength, 2.0f * sineLevel);
        }
    if (exempt > 0)
        std::cout << "[ note     ] " << exempt << " changes ran while the audio thread was held off for a window" << std::endl;
}
} // namespace vst3_live_restore_test
