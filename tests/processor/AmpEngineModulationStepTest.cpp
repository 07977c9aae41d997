#include "processor/AmpEngineTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

// How the engine steps the modulation sources when a host splits its blocks: every block while a
// slot reads them, in steps of the control interval (32 samples) while none does.

using namespace ampengine_test;

namespace
{
constexpr double stepTestRate = 48000.0;

ParameterSnapshot snapshotWithLfoAt(float hz)
{
    auto s = transparentSnapshot();
    s.modLfo1Rate = hz;
    s.modEnvThresh = -40.0f;
    return s;
}

ParameterSnapshot withLfoSlot(ParameterSnapshot s)
{
    s.modSlots[0].source = ModulationMatrix::lfo1Source;
    s.modSlots[0].destination = 1;
    s.modSlots[0].depth = 0.0001f;
    return s;
}

/** Feeds samples [from, to) of a steady 220 Hz sine in host blocks of blockSize (the last one
    shorter). */
void feedSine(AmpEngine& engine, int from, int to, int blockSize)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block(2, blockSize);
    for (int start = from; start < to; start += blockSize)
    {
        const int n = std::min(blockSize, to - start);
        juce::AudioBuffer<float> piece(block.getArrayOfWritePointers(), 2, n);
        fillSine(piece, 220.0f, stepTestRate, 0.3f, start);
        engine.process(piece, midi, false, 0.0, 120.0f);
    }
}

float lfo1PhaseOf(const AmpEngine& engine) { return engine.getModulationMatrix().getLfo1().phase; }
float envelopeValueOf(const AmpEngine& engine)
{
    return engine.getModulationMatrix().getSourceValue(ModulationMatrix::envelopeFollowerSource);
}
} // namespace

TEST(AmpEngineModulationStep, UnreadSourcesOverSingleSamplesFollowAsThirtyTwoSampleBlocksWould)
{
    auto single = makeEngine(stepTestRate, 512, snapshotWithLfoAt(3.0f));
    auto blocks = makeEngine(stepTestRate, 512, snapshotWithLfoAt(3.0f));
    for (const int upTo : { 32, 960, 4800 })
    {
        SCOPED_TRACE(upTo);
        const int from = upTo == 32 ? 0 : (upTo == 960 ? 32 : 960);
        feedSine(*single, from, upTo, 1);
        feedSine(*blocks, from, upTo, 32);
        EXPECT_EQ(lfo1PhaseOf(*single), lfo1PhaseOf(*blocks));
        EXPECT_GT(envelopeValueOf(*blocks), 0.01f);
        EXPECT_NEAR(envelopeValueOf(*single), envelopeValueOf(*blocks), 1.0e-4f);
    }
    // Between steps the split blocks' samples wait; none is lost.
    feedSine(*single, 4800, 4810, 1);
    feedSine(*blocks, 4800, 4832, 32);
    feedSine(*single, 4810, 4832, 1);
    EXPECT_EQ(lfo1PhaseOf(*single), lfo1PhaseOf(*blocks));
}

TEST(AmpEngineModulationStep, ReadSourcesStepEveryBlockAndAJoiningSlotCatchesUp)
{
    // A slot reading the LFO: each single sample moves it.
    auto read = makeEngine(stepTestRate, 512, withLfoSlot(snapshotWithLfoAt(3.0f)));
    feedSine(*read, 0, 5, 1);
    EXPECT_NEAR(lfo1PhaseOf(*read), 5.0f * 3.0f / 48000.0f, 1.0e-7f);

    // No slot for 10 samples, then one joins: its first block steps all 11.
    auto joining = makeEngine(stepTestRate, 512, snapshotWithLfoAt(3.0f));
    feedSine(*joining, 0, 10, 1);
    joining->configure(withLfoSlot(snapshotWithLfoAt(3.0f)), 120.0f);
    feedSine(*joining, 10, 11, 1);
    EXPECT_NEAR(lfo1PhaseOf(*joining), 11.0f * 3.0f / 48000.0f, 1.0e-7f);
    feedSine(*joining, 11, 12, 1);
    EXPECT_NEAR(lfo1PhaseOf(*joining), 12.0f * 3.0f / 48000.0f, 1.0e-7f);

    // Host blocks of the control interval or more step at once, also without a slot.
    auto large = makeEngine(stepTestRate, 512, snapshotWithLfoAt(3.0f));
    feedSine(*large, 0, 100, 100);
    EXPECT_NEAR(lfo1PhaseOf(*large), 100.0f * 3.0f / 48000.0f, 1.0e-7f);
}
