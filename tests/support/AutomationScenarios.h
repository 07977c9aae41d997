#pragma once

// The host's automation cases the processor must follow, written once for any instance: the
// processor built in this binary and an instance of the built VST3 bundle (tests/host/) run the
// same renders. Parameters are found by name and set normalised, as a host sets them.

#include "support/HostAutomation.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace varn::test::automation
{
constexpr double sampleRate = 48000.0;
constexpr int rampSamples = 960; // the engine's gain ramps: 20 ms

/** Makes an instance prepared for `blockSize` at sampleRate, rendering offline or in real time. */
using MakeInstance = std::function<std::unique_ptr<juce::AudioProcessor>(bool offline, int blockSize)>;

inline const juce::String outGainName { "Master Out (dB)" };

/** Master Out at `db` (its range is -24 .. +12 dB). */
inline float outGain(float db)
{
    return normalisedOnRange(-24.0f, 12.0f, db);
}

/** Choice or switch `index` of a parameter, normalised by its own number of steps. */
inline float choice(juce::AudioProcessor& processor, const juce::String& name, int index)
{
    auto* parameter = findParameterNamed(processor, name);
    const int steps = parameter != nullptr ? parameter->getNumSteps() : 2;
    return static_cast<float>(index) / static_cast<float>(std::max(1, steps - 1));
}

/** The first block start at or after `sample` in blocks of `blockSize`. */
inline int blockStartAtOrAfter(int sample, int blockSize)
{
    return (sample + blockSize - 1) / blockSize * blockSize;
}

/** Renders on a thread of its own while this (the message) thread serves its queue, as a host
    bouncing a project does: whatever the message thread does meanwhile must not change a bit. */
inline std::vector<std::vector<float>> renderBesideTheMessageThread(juce::AudioProcessor& processor,
                                                                    const std::vector<float>& input,
                                                                    const BlockPattern& pattern,
                                                                    const std::vector<AutomationPoint>& automation)
{
    std::vector<std::vector<float>> out;
    std::atomic<bool> done { false };
    std::thread renderer([&] {
        out = renderWithAutomation(processor, input, pattern, automation);
        done = true;
    });
    while (! done)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    renderer.join();
    return out;
}

/** Where Master Out stands in `rendered` against `reference` (the same render without the
    automation) over [from, to): the largest distance of the level from `gain`, where the
    reference is loud enough to tell. */
inline float levelError(const std::vector<std::vector<float>>& rendered, const std::vector<std::vector<float>>& reference,
                        int from, int to, float gain)
{
    float worst = 0.0f;
    for (size_t ch = 0; ch < 2; ++ch)
        for (int i = from; i < to; ++i)
        {
            const float r = reference[ch][static_cast<size_t>(i)];
            if (std::abs(r) > 1.0e-3f)
                worst = std::max(worst, std::abs(rendered[ch][static_cast<size_t>(i)] / r - gain));
        }
    return worst;
}

/** A staircase of Master Out: twelve steps down by 2 dB, every quarter second from half a second
    on, each at a block start of `blockSize`. */
struct Staircase
{
    std::vector<int> steps;
    std::vector<float> gains;
    std::vector<AutomationPoint> points;

    explicit Staircase(int blockSize)
    {
        for (int k = 0; k < 12; ++k)
        {
            steps.push_back(blockStartAtOrAfter(static_cast<int>((0.5 + 0.25 * k) * sampleRate), blockSize));
            const float db = -2.0f * static_cast<float>(k + 1);
            gains.push_back(std::pow(10.0f, db / 20.0f));
            points.push_back({ steps.back(), outGainName, outGain(db) });
        }
    }

    /** How many steps the render follows: the level before each step is the previous one's, and
        from one ramp after it the step's own. */
    int stepsFollowed(const std::vector<std::vector<float>>& rendered,
                      const std::vector<std::vector<float>>& reference) const
    {
        int followed = 0;
        for (size_t k = 0; k < steps.size(); ++k)
        {
            const float before = k == 0 ? 1.0f : gains[k - 1];
            const bool heldBefore = levelError(rendered, reference, steps[k] - 480, steps[k], before) < 1.0e-3f;
            const bool reached = levelError(rendered, reference, steps[k] + rampSamples, steps[k] + 4800, gains[k]) < 1.0e-3f;
            followed += heldBefore && reached ? 1 : 0;
        }
        return followed;
    }
};

/** The structural changes a host's automation may carry, in a bounce: a delay character whose
    lines were never used switched on, the oversampling factor and the cabinet changed. Each
    change's sample and the automation up to and including it. */
struct StructuralChanges
{
    std::vector<int> at;
    std::vector<std::vector<AutomationPoint>> upTo; // upTo[k]: the points of changes 0 .. k - 1

    StructuralChanges(juce::AudioProcessor& processor, int blockSize)
    {
        // The delay's own values first, none of them structural: a short time, so its first echo
        // comes soon after it is switched on.
        const std::vector<AutomationPoint> setting {
            { 0, "Delay Time (ms)", normalisedOnRange(1.0f, 2000.0f, 40.0f) },
            { 0, "Delay Mix", 0.5f },
            { 0, "Delay Type", choice(processor, "Delay Type", 4) }, // "Crystal"
        };
        const std::vector<AutomationPoint> changes {
            { blockStartAtOrAfter(24000, blockSize), "Delay 1 Enabled", 1.0f },
            { blockStartAtOrAfter(48000, blockSize), "Oversampling", choice(processor, "Oversampling", 0) },
            { blockStartAtOrAfter(72000, blockSize), "Cabinet Type", choice(processor, "Cabinet Type", 12) },
        };
        upTo.push_back(setting);
        for (const auto& change : changes)
        {
            at.push_back(change.at);
            upTo.push_back(upTo.back());
            upTo.back().push_back(change);
        }
    }
};

inline std::vector<float> guitar(double seconds)
{
    return PluckedGuitarSignal::make(sampleRate, seconds);
}

/** Master Out stepped to -12 dB at the first block start after two seconds without a change
    (long enough for anything that slows down while nothing moves to have slowed down): the render
    departs from the plain one exactly there, and has the new level one ramp later. */
inline void expectAStepHeardFromItsBlock(const MakeInstance& make, bool offline, int blockSize,
                                         const std::vector<float>& input)
{
    const int step = blockStartAtOrAfter(96000, blockSize);
    auto plain = make(offline, blockSize);
    auto automated = make(offline, blockSize);
    ASSERT_TRUE(plain != nullptr && automated != nullptr);
    const auto reference = renderWithAutomation(*plain, input, BlockPattern::fixed(blockSize));
    const auto rendered = renderWithAutomation(*automated, input, BlockPattern::fixed(blockSize),
                                               { { step, outGainName, outGain(-12.0f) } });

    EXPECT_EQ(firstDifferenceBetween(reference, rendered), step) << "the change starts elsewhere";
    EXPECT_LT(levelError(rendered, reference, step + rampSamples, static_cast<int>(input.size()),
                         std::pow(10.0f, -12.0f / 20.0f)),
              1.0e-3f)
        << "the new level is not reached one ramp after the block";
}

/** An offline render, made beside the message thread, follows every step of the staircase. */
inline void expectAStaircaseFollowed(const MakeInstance& make, const BlockPattern& pattern,
                                     const std::vector<float>& input)
{
    const int blockSize = pattern.sizes.front();
    const Staircase stairs(blockSize);
    auto plain = make(true, blockSize);
    auto automated = make(true, blockSize);
    ASSERT_TRUE(plain != nullptr && automated != nullptr);
    const auto reference = renderWithAutomation(*plain, input, pattern);
    const auto rendered = renderBesideTheMessageThread(*automated, input, pattern, stairs.points);
    EXPECT_EQ(stairs.stepsFollowed(rendered, reference), 12);
}

/** Offline renders with one more of the structural changes each: every change is first heard in
    its own block (the delay once its first echo is back, 40 ms later). Returns the render with all
    of them, made beside the message thread. */
inline std::vector<std::vector<float>> expectStructuralChangesInTheirBlocks(const MakeInstance& make, int blockSize,
                                                                            const std::vector<float>& input,
                                                                            std::vector<AutomationPoint>& allChanges)
{
    auto probe = make(true, blockSize);
    if (probe == nullptr)
    {
        ADD_FAILURE() << "no instance";
        return {};
    }
    const StructuralChanges changes(*probe, blockSize);
    allChanges = changes.upTo.back();
    const auto pattern = BlockPattern::fixed(blockSize);

    std::vector<std::vector<std::vector<float>>> renders;
    for (const auto& points : changes.upTo)
    {
        auto instance = make(true, blockSize);
        renders.push_back(renderBesideTheMessageThread(*instance, input, pattern, points));
    }
    const int latest[] = { changes.at[0] + 1920 + blockSize, changes.at[1] + blockSize, changes.at[2] + blockSize };
    for (size_t k = 0; k < changes.at.size(); ++k)
    {
        const int first = firstDifferenceBetween(renders[k], renders[k + 1]);
        EXPECT_GE(first, changes.at[k]) << "change " << k << " was heard before its block";
        EXPECT_LT(first, latest[k]) << "change " << k << " was late";
    }
    return renders.back();
}
} // namespace varn::test::automation
