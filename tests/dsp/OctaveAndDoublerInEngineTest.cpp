#include "PedalSignalKit.h"
#include "processor/AmpEngineTestRig.h"

#include <gtest/gtest.h>

// The sub-octave generator and the micro-pitch doubler as the engine prepares, sets and runs them.

using namespace ampengine_test;

namespace
{
/** Output of an engine fed a 110 Hz tone in blocks of varying length, both channels in a row. */
std::vector<float> play(double rate, const ParameterSnapshot& s)
{
    auto engine = makeEngine(rate, 4096, s);
    juce::MidiBuffer midi;
    std::vector<float> out;
    int offset = 0;
    for (int size : { 1, 2, 3, 17, 64, 511, 4096, 1000, 4096, 4096, 7, 4096, 4096, 4096 })
    {
        juce::AudioBuffer<float> buffer(2, size);
        fillSine(buffer, 110.0f, rate, 0.4f, offset);
        engine->process(buffer, midi, false, 0.0, 0.0f);
        offset += size;
        for (int ch = 0; ch < 2; ++ch)
            out.insert(out.end(), buffer.getReadPointer(ch), buffer.getReadPointer(ch) + size);
    }
    return out;
}
} // namespace

TEST(OctaveAndDoublerInEngine, BothSoundAtEveryRateAndBlockSize)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        const auto dry = play(rate, transparentSnapshot());
        for (int which = 0; which < 2; ++which)
        {
            SCOPED_TRACE(which == 0 ? "sub_octave" : "micro_pitch");
            auto s = transparentSnapshot();
            s.subOctaveEnabled = which == 0;
            s.microPitchEnabled = which == 1;
            s.subOctaveLevel = 0.7f;
            s.subOctaveSub2Level = 0.4f;
            s.subOctaveUpperLevel = 0.2f;
            const auto wet = play(rate, s);
            ASSERT_TRUE(pedal_kit::allFinite(wet));
            double difference = 0.0;
            for (size_t i = 0; i < wet.size(); ++i)
                difference += std::abs(wet[i] - dry[i]);
            EXPECT_GT(difference / static_cast<double>(wet.size()), 0.01);
        }
    }
}
