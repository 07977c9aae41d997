// The cabinet's loudness must not depend on the host's rate: the same guitar through the same
// factory response sounds equally loud at 44.1, 48, 96 and 192 kHz, with one microphone or two.
#include "AmpEngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ampengine_test;

namespace
{
/** The same continuous-time signal at any rate: sines from 80 Hz to 6 kHz with fixed phases. */
float toneMix(double t)
{
    double v = 0.0;
    for (int k = 0; k < 24; ++k)
    {
        const double hz = 80.0 * std::pow(75.0, k / 23.0);
        v += std::sin(juce::MathConstants<double>::twoPi * hz * t + 0.7 * k);
    }
    return static_cast<float>(0.02 * v);
}

/** Output level in dB of the given cabinet node, alone between input and output. */
double cabinetLevelDb(AmpEngine& engine, double rate, const char* nodeId)
{
    {
        const ConfigGuard guard(engine.configLock);
        engine.graph.clearConnections();
        engine.graph.connect("master_in", 0, nodeId, 0);
        engine.graph.connect(nodeId, 0, "master_out", 0);
        engine.graph.rebuildProcessingOrder();
    }
    // The response was installed by configure; the settling blocks let it take over (its
    // cross-fade lasts 50 ms).
    const int block = 512;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const int settleBlocks = static_cast<int>(0.2 * rate) / block;
    const int measureBlocks = static_cast<int>(0.2 * rate) / block;
    double sum = 0.0;
    long long count = 0;
    long long sample = 0;
    for (int b = 0; b < settleBlocks + measureBlocks; ++b)
    {
        for (int i = 0; i < block; ++i, ++sample)
        {
            const float v = toneMix(static_cast<double>(sample) / rate);
            buffer.setSample(0, i, v);
            buffer.setSample(1, i, v);
        }
        engine.process(buffer, midi, false, 0.0);
        if (b >= settleBlocks)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i, ++count)
                    sum += static_cast<double>(buffer.getSample(ch, i)) * buffer.getSample(ch, i);
    }
    return 10.0 * std::log10(sum / static_cast<double>(count) + 1.0e-30);
}
} // namespace

TEST(AmpEngineCabinetLevel, EveryFactoryCabinetIsEquallyLoudAtEveryHostRate)
{
    const double rates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };
    constexpr int numCabinets = 30;
    for (const bool dualMicrophone : { false, true })
    {
        SCOPED_TRACE(dualMicrophone ? "dual microphone" : "one microphone");
        std::array<std::array<double, 4>, numCabinets> levels {};
        for (size_t r = 0; r < std::size(rates); ++r)
        {
            auto s = transparentSnapshot();
            s.dualMicEnabled = dualMicrophone;
            auto engine = makeEngine(rates[r], 512, s);
            for (int cab = 1; cab <= numCabinets; ++cab)
            {
                s.cabType = cab;
                engine->configure(s, 120.0f);
                levels[(size_t) cab - 1][r] = cabinetLevelDb(*engine, rates[r], dualMicrophone ? "dual_cab" : "cab");
            }
        }
        for (int cab = 1; cab <= numCabinets; ++cab)
        {
            const auto& row = levels[(size_t) cab - 1];
            const auto [low, high] = std::minmax_element(row.begin(), row.end());
            EXPECT_LT(*high - *low, 0.5) << "cabinet " << cab << ": " << row[0] << ", " << row[1] << ", " << row[2]
                                         << ", " << row[3] << " dB at 44.1, 48, 96, 192 kHz";
        }
    }
}
