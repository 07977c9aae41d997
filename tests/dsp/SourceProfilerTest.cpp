/*
 * Drives a SourceProfiler through its public calls and checks gains, filter targets and rendered
 * audio against worked values. Settings start from one struct of defaults; a helper prepares an
 * instance before applying them, because an update that arrives earlier is dropped. Signals are
 * seeded noise, sines, impulses or silence, played in blocks with a null right pointer for mono.
 * Comparisons are exact where two renders must agree bit for bit, and use a tolerance where a
 * level or glide is measured. Every test builds its own instances, so no state passes between
 * tests.
 */
#include "dsp/amp/SourceProfiler.h"
#include "support/ProcessThreads.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using Kordo::DSP::SourceProfiler;

namespace
{
constexpr double profilerTestRate = 48000.0;
constexpr int profilerTestBlock = 512;

// The defaults describe an active conversion, humbucker to strat at full depth, so a test only
// sets the fields it is about. A test that changes the source or target must keep the two
// different, or the profiler goes inactive and passes its input through.
struct ProfilerSettings
{
    int source = SourceProfiler::humbucker;
    int target = SourceProfiler::strat;
    int pickupType = 0;
    std::array<float, 10> eq {};
    bool notchEnabled = false;
    float depth = 1.0f;
    float capacitance = 0.0f;
    float deColoration = 0.8f;
    float pickSnap = 0.6f;
    float bodyPump = 0.5f;
    float woodResonance = 0.7f;
    float notchFrequency = 110.0f;
    float blend = 0.75f;
    bool phaseInvert = false;
    float boostDb = 0.0f;
};

void profilerApply(SourceProfiler& p, const ProfilerSettings& s)
{
    // Arguments are matched by position, and many neighbours are floats, so two swapped values
    // would still compile. Keep this order in step with updateParameters when a parameter is
    // added.
    p.updateParameters(s.source, s.target, s.pickupType, s.eq, s.notchEnabled, s.depth, s.capacitance, s.deColoration,
                       s.pickSnap, s.bodyPump, s.woodResonance, s.notchFrequency, s.blend, s.phaseInvert, s.boostDb);
}

// Prepare has to come before the settings, since an earlier update has no effect. Pass a larger
// blockSize when a test sends longer blocks to an active instance.
std::unique_ptr<SourceProfiler> profilerMake(const ProfilerSettings& s, int blockSize = profilerTestBlock)
{
    auto p = std::make_unique<SourceProfiler>();
    p->prepare(blockSize, profilerTestRate);
    profilerApply(*p, s);
    return p;
}

// The amplitude is the standard deviation, not a peak: at 2.0 many samples lie beyond full scale.
// The same seed gives the same samples within a run, which the exact comparisons between two
// renders rely on.
std::vector<float> profilerNoise(int n, float amplitude, unsigned seed = 3)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> d(0.0f, amplitude);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v)
        x = d(rng);
    return v;
}

std::vector<float> profilerSine(double hz, int n, float amplitude)
{
    std::vector<float> v(static_cast<size_t>(n));
    // The phase is computed afresh from the sample index in double precision, so rounding errors
    // do not add up over long signals.
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * i / profilerTestRate));
    return v;
}

void profilerRunMono(SourceProfiler& p, std::vector<float>& v, int blockSize = profilerTestBlock)
{
    // The last block is cut to what is left. For example, 4800 samples in blocks of 512 give nine
    // full blocks and one of 192.
    for (size_t i = 0; i < v.size(); i += static_cast<size_t>(blockSize))
        p.process(v.data() + i, nullptr, static_cast<int>(std::min<size_t>(static_cast<size_t>(blockSize), v.size() - i)));
}

// The body response is in the convolution from prepare on, with no thread of its own to wait for
// (until then the convolution holds a one-sample placeholder).
bool profilerHasBody(const SourceProfiler& p)
{
    return p.getBodyConvolutionSize() > 1;
}
} // namespace

TEST(SourceProfilerTest, LeavesAudioUntouchedWhenThereIsNothingToDo)
{
    struct Case { const char* name; int source; int target; float depth; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A depth of exactly 0.001 still counts as nothing to do, and so does NaN. No case targets
    // acousticSim, because that mode treats depth 0 as fully wet and does change the audio.
    const Case cases[] = {
        { "source equals target", SourceProfiler::tele, SourceProfiler::tele, 1.0f },
        { "depth 0.001", SourceProfiler::humbucker, SourceProfiler::strat, 0.001f },
        { "depth 0", SourceProfiler::p90, SourceProfiler::paf, 0.0f },
        { "depth NaN", SourceProfiler::p90, SourceProfiler::paf, nan },
    };
    for (const auto& c : cases)
    {
        ProfilerSettings s;
        s.source = c.source;
        s.target = c.target;
        s.depth = c.depth;
        auto p = profilerMake(s);
        EXPECT_FALSE(p->isActive()) << c.name;

        // Different seeds per channel make a swap or a mix of left and right show up in the exact
        // comparison.
        const auto inL = profilerNoise(4096, 0.3f, 1);
        const auto inR = profilerNoise(4096, 0.3f, 2);
        auto l = inL, r = inR;
        p->process(l.data(), r.data(), 4096);
        EXPECT_EQ(l, inL) << c.name;
        EXPECT_EQ(r, inR) << c.name;
    }
}

TEST(SourceProfilerTest, CableCapacitanceLowersAndBroadensTheTargetResonance)
{
    struct Case { int target; float capacitance; float depth; float hz; float q; float emphasis; };
    // Capacitance takes up to 1500 Hz and 0.5 of Q off the target's resonance, whatever the depth.
    // Strat at 0.5 gives 5200 - 750 = 4450 Hz and 3.8 - 0.25 = 3.55. The attack emphasis does
    // follow depth: (1 - 0.5) x 0.6 = 0.3.
    const Case cases[] = {
        { SourceProfiler::strat, 1.0f, 1.0f, 3700.0f, 3.3f, 0.0f },
        { SourceProfiler::strat, 0.0f, 1.0f, 5200.0f, 3.8f, 1.0f },
        { SourceProfiler::strat, 0.5f, 0.6f, 4450.0f, 3.55f, 0.3f },
        { SourceProfiler::humbucker, 1.0f, 1.0f, 1000.0f, 0.9f, 0.0f }, // 2200 - 1500 reaches the 1 kHz floor
        { SourceProfiler::paf, 1.0f, 1.0f, 1300.0f, 1.3f, 0.0f },
    };
    for (const auto& c : cases)
    {
        ProfilerSettings s;
        // The humbucker row needs another source, since equal source and target would leave the
        // profiler inactive and fail the assertion below.
        s.source = c.target == SourceProfiler::humbucker ? SourceProfiler::tele : SourceProfiler::humbucker;
        s.target = c.target;
        s.capacitance = c.capacitance;
        s.depth = c.depth;
        auto p = profilerMake(s);
        ASSERT_TRUE(p->isActive());
        EXPECT_FLOAT_EQ(p->getTargetResonanceHz(), std::max(c.hz, 1000.0f)) << c.target << " C " << c.capacitance;
        EXPECT_NEAR(p->getTargetResonanceQ(), std::max(c.q, 0.707f), 1.0e-5f) << c.target << " C " << c.capacitance;
        EXPECT_NEAR(p->getAttackEmphasis(), c.emphasis, 1.0e-6f);
    }
}

TEST(SourceProfilerTest, LevelOffsetFollowsTheProfilesLevelsTimesDepth)
{
    struct Case { int source; int target; float depth; float expectedDb; };
    // Between two electric profiles the offset is (target level - source level) x depth. With
    // humbucker at 0 dB and the active pickup at +6 dB the first row gives +6; single coil at -4
    // dB gives (-4 - 6) x 0.5 = -5 in the second.
    const Case cases[] = {
        { SourceProfiler::humbucker, SourceProfiler::activePickup, 1.0f, 6.0f },
        { SourceProfiler::activePickup, SourceProfiler::singleCoil, 0.5f, -5.0f },
        { SourceProfiler::acousticSim, SourceProfiler::strat, 0.5f, -1.0f }, // a flat source: Lt x P
        { SourceProfiler::tele, SourceProfiler::acousticSim, 1.0f, 3.0f },   // acoustic target: -Ls x P
    };
    for (const auto& c : cases)
    {
        ProfilerSettings s;
        s.source = c.source;
        s.target = c.target;
        s.depth = c.depth;
        auto p = profilerMake(s);
        EXPECT_NEAR(juce::Decibels::gainToDecibels(p->getOutputGainTarget()), c.expectedDb, 1.0e-4f)
            << c.source << " -> " << c.target;
    }
}

TEST(SourceProfilerTest, LevelMatchStaysWithinItsBoundsAndGlides)
{
    // A sine at the source's resonance loses that resonance (the match wants to lift it a lot);
    // one at the target's gains it (the match wants to pull it down a lot).
    struct Case { int source; int target; double hz; float expected; };
    // The expected values are the limits themselves: the floor is 0.4 for the last row, while the
    // ceiling depends on the target, 2.5 for humbucker and 1.35 for the two single-coil types
    // here.
    const Case cases[] = {
        { SourceProfiler::strat, SourceProfiler::humbucker, 5200.0, 2.5f },
        { SourceProfiler::activePickup, SourceProfiler::singleCoil, 2400.0, 1.35f },
        { SourceProfiler::activePickup, SourceProfiler::strat, 2400.0, 1.35f },
        { SourceProfiler::humbucker, SourceProfiler::tele, 4800.0, 0.4f },
    };
    for (const auto& c : cases)
    {
        ProfilerSettings s;
        s.source = c.source;
        s.target = c.target;
        auto p = profilerMake(s);
        // 100 blocks last about 1.07 s, some seven times the 150 ms glide, so the gain has settled
        // by the final check.
        auto v = profilerSine(c.hz, 100 * profilerTestBlock, 0.1f);
        // Both starting values lie outside the allowed range, so the first block's reading
        // replaces them.
        float lowest = 10.0f, highest = 0.0f;
        for (size_t i = 0; i < v.size(); i += profilerTestBlock)
        {
            // Playing block by block lets the bounds be checked on the target after each block,
            // not just on where it ends up.
            p->process(v.data() + i, nullptr, profilerTestBlock);
            lowest = std::min(lowest, p->getLevelMatchTarget());
            highest = std::max(highest, p->getLevelMatchTarget());
        }
        EXPECT_GE(lowest, 0.4f);
        EXPECT_LE(highest, SourceProfiler::getMaximumLevelMatchGain(c.target));
        EXPECT_FLOAT_EQ(p->getLevelMatchTarget(), c.expected) << c.source << " -> " << c.target;
        EXPECT_NEAR(p->getLevelMatchGain(), c.expected, 0.01f);
    }

    // The gain takes 150 ms to reach a new target: it is still moving after 100 ms.
    ProfilerSettings s;
    s.source = SourceProfiler::strat;
    s.target = SourceProfiler::humbucker;
    auto p = profilerMake(s);
    auto v = profilerSine(5200.0, static_cast<int>(0.1 * profilerTestRate), 0.1f);
    profilerRunMono(*p, v);
    // The bounds sit between unity and the 2.5 this same pair and tone settle at above, so both a
    // gain that never moved and one that jumped at once fail.
    EXPECT_GT(p->getLevelMatchGain(), 1.05f);
    EXPECT_LT(p->getLevelMatchGain(), 2.3f);
}

TEST(SourceProfilerTest, UpdatesWaitForPrepareAndTheFirstAfterItIsApplied)
{
    ProfilerSettings s;
    s.source = SourceProfiler::humbucker;
    s.target = SourceProfiler::activePickup; // level +6 dB
    SourceProfiler p;
    profilerApply(p, s);
    EXPECT_FALSE(p.isActive()) << "an update before prepare is dropped";

    p.prepare(profilerTestBlock, profilerTestRate);
    profilerApply(p, s);
    EXPECT_TRUE(p.isActive());
    // +6 dB is a gain of about 1.995, far enough from 1 that an update skipped after the second
    // prepare would be noticed.
    const float applied = p.getOutputGainTarget();
    EXPECT_NEAR(juce::Decibels::gainToDecibels(applied), 6.0f, 1.0e-4f);

    // Prepare returns the output gain to 1; the same values again must still be applied in full.
    p.prepare(profilerTestBlock, profilerTestRate);
    EXPECT_FLOAT_EQ(p.getOutputGainTarget(), 1.0f);
    profilerApply(p, s);
    EXPECT_FLOAT_EQ(p.getOutputGainTarget(), applied);
}

TEST(SourceProfilerTest, UnreadAcousticControlsDoNotChangeTheSound)
{
    for (int target : { SourceProfiler::strat, SourceProfiler::acousticSim })
    {
        // Each render builds a new instance with the default controls, resets it and only then
        // applies the three values, so they arrive as an update to a prepared instance. Both
        // renders take the same steps and differ in nothing else.
        auto render = [target](float pickSnap, float bodyPump, float woodResonance)
        {
            ProfilerSettings s;
            s.target = target;
            s.depth = 0.8f;
            auto p = profilerMake(s);
            if (target == SourceProfiler::acousticSim)
            {
                EXPECT_TRUE(profilerHasBody(*p));
            }
            p->reset();
            s.pickSnap = pickSnap;
            s.bodyPump = bodyPump;
            s.woodResonance = woodResonance;
            profilerApply(*p, s);
            auto v = profilerNoise(8192, 0.2f);
            profilerRunMono(*p, v);
            return v;
        };
        const auto reference = render(0.6f, 0.5f, 0.7f);
        EXPECT_EQ(render(0.0f, 1.0f, 0.0f), reference) << target;
    }
}

TEST(SourceProfilerTest, OneChannelRunsLikeTheLeftOfIdenticalChannels)
{
    for (int target : { SourceProfiler::strat, SourceProfiler::humbucker, SourceProfiler::p90 })
    {
        ProfilerSettings s;
        // The active pickup is none of the three targets, so the conversion runs in every pass.
        s.source = SourceProfiler::activePickup;
        s.target = target;
        auto mono = profilerMake(s);
        auto stereo = profilerMake(s);
        const auto input = profilerNoise(8192, 0.25f);
        auto m = input, l = input, r = input;
        for (size_t i = 0; i < input.size(); i += profilerTestBlock)
        {
            mono->process(m.data() + i, nullptr, profilerTestBlock);
            stereo->process(l.data() + i, r.data() + i, profilerTestBlock);
        }
        // Mono may differ from stereo by rounding, hence the tolerance, but two channels fed the
        // same samples must match exactly. ASSERT stops at the first bad sample instead of
        // reporting thousands.
        for (size_t i = 0; i < m.size(); ++i)
            ASSERT_NEAR(m[i], l[i], 1.0e-6f) << target << " sample " << i;
        EXPECT_EQ(l, r);
    }
}

TEST(SourceProfilerTest, AcousticModeMixesDryAndLateWetByDepth)
{
    // The acoustic wet path is 5 ms late, so sample 0 of an impulse shows the dry share alone.
    for (float depth : { 0.0f, 0.5f, 1.0f })
    {
        ProfilerSettings s;
        s.source = SourceProfiler::humbucker; // level 0 dB: the output gain stays 1
        s.target = SourceProfiler::acousticSim;
        s.depth = depth;
        auto p = profilerMake(s);
        ASSERT_TRUE(profilerHasBody(*p));
        p->reset();
        std::vector<float> v(profilerTestBlock, 0.0f);
        v[0] = 0.5f;
        // The 5 ms delay is 240 samples at 48 kHz, so the wet share of the impulse cannot reach
        // sample 0.
        p->process(v.data(), nullptr, profilerTestBlock);
        // With an impulse of 0.5, depth 0.5 leaves 0.25 at sample 0, while depths 0 and 1 both
        // leave nothing.
        const float dryShare = depth > 0.001f ? 1.0f - depth : 0.0f; // depth 0 means fully wet
        EXPECT_NEAR(v[0], 0.5f * dryShare, 1.0e-4f) << depth;
    }
}

TEST(SourceProfilerTest, AcousticModeMakesABodyOutOfAnElectricSignal)
{
    ProfilerSettings s;
    s.target = SourceProfiler::acousticSim;
    // Full depth removes the dry share, so what is measured comes through the acoustic path alone.
    s.depth = 1.0f;
    auto p = profilerMake(s);
    ASSERT_TRUE(profilerHasBody(*p));
    EXPECT_TRUE(p->isBodyLoaded());
    p->reset();

    // An impulse rings on through the body for far longer than the electric chain would.
    std::vector<float> v(static_cast<size_t>(0.25 * profilerTestRate), 0.0f);
    v[0] = 1.0f;
    profilerRunMono(*p, v);
    double tailEnergy = 0.0;
    // Samples 4800 to 9599 are summed, well after the impulse and inside the 12000 rendered. The
    // limit of 1e-6 is 60 dB below the impulse's own energy of 1.
    for (size_t i = static_cast<size_t>(0.1 * profilerTestRate); i < static_cast<size_t>(0.2 * profilerTestRate); ++i)
        tailEnergy += static_cast<double>(v[i]) * v[i];
    EXPECT_GT(tailEnergy, 1.0e-6);
}

TEST(SourceProfilerTest, StaysFiniteAndQuietWhereItShould)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int target = 0; target < SourceProfiler::numProfiles; ++target)
    {
        ProfilerSettings s;
        // The offset of three keeps source and target apart, so each target is tested while
        // active.
        s.source = (target + 3) % SourceProfiler::numProfiles;
        s.target = target;
        s.depth = 1.0f;
        s.capacitance = 1.0f;
        s.boostDb = 18.0f;
        s.eq.fill(12.0f);
        s.notchEnabled = true;
        // Prepared for 4096 because that is the longest block sent below.
        auto p = profilerMake(s, 4096);

        // Silence in, silence out.
        std::vector<float> silence(4096, 0.0f);
        // Silence has to go first: after the noise, ringing filter states would keep the output
        // from being exactly zero.
        p->process(silence.data(), nullptr, 4096);
        for (float x : silence)
            ASSERT_EQ(x, 0.0f) << "target " << target;

        // All block sizes run on the same instance without a reset, so a NaN caught in a filter
        // state by one size would also spoil the following ones.
        for (int blockSize : { 1, 3, 64, 4096 })
        {
            auto l = profilerNoise(blockSize * 4, 2.0f, 11);
            auto r = profilerNoise(blockSize * 4, 2.0f, 12);
            // The left channel gets its NaN in the first block and the right its infinity at the
            // start of the second. The blocks after them show whether the filters recover, since a
            // recursive state that takes in a NaN keeps it.
            l[0] = nan;
            r[static_cast<size_t>(blockSize)] = inf;
            for (int b = 0; b < 4; ++b)
                p->process(l.data() + b * blockSize, r.data() + b * blockSize, blockSize);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << "target " << target << " block " << blockSize;
        }
    }

    // Out-of-range and non-finite settings are tamed before they reach a filter design.
    ProfilerSettings wild;
    wild.source = -4;
    wild.target = 99;
    wild.pickupType = 17;
    wild.depth = inf;
    wild.capacitance = nan;
    wild.deColoration = -inf;
    wild.notchFrequency = nan;
    wild.blend = 40.0f;
    wild.boostDb = inf;
    wild.eq.fill(nan);
    auto p = profilerMake(wild, 2048);
    auto v = profilerNoise(2048 * 4, 0.5f);
    profilerRunMono(*p, v, 2048);
    for (float x : v)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(SourceProfilerTest, AnInstanceRunsNoThreadOfItsOwn)
{
    // Every instance in a host would otherwise add a thread that wakes up on its own, whether
    // anything plays or not.
    if (! juce::File("/proc/self/task").isDirectory())
        GTEST_SKIP() << "this system lists no threads per process";
    // Ids, not a count: a thread an earlier test ended may be unlisted meanwhile.
    const auto before = varn::test::processThreadIds();

    ProfilerSettings s;
    s.target = SourceProfiler::acousticSim;
    auto p = profilerMake(s);
    auto v = profilerNoise(4 * profilerTestBlock, 0.2f);
    profilerRunMono(*p, v);
    // A new rate calls for a new body response, so this covers the rebuild as well as the first
    // preparation.
    p->prepare(profilerTestBlock, 44100.0);
    profilerRunMono(*p, v);

    EXPECT_TRUE(profilerHasBody(*p));
    // Checked while the instance is still alive, because a thread that ended with it would no
    // longer be listed.
    EXPECT_EQ(varn::test::threadsStartedSince(before), 0);
}

TEST(SourceProfilerTest, PreparingAgainPlaysAsAFreshInstanceWhetherTheRateChangedOrNot)
{
    // The body response is kept while the rate stays: what it heard before must not ring on,
    // and a response made for another rate must not stay.
    ProfilerSettings s;
    s.source = SourceProfiler::strat;
    s.target = SourceProfiler::acousticSim;
    const auto input = profilerNoise(8 * profilerTestBlock, 0.2f, 5);
    const auto render = [&](SourceProfiler& p) {
        auto v = input;
        profilerRunMono(p, v);
        return v;
    };
    const auto expected = render(*profilerMake(s));

    // The first value keeps the rate, so the body response is reused; the other two force it to be
    // replaced on the way there and again on the way back.
    for (const double between : { profilerTestRate, 44100.0, 96000.0 })
    {
        SCOPED_TRACE(between);
        auto p = profilerMake(s);
        // The output is thrown away: this run only fills the delays and filters with sound that
        // the next prepare must clear.
        render(*p);
        p->prepare(profilerTestBlock, between);
        profilerApply(*p, s);
        render(*p);
        p->prepare(profilerTestBlock, profilerTestRate);
        // Settings are applied again after each prepare because prepare puts the output gain back
        // to 1.
        profilerApply(*p, s);
        EXPECT_EQ(render(*p), expected);
    }
}
