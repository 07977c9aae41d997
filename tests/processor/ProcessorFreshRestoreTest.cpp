// A rig restored from a state starts afresh once its fade has passed: whatever the old rig left
// in a delay line, a reverb, a cabinet's response history or the buffers a feedback loop reads a
// block late is never heard again. Restored while the old rig rings and the input has stopped,
// the new rig is exactly as silent as a fresh render of its state, from the fade's silent point
// on: by the host's message thread beside an audio thread, and by the audio thread itself between
// two blocks, at every block size. Among the rigs, one whose input stops at the fuzz and whose
// loop of delay, dynamic EQ and reverb leads to the output, which the routing page calls silent.
#include "support/ProcessorTestSupport.h"
#include "support/SinePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace fresh_restore_test
{
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
const float belowHearing = std::pow(10.0f, -90.0f / 20.0f);

/** A signal_graph text played as listed: the chains given, each link from port 0 to port 0. */
juce::String routingOf(const std::vector<std::vector<const char*>>& chains)
{
    juce::String text = R"([{"routingFormat":2})";
    for (const auto& chain : chains)
        for (size_t i = 0; i + 1 < chain.size(); ++i)
            text << R"(,[")" << chain[i] << R"(",0,")" << chain[i + 1] << R"(",0])";
    return text + "]";
}

const std::vector<const char*> inputToFuzz { "master_in", "profiler", "gate", "pitch", "sub_octave", "synth",
                                             "comp", "wah", "vocal_formant", "boost", "fuzz" };

/** Both delays and reverbs on, with feedback: the old rig rings long after its input stops. */
juce::MemoryBlock ringingRig()
{
    return stateWithSettings({ { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayFeedback", 0.7f },
                               { "delayTime", 90.0f }, { "delay2Enabled", 1.0f }, { "delay2Mix", 0.5f },
                               { "delay2Feedback", 0.7f }, { "delay2Time", 140.0f }, { "reverbEnabled", 1.0f },
                               { "reverbMix", 0.5f }, { "reverb2Enabled", 1.0f }, { "reverb2Mix", 0.5f } });
}

/** The ringing rig with its routing replaced (empty: the default chain). */
juce::MemoryBlock ringingRigRoutedAs(const juce::String& signalGraph)
{
    auto source = makeProcessor();
    restore(*source, ringingRig());
    if (signalGraph.isNotEmpty())
        source->apvts.state.setProperty("signal_graph", signalGraph, nullptr);
    return saveState(*source);
}

struct Rig
{
    const char* what;
    juce::MemoryBlock state;
};

std::vector<Rig> restoredRigs()
{
    // The loop reads the reverb's output of the block before (the cable that closes it): that
    // buffer held the old rig's sound.
    const std::vector<const char*> loop { "delay2", "dyn_eq", "reverb2", "delay2" };
    const std::vector<const char*> loopToOutput { "reverb2", "rig_trim", "limiter", "master_out" };
    auto fedLoop = inputToFuzz;
    fedLoop.push_back("delay2");
    return {
        { "the input stopping at the fuzz, a loop to the output", ringingRigRoutedAs(routingOf({ inputToFuzz, loop, loopToOutput })) },
        { "a loop fed by the input", ringingRigRoutedAs(routingOf({ fedLoop, loop, loopToOutput })) },
        { "the default chain with its cabinet", ringingRigRoutedAs({}) },
    };
}

/** What the restore left to hear: the first sample of the fade's silent point after the restore
    began, and the loudest sample from there on. */
struct Heard
{
    long long silentPoint = -1;
    float loudestAfter = 0.0f;
    long long loudestAt = 0;
    int repeatedBlocks = 0; // blocks after the silent point that repeat the block before, not silent
};

Heard judge(const std::vector<float>& y, size_t restoreBegan, int blockSize)
{
    Heard heard;
    for (size_t i = restoreBegan; i < y.size(); ++i)
        if (y[i] == 0.0f)
        {
            heard.silentPoint = static_cast<long long>(i);
            break;
        }
    if (heard.silentPoint < 0)
        return heard;
    const auto from = static_cast<size_t>(heard.silentPoint);
    for (size_t i = from; i < y.size(); ++i)
        if (std::abs(y[i]) > heard.loudestAfter)
        {
            heard.loudestAfter = std::abs(y[i]);
            heard.loudestAt = static_cast<long long>(i);
        }
    const auto block = static_cast<size_t>(blockSize);
    for (size_t start = (from / block + 1) * block; start + 2 * block <= y.size(); start += block)
    {
        const bool same = std::equal(y.begin() + static_cast<long>(start), y.begin() + static_cast<long>(start + block),
                                     y.begin() + static_cast<long>(start + block));
        const bool silent = std::all_of(y.begin() + static_cast<long>(start), y.begin() + static_cast<long>(start + block),
                                        [](float x) { return x == 0.0f; });
        if (same && ! silent)
            ++heard.repeatedBlocks;
    }
    return heard;
}

/** A sine into `from` until the restore, silence after it. */
struct StoppingSine
{
    explicit StoppingSine(KordoAudioProcessor& processor, int blockSize) : player(processor, rate, blockSize) {}

    void playBlock()
    {
        if (playing.load())
        {
            player.playBlock();
            return;
        }
        juce::AudioBuffer<float> buffer(2, player.blockSize());
        buffer.clear();
        juce::MidiBuffer midi;
        silentProcessor->processBlock(buffer, midi);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            player.output.push_back(buffer.getSample(0, i));
    }

    SinePlayer player;
    KordoAudioProcessor* silentProcessor = nullptr;
    std::atomic<bool> playing { true };
};

/** Restores `to` into a processor playing the ringing rig, once the old rig has rung for a fifth
    of a second, with the input stopped from then on, and plays a second more. */
Heard restoreWhileRinging(const juce::MemoryBlock& to, int blockSize, bool fromTheAudioThread)
{
    const auto from = ringingRig();
    auto live = preparedProcessor(rate, blockSize, false, &from);
    StoppingSine input(*live, blockSize);
    input.silentProcessor = live.get();
    const int preRoll = static_cast<int>(0.2 * rate) / blockSize + 1;
    const int blocksAfter = static_cast<int>(1.0 * rate) / blockSize + 1;
    size_t restoreBegan = 0;

    if (fromTheAudioThread)
    {
        // Between two blocks, on the thread that plays them.
        for (int b = 0; b < preRoll; ++b)
            input.playBlock();
        restoreBegan = input.player.output.size();
        input.playing = false;
        restore(*live, to);
        for (int b = 0; b < blocksAfter; ++b)
            input.playBlock();
    }
    else
    {
        std::atomic<int> blocksPlayed { 0 };
        std::atomic<bool> restored { false };
        std::atomic<size_t> began { 0 };
        std::thread audio([&] {
            int afterRestore = 0;
            while (afterRestore < blocksAfter)
            {
                input.playBlock();
                blocksPlayed.fetch_add(1);
                if (restored.load())
                    ++afterRestore;
                std::this_thread::yield();
            }
        });
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocksPlayed.load() < preRoll && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::yield();
        // The blocks played so far are all the old rig's; the input stops with the restore.
        began = static_cast<size_t>(blocksPlayed.load()) * static_cast<size_t>(blockSize);
        input.playing = false;
        restore(*live, to);
        restored = true;
        audio.join();
        restoreBegan = began.load();
    }
    return judge(input.player.output, restoreBegan, blockSize);
}
} // namespace

TEST(ProcessorFreshRestore, NothingOfTheOldRigIsHeardAfterTheSilentPointAtAnyBlockSize)
{
    const auto rigs = restoredRigs();
    for (const bool fromTheAudioThread : { true, false })
        for (const auto& rig : rigs)
            for (const int blockSize : { 32, 128, 512, 2048 })
            {
                SCOPED_TRACE(std::string(rig.what) + (fromTheAudioThread ? ", restored between blocks" : ", restored by the message thread")
                             + ", blocks of " + std::to_string(blockSize));
                const auto heard = restoreWhileRinging(rig.state, blockSize, fromTheAudioThread);
                ASSERT_GE(heard.silentPoint, 0) << "the restore never faded to silence";
                EXPECT_LT(heard.loudestAfter, belowHearing)
                    << (heard.loudestAt - heard.silentPoint) << " samples after the silent point the output reaches " << 20.0f * std::log10(heard.loudestAfter) << " dBFS";
                EXPECT_EQ(heard.repeatedBlocks, 0) << "blocks repeating the one before";
            }
}

// The same rigs rendered fresh from their state with the input silent: the bar the restores meet.
TEST(ProcessorFreshRestore, TheRestoredRigsAreSilentRenderedFresh)
{
    for (const auto& rig : restoredRigs())
    {
        SCOPED_TRACE(rig.what);
        auto fresh = preparedProcessor(rate, 512, false, &rig.state);
        juce::AudioBuffer<float> buffer(2, 512);
        juce::MidiBuffer midi;
        float loudest = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            buffer.clear();
            fresh->processBlock(buffer, midi);
            loudest = std::max(loudest, buffer.getMagnitude(0, 512));
        }
        EXPECT_EQ(loudest, 0.0f);
    }
}
} // namespace fresh_restore_test
