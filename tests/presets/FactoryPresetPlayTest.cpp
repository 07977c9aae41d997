// Every factory preset, loaded the way a user picks it, must play a guitar: finite, audible output.
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "dsp/PeriodicityKit.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

// Builds one guitar signal of chords and a plucked note, then takes a single processor through the
// factory set: load a preset by name and category, wait for the worker, reset, feed the signal
// block by block and gather peak, sum of squares and finiteness. The processor is prepared once
// and shared by all presets, so each run has to begin with that wait and reset.
TEST(FactoryPresetPlay, EveryPresetLoadsAndPlaysTheGuitarAudibly)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    // Chords and chugs, then a single picked note: the synthesizer presets play notes, not chords.
    auto input = varn::test::PluckedGuitarSignal::make(rate, 1.0);
    const auto note = pedal_kit::pluckedNote(110.0, rate, static_cast<int>(0.5 * rate), 0.5f);
    input.insert(input.end(), note.begin(), note.end());
    // The integer division drops a last part-block, so the loop does not read past the end of the
    // input.
    const int blocks = static_cast<int>(input.size()) / blockSize;

    auto processor = varn::test::makeProcessor();
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;

    std::set<std::pair<juce::String, juce::String>> played;
    for (const auto& write : Kordo::AI::factoryPresetSet())
    {
        // Loading goes by name and category, so a preset written more than once is played only
        // once.
        if (! played.insert({ write.name, write.category }).second)
            continue;
        SCOPED_TRACE((write.category + "/" + write.name).toStdString());
        ASSERT_TRUE(processor->presetManager->loadPreset(write.name, write.category))
            << processor->presetManager->getLastError();
        processor->engine.waitForWorker(); // the worker has done what the values need
        processor->reset();

        bool finite = true;
        float peak = 0.0f;
        double sumSquares = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            // processBlock writes its output over this buffer, so each pass copies the input in
            // again, the same signal to both channels.
            for (int ch = 0; ch < 2; ++ch)
                block.copyFrom(ch, 0, input.data() + b * blockSize, blockSize);
            processor->processBlock(block, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float sample = block.getSample(ch, i);
                    finite = finite && std::isfinite(sample);
                    // A NaN compares false and leaves the peak as it was, which is why finiteness
                    // is tracked apart.
                    peak = std::max(peak, std::abs(sample));
                    sumSquares += static_cast<double>(sample) * sample;
                }
        }
        // The 1e-12 keeps the logarithm finite on silence, which prints as -120.0 dB.
        if (std::getenv("VARN_PRINT_PRESET_LEVELS") != nullptr)
            std::printf("%-12s %-36s %7.1f dB\n", write.category.toRawUTF8(), write.name.toRawUTF8(),
                        10.0 * std::log10(sumSquares / (2.0 * blocks * blockSize) + 1e-12));
        EXPECT_TRUE(finite);
        EXPECT_GT(peak, 0.001f) << "a preset that plays nothing"; // -60 dBFS
    }
    EXPECT_EQ(played.size(), 147u);
    processor->releaseResources();
}
