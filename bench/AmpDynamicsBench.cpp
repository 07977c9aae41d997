// Cost of one 512-sample block of each dynamics module at 48 kHz, for comparison with the
// block's deadline of about 10.7 ms. The dynamic EQ redesigns its bells every sample, so it is
// the one to watch.
#include "dsp/amp/CompressorCore.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/MuteTamer.h"
#include "dsp/amp/NoiseGate.h"
#include "dsp/amp/ResonanceTamer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Both constants feed the set-up of the modules below, but the test signal's sine steps are fixed
// per sample, so a new rate also shifts its pitches in Hz.
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

// Sums two sines whose steps are radians per sample: 0.0144 * 48000 / (2 * pi) is about 110 Hz,
// and 0.43 gives about 3285 Hz. The peak stays within 0.3 + 0.1 = 0.4.
std::vector<float> guitarBlock()
{
    std::vector<float> block(blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[static_cast<size_t>(i)] = 0.3f * std::sin(0.0144f * static_cast<float>(i))
                                        + 0.1f * std::sin(0.43f * static_cast<float>(i));
    return block;
}

// Set-up before the state loop is not timed; the loop body is, including the copy that refills the
// block.
void NoiseGateBlock(benchmark::State& state)
{
    auto gate = std::make_unique<Kordo::DSP::NoiseGate>();
    gate->updateParameters(-60.0f, 1.0f, 50.0f, true, rate);
    const auto input = guitarBlock();
    auto work = input;
    for (auto _ : state)
    {
        // Processing is in place, so without this refill each pass would work on the previous
        // pass's output. The sizes match, so the copy needs no new allocation.
        work = input;
        gate->process(work.data(), blockSize);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(NoiseGateBlock);

/** Arg: compressor mode 0..3. */
void CompressorNodeBlock(benchmark::State& state)
{
    // The node gets only a raw pointer to the core. Declared first, the core is destroyed last and
    // outlives the node.
    auto core = std::make_unique<CompressorCore>();
    auto node = std::make_unique<Kordo::Engine::CompressorNode>(core.get());
    node->prepare(rate, blockSize);
    core->updateParameters(static_cast<int>(state.range(0)), -30.0f, 4.0f, 10.0f, 100.0f, 6.0f);
    const auto input = guitarBlock();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        // Both channels get the same mono block, and the two copies count towards the measured
        // time.
        for (int ch = 0; ch < 2; ++ch)
            node->getInputBuffer(0)->copyFrom(ch, 0, input.data(), blockSize);
        node->process(blockSize, midi, 120.0f, 0.0);
        benchmark::DoNotOptimize(node->getOutputBuffer()->getReadPointer(0));
    }
}
// Registers four separate runs, with range(0) equal to 0, 1, 2 and 3.
BENCHMARK(CompressorNodeBlock)->DenseRange(0, 3);

void MuteTamerBlock(benchmark::State& state)
{
    auto tamer = std::make_unique<MuteTamer>();
    tamer->prepare(blockSize, rate);
    tamer->setDepth(1.0f);
    const auto input = guitarBlock();
    auto work = input;
    for (auto _ : state)
    {
        work = input;
        tamer->process(work.data(), blockSize);
        // Makes the result count as used, so the optimiser cannot drop the processing.
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(MuteTamerBlock);

void ResonanceTamerBlock(benchmark::State& state)
{
    auto tamer = std::make_unique<Kordo::DSP::ResonanceTamer>();
    tamer->prepare(blockSize, rate);
    const auto input = guitarBlock();
    auto work = input;
    // Stepped before use, so the first block gets 3011. It climbs by 11 to 4001, the first value
    // above 4000, then returns to 3000: a cycle of 92 blocks.
    float frequency = 3000.0f;
    for (auto _ : state)
    {
        // The engine updates it every block; here the target moves every block as well.
        frequency = frequency > 4000.0f ? 3000.0f : frequency + 11.0f;
        tamer->updateParameters(true, 0.5f, frequency, 12.0f);
        work = input;
        tamer->process(work.data(), blockSize);
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(ResonanceTamerBlock);

void DynamicEqNodeBlock(benchmark::State& state)
{
    auto node = std::make_unique<Kordo::Engine::DynamicEqNode>();
    node->prepare(rate, blockSize);
    // Taken out of bypass explicitly, so the loop times the active node whatever state it starts
    // in.
    node->setBypassed(false);
    const auto input = guitarBlock();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        for (int ch = 0; ch < 2; ++ch)
            node->getInputBuffer(0)->copyFrom(ch, 0, input.data(), blockSize);
        node->process(blockSize, midi, 120.0f, 0.0);
        benchmark::DoNotOptimize(node->getOutputBuffer()->getReadPointer(0));
    }
}
BENCHMARK(DynamicEqNodeBlock);
} // namespace
