#pragma once

// A header bar over a real, prepared processor: the test plays audio through the processor and
// hands the engine's published values to the header as the editor's timer does.

#include "support/ProcessorTestSupport.h"
#include "support/QuietUpdateCache.h"
#include "ui/shell/HeaderComponent.h"
#include "ui/shell/KelvarisLookAndFeel.h"
#include "services/StandaloneMode.h"

#include <cmath>
#include <memory>
#include <optional>

namespace varn::test
{
class HeaderTestRig
{
public:
    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 2048;

    explicit HeaderTestRig(bool standalone = false, int width = 1100)
    {
        Kordo::UI::setStandaloneAppOverride(standalone);
        writeFreshUpdateCache();
        processor = makeProcessor();
        processor->prepareToPlay(sampleRate, blockSize);
        header = std::make_unique<Kordo::UI::HeaderComponent>(*processor);
        header->setLookAndFeel(&laf);
        header->setSize(width, 85);
    }

    ~HeaderTestRig()
    {
        header->setLookAndFeel(nullptr);
        header.reset();
        processor.reset();
        Kordo::UI::setStandaloneAppOverride(std::nullopt);
    }

    /** One editor tick with the engine's current meters. */
    void tick()
    {
        const auto& m = processor->engine.meters;
        header->updateMeters(m.inputLevel.load(), m.outputLevelLeft.load(), m.outputLevelRight.load(),
                             m.gateGainReduction.load(), m.compGainReduction.load(), m.limiterGainReduction.load());
    }

    /** Plays a sine of `frequency` Hz (0 = silence) on both inputs for `seconds`. */
    void play(double frequency, double seconds, float amplitude = 0.3f)
    {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const auto total = static_cast<juce::int64>(seconds * sampleRate);
        for (juce::int64 done = 0; done < total; done += blockSize)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto t = static_cast<double>(samplePosition++) / sampleRate;
                const auto v = frequency > 0.0 ? amplitude * static_cast<float>(std::sin(2.0 * juce::MathConstants<double>::pi * frequency * t))
                                               : 0.0f;
                buffer.setSample(0, i, v);
                buffer.setSample(1, i, v);
            }
            processor->processBlock(buffer, midi);
        }
    }

    KelvarisLookAndFeel laf;
    std::unique_ptr<KordoAudioProcessor> processor;
    std::unique_ptr<Kordo::UI::HeaderComponent> header;

private:
    juce::int64 samplePosition = 0;
};
} // namespace varn::test
