#pragma once

// A module switched on by host automation in real time, rendered as a live host plays it: blocks
// paced at the wall clock on an audio thread of their own, the automation set on that thread
// before the block that carries it, and the calling (message) thread blocked until the render is
// over. Written once for any instance: the processor built in this binary and an instance of the
// built VST3 bundle (tests/host/) run the same renders.
//
// "Heard within 10 ms" is a property of the render only if what the plug-in does off the audio
// thread (its engine's worker mapping the module's memory) had its turn: after the block that
// carries a change the render waits for that, through `waitForWork`, with a limit of a minute
// that only ends a hung run. The schedule then starts again from the next block, so a slow
// machine stretches the wall clock and never the audio time. The assertions are on audio time.

#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>
#include <vector>

namespace varn::test::switching
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int switchAt = 12000 / blockSize * blockSize; // the block start nearest a quarter second in
constexpr int heardWithin = 480;                          // 10 ms
constexpr int renderLength = 24000;

/** Waits for the plug-in's work off the audio thread; false when a minute passed first. */
using WaitForWork = std::function<bool()>;

inline const std::vector<float>& guitar()
{
    static const auto input = PluckedGuitarSignal::make(sampleRate, renderLength / sampleRate);
    return input;
}

/** What a render switches on: its own settings from the start, the switch itself at switchAt. */
struct Module
{
    const char* what;
    std::vector<AutomationPoint> settings; // at sample 0
    std::vector<AutomationPoint> switches; // at switchAt
};

/** A Crystal delay at full mix, a large plate at full mix, the pitch shifter an octave down. */
inline std::vector<Module> modulesToSwitch(juce::AudioProcessor& processor)
{
    const auto choiceOf = [&processor](const char* name, int index) {
        auto* parameter = findParameterNamed(processor, name);
        const int steps = parameter != nullptr ? parameter->getNumSteps() : 2;
        return static_cast<float>(index) / static_cast<float>(std::max(1, steps - 1));
    };
    return {
        { "delay",
          { { 0, "Delay Type", choiceOf("Delay Type", 4) }, { 0, "Delay Mix", 1.0f },
            { 0, "Delay Time (ms)", normalisedOnRange(1.0f, 2000.0f, 60.0f) } },
          { { switchAt, "Delay 1 Enabled", 1.0f } } },
        { "reverb",
          { { 0, "Reverb Type", choiceOf("Reverb Type", 1) }, { 0, "Reverb Mix", 1.0f }, { 0, "Reverb Size", 1.0f } },
          { { switchAt, "Reverb 1 Enabled", 1.0f } } },
        { "pitch follower",
          { { 0, "Pitch Semitones", normalisedOnRange(-24.0f, 24.0f, -12.0f) }, { 0, "Pitch Mix", 1.0f } },
          { { switchAt, "Pitch Enabled", 1.0f } } },
    };
}

/** Renders guitar() as described above; after every block that carried automation at one of
    `waitAfter`'s samples, waitForWork runs before the next block. */
inline std::vector<std::vector<float>> renderPaced(juce::AudioProcessor& processor,
                                                   const std::vector<AutomationPoint>& automation,
                                                   const std::set<int>& waitAfter, const WaitForWork& waitForWork)
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(blockSize / sampleRate));
    std::vector<std::vector<float>> out;
    bool workDone = true;
    std::thread audio([&] {
        auto scheduleStart = Clock::now();
        int scheduledBlocks = 0;
        bool waitBeforeNext = false;
        out = renderWithAutomation(processor, guitar(), BlockPattern::fixed(blockSize), automation, [&](int start) {
            if (waitBeforeNext)
            {
                workDone = waitForWork() && workDone;
                scheduleStart = Clock::now();
                scheduledBlocks = 0;
                waitBeforeNext = false;
            }
            std::this_thread::sleep_until(scheduleStart + scheduledBlocks++ * blockDuration);
            waitBeforeNext = waitAfter.count(start) > 0;
        });
    });
    // The message thread does nothing but wait: nothing it would serve can reach the render.
    audio.join();
    EXPECT_TRUE(workDone) << "the plug-in's work off the audio thread did not end within a minute";
    return out;
}

/** Where `rendered` first departs from `reference`, checked against the switch: not before it,
    and within heardWithin after it. */
inline void expectHeardWithin10Ms(const std::vector<std::vector<float>>& reference,
                                  const std::vector<std::vector<float>>& rendered, const char* what)
{
    const int first = firstDifferenceBetween(reference, rendered);
    EXPECT_GE(first, switchAt) << what << " was heard before its block";
    EXPECT_LT(first, switchAt + heardWithin) << what << " was heard " << (first - switchAt) * 1000.0 / sampleRate
                                             << " ms after its block";
}

/** Every point of `a` and of `b`. */
inline std::vector<AutomationPoint> joined(std::vector<AutomationPoint> a, const std::vector<AutomationPoint>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace varn::test::switching
