// Cost of the node framework on one 512-sample block at 48 kHz (deadline about 10.7 ms): the
// resampler pair alone at each factor, and an oversampled node around a trivial module, which is
// what the preamp and the power amp pay on top of their own work.
#include "engine/NodeFactory.h"
#include "engine/PolyphaseResampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 512;

struct NodesBenchGain
{
    void reset() {}
    void process(float* samples, int n)
    {
        for (int i = 0; i < n; ++i)
            samples[i] *= 0.5f;
    }
};

std::vector<float> nodesBenchSignal()
{
    std::vector<float> block(blockSize);
    for (int i = 0; i < blockSize; ++i)
        block[static_cast<size_t>(i)] = 0.4f * std::sin(0.0144f * static_cast<float>(i));
    return block;
}

void NodesResamplerPairBlock(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    PolyphaseResampler up, down;
    up.setFactor(factor);
    down.setFactor(factor);
    const auto input = nodesBenchSignal();
    std::vector<float> high(static_cast<size_t>(blockSize * factor)), output(blockSize);
    for (auto _ : state)
    {
        up.upsample(input.data(), blockSize, high.data());
        down.downsample(high.data(), blockSize * factor, output.data());
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(NodesResamplerPairBlock)->Arg(2)->Arg(4)->Arg(8);

// The pair on 1-sample host blocks, the block's samples one call each: the one-sample kernels and
// what is paid around them per call.
void NodesResamplerPairOneSample(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    PolyphaseResampler up, down;
    up.setFactor(factor);
    down.setFactor(factor);
    const auto input = nodesBenchSignal();
    std::vector<float> output(blockSize);
    float high[8];
    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            up.upsample(input.data() + i, 1, high);
            down.downsample(high, factor, output.data() + i);
        }
        benchmark::DoNotOptimize(output.data());
    }
}
BENCHMARK(NodesResamplerPairOneSample)->Arg(2)->Arg(4)->Arg(8);

void NodesOversampledNodeBlock(benchmark::State& state)
{
    NodesBenchGain module;
    auto node = Kordo::Engine::createModuleNode(&module, nullptr, "preamp", 1, static_cast<int>(state.range(0)));
    node->prepare(rate, blockSize);
    const auto input = nodesBenchSignal();
    juce::MidiBuffer midi;
    for (auto _ : state)
    {
        node->getInputBuffer(0)->copyFrom(0, 0, input.data(), blockSize);
        node->process(blockSize, midi, 120.0f, 0.0);
        benchmark::DoNotOptimize(node->getOutputBuffer()->getReadPointer(0));
    }
}
BENCHMARK(NodesOversampledNodeBlock)->Arg(1)->Arg(4);
} // namespace
