// The built VST3 as a live host plays it: an audio thread plays paced blocks of the old rig, its
// delays and reverbs ringing, while the host restores a state whose input path stops at the fuzz
// and whose loop of delay, dynamic EQ and reverb leads to the output: a rig that plays nothing.
// Restored by the host's message thread and, between two blocks, by the audio thread itself, at
// blocks of 32 to 2048: from the end of the restore's fade on the output is silent (below -90
// dBFS), and no block repeats the one before it.
#include "host/Vst3Bundle.h"
#include "support/ProcessorTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace vst3_fresh_restore_test
{
namespace
{
using Clock = std::chrono::steady_clock;
using varn::test::stateWithSettings;

constexpr double rate = 48000.0;
const float belowHearing = std::pow(10.0f, -90.0f / 20.0f);

float sineAt(long long sample)
{
    return 0.1f * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * static_cast<double>(sample) / rate));
}

juce::MemoryBlock ringingRig()
{
    return stateWithSettings({ { "delayEnabled", 1.0f }, { "delayMix", 0.5f }, { "delayFeedback", 0.7f },
                               { "delay2Enabled", 1.0f }, { "delay2Mix", 0.5f }, { "delay2Feedback", 0.7f },
                               { "reverbEnabled", 1.0f }, { "reverbMix", 0.5f }, { "reverb2Enabled", 1.0f },
                               { "reverb2Mix", 0.5f } });
}

/** The ringing rig with the input stopping at the fuzz and a loop that leads to the output. */
juce::MemoryBlock silentRig()
{
    auto source = varn::test::makeProcessor();
    varn::test::restore(*source, ringingRig());
    juce::String cables = R"([{"routingFormat":2})";
    const auto chain = [&cables](std::initializer_list<const char*> ids) {
        const std::vector<const char*> list(ids);
        for (size_t i = 0; i + 1 < list.size(); ++i)
            cables << R"(,[")" << list[i] << R"(",0,")" << list[i + 1] << R"(",0])";
    };
    chain({ "master_in", "profiler", "gate", "pitch", "sub_octave", "synth", "comp", "wah", "vocal_formant", "boost", "fuzz" });
    chain({ "delay2", "dyn_eq", "reverb2", "delay2" });
    chain({ "reverb2", "rig_trim", "limiter", "master_out" });
    source->apvts.state.setProperty("signal_graph", cables + "]", nullptr);
    return varn::test::saveState(*source);
}

struct Played
{
    std::vector<float> output;
    long long restoredAt = -1; // the first output sample after the restore began
};

/** Plays the instance on an audio thread paced at the wall clock, restoring `chunk` once a fifth
    of a second has played: between two blocks on that thread, or on this (the message) one. */
Played playAndRestore(juce::AudioPluginInstance& instance, const juce::MemoryBlock& chunk, int blockLength,
                      bool betweenBlocks)
{
    Played played;
    const long long restoreAt = static_cast<long long>(0.2 * rate) / blockLength * blockLength;
    const long long total = restoreAt + static_cast<long long>(1.0 * rate);
    std::atomic<long long> position { 0 };
    std::atomic<long long> restoredAt { -1 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockLength);
        juce::MidiBuffer midi;
        const auto start = Clock::now();
        for (long long at = 0; at < total; at += blockLength)
        {
            if (betweenBlocks && at == restoreAt)
            {
                restoredAt = at;
                instance.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
            }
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
    if (! betweenBlocks)
    {
        while (position.load() < restoreAt)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        restoredAt = position.load();
        instance.setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
    }
    // The host's restore takes the message thread's lock, also from the audio thread: this one
    // keeps serving it until the blocks are done.
    while (position.load() < total)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
    audio.join();
    played.restoredAt = restoredAt.load();
    return played;
}

class Vst3FreshRestore : public varn::test::Vst3BundleTest
{
};
} // namespace

TEST_F(Vst3FreshRestore, ARigThatPlaysNothingRestoredOverARingingOneIsSilentFromTheEndOfItsFade)
{
    const auto from = ringingRig();
    const auto to = varn::test::hostChunkOf(silentRig());
    const int fadeLength = static_cast<int>(0.0075 * rate);
    for (const bool betweenBlocks : { true, false })
        for (const int blockLength : { 32, 128, 512, 2048 })
        {
            SCOPED_TRACE(std::string(betweenBlocks ? "restored between blocks" : "restored by the message thread")
                         + ", blocks of " + std::to_string(blockLength));
            auto instance = makeInstance(rate, blockLength, false, &from);
            ASSERT_NE(instance, nullptr);
            const auto played = playAndRestore(*instance, to, blockLength, betweenBlocks);
            ASSERT_GE(played.restoredAt, 0);
            const auto& y = played.output;
            // The fade's silent point: the first exact zero after the restore began; its end a
            // fade's length later.
            const auto silent = std::find(y.begin() + played.restoredAt, y.end(), 0.0f);
            ASSERT_NE(silent, y.end()) << "the restore never faded to silence";
            const auto fadeEnd = static_cast<size_t>(silent - y.begin()) + static_cast<size_t>(fadeLength);
            float loudest = 0.0f;
            for (size_t i = fadeEnd; i < y.size(); ++i)
                loudest = std::max(loudest, std::abs(y[i]));
            EXPECT_LT(loudest, belowHearing) << "after the fade the output reaches " << 20.0f * std::log10(loudest) << " dBFS";
            int repeated = 0;
            const auto block = static_cast<size_t>(blockLength);
            for (size_t start = (fadeEnd / block + 1) * block; start + 2 * block <= y.size(); start += block)
            {
                const auto first = y.begin() + static_cast<long>(start), second = first + static_cast<long>(block);
                if (std::equal(first, second, second) && std::any_of(first, second, [](float x) { return x != 0.0f; }))
                    ++repeated;
            }
            EXPECT_EQ(repeated, 0) << "blocks repeating the one before";
        }
}
} // namespace vst3_fresh_restore_test
