#include "dsp/effects/SubOctavePedal.h"

#include "engine/SmoothedValueRules.h"

#include <algorithm>

namespace Kordo::DSP
{
namespace
{
constexpr double butterworthQ = 0.707;
}

void SubOctavePedal::prepare(int, double newSampleRate)
{
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    bufferSize = static_cast<int>(2.0 * sampleRate);
    delayBuffer.assign(static_cast<size_t>(bufferSize), 0.0f);
    writePos = 0;

    toneLowPass.setup(MultiModeSvf::lowPass, std::min(0.49 * sampleRate, 800.0), butterworthQ, 0.0, sampleRate);
    subHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 20.0), butterworthQ, 0.0, sampleRate);
    upperHighPass.setup(MultiModeSvf::highPass, std::min(0.49 * sampleRate, 80.0), butterworthQ, 0.0, sampleRate);

    const std::pair<juce::SmoothedValue<float>*, float> ramps[] = {
        { &octaveDownLevel, 0.7f }, { &twoOctavesDownLevel, 0.4f }, { &octaveUpLevel, 0.2f }, { &toneHz, 800.0f }
    };
    for (const auto& [ramp, value] : ramps)
    {
        ramp->reset(sampleRate, 0.02);
        ramp->setCurrentAndTargetValue(value);
    }
    lastToneHz = 800.0f;
    reset();
}

void SubOctavePedal::reset() noexcept
{
    std::fill(delayBuffer.begin(), delayBuffer.end(), 0.0f);
    writePos = 0;
    toneLowPass.reset();
    subHighPass.reset();
    upperHighPass.reset();
    lastInput = 0.0f;
    transientHold = 0;
    periodSamples = 0;
}

void SubOctavePedal::updateParameters(bool isEnabled, float octaveDown, float twoOctavesDown, float octaveUp,
                                      float tone) noexcept
{
    enabled = isEnabled;
    varn::setTargetIfChanged(octaveDownLevel, juce::jlimit(0.0f, 1.0f, octaveDown));
    varn::setTargetIfChanged(twoOctavesDownLevel, juce::jlimit(0.0f, 1.0f, twoOctavesDown));
    varn::setTargetIfChanged(octaveUpLevel, juce::jlimit(0.0f, 1.0f, octaveUp));
    varn::setTargetIfChanged(toneHz, juce::jlimit(100.0f, 2500.0f, tone));
}

void SubOctavePedal::process(float*, int) noexcept {}
} // namespace Kordo::DSP
