// Per-block cost of one stereo delay in each of its eight characters at 48 kHz in 64-sample blocks,
// with modulation and ducking on so the whole per-sample road runs; and the two characters of the
// heavy rig as it plays them, at the parameters' defaults (no modulation, no ducking).
#include "StereoBlockFeed.h"

#include "dsp/effects/StereoDelay.h"
#include "core/ParameterSnapshot.h"

#include <memory>

namespace
{
void BM_StereoDelay(benchmark::State& state)
{
    auto delay = std::make_unique<Kordo::DSP::StereoDelay>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->delayType = static_cast<int>(state.range(0));
    settings->delayMix = 0.4f;
    settings->delayModDepth = 0.2f;
    settings->delayDucking = 0.3f;
    delay->prepare(varn_bench::effectRate);
    delay->updateParameters(*settings, varn_bench::effectRate);
    varn_bench::feedStereoBlocks(state, *delay);
}
BENCHMARK(BM_StereoDelay)->DenseRange(0, 7)->ArgName("type");

void BM_StereoDelayUnmodulated(benchmark::State& state)
{
    auto delay = std::make_unique<Kordo::DSP::StereoDelay>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->delayType = static_cast<int>(state.range(0));
    settings->delayMix = 0.3f;
    delay->prepare(varn_bench::effectRate);
    delay->updateParameters(*settings, varn_bench::effectRate);
    varn_bench::feedStereoBlocks(state, *delay);
}
BENCHMARK(BM_StereoDelayUnmodulated)->Arg(4)->Arg(5)->ArgName("type"); // "Crystal", "Reverse"
} // namespace
