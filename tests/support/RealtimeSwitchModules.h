#pragma once

// What a real-time switch test or benchmark switches on: a delay, a reverb and a pitch follower,
// each by host automation in the middle of a plucked guitar, with its own settings from the start.
// Written once for any instance: the processor built in this binary and an instance of the built
// VST3 bundle (tests/host/) take the same values, found by name.

#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"

#include <algorithm>
#include <vector>

namespace varn::test::switching
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 128;
constexpr int switchAt = 12000 / blockSize * blockSize; // the block start nearest a quarter second in
constexpr double heardWithinMs = 10.0; // how long a listener may wait for a module switched on
constexpr int renderLength = 24000;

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
    // Set up while off, its memory is mapped once its settings stand, long before the switch: it
    // plays in the block that carries the switch, with no work off the audio thread left to wait for.
    bool readyBeforeTheSwitch = false;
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
          { { switchAt, "Reverb 1 Enabled", 1.0f } },
          true },
        { "pitch follower",
          { { 0, "Pitch Semitones", normalisedOnRange(-24.0f, 24.0f, -12.0f) }, { 0, "Pitch Mix", 1.0f } },
          { { switchAt, "Pitch Enabled", 1.0f } } },
    };
}

/** Every point of `a` and of `b`. */
inline std::vector<AutomationPoint> joined(std::vector<AutomationPoint> a, const std::vector<AutomationPoint>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
} // namespace varn::test::switching
