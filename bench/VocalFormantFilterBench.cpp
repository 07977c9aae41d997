// The vowel filter on 128-sample blocks of a plucked, decaying note at 48 kHz. Each block reads
// fresh input (filtering one buffer over and over in place would run it up to infinities, and
// measure the recovery path instead).
#include "dsp/effects/VocalFormantFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
void VocalFormantBlock(benchmark::State& state)
{
    constexpr int block = 128;
    constexpr int length = 48000;
    std::vector<float> input(length);
    for (int i = 0; i < length; ++i)
    {
        const auto t = static_cast<float>(i);
        input[static_cast<size_t>(i)] = 0.5f * std::exp(-static_cast<float>(i % 12000) / 5000.0f)
                                        * (std::sin(0.0172f * t) + 0.3f * std::sin(0.0516f * t) + 0.1f * std::sin(0.21f * t));
    }
    auto formant = std::make_unique<Kordo::DSP::VocalFormantFilter>();
    formant->prepare(48000.0, block);
    formant->enabled = true;
    formant->sensitivity = 0.8f;
    formant->mix = 0.7f;
    formant->vowel = 1.0f;
    std::vector<float> work(block);
    int offset = 0;
    for (auto _ : state)
    {
        std::copy(input.begin() + offset, input.begin() + offset + block, work.begin());
        formant->process(work.data(), block);
        benchmark::DoNotOptimize(work.data());
        offset = (offset + block) % (length - block);
    }
}
BENCHMARK(VocalFormantBlock);
} // namespace
