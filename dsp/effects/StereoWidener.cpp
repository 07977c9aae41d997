#include "dsp/effects/StereoWidener.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
constexpr float leftBase[StereoWidener::allPassesPerChannel] = { 180.0f, 720.0f, 2200.0f, 5800.0f };
constexpr float rightBase[StereoWidener::allPassesPerChannel] = { 240.0f, 960.0f, 2800.0f, 7200.0f };
float sineWave(float phase) noexcept
{
    return std::sin(phase);
}
} // namespace

StereoWidener::StereoWidener() : lfo(sineWave)
{
}

void StereoWidener::prepare(const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    lfo.prepare(spec);
    lfo.setFrequency(0.35f, true);
    lfo.reset();

    for (auto& section : allPasses)
    {
        section.sampleRate = sampleRate;
        section.reset();
    }

    delayBuffer.setSize(2, juce::jmax(1, static_cast<int>(std::floor(0.1 * sampleRate))), false, false, true);
    delayBuffer.setNotClear();
    delayBuffer.clear();
    writePosition = 0;

    for (auto& lowPass : delayLowPasses)
        lowPass.setup(MultiModeSvf::lowPass, std::min(10000.0, 0.49 * sampleRate), butterworthQ, 0.0, sampleRate);
    for (auto& shelf : wetShelves)
        shelf.setup(MultiModeSvf::highShelf, std::min(6000.0, 0.49 * sampleRate), butterworthQ, -3.0, sampleRate);

    updateFilters();
}

void StereoWidener::updateFilters() noexcept
{
    if (! (sampleRate > 0.0))
        return;
    const float x = modulationValue * modulationDepth;
    for (int i = 0; i < allPassesPerChannel; ++i)
    {
        const float leftHz = juce::jlimit(20.0f, 19000.0f, leftBase[i] * (1.0f + x));
        const float rightHz = juce::jlimit(20.0f, 19000.0f, rightBase[i] * (1.0f - x));
        allPasses[static_cast<size_t>(i)].setup(MultiModeSvf::allPass, leftHz, butterworthQ, 0.0, sampleRate);
        allPasses[static_cast<size_t>(i + allPassesPerChannel)].setup(MultiModeSvf::allPass, rightHz, butterworthQ, 0.0,
                                                                        sampleRate);
    }
}

void StereoWidener::process(float*, float*, int) noexcept {}
} // namespace Kordo::DSP
