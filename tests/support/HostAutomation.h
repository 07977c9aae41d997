#pragma once

// Renders through any processor the way a host plays automation: blocks of the sizes it chooses,
// and before each block the values its automation lanes hold at the block's first sample, set
// with setValueNotifyingHost on the rendering thread itself (the thread a host's audio callback
// or bounce runs on). Works alike on the processor in this binary and on an instance of the
// built VST3 bundle, whose parameters are found by name.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace varn::test
{
/** At host sample `at`, the parameter named `name` takes the normalised value `value`: the host
    sets it before the block that contains the sample (so at the block's start). */
struct AutomationPoint
{
    int at;
    juce::String name;
    float value;
};

inline juce::AudioProcessorParameter* findParameterNamed(juce::AudioProcessor& processor, const juce::String& name)
{
    for (auto* parameter : processor.getParameters())
        if (parameter->getName(256) == name)
            return parameter;
    return nullptr;
}

/** The normalised value of a plain value on a linear range (every float parameter of the rig). */
inline float normalisedOnRange(float minimum, float maximum, float plain)
{
    return (plain - minimum) / (maximum - minimum);
}

/** The normalised value of choice `index` of a parameter with `count` choices. */
inline float normalisedChoice(int index, int count)
{
    return static_cast<float>(index) / static_cast<float>(count - 1);
}

/** Block lengths a host uses: all alike, or an irregular pattern repeated. */
struct BlockPattern
{
    std::vector<int> sizes;
    int at(size_t blockIndex) const { return sizes[blockIndex % sizes.size()]; }
    static BlockPattern fixed(int size) { return { { size } }; }
    static BlockPattern irregular() { return { { 1, 7, 130, 64, 511, 3, 256, 1024, 29, 2000 } }; }
};

/** Renders `input` (fed to both channels) through the processor and returns both outputs, left
    then right, each input.size() samples long. `betweenBlocks`, when given, runs before each
    block with the block's first sample (after the automation of that block is set). */
inline std::vector<std::vector<float>> renderWithAutomation(juce::AudioProcessor& processor,
                                                            const std::vector<float>& input,
                                                            const BlockPattern& pattern,
                                                            std::vector<AutomationPoint> automation = {},
                                                            const std::function<void(int)>& betweenBlocks = {})
{
    std::sort(automation.begin(), automation.end(),
              [](const auto& a, const auto& b) { return a.at < b.at; });
    std::vector<juce::AudioProcessorParameter*> targets;
    for (const auto& point : automation)
    {
        targets.push_back(findParameterNamed(processor, point.name));
        jassert(targets.back() != nullptr);
    }

    const int length = static_cast<int>(input.size());
    std::vector<std::vector<float>> output(2, std::vector<float>(input.size()));
    const int largest = *std::max_element(pattern.sizes.begin(), pattern.sizes.end());
    juce::AudioBuffer<float> buffer(2, largest);
    juce::MidiBuffer midi;
    size_t nextPoint = 0;
    size_t blockIndex = 0;
    for (int start = 0; start < length; ++blockIndex)
    {
        const int n = std::min(pattern.at(blockIndex), length - start);
        // Every point up to the block's last sample is set now: the host hands the block the
        // values its lanes hold there.
        while (nextPoint < automation.size() && automation[nextPoint].at < start + n)
        {
            if (targets[nextPoint] != nullptr)
                targets[nextPoint]->setValueNotifyingHost(automation[nextPoint].value);
            ++nextPoint;
        }
        if (betweenBlocks)
            betweenBlocks(start);

        buffer.setSize(2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + start, n);
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            std::copy_n(buffer.getReadPointer(ch), n, output[static_cast<size_t>(ch)].begin() + start);
        start += n;
    }
    return output;
}

/** The first sample at which the two renders differ by more than `tolerance` on either channel,
    or the length when they never do. */
inline int firstDifferenceBetween(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b,
                                  float tolerance = 0.0f)
{
    const size_t length = std::min(a[0].size(), b[0].size());
    for (size_t i = 0; i < length; ++i)
        for (size_t ch = 0; ch < 2; ++ch)
            if (! (std::abs(a[ch][i] - b[ch][i]) <= tolerance))
                return static_cast<int>(i);
    return static_cast<int>(length);
}

inline float largestDifferenceBetween(const std::vector<std::vector<float>>& a,
                                      const std::vector<std::vector<float>>& b, int from = 0)
{
    float largest = 0.0f;
    const size_t length = std::min(a[0].size(), b[0].size());
    for (size_t ch = 0; ch < 2; ++ch)
        for (size_t i = static_cast<size_t>(from); i < length; ++i)
            largest = std::max(largest, std::abs(a[ch][i] - b[ch][i]));
    return largest;
}
} // namespace varn::test
