// The dynamics modules and nodes take parameter changes and process blocks on the audio thread:
// neither may touch the heap, also not when the resonance tamer's filters move.
#include "AllocationCounter.h"

#include "dsp/amp/CompressorCore.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/MuteTamer.h"
#include "dsp/amp/NoiseGate.h"
#include "dsp/amp/OutputLimiter.h"
#include "dsp/amp/ResonanceTamer.h"
#include "dsp/amp/TamerNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// Used both to prepare the modules and to process them, so no block is longer than what they were
// prepared for.
constexpr int blockSize = 512;

// Refills input 0 before each process call. The sine runs on across blocks (block 1 starts at
// sample 512), and each channel is one sample ahead of the one before, so the channels differ.
void fillInput(Kordo::Engine::SignalNode& node, int block)
{
    node.clearInputs();
    auto* in = node.getInputBuffer(0);
    for (int ch = 0; ch < in->getNumChannels(); ++ch)
        for (int i = 0; i < blockSize; ++i)
            in->setSample(ch, i, 0.8f * std::sin(0.05f * static_cast<float>(block * blockSize + i + ch)));
}
} // namespace

// Sets everything up first, then counts over 64 blocks in which parameters change before each
// process call, as they would on the audio thread.
TEST(AmpDynamicsAllocation, ParameterChangesAndBlocksNeverAllocate)
{
    auto gate = std::make_unique<Kordo::DSP::NoiseGate>();
    auto core = std::make_unique<CompressorCore>();
    auto left = std::make_unique<MuteTamer>();
    auto right = std::make_unique<MuteTamer>();
    auto resonance = std::make_unique<Kordo::DSP::ResonanceTamer>();
    auto limiter = std::make_unique<Kordo::DSP::OutputLimiter::Processor>();
    // The nodes receive raw pointers to the core and the two tamers. Those are declared earlier
    // and so are destroyed after the nodes.
    auto compNode = std::make_unique<Kordo::Engine::CompressorNode>(core.get());
    auto tamerNode = std::make_unique<Kordo::Engine::TamerNode>(left.get(), right.get());
    auto dynEq = std::make_unique<Kordo::Engine::DynamicEqNode>();

    // Preparation allocates, as it may: it runs before audio starts.
    gate->updateParameters(-60.0f, 1.0f, 50.0f, true, rate);
    gate->reset();
    compNode->prepare(rate, blockSize);
    left->prepare(blockSize, rate);
    right->prepare(blockSize, rate);
    tamerNode->prepare(rate, blockSize);
    resonance->prepare(blockSize, rate);
    limiter->prepare(Kordo::DSP::OutputLimiter::makeSpec(rate, blockSize));
    dynEq->prepare(rate, blockSize);
    // Bypass is cleared so that the loop measures the processing itself.
    dynEq->setBypassed(false);

    // The vector allocates its storage here, before the counter exists.
    std::vector<float> mono(blockSize);
    auto* stereoBuffer = compNode->getOutputBuffer();
    juce::MidiBuffer midi;

    // From here to the check after the loop, any allocation on this thread fails the test.
    varn::test::ScopedAllocationCounter counter;
    for (int block = 0; block < 64; ++block)
    {
        // Runs from 0 in block 0 to exactly 1 in block 63, so both ends of each range below are
        // reached.
        const float sweep = static_cast<float>(block) / 63.0f;

        gate->updateParameters(-80.0f + 40.0f * sweep, 0.01f + sweep, 1.0f + 400.0f * sweep, true, rate);
        for (int i = 0; i < blockSize; ++i)
            mono[static_cast<size_t>(i)] = 0.5f * std::sin(0.03f * static_cast<float>(i));
        gate->process(mono.data(), blockSize);

        // The first argument cycles through 0 to 3, giving each value 16 blocks spread over the
        // sweep.
        core->updateParameters(block % 4, -60.0f * sweep, 1.0f + 19.0f * sweep, 0.1f + 50.0f * sweep,
                               1.0f + 300.0f * sweep, 24.0f * sweep);
        fillInput(*compNode, block);
        compNode->process(blockSize, midi, 120.0f, 0.0);

        // The depths move in opposite directions, from 0 and 1 to 1 and 0, and are never equal, as
        // 63 steps have no midpoint.
        left->setDepth(sweep);
        right->setDepth(1.0f - sweep);
        fillInput(*tamerNode, block);
        tamerNode->process(blockSize, midi, 120.0f, 0.0);

        // Every block moves the target by more than 10 Hz, so the filters are redesigned each time.
        resonance->updateParameters(true, sweep, 2000.0f + 3000.0f * sweep, 18.0f * sweep);
        resonance->process(mono.data(), blockSize);

        Kordo::DSP::OutputLimiter::configure(*limiter);
        // Works in place on the compressor node's output, which was filled earlier in this same
        // pass.
        limiter->process(stereoBuffer->getWritePointer(0), stereoBuffer->getWritePointer(1), blockSize);

        fillInput(*dynEq, block);
        dynEq->process(blockSize, midi, 120.0f, 0.0);
    }
    EXPECT_EQ(counter.getCount(), 0);
    // Shows that the resonance tamer really moved; a zero count would prove little if its
    // frequency had stayed at the default.
    EXPECT_NE(resonance->getFrequency(), Kordo::DSP::ResonanceTamer::defaultFrequency);
}
