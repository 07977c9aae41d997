// The reverb frame and its seven spaces, heard from outside: arrival times, decay, ducking, the
// spaces' own behaviour and that every tail stays bounded and dies away.
#include "DelaySignalKit.h"
#include "dsp/effects/HannWindow.h"
#include "dsp/effects/StereoReverb.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <utility>
#include <vector>

using namespace Kordo::DSP;

namespace
{
enum Space
{
    spring,
    plate,
    room,
    hall,
    crystal,
    cloudPad,
    nonLinear
};
constexpr int spaceCount = 7;

/** A reverb at `rate` with mix 1 (taken at once), no pre-delay, no modulation, no damping and cut
    filters that let almost everything through. Lives on the heap: the object is tens of MB. */
struct ReverbRig
{
    explicit ReverbRig(int type, double rate = 44100.0) : sampleRate(rate)
    {
        settings->reverbType = type;
        settings->reverbMix = 1.0f;
        settings->reverbSize = 0.5f;
        settings->reverbDamp = 0.0f;
        settings->reverbPreDelay = 0.0f;
        settings->reverbLowCut = 1.0f;
        settings->reverbHighCut = static_cast<float>(0.49 * rate);
        settings->reverbDucking = 0.0f;
        settings->reverbModDepth = 0.0f;
        settings->reverbModRate = 1.0f;
        settings->reverbShimmer = 0.5f;
        reverb->updateParameters(*settings, rate); // before prepare: the mix is taken at once
        reverb->prepare(rate);
    }

    void apply() { reverb->updateParameters(*settings, sampleRate); }

    void run(std::vector<float>& left, std::vector<float>& right, int blockSize = 512)
    {
        for (size_t start = 0; start < left.size(); start += static_cast<size_t>(blockSize))
        {
            const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(blockSize)));
            reverb->process(left.data() + start, right.data() + start, n);
        }
    }

    double sampleRate;
    std::unique_ptr<ParameterSnapshot> settings = std::make_unique<ParameterSnapshot>();
    std::unique_ptr<StereoReverb> reverb = std::make_unique<StereoReverb>();
};

std::vector<float> noise(size_t length, float amplitude, unsigned seed = 7)
{
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
    std::vector<float> s(length);
    for (auto& v : s)
        v = uniform(generator);
    return s;
}

std::vector<float> sine(size_t length, double hz, double rate, float amplitude)
{
    std::vector<float> s(length);
    for (size_t i = 0; i < length; ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2.0 * 3.141592653589793 * hz * static_cast<double>(i) / rate));
    return s;
}

/** Seconds the backward-integrated energy of `s` (from `from`) takes to fall from −5 to −35 dB,
    doubled: the reverberation time RT60 from its T30. */
double rt60(const std::vector<float>& s, size_t from, double rate)
{
    std::vector<double> remaining(s.size() - from + 1, 0.0);
    for (size_t i = s.size(); i-- > from;)
        remaining[i - from] = remaining[i - from + 1] + static_cast<double>(s[i]) * s[i];
    const double total = remaining[0];
    long t5 = -1, t35 = -1;
    for (size_t i = 0; i < remaining.size(); ++i)
    {
        const double db = 10.0 * std::log10(remaining[i] / total + 1.0e-30);
        if (t5 < 0 && db <= -5.0)
            t5 = static_cast<long>(i);
        if (t35 < 0 && db <= -35.0)
            t35 = static_cast<long>(i);
    }
    return t35 < 0 || t5 < 0 ? -1.0 : 2.0 * static_cast<double>(t35 - t5) / rate;
}
} // namespace

TEST(StereoReverb, SettingsGiveSizeFactorDecayAndPreDelay)
{
    struct Case
    {
        int type;
        float size, preDelayMs;
        double rate;
        float sizeFactor, decay;
        int preDelay;
    };
    for (const auto& c : { Case { plate, 0.0f, 0.0f, 44100.0, 0.5f, 0.736f, 1 },
                           Case { plate, 1.0f, 200.0f, 192000.0, 2.0f, 0.9016f, 38400 },
                           Case { hall, 1.0f, 100.0f, 48000.0, 2.0f, 0.9212f, 4800 },
                           Case { 7, 0.5f, 1000.0f, 192000.0, 1.25f, 0.8188f, 95999 } })
    {
        ReverbRig rig(c.type, c.rate);
        rig.settings->reverbSize = c.size;
        rig.settings->reverbPreDelay = c.preDelayMs;
        rig.apply();
        EXPECT_FLOAT_EQ(rig.reverb->sizeFactor, c.sizeFactor) << c.type << " " << c.size;
        EXPECT_NEAR(rig.reverb->decay, c.decay, 1.0e-5f) << c.type << " " << c.size;
        EXPECT_EQ(rig.reverb->preDelay, c.preDelay) << c.preDelayMs << " ms at " << c.rate;
    }
}

TEST(StereoReverb, TypeOutsideTheSevenSpacesRunsPlate)
{
    ReverbRig reference(plate);
    auto refLeft = delay_kit::impulse(20000), refRight = refLeft;
    reference.run(refLeft, refRight);
    ASSERT_GT(delay_kit::energy(refLeft, 1000, 20000), 1.0e-4);

    for (const int type : { 7, 42, -1 })
    {
        ReverbRig rig(type);
        auto left = delay_kit::impulse(20000), right = left;
        rig.run(left, right);
        EXPECT_EQ(left, refLeft) << type;
        EXPECT_EQ(right, refRight) << type;
    }
}

TEST(StereoReverb, MixBelowTheThresholdLeavesBlockAndStateUntouched)
{
    ReverbRig rig(hall);
    rig.settings->reverbMix = 0.0009f;
    rig.apply(); // starts a ramp down from 1
    auto warmLeft = noise(2000, 0.5f), warmRight = noise(2000, 0.5f, 9);
    rig.run(warmLeft, warmRight); // runs out the ramp
    ASSERT_EQ(rig.reverb->mixRampSteps, 0);

    const int writeIndex = rig.reverb->preDelayWriteIndex;
    const float envelope = rig.reverb->duckingEnvelope;
    const int lineIndex = rig.reverb->hall.lines[0].writeIndex;
    const auto left = noise(4096, 0.8f, 3), right = noise(4096, 0.8f, 4);
    auto outLeft = left, outRight = right;
    rig.run(outLeft, outRight, 1024);
    EXPECT_EQ(outLeft, left);
    EXPECT_EQ(outRight, right);
    EXPECT_EQ(rig.reverb->preDelayWriteIndex, writeIndex);
    EXPECT_EQ(rig.reverb->duckingEnvelope, envelope);
    EXPECT_EQ(rig.reverb->hall.lines[0].writeIndex, lineIndex);
}

TEST(StereoReverb, DuckingKeepsFivePercentOfTheWetAndFollowsInFixedTimes)
{
    // A steady 0.3 input: the follower settles at 0.3, duck 1.05, so the wet gain is 5 % of the
    // mix (the tank itself does not hear the ducking, so the ratio of the two outputs shows it).
    ReverbRig plain(plate), ducked(plate);
    ducked.settings->reverbDucking = 1.0f;
    ducked.apply();
    std::vector<float> a(12000, 0.3f), b = a, c = a, d = a;
    plain.run(a, b);
    ducked.run(c, d);
    for (size_t i = 10000; i < 12000; ++i)
    {
        if (std::abs(a[i]) > 1.0e-3f)
        {
            ASSERT_NEAR(c[i] / a[i], 0.05f, 1.0e-3f) << i;
        }
    }

    // Rise and fall time constants of 200 and 2000 samples at 44.1 kHz (4.5 and 45 ms), the same
    // times at any rate.
    for (const double rate : { 44100.0, 192000.0 })
    {
        const double scale = rate / 44100.0;
        ReverbRig rig(plate, rate);
        const float& envelope = rig.reverb->duckingEnvelope;
        // Samples of a steady `level` until the follower has gone 1 − 1/e of the way.
        auto samplesUntil = [&rig](float level, auto reached) {
            int n = 0;
            for (; ! reached() && n < 100000; ++n)
            {
                float left = level, right = level;
                rig.reverb->process(&left, &right, 1);
            }
            return n;
        };
        EXPECT_NEAR(samplesUntil(1.0f, [&] { return envelope >= 1.0f - std::exp(-1.0f); }), 200 * scale, 2 * scale) << rate;
        samplesUntil(1.0f, [&] { return envelope >= 0.99999f; });
        EXPECT_NEAR(samplesUntil(0.0f, [&] { return envelope <= std::exp(-1.0f); }), 2000 * scale, 3 * scale) << rate;
    }
}

TEST(StereoReverb, PlateAtHalfSizeRingsForAboutTwoSeconds)
{
    ReverbRig rig(plate);
    const size_t length = 5 * 44100;
    auto left = delay_kit::impulse(length), right = left;
    rig.run(left, right);
    std::vector<float> sum(length);
    for (size_t i = 0; i < length; ++i)
        sum[i] = left[i] + right[i];
    const double seconds = rt60(sum, 1, 44100.0);
    EXPECT_GT(seconds, 1.4);
    EXPECT_LT(seconds, 2.4);
}

TEST(StereoReverb, EverySpaceDecaysInTheSameTimeAtEveryRate)
{
    // A short, quiet noise burst (quiet enough to open "Cloud Pad"), then silence: each space's
    // reverberation time at 48, 88.2, 96 and 192 kHz within 10 % of its time at 44.1 kHz, at the
    // smallest, middle and largest size, with the damping and the cuts at their defaults (what a
    // listener hears of the tail) and the lines swinging.
    const auto reverberation = [](int type, float size, double rate, double seconds)
    {
        ReverbRig rig(type, rate);
        rig.settings->reverbSize = size;
        rig.settings->reverbDamp = 0.5f;
        rig.settings->reverbModDepth = 0.3f;
        rig.settings->reverbLowCut = 200.0f;
        rig.settings->reverbHighCut = 12000.0f;
        rig.apply();
        const auto burst = static_cast<size_t>(0.05 * rate);
        auto left = noise(burst, 0.05f, 3);
        left.resize(static_cast<size_t>(seconds * rate), 0.0f);
        auto right = left;
        rig.run(left, right, 1024);
        std::vector<float> sum(left.size());
        for (size_t i = 0; i < left.size(); ++i)
            sum[i] = left[i] + right[i];
        return rt60(sum, burst, rate);
    };
    for (int type = 0; type < spaceCount; ++type)
        for (const float size : { 0.0f, 0.5f, 1.0f })
        {
            SCOPED_TRACE(::testing::Message() << "space " << type << ", size " << size);
            const double reference = reverberation(type, size, 44100.0, 30.0);
            ASSERT_GT(reference, 0.0);
            for (const double rate : { 48000.0, 88200.0, 96000.0, 192000.0 })
            {
                const double seconds = reverberation(type, size, rate, 1.5 * reference + 1.0);
                EXPECT_NEAR(seconds / reference, 1.0, 0.1) << rate << " Hz: " << seconds << " s against " << reference << " s";
            }
        }
}

TEST(StereoReverb, RoomEarlyReflectionsArriveFirstOnEachSide)
{
    // Size 0 halves the taps: 71 left and 139 right, plus the one-sample pre-delay.
    ReverbRig rig(room);
    rig.settings->reverbSize = 0.0f;
    rig.apply();
    auto left = delay_kit::impulse(2000), right = left;
    rig.run(left, right);
    EXPECT_EQ(delay_kit::firstAbove(left, 0), 72);
    EXPECT_EQ(delay_kit::firstAbove(right, 0), 140);
}

TEST(StereoReverb, NonLinearGateIsFortyTapsSplitOddLeftEvenRight)
{
    struct Case
    {
        float sizeFactor, depth;
        int spacing;
        bool rising;
    };
    // The gate at 44.1 kHz is 13230 samples at size 0 and 39690 limited to 32767 at size 1; the
    // depth (in samples) above half a sample turns the flat gate into a rising one.
    for (const auto& c : { Case { 0.5f, 0.0f, 330, false }, Case { 2.0f, 0.5f, 819, false },
                           Case { 0.5f, 0.51f, 330, true }, Case { 2.0f, 18.0f, 819, true } })
    {
        SCOPED_TRACE(::testing::Message() << "size factor " << c.sizeFactor << ", depth " << c.depth);
        auto space = std::make_unique<NonLinearSpace>();
        space->sampleRate = 44100.0;
        ReverbTank::Inputs in;
        in.sizeFactor = c.sizeFactor;
        in.depth = c.depth;
        int arrivals = 0;
        for (int n = 0; n < 33000; ++n)
        {
            const auto wet = space->step(n == 0 ? 1.0f : 0.0f, in);
            if (wet.left == 0.0f && wet.right == 0.0f)
                continue;
            ++arrivals;
            ASSERT_EQ(n % c.spacing, 0) << n;
            const int k = n / c.spacing;
            const float expected = c.rising ? 0.65f * static_cast<float>(k) / 40.0f : 0.45f * 0.5f;
            EXPECT_FLOAT_EQ(k % 2 == 1 ? wet.left : wet.right, expected) << k;
            EXPECT_EQ(k % 2 == 1 ? wet.right : wet.left, 0.0f) << k;
        }
        EXPECT_EQ(arrivals, 40);
    }
}

TEST(StereoReverb, CloudPadStaysClosedWhileTheNoteIsLoudAndOpensOverItsTimeConstant)
{
    // A held note at 0.6 for a second, then fading: the tank takes nothing while it is loud and
    // swells once it has fallen.
    constexpr double rate = 44100.0;
    ReverbRig rig(cloudPad, rate);
    auto note = sine(3 * 44100, 330.0, rate, 0.6f);
    for (size_t i = 44100; i < note.size(); ++i)
        note[i] *= static_cast<float>(std::exp(-static_cast<double>(i - 44100) / (0.3 * rate)));
    auto left = note, right = note;
    rig.run(left, right);
    const double held = delay_kit::energy(left, 4410, 44100);
    const double after = delay_kit::energy(left, 66150, 3 * 44100);
    EXPECT_GT(after, 1.0e-3);
    EXPECT_LT(held, 1.0e-4 * after);

    // After a reset the input gain starts closed and opens with a 150 ms time constant.
    rig.reverb->reset();
    auto quiet = noise(static_cast<size_t>(0.15 * rate), 1.0e-4f), quietRight = quiet;
    rig.run(quiet, quietRight);
    EXPECT_NEAR(rig.reverb->cloud.inputGain, 1.0f - std::exp(-1.0f), 0.01f);
}

TEST(StereoReverb, CrystalAddsTheOctaveOnlyWithShimmer)
{
    constexpr double rate = 44100.0;
    for (const float shimmer : { 0.0f, 1.0f })
    {
        ReverbRig rig(crystal, rate);
        rig.settings->reverbShimmer = shimmer;
        rig.apply();
        auto left = sine(2 * 44100, 440.0, rate, 0.3f), right = left;
        rig.run(left, right);
        const double fundamental = delay_kit::bandAmplitude(left, 44100, 2 * 44100, 420.0, 460.0, rate);
        const double octave = delay_kit::bandAmplitude(left, 44100, 2 * 44100, 850.0, 910.0, rate);
        ASSERT_GT(fundamental, 1.0e-3) << shimmer;
        if (shimmer == 0.0f)
            EXPECT_LT(octave, 0.01 * fundamental);
        else
            EXPECT_GT(octave, 0.1 * fundamental);
    }
}

TEST(StereoReverb, EverySpaceGivesTheSameTailInAnyBlockSize)
{
    for (int type = 0; type < spaceCount; ++type)
    {
        std::vector<float> reference;
        for (const int blockSize : { 1, 64, 4096 })
        {
            ReverbRig rig(type);
            rig.settings->reverbMix = 0.0f;
            rig.settings->reverbModDepth = 0.5f;
            rig.settings->reverbModRate = 3.0f;
            rig.settings->reverbSize = 0.7f;
            rig.settings->reverbDucking = 0.5f;
            rig.apply();
            rig.reverb->prepare(44100.0);
            rig.settings->reverbMix = 0.8f; // a ramp that crosses block edges
            rig.apply();
            auto left = noise(44100, 0.5f);
            std::fill(left.begin() + 8000, left.end(), 0.0f);
            auto right = left;
            rig.run(left, right, blockSize);
            left.insert(left.end(), right.begin(), right.end());
            if (reference.empty())
            {
                reference = left;
                ASSERT_GT(delay_kit::energy(left, 30000, 44100), 0.0) << type;
            }
            else
                EXPECT_EQ(left, reference) << "space " << type << " in blocks of " << blockSize;
        }
    }
}

TEST(StereoReverb, ChangingTheSpaceClearsNothingAndTheOldSpaceResumes)
{
    auto burst = [] {
        auto left = noise(4000, 0.5f);
        left.resize(6000, 0.0f);
        return left;
    };
    ReverbRig reference(plate), rig(plate);
    auto refLeft = burst(), refRight = refLeft;
    reference.run(refLeft, refRight);
    auto left = burst(), right = left;
    rig.run(left, right);
    ASSERT_EQ(left, refLeft);

    // Half a second of "Hall" in silence: the plate's lines stand still and the hall hears
    // nothing of them.
    const int plateIndex = rig.reverb->plate.lines[0].writeIndex;
    rig.settings->reverbType = hall;
    rig.apply();
    std::vector<float> hallLeft(22050, 0.0f), hallRight = hallLeft;
    rig.run(hallLeft, hallRight);
    EXPECT_EQ(rig.reverb->plate.lines[0].writeIndex, plateIndex);
    for (const auto& line : rig.reverb->hall.lines)
        EXPECT_TRUE(std::all_of(line.buffer.begin(), line.buffer.end(), [](float v) { return v == 0.0f; }));

    // Back on "Plate" the tail goes on where it stopped (only the cut filters' state differs).
    rig.settings->reverbType = plate;
    rig.apply();
    std::vector<float> moreRef(8000, 0.0f), moreRefRight = moreRef, more = moreRef, moreRight = moreRef;
    reference.run(moreRef, moreRefRight);
    rig.run(more, moreRight);
    const double refEnergy = delay_kit::energy(moreRef, 0, moreRef.size());
    ASSERT_GT(refEnergy, 1.0e-3);
    double difference = 0.0;
    for (size_t i = 0; i < more.size(); ++i)
        difference += std::pow(static_cast<double>(more[i]) - moreRef[i], 2.0);
    EXPECT_LT(difference, 1.0e-3 * refEnergy);
}

TEST(StereoReverb, EverySpaceAtItsLargestStaysBoundedAndDiesAway)
{
    // Ten seconds of full-scale noise into every space with every loop at its widest, then silence.
    constexpr double rate = 44100.0;
    const size_t second = 44100;
    const auto input = noise(10 * second, 1.0f);
    for (int type = 0; type < spaceCount; ++type)
    {
        SCOPED_TRACE(::testing::Message() << "space " << type);
        ReverbRig rig(type, rate);
        rig.settings->reverbSize = 1.0f;
        rig.settings->reverbModDepth = 1.0f;
        rig.settings->reverbShimmer = 1.0f;
        rig.settings->reverbModRate = 10.0f;
        rig.apply();
        auto left = input;
        left.resize(22 * second, 0.0f);
        auto right = left;
        rig.run(left, right, 4096);

        float peak = 0.0f;
        for (size_t i = 0; i < left.size(); ++i)
        {
            ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << i;
            peak = std::max({ peak, std::abs(left[i]), std::abs(right[i]) });
        }
        EXPECT_LT(peak, 8.0f);

        // Once the input stops, every further ten seconds take at least 10 dB off.
        const double early = delay_kit::energy(left, 11 * second, 12 * second) + delay_kit::energy(right, 11 * second, 12 * second);
        const double late = delay_kit::energy(left, 21 * second, 22 * second) + delay_kit::energy(right, 21 * second, 22 * second);
        EXPECT_LE(late, 0.1 * early) << early << " then " << late;
    }
}

namespace
{
template <typename Items>
bool allEmpty(const Items& items)
{
    return std::all_of(items.begin(), items.end(), [](const auto& item) {
        return std::all_of(item.buffer.begin(), item.buffer.end(), [](float v) { return v == 0.0f; });
    });
}

/** The same space on both rigs and the same noise through both: the same output. */
void expectTheSameTail(ReverbRig& a, ReverbRig& b, int type, unsigned seed, int blockSize)
{
    SCOPED_TRACE(type);
    for (auto* rig : { &a, &b })
    {
        rig->settings->reverbType = type;
        rig->apply();
    }
    auto left = noise(6000, 0.2f, seed), right = left, left2 = left, right2 = left;
    a.run(left, right, blockSize);
    b.run(left2, right2, blockSize);
    EXPECT_EQ(left, left2);
    EXPECT_EQ(right, right2);
}
} // namespace

TEST(StereoReverb, ResetEmptiesEverySpaceThatRanWhicheverRanLast)
{
    ReverbRig rig(plate);
    rig.settings->reverbModDepth = 0.5f;
    rig.settings->reverbShimmer = 1.0f;
    for (const int type : { spring, crystal, nonLinear, cloudPad, room, hall, plate })
    {
        rig.settings->reverbType = type;
        rig.apply();
        auto left = noise(8000, 0.1f), right = left;
        rig.run(left, right);
    }
    const auto& r = *rig.reverb;
    ASSERT_FALSE(allEmpty(r.spring.lines));
    ASSERT_NE(r.cloud.inputGain, 0.0f);

    rig.reverb->reset();
    EXPECT_TRUE(allEmpty(r.spring.lines) && allEmpty(r.spring.allPasses));
    EXPECT_TRUE(allEmpty(r.plate.lines) && allEmpty(r.plate.allPasses));
    EXPECT_TRUE(allEmpty(r.room.lines) && allEmpty(r.room.allPasses));
    EXPECT_TRUE(std::all_of(r.room.earlyReflections.begin(), r.room.earlyReflections.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(allEmpty(r.hall.lines) && allEmpty(r.hall.allPasses));
    EXPECT_TRUE(allEmpty(r.crystal.lines) && allEmpty(r.crystal.allPasses) && allEmpty(r.crystal.preDiffusion));
    EXPECT_EQ(r.crystal.octaveSample, 0.0f);
    EXPECT_TRUE(std::all_of(r.crystal.shifter.buffer.begin(), r.crystal.shifter.buffer.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(allEmpty(r.cloud.lines) && allEmpty(r.cloud.allPasses));
    EXPECT_EQ(r.cloud.inputGain, 0.0f);
    EXPECT_EQ(r.cloud.lfoPhases[3], 0.0f);
    EXPECT_TRUE(std::all_of(r.nonLinear.buffer.begin(), r.nonLinear.buffer.end(), [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(r.preDelayLeft.begin(), r.preDelayLeft.end(), [](float v) { return v == 0.0f; }));
}

// A clear spread over many small steps ends where a reset in one go would: every piece that ran
// clean and the same tail afterwards. No step takes more than its budget and one tank.
TEST(StereoReverb, ASpreadClearInSmallStepsEndsWhereAResetDoes)
{
    const auto play = [](ReverbRig& rig) {
        rig.settings->reverbModDepth = 0.5f;
        rig.settings->reverbShimmer = 1.0f;
        rig.settings->reverbPreDelay = 40.0f;
        for (const int type : { crystal, cloudPad, room, nonLinear, hall })
        {
            rig.settings->reverbType = type;
            rig.apply();
            auto left = noise(40000, 0.2f, static_cast<unsigned>(type) + 3), right = left;
            rig.run(left, right, 100);
        }
    };
    ReverbRig whole(plate, 48000.0), spread(plate, 48000.0);
    play(whole);
    play(spread);
    whole.reverb->reset();

    constexpr unsigned ran = (1u << crystal) | (1u << cloudPad) | (1u << room) | (1u << nonLinear) | (1u << hall);
    spread.reverb->beginClear(ran);
    constexpr int perStep = 5000;
    int budget = 0, steps = 0;
    while (spread.reverb->isClearing() && steps < 10000)
    {
        budget += perStep;
        const int before = budget;
        spread.reverb->clearStep(budget);
        ASSERT_LE(before - budget, perStep + ReverbTank::bufferLength);
        ++steps;
    }
    ASSERT_FALSE(spread.reverb->isClearing());
    EXPECT_GT(steps, 100);
    const auto& r = *spread.reverb;
    EXPECT_TRUE(allEmpty(r.crystal.lines) && allEmpty(r.crystal.allPasses) && allEmpty(r.crystal.preDiffusion));
    EXPECT_TRUE(allEmpty(r.cloud.lines) && allEmpty(r.cloud.allPasses) && allEmpty(r.hall.lines));
    EXPECT_TRUE(std::all_of(r.preDelayLeft.begin(), r.preDelayLeft.end(), [](float v) { return v == 0.0f; }));

    for (const int type : { crystal, cloudPad, room })
        expectTheSameTail(whole, spread, type, 11, 64);
}

// The pre-delay's clear costs only what it was written since its last clear, and what it skips is
// already silent.
TEST(StereoReverb, APreDelayClearCostsOnlyWhatWasWritten)
{
    for (const int played : { 3000, 120000 })
    {
        SCOPED_TRACE(played);
        ReverbRig rig(plate, 48000.0);
        rig.settings->reverbPreDelay = 50.0f;
        rig.apply();
        std::vector<float> left(static_cast<size_t>(played), 0.25f), right = left;
        rig.run(left, right, 128);

        constexpr int plenty = 1 << 30;
        int budget = plenty;
        rig.reverb->beginClear(0); // the pre-delay alone
        ASSERT_TRUE(rig.reverb->clearStep(budget));
        EXPECT_EQ(plenty - budget, 2 * std::min(played, StereoReverb::preDelayLength));
        for (const auto* line : { &rig.reverb->preDelayLeft, &rig.reverb->preDelayRight })
            EXPECT_TRUE(std::all_of(line->begin(), line->end(), [](float v) { return v == 0.0f; }));
    }
}

namespace
{
/** Every sample buffer of a reverb: the pre-delay, each space's lines, all-passes and other
    histories, and the shimmer's grain history. */
std::vector<std::pair<float*, size_t>> sampleBuffers(StereoReverb& r)
{
    std::vector<std::pair<float*, size_t>> all;
    const auto add = [&all](auto& samples) { all.emplace_back(samples.data(), samples.size()); };
    const auto addEach = [&add](auto&... groups) {
        const auto addGroup = [&add](auto& items) {
            for (auto& item : items)
                add(item.buffer);
        };
        (addGroup(groups), ...);
    };
    add(r.preDelayLeft);
    add(r.preDelayRight);
    add(r.room.earlyReflections);
    add(r.crystal.shifter.buffer);
    addEach(r.spring.lines, r.spring.allPasses, r.plate.lines, r.plate.allPasses, r.room.lines, r.room.allPasses,
            r.hall.lines, r.hall.allPasses, r.crystal.lines, r.crystal.allPasses, r.crystal.preDiffusion,
            r.cloud.lines, r.cloud.allPasses);
    add(r.nonLinear.buffer);
    return all;
}

/** Every space in turn for `samples` samples of noise, with a pre-delay, modulation and shimmer. */
void playEverySpace(ReverbRig& rig, int samples)
{
    rig.settings->reverbModDepth = 0.5f;
    rig.settings->reverbShimmer = 1.0f;
    rig.settings->reverbPreDelay = 20.0f;
    for (int type = 0; type < spaceCount; ++type)
    {
        rig.settings->reverbType = type;
        rig.apply();
        auto left = noise(static_cast<size_t>(samples), 0.2f, static_cast<unsigned>(type) + 1), right = left;
        rig.run(left, right, 128);
    }
}

void clearAsTheEngineDoes(StereoReverb& reverb, bool spread)
{
    if (! spread)
    {
        reverb.reset();
        return;
    }
    reverb.beginClear((1u << spaceCount) - 1u);
    for (int steps = 0; reverb.isClearing() && steps < 100000; ++steps)
    {
        int budget = 4096;
        reverb.clearStep(budget);
    }
}
} // namespace

// A reset clears only what was written since the last one: after a short run the memory beyond
// it is not touched (on a new instance those pages are not even mapped yet, and a clear on the
// audio thread must not be the first to write them), yet a space that ran long enough to wrap
// its lines is cleared whole. The same for a clear spread over many steps.
TEST(StereoReverb, AClearReachesAsFarAsTheSpacesWroteAndNoFurther)
{
    constexpr float untouched = 7.0f; // a mark in memory no write reached
    constexpr size_t reach = 8192;     // past anything 1000 samples of each space at 48 kHz write
    for (const bool spread : { false, true })
    {
        SCOPED_TRACE(spread ? "spread clear" : "reset");
        {
            ReverbRig rig(plate, 48000.0);
            playEverySpace(rig, 1000);
            for (auto [samples, size] : sampleBuffers(*rig.reverb))
                std::fill(samples + std::min(reach, size), samples + size, untouched);
            clearAsTheEngineDoes(*rig.reverb, spread);
            size_t buffer = 0;
            for (auto [samples, size] : sampleBuffers(*rig.reverb))
            {
                SCOPED_TRACE(buffer++);
                const size_t front = std::min(reach, size);
                EXPECT_TRUE(std::all_of(samples, samples + front, [](float v) { return v == 0.0f; }));
                EXPECT_TRUE(std::all_of(samples + front, samples + size, [=](float v) { return v == untouched; }));
            }
        }
        {
            // Longer than the longest buffer at this rate: every line went round whole.
            ReverbRig rig(plate, 48000.0);
            playEverySpace(rig, 270000);
            ASSERT_NE(rig.reverb->nonLinear.buffer.back(), 0.0f);
            ASSERT_NE(rig.reverb->hall.lines[0].buffer.back(), 0.0f);
            clearAsTheEngineDoes(*rig.reverb, spread);
            size_t buffer = 0;
            for (auto [samples, size] : sampleBuffers(*rig.reverb))
            {
                SCOPED_TRACE(buffer++);
                EXPECT_TRUE(std::all_of(samples, samples + size, [](float v) { return v == 0.0f; }));
            }
        }
    }
}

// After a brief run and a reset every space plays as on a new instance.
TEST(StereoReverb, AfterABriefRunAndAResetEverySpacePlaysAsANewOne)
{
    ReverbRig played(plate, 48000.0);
    playEverySpace(played, 1500);
    played.reverb->prepare(48000.0);
    ReverbRig fresh(plate, 48000.0);
    fresh.settings->reverbModDepth = 0.5f; // the settings playEverySpace left on the played one
    fresh.settings->reverbShimmer = 1.0f;
    fresh.settings->reverbPreDelay = 20.0f;
    for (int type = 0; type < spaceCount; ++type)
        expectTheSameTail(played, fresh, type, 31, 100);
}

TEST(StereoReverb, LfoSineFollowsTheLibrarySineOverThePhasesTheSpacesKeep)
{
    // The crystal and cloud lines swing by up to 81 samples: an error of 1e-6 moves a read by
    // less than a ten-thousandth of a sample.
    // The form that runs in vector lanes gives the very same values.
    float worst = 0.0f;
    int differing = 0;
    for (float x = -3.14159f; x <= 12.6f; x += 0.0007f)
    {
        worst = std::max(worst, std::abs(Kordo::DSP::ReverbTank::lfoSine(x) - std::sin(x)));
        differing += Kordo::DSP::ReverbTank::lfoSineInLanes(x) != Kordo::DSP::ReverbTank::lfoSine(x) ? 1 : 0;
    }
    for (const float fold : { 1.57079633f, -1.57079633f })
        differing += Kordo::DSP::ReverbTank::lfoSineInLanes(fold) != Kordo::DSP::ReverbTank::lfoSine(fold) ? 1 : 0;
    EXPECT_LT(worst, 1.0e-6f);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(Kordo::DSP::ReverbTank::lfoSine(0.0f), 0.0f);
}

TEST(StereoReverb, HannWindowOfTheGrainsFollowsTheLibraryCosine)
{
    // The octave grains and the reversed heads fade by it: an error of 2e-6 lies some 114 dB
    // below the grain. Both ends are exactly silent, so a grain starts and ends without a step.
    float worst = 0.0f;
    for (float phase = 0.0f; phase <= 1.0f; phase += 1.0f / 9973.0f)
        worst = std::max(worst, std::abs(Kordo::DSP::hannWindow(phase) - 0.5f * (1.0f - std::cos(6.283185307f * phase))));
    EXPECT_LT(worst, 2.0e-6f);
    EXPECT_EQ(Kordo::DSP::hannWindow(0.0f), 0.0f);
    EXPECT_LT(Kordo::DSP::hannWindow(1.0f), 1.0e-12f);
    EXPECT_NEAR(Kordo::DSP::hannWindow(0.5f), 1.0f, 1.0e-6f);
}

TEST(StereoReverb, BankWriteBackDropsANonFiniteReadAsTheSampleBySampleDampingDoes)
{
    // The damping chains run without their finiteness test and go again with it only when the
    // chunk held a value that is not finite: either way each line must get what damping one sample
    // at a time with the test gives, and a bad read must not stay in its line's state.
    constexpr std::size_t pairs = 8;
    constexpr int n = 40;
    constexpr float a = 0.3f, c = 0.9f;
    // The last: two finite reads whose difference overflows in the chain.
    const float bad[] = { 0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 3.0e38f };
    for (const float badRead : bad)
    {
        SCOPED_TRACE(::testing::Message() << "bad read " << badRead);
        auto lines = std::make_unique<std::array<ReverbTank::Line, 2 * pairs>>();
        std::array<ReverbTank::Chunk, pairs> readsLeft {}, readsRight {};
        ReverbTank::Chunk u {};
        std::mt19937 random(3);
        std::uniform_real_distribution<float> value(-1.0f, 1.0f);
        for (std::size_t j = 0; j < 2 * pairs; ++j)
        {
            (*lines)[j].damping = value(random);
            (*lines)[j].writeIndex = ReverbTank::bufferLength - 17; // the writes wrap mid-chunk
        }
        for (int i = 0; i < n; ++i)
        {
            u[static_cast<size_t>(i)] = value(random);
            for (std::size_t j = 0; j < pairs; ++j)
            {
                readsLeft[j][static_cast<size_t>(i)] = value(random);
                readsRight[j][static_cast<size_t>(i)] = value(random);
            }
        }
        if (badRead != 0.0f)
            readsRight[5][12] = badRead;
        if (std::isfinite(badRead))
            readsRight[5][13] = -badRead;

        std::array<float, 2 * pairs> z {};
        std::array<std::array<float, n>, 2 * pairs> expected {};
        for (std::size_t j = 0; j < 2 * pairs; ++j)
        {
            z[j] = (*lines)[j].damping;
            for (int i = 0; i < n; ++i)
            {
                const float r = j < pairs ? readsLeft[j][static_cast<size_t>(i)] : readsRight[j - pairs][static_cast<size_t>(i)];
                const float next = r + a * (z[j] - r);
                z[j] = std::isfinite(next) ? next : 0.0f;
                expected[j][static_cast<size_t>(i)] = z[j] * c + u[static_cast<size_t>(i)];
            }
        }

        ReverbTank::writeBank<pairs>(*lines, readsLeft, readsRight, a, c, u.data(), n);
        for (std::size_t j = 0; j < 2 * pairs; ++j)
        {
            const ReverbTank::Line& line = (*lines)[j];
            EXPECT_EQ(line.damping, z[j]) << "line " << j;
            EXPECT_EQ(line.writeIndex, n - 17) << "line " << j;
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(line.buffer[static_cast<size_t>((ReverbTank::bufferLength - 17 + i) & ReverbTank::indexMask)],
                          expected[j][static_cast<size_t>(i)])
                    << "line " << j << " sample " << i;
        }
    }
}

// The banks of "Crystal (Shimmer)" and "Cloud Pad" move their eight LFO phases a chunk at a time
// in vector lanes and fall back to one phase at a time when one turns over inside the chunk. From
// phases just below a full turn, both ways meet: the phases end as stepping each one sample at a
// time gives, and blocks of 1, 64 and 4096 play alike.
TEST(StereoReverb, BankLfosTurnOverInsideAChunkAsOneSampleAtATime)
{
    constexpr float fullTurn = 6.283185307f;
    constexpr int length = 6000;
    for (const int type : { crystal, cloudPad })
    {
        std::vector<float> reference;
        for (const int blockSize : { 1, 64, 4096 })
        {
            ReverbRig rig(type);
            rig.settings->reverbModDepth = 0.5f;
            rig.apply();
            std::array<float, 8> start {}, expected {};
            for (std::size_t j = 0; j < 8; ++j)
                start[j] = fullTurn - 1.0e-5f * static_cast<float>(3 * j + 1) * static_cast<float>(j % 3 + 1);
            std::array<float, 8>& phases = type == crystal ? rig.reverb->crystal.lfoPhases : rig.reverb->cloud.lfoPhases;
            const std::array<float, 8>& rates = type == crystal ? rig.reverb->crystal.lfoRates : rig.reverb->cloud.lfoRates;
            phases = start;
            for (std::size_t j = 0; j < 8; ++j)
            {
                const auto step = static_cast<float>(rates[j] / 44100.0);
                float p = start[j];
                for (int i = 0; i < length; ++i)
                {
                    p += step;
                    if (p > fullTurn)
                        p -= fullTurn;
                }
                expected[j] = p;
                ASSERT_LT(p, start[j]) << "line " << j << " turns over";
            }

            auto left = noise(length, 0.5f), right = noise(length, 0.5f, 9);
            rig.run(left, right, blockSize);
            EXPECT_EQ(phases, expected) << "space " << type << " in blocks of " << blockSize;
            left.insert(left.end(), right.begin(), right.end());
            if (reference.empty())
                reference = left;
            else
                EXPECT_EQ(left, reference) << "space " << type << " in blocks of " << blockSize;
        }
    }
}

// A line whose delay holds over a chunk works out its read position once, from the chunk's first
// and last samples, and must read exactly what working each sample's position out alone gives:
// fine fractions that round differently at every power of two, positions on both sides of the
// wrap and just below zero, write indices that wrap inside the chunk, and delays out of range or
// not a number.
TEST(StereoReverb, HeldLineDelayReadsAsEachSampleWorkedOutAlone)
{
    auto line = std::make_unique<ReverbTank::Line>();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (float& slot : line->buffer)
        slot = value(random);
    const float special[] = { 120.0f, 120.00122f, 127.99999f, 128.0f, 1000.5f, 4001.25f, 5000.123f, 16383.999f,
                              16384.0f, 32647.999f, 32648.0f, 40000.0f, -5.0f, 0.0f,
                              std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    std::uniform_real_distribution<float> anyDelay(120.0f, 32648.0f);
    std::uniform_int_distribution<int> anySlot(0, ReverbTank::indexMask), anyLength(1, ReverbTank::chunkLength);
    for (int trial = 0; trial < 60000; ++trial)
    {
        const float delay = trial < 16 * 40 ? special[trial % 16] : anyDelay(random);
        // Write indices near the delay put the read position just above or below zero.
        // The first 16 x 40 trials take each special delay 40 times; in the first eight of those the
        // chunk's positions pass 2^8 ... 2^15 (where their spacing doubles) after 20 samples.
        const int power = trial / 16;
        int slot = anySlot(random);
        if (trial < 16 * 40 && power < 8 && std::isfinite(delay))
            slot = std::clamp(static_cast<int>(delay) + (256 << power) - 20, 0, ReverbTank::indexMask);
        else if (trial % 3 == 0)
            slot = std::clamp(static_cast<int>(std::isfinite(delay) ? delay : 1000.0f) + trial % 80 - 40, 0, ReverbTank::indexMask);
        else if (trial % 5 == 0)
            slot = ReverbTank::bufferLength - 1 - trial % 70;
        const int n = trial % 7 == 0 || power < 8 ? ReverbTank::chunkLength : anyLength(random);
        line->writeIndex = slot;
        ReverbTank::Chunk delays, held {}, alone {};
        delays.fill(delay);
        line->readChunk(delays.data(), held.data(), n, true);
        line->readChunk(delays.data(), alone.data(), n, false);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&held[static_cast<size_t>(i)], &alone[static_cast<size_t>(i)], sizeof(float)), 0)
                << "delay " << delay << " write index " << slot << " sample " << i << " of " << n;
    }
}
