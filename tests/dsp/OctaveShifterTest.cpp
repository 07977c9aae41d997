#include "DelaySignalKit.h"
#include "PedalSignalKit.h"
#include "dsp/effects/OctaveShifter.h"

#include <gtest/gtest.h>

#include <memory>

using Kordo::DSP::OctaveShifter;

TEST(OctaveShifter, GrainFollowsTheRateWithinItsBuffer)
{
    auto shifter = std::make_unique<OctaveShifter>();
    for (const auto& [rate, grain] : { std::pair { 44100.0, 4101 }, std::pair { 48000.0, 4464 }, std::pair { 192000.0, 16384 },
                                       std::pair { 8000.0, 744 }, std::pair { 5000.0, 512 }, std::pair { 0.0, 4096 } })
    {
        shifter->prepare(rate);
        EXPECT_EQ(shifter->grainLength, grain) << rate;
    }
}

TEST(OctaveShifter, RaisesATuneByAnOctave)
{
    constexpr double rate = 44100.0;
    auto shifter = std::make_unique<OctaveShifter>();
    shifter->prepare(rate);
    auto signal = pedal_kit::sine(440.0, rate, 44100, 0.5f);
    for (auto& x : signal)
        x = shifter->process(x);

    const double octave = delay_kit::bandAmplitude(signal, 8820, 44100, 830.0, 930.0, rate);
    const double original = delay_kit::bandAmplitude(signal, 8820, 44100, 390.0, 490.0, rate);
    EXPECT_GT(octave, 0.35);
    EXPECT_LT(original, 0.05 * octave);
}

TEST(OctaveShifter, StartsFromSilenceAndPassesAConstantAfterOneGrain)
{
    auto shifter = std::make_unique<OctaveShifter>();
    shifter->prepare(44100.0);
    for (int round = 0; round < 2; ++round) // after prepare, then after reset with old content
    {
        EXPECT_EQ(shifter->process(0.75f), 0.0f) << "the first grain opens from silence";
        float last = 0.0f;
        for (int i = 1; i < 4101 + 4; ++i)
            last = shifter->process(0.75f);
        float worst = 0.0f;
        for (int i = 0; i < 20000; ++i)
            worst = std::max(worst, std::abs(shifter->process(0.75f) - 0.75f));
        EXPECT_NEAR(last, 0.75f, 1.0e-5f);
        EXPECT_LT(worst, 1.0e-5f);
        shifter->reset();
        EXPECT_EQ(shifter->grainLength, 4101);
    }
}

TEST(OctaveShifter, ChunksPlayExactlyAsSingleSamples)
{
    // Chunks of any length, through grains that meet the write at the end of their cycle and
    // through a grain as long as the history (192 kHz), where a chunk may not write ahead of a read;
    // at rates whose phase steps round differently in the phases' binades.
    for (const double rate : { 44100.0, 8000.0, 192000.0, 48000.0, 96000.0, 22050.0, 32000.0 })
        for (const int chunk : { 1, 7, 64, 100 })
        {
            auto single = std::make_unique<OctaveShifter>();
            auto chunked = std::make_unique<OctaveShifter>();
            single->prepare(rate);
            chunked->prepare(rate);
            const auto input = pedal_kit::sine(330.0, rate, 3 * single->grainLength + 5 * chunk, 0.5f);
            std::vector<float> output(input.size());
            for (size_t start = 0; start < input.size(); start += static_cast<size_t>(chunk))
            {
                const int n = std::min(chunk, static_cast<int>(input.size() - start));
                chunked->processChunk(input.data() + start, output.data() + start, n);
            }
            for (size_t i = 0; i < input.size(); ++i)
                ASSERT_EQ(output[i], single->process(input[i])) << rate << " Hz, chunks of " << chunk << ", sample " << i;
            EXPECT_EQ(chunked->writeIndex, single->writeIndex);
            EXPECT_EQ(chunked->phaseA, single->phaseA);
            EXPECT_EQ(chunked->phaseB, single->phaseB);
        }
}

TEST(OctaveShifter, ChunksPlayExactlyAsSingleSamplesWhileTheGrainsPassTheEndOfTheHistory)
{
    // A full history read for several trips round it, the chunks shifted against the slots by 0 to
    // 15 samples, so that runs of eight reads start at every slot near the end of the history.
    constexpr int length = 3 * OctaveShifter::bufferLength;
    const auto input = pedal_kit::noise(length, 0.5f, 13);
    for (int offset = 0; offset < 16; ++offset)
    {
        auto single = std::make_unique<OctaveShifter>();
        auto chunked = std::make_unique<OctaveShifter>();
        single->prepare(44100.0);
        chunked->prepare(44100.0);
        std::vector<float> output(input.size());
        for (int start = 0, n = offset; start < length; start += n, n = OctaveShifter::chunkLength)
        {
            n = std::min(std::max(n, 1), length - start);
            chunked->processChunk(input.data() + start, output.data() + start, n);
        }
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ(output[i], single->process(input[i])) << "offset " << offset << ", sample " << i;
    }
}
