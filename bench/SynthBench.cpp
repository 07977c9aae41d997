// The synthesizer per 64-sample block at 48 kHz, against the block's deadline: on a second of
// playing, and on its worst case, a pick every 60 samples at the "Fast" rate, where every hop runs
// the full period search; and that worst case again with the most voices a chord sounds, four, each
// with Supersaws on both oscillators and the sub; and the heavy rig's synthesizer, the four-voice
// Supersaw chord centred, with the sub silent, in that worst case and on the playing.
#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;

/** A 110 Hz note with a hard click every 60 samples: an onset on every "Fast" hop. */
std::vector<float> pickedOnEveryHop(int numSamples)
{
    std::vector<float> out(static_cast<size_t>(numSamples));
    for (int i = 0; i < numSamples; ++i)
        out[static_cast<size_t>(i)] = i % 60 == 0 ? 1.0f : 0.3f * std::sin(2.0f * 3.14159265f * 110.0f * i / 48000.0f);
    return out;
}

/** Arg: 0 plays the guitar signal at the default rate, 1 the worst case at "Fast", 2 the worst
    case with four Supersaw voices, 3 the worst case with the heavy rig's chord, 4 the guitar
    signal with the heavy rig's chord at "Fast" (what the rig asks of it). */
void SynthBlock(benchmark::State& state)
{
    const bool worstCase = state.range(0) == 1 || state.range(0) == 2 || state.range(0) == 3;
    const bool fullChord = state.range(0) == 2;
    const bool heavyRigChord = state.range(0) == 3 || state.range(0) == 4;
    auto synth = std::make_unique<Kordo::DSP::TurboSynth>();
    auto settings = std::make_unique<ParameterSnapshot>();
    settings->synthEnabled = true;
    settings->synthTrackingRate = worstCase || heavyRigChord ? 0 : 1;
    if (fullChord || heavyRigChord)
    {
        settings->synthChordMode = 4; // "Dominant 7th"
        settings->synthOsc1Wave = settings->synthOsc2Wave = 7;
        settings->synthOsc2Level = 0.5f;
    }
    if (fullChord)
    {
        settings->synthSubLevel = 0.5f;
        settings->synthVoicePanSpread = 0.5f;
    }
    synth->prepare({ sampleRate, blockSize, 2 });

    const auto playing = worstCase ? pickedOnEveryHop(static_cast<int>(sampleRate))
                                   : varn::test::PluckedGuitarSignal::make(sampleRate, 1.0);
    const size_t blocks = playing.size() / blockSize;
    std::vector<float> left(blockSize), right(blockSize);

    size_t block = 0;
    for (auto _ : state)
    {
        const float* samples = playing.data() + (block % blocks) * blockSize;
        std::copy(samples, samples + blockSize, left.begin());
        std::copy(samples, samples + blockSize, right.begin());
        synth->process(left.data(), right.data(), blockSize, settings.get(), 120.0f, 0.0);
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        ++block;
    }
    state.counters["deadline_us"] = 1.0e6 * blockSize / sampleRate;
}
} // namespace

BENCHMARK(SynthBlock)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
