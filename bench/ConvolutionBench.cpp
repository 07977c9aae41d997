// The cabinet convolution alone, for responses of the factory's length and for long custom ones.
#include "engine/PartitionedConvolution.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{
void PartitionedConvolutionBlock(benchmark::State& state)
{
    const int responseLength = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    juce::AudioBuffer<float> response(2, responseLength);
    juce::Random random(5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < responseLength; ++i)
            response.setSample(ch, i, std::exp(-4.0f * static_cast<float>(i) / static_cast<float>(responseLength))
                                          * (2.0f * random.nextFloat() - 1.0f));
    response.setSample(0, responseLength - 1, 0.5f);
    Kordo::Engine::PartitionedConvolution convolution;
    convolution.loadImpulseResponse(response);
    convolution.prepare(48000.0);

    juce::AudioBuffer<float> block(2, n);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            block.setSample(ch, i, 0.3f * std::sin(0.0108f * static_cast<float>(i + 17 * ch)));
    for (auto _ : state)
    {
        convolution.process(block, 2, n);
        block.applyGain(0.5f); // keeps the recirculated signal bounded
        benchmark::DoNotOptimize(block.getWritePointer(0));
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

// Response lengths: the factory's at 48 kHz (trimmed), 96 kHz and 192 kHz, then 0.1 s and 1 s.
BENCHMARK(PartitionedConvolutionBlock)
    ->Args({ 860, 64 })->Args({ 860, 1 })->Args({ 1800, 64 })->Args({ 3600, 64 })->Args({ 4800, 64 })->Args({ 48000, 64 });
