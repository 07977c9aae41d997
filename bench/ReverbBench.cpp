// Per-block cost of one stereo reverb in each of its seven spaces at 48 kHz in 64-sample blocks,
// at the largest size with modulation, ducking and shimmer on so every per-sample step runs; and
// the two spaces of the heavy rig as it plays them, at the parameters' defaults (no modulation).
#include "StereoBlockFeed.h"

#include "dsp/effects/StereoReverb.h"
#include "core/ParameterSnapshot.h"

#include <memory>

namespace
{
void BM_StereoReverb(benchmark::State& state)
{
    auto reverb = std::make_unique<Kordo::DSP::StereoReverb>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->reverbType = static_cast<int>(state.range(0));
    settings->reverbMix = 0.4f;
    settings->reverbSize = 1.0f;
    settings->reverbModDepth = 0.5f;
    settings->reverbDucking = 0.3f;
    settings->reverbShimmer = 0.5f;
    reverb->prepare(varn_bench::effectRate);
    reverb->updateParameters(*settings, varn_bench::effectRate);
    varn_bench::feedStereoBlocks(state, *reverb);
}
BENCHMARK(BM_StereoReverb)->DenseRange(0, 6)->ArgName("type");

void BM_StereoReverbUnmodulated(benchmark::State& state)
{
    auto reverb = std::make_unique<Kordo::DSP::StereoReverb>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->reverbType = static_cast<int>(state.range(0));
    settings->reverbMix = 0.3f;
    reverb->prepare(varn_bench::effectRate);
    reverb->updateParameters(*settings, varn_bench::effectRate);
    varn_bench::feedStereoBlocks(state, *reverb);
}
BENCHMARK(BM_StereoReverbUnmodulated)->Arg(4)->Arg(5)->ArgName("type"); // "Crystal (Shimmer)", "Cloud Pad"
} // namespace
