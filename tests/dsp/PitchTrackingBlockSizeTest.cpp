// The modules that follow the player's pitch must sound the same whatever blocks the host sends:
// their trackers search on their own grid of input samples, so on a recorded passage the pitch
// shifter, the sub-octave generator and the synthesizer give the same samples, and their trackers
// hold the same periods, at host blocks of 1, 7, 128 and 512.
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/SubOctavePedal.h"
#include "dsp/effects/TurboSynth.h"
#include "core/ParameterSnapshot.h"
#include "support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using Kordo::DSP::PeriodTracker;

namespace
{
struct Render
{
    std::vector<float> out;
    std::vector<float> estimates; // the tracker's estimate at every 3584th sample (a common block end)
    std::vector<int> lags;
};

constexpr size_t commonEnd = 3584; // 7 * 512

/** Runs the passage through process in blocks of `block`, noting the tracker at the common ends. */
Render render(const std::vector<float>& input, int block, const std::function<void(float*, int)>& process,
              const PeriodTracker& tracker)
{
    Render r;
    r.out = input;
    for (size_t start = 0; start < input.size(); start += static_cast<size_t>(block))
    {
        const int n = static_cast<int>(std::min(input.size() - start, static_cast<size_t>(block)));
        process(r.out.data() + start, n);
        if ((start + static_cast<size_t>(n)) % commonEnd == 0)
        {
            r.estimates.push_back(tracker.estimateHz);
            r.lags.push_back(tracker.lastLag);
        }
    }
    return r;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    float worst = a.size() == b.size() ? 0.0f : 1.0f;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

/** exactOutput: the same output bits too. The shifters' wet filters take runs shorter than eight
    samples on a path of their own that rounds differently: their output may differ by a few
    parts in ten million. */
template <typename MakeModule>
void expectTheSameAtEveryBlock(const char* what, double rate, bool exactOutput, MakeModule&& make)
{
    SCOPED_TRACE(testing::Message() << what << " at " << rate);
    const auto passage = varn::test::PluckedGuitarSignal::make(rate, 4.0, 29);
    Render reference;
    for (int block : { 1, 7, 128, 512 })
    {
        auto [process, tracker] = make();
        const auto r = render(passage, block, process, *tracker);
        if (block == 1)
        {
            reference = r;
            int tracked = 0;
            for (float hz : r.estimates)
                tracked += hz > 0.0f ? 1 : 0;
            EXPECT_GT(tracked, static_cast<int>(r.estimates.size()) / 2) << "the passage is tracked";
            continue;
        }
        EXPECT_TRUE(r.estimates == reference.estimates) << "blocks of " << block;
        EXPECT_TRUE(r.lags == reference.lags) << "blocks of " << block;
        if (exactOutput)
            EXPECT_TRUE(sameBits(r.out, reference.out)) << "blocks of " << block;
        else
            EXPECT_LT(largestDifference(r.out, reference.out), 1.0e-6f) << "blocks of " << block;
    }
}
} // namespace

TEST(PitchTrackingBlockSize, PitchShifterSubOctaveAndSynthSoundTheSameAtEveryHostBlock)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        std::unique_ptr<Kordo::DSP::PitchShifterPedal> shifter;
        expectTheSameAtEveryBlock("pitch shifter", rate, false, [&]
        {
            shifter = std::make_unique<Kordo::DSP::PitchShifterPedal>();
            shifter->prepare(rate);
            shifter->updateParameters(0, -12, 0.7f);
            shifter->reset();
            return std::pair { std::function<void(float*, int)>([&](float* s, int n) { shifter->process(s, n); }),
                               &shifter->tracker };
        });

        std::unique_ptr<Kordo::DSP::SubOctavePedal> sub;
        expectTheSameAtEveryBlock("sub-octave", rate, false, [&]
        {
            sub = std::make_unique<Kordo::DSP::SubOctavePedal>();
            sub->prepare(1, rate);
            sub->updateParameters(true, 0.8f, 0.5f, 0.4f, 1200.0f);
            return std::pair { std::function<void(float*, int)>([&](float* s, int n) { sub->process(s, n); }),
                               &sub->tracker };
        });

        std::unique_ptr<Kordo::DSP::TurboSynth> synth;
        auto settings = std::make_unique<ParameterSnapshot>();
        settings->synthEnabled = true;
        settings->synthTrackingRate = 0; // "Fast": a search every 60 samples, and one at every pick
        expectTheSameAtEveryBlock("synthesizer", rate, true, [&]
        {
            synth = std::make_unique<Kordo::DSP::TurboSynth>();
            synth->prepare({ rate, 512, 1 });
            return std::pair { std::function<void(float*, int)>([&](float* s, int n)
                                                                { synth->process(s, nullptr, n, settings.get(), 120.0f, 0.0); }),
                               &synth->tracker };
        });
    }
}
