// The stereo delay heard from outside: echo times, decay, mix and ducking, the characters, and the
// reads that must never reach around the line into audio from seconds ago.
#include "DelaySignalKit.h"
#include "PedalSignalKit.h"
#include "dsp/effects/DelayVoices.h"
#include "tests/support/PluckedGuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>

using namespace delay_kit;
using Kordo::DSP::StereoDelay;

namespace
{
constexpr int allTypes[] = { StereoDelay::digital, StereoDelay::analog, StereoDelay::tape, StereoDelay::pingPong,
                             StereoDelay::crystal, StereoDelay::reverse, StereoDelay::loFi, StereoDelay::multiTap };

/** A Hann-windowed 1 kHz burst of 20 ms: inside the pass band of every cut and stage. */
std::vector<float> burst(size_t length, double rate)
{
    std::vector<float> s(length, 0.0f);
    const auto n = static_cast<size_t>(0.02 * rate);
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<float>(0.5 * (1.0 - std::cos(6.283185307 * double(i) / double(n)))
                                  * std::sin(6.283185307 * 1000.0 * double(i) / rate));
    return s;
}
} // namespace

TEST(StereoDelay, FirstEchoLandsOnTheSetTime)
{
    struct Case
    {
        double rate;
        float timeMs;
        long left, right;
    };
    // 500 ms is "1/4" at 120 BPM, 375 ms the second delay's "1/8 D"; the right side is 2.5 ms later.
    for (const auto& c : { Case { 44100.0, 500.0f, 22050, 22160 }, Case { 44100.0, 375.0f, 16537, 16647 },
                           Case { 96000.0, 2000.0f, 182000, 182240 }, Case { 44100.0, 0.0f, 1, 111 },
                           Case { 44100.0, -20.0f, 1, 111 } })
    {
        Rig rig(StereoDelay::digital, c.rate, c.timeMs);
        auto left = impulse(static_cast<size_t>(c.right) + 64);
        auto right = left;
        rig.run(left, right);
        EXPECT_EQ(firstAbove(left, 0), c.left) << c.timeMs << " ms at " << c.rate;
        EXPECT_EQ(firstAbove(right, 0), c.right) << c.timeMs << " ms at " << c.rate;
    }
}

TEST(StereoDelay, FullFeedbackDecaysEveryRepeatAndKeepsRepeating)
{
    constexpr double rate = 44100.0;
    Rig rig(StereoDelay::digital, rate, 100.0f);
    rig.settings->delayFeedback = 1.0f; // limited to 0.985
    rig.apply();
    const size_t d = 4410;
    auto left = burst(d * 52, rate);
    auto right = left;
    rig.run(left, right);

    double previous = energy(left, d, 2 * d);
    ASSERT_GT(previous, 1.0);
    for (size_t repeat = 2; repeat <= 50; ++repeat)
    {
        const double now = energy(left, repeat * d, (repeat + 1) * d);
        const double ratio = std::sqrt(now / previous);
        EXPECT_NEAR(ratio, 0.985, 0.985 * 0.01) << "repeat " << repeat;
        EXPECT_LT(now, previous) << "repeat " << repeat;
        previous = now;
    }
}

TEST(StereoDelay, MixRampsAndAMixAtRestBelowTheFloorLeavesTheBlockAlone)
{
    constexpr double rate = 44100.0;
    Rig rig(StereoDelay::digital, rate, 100.0f);
    rig.settings->delayMix = 0.0005f;
    rig.apply(); // ramps down, then rests below the floor
    std::vector<float> left(4410, 0.0f), right(4410, 0.0f);
    rig.run(left, right);

    auto in = pedal_kit::noise(1000, 0.5f);
    left = right = in;
    const int index = rig.delay->writeIndex;
    rig.run(left, right, 64);
    EXPECT_EQ(left, in);
    EXPECT_EQ(right, in);
    EXPECT_EQ(rig.delay->writeIndex, index) << "the lines stand still";

    // Raising the mix ramps over 882 samples (20 ms); with silent lines the output is the dry share.
    rig.settings->delayMix = 1.0f;
    rig.apply();
    left.assign(2000, 1.0f);
    right = left;
    rig.run(left, right, 100);
    for (size_t i : { size_t(0), size_t(100), size_t(440), size_t(880) })
        EXPECT_NEAR(left[i], 1.0f - (0.0005f + 0.9995f * float(i + 1) / 882.0f), 1.0e-4f) << i;
    EXPECT_EQ(left[881], 0.0f);
    EXPECT_EQ(left[1999], 0.0f);
}

TEST(StereoDelay, FrozenLinesResumeTheirEchoes)
{
    constexpr double rate = 44100.0;
    Rig rig(StereoDelay::digital, rate, 100.0f); // 4410 samples
    auto left = impulse(1000);
    auto right = left;
    rig.run(left, right);

    rig.settings->delayMix = 0.0f;
    rig.apply(); // the ramp runs out inside the next 1000 samples, then the delay rests
    left.assign(1000, 0.0f);
    right = left;
    rig.run(left, right);
    left.assign(20000, 0.0f);
    right = left;
    rig.run(left, right);
    EXPECT_EQ(rig.delay->writeIndex, 2000);

    rig.settings->delayMix = 1.0f;
    rig.apply();
    left.assign(4000, 0.0f);
    right = left;
    rig.run(left, right);
    EXPECT_EQ(firstAbove(left, 0), 4410 - 2000) << "the impulse comes back where it left off";
}

TEST(StereoDelay, DuckingSilencesTheEchoesUnderLoudPlayingAndReleasesIn280ms)
{
    constexpr double rate = 44100.0;
    Rig rig(StereoDelay::digital, rate, 50.0f);
    rig.settings->delayDucking = 1.0f;
    rig.settings->delayFeedback = 0.8f;
    rig.apply();
    std::vector<float> left(22050);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = (i / 50) % 2 == 0 ? 0.25f : -0.25f; // a steady level above 1 / 4.5
    auto right = left;
    rig.run(left, right);
    // Mix 1, wet gain 0 while ducked: the output is silent although the lines are full of echoes.
    EXPECT_LT(pedal_kit::peak(left, 11025), 1.0e-6f);

    const float held = rig.delay->duckingEnvelope;
    left.assign(static_cast<size_t>(0.28 * rate), 0.0f);
    right = left;
    rig.run(left, right);
    EXPECT_NEAR(rig.delay->duckingEnvelope / held, std::exp(-1.0f), 0.01f);
    EXPECT_GT(pedal_kit::peak(left, left.size() - 2205), 1.0e-3f) << "the echoes come back";
}

TEST(StereoDelay, StagesAddTheirWobbleToEveryRepeat)
{
    constexpr double rate = 44100.0;
    struct Case
    {
        int type;
        double minMs, maxMs;
    };
    const long d = 22050;
    for (const auto& c : { Case { StereoDelay::digital, 0.0, 0.0 }, Case { StereoDelay::analog, 0.2, 1.8 },
                           Case { StereoDelay::tape, 0.6, 4.4 } })
    {
        Rig rig(c.type, rate, 500.0f);
        rig.settings->delayFeedback = 0.9f;
        rig.apply();
        auto left = impulse(static_cast<size_t>(d) * 5);
        auto right = left;
        rig.run(left, right);
        for (auto* channel : { &left, &right })
        {
            const long delay = channel == &left ? d : d + 110; // the right side is 2.5 ms longer
            long onset = 0;
            for (int repeat = 1; repeat <= 4; ++repeat)
            {
                const long next = firstAbove(*channel, static_cast<size_t>(onset + delay - 2));
                const long extra = next - onset - delay;
                EXPECT_GE(extra, static_cast<long>(c.minMs * rate / 1000.0) - 1) << c.type << " repeat " << repeat;
                EXPECT_LE(extra, static_cast<long>(c.maxMs * rate / 1000.0) + 1) << c.type << " repeat " << repeat;
                onset = next;
            }
        }
    }
}

TEST(StereoDelay, PingPongTakesTheRightInputAtFifteenPercentOnTheLeftDelay)
{
    constexpr double rate = 44100.0;
    auto echoOf = [](bool leftInput)
    {
        Rig rig(StereoDelay::pingPong, rate, 100.0f);
        auto left = leftInput ? impulse(6000) : std::vector<float>(6000, 0.0f);
        auto right = leftInput ? std::vector<float>(6000, 0.0f) : impulse(6000);
        rig.run(left, right);
        return std::pair { left, right };
    };
    const auto [fromLeftL, fromLeftR] = echoOf(true);
    const auto [fromRightL, fromRightR] = echoOf(false);

    EXPECT_EQ(firstAbove(fromLeftL, 0), 4410);
    EXPECT_EQ(firstAbove(fromRightR, 0), 4410) << "no 2.5 ms offset on the right";
    EXPECT_EQ(firstAbove(fromLeftR, 0), -1);
    EXPECT_EQ(firstAbove(fromRightL, 0), -1);
    EXPECT_NEAR(std::sqrt(energy(fromRightR, 4410, 6000) / energy(fromLeftL, 4410, 6000)), 0.15, 1.0e-4);
}

TEST(StereoDelay, MultiTapPlaysTheStrongTapAtTheDelayOnTheLeftAndAtThreeQuartersOnTheRight)
{
    constexpr double rate = 48000.0; // 500 ms = 24000 samples, 3/4 of both sides fall on whole samples
    Rig digital(StereoDelay::digital, rate, 500.0f);
    Rig multiTap(StereoDelay::multiTap, rate, 500.0f);
    auto refL = impulse(25000), refR = refL, left = refL, right = refL;
    digital.run(refL, refR);
    multiTap.run(left, right);

    auto tap = [](const std::vector<float>& wet, const std::vector<float>& reference, long at, long referenceAt)
    {
        const double ref = energy(reference, size_t(referenceAt), size_t(referenceAt + 400));
        return std::sqrt(energy(wet, size_t(at), size_t(at + 400)) / ref);
    };
    EXPECT_NEAR(tap(left, refL, 24000, 24000), 0.8, 1.0e-3);
    EXPECT_NEAR(tap(left, refL, 18000, 24000), 0.4, 1.0e-3);
    EXPECT_NEAR(tap(right, refR, 24120, 24120), 0.4, 1.0e-3);
    EXPECT_NEAR(tap(right, refR, 18090, 24120), 0.8, 1.0e-3);
    EXPECT_EQ(firstAbove(left, 0), 18000);
    EXPECT_EQ(firstAbove(right, 0), 18090);
}

TEST(StereoDelay, LoFiHoldsAQuantisedSampleForAQuarterOfEleven)
{
    for (const auto& [rate, period] : { std::pair { 44100.0, 4 }, std::pair { 48000.0, 4 }, std::pair { 96000.0, 8 } })
    {
        Rig rig(StereoDelay::loFi, rate);
        EXPECT_EQ(rig.delay->loFiStage.holdPeriod, period) << rate;
    }

    Kordo::DSP::LoFiStage stage;
    stage.setSampleRate(44100.0);
    std::set<float> held;
    int changes = 0;
    float last = 0.0f;
    for (int i = 0; i < 400000; ++i)
    {
        stage.process(0, 6.0f * std::sin(float(i) * 0.0001f) + 0.001f * float(i % 7)); // past clipping both ways
        const float v = stage.held[0];
        EXPECT_EQ(v * 384.0f, std::round(v * 384.0f)); // 256 steps of the clip's range, at its unity gain
        held.insert(v);
        changes += v != last;
        last = v;
    }
    // Symmetric about zero: the clip's range in 2 x 255 steps and zero, no step more below it.
    EXPECT_LE(held.size(), 511u);
    EXPECT_FLOAT_EQ(*held.begin(), -255.0f / 384.0f);
    EXPECT_FLOAT_EQ(*held.rbegin(), 255.0f / 384.0f);
    EXPECT_LE(changes, 400000 / 4 + 1);
}

TEST(StereoDelay, CrystalShimmerStaysWhileSettingsMove)
{
    constexpr double rate = 44100.0;
    auto octaveLevels = [](bool automate)
    {
        Rig rig(StereoDelay::crystal, rate, 100.0f);
        rig.settings->delayShimmer = 1.0f;
        rig.apply();
        auto left = pedal_kit::sine(440.0, rate, 88200, 0.3f);
        auto right = left;
        for (size_t start = 0; start < left.size(); start += 64)
        {
            if (automate)
            {
                rig.settings->delayFeedback = (start / 64) % 2 == 0 ? 0.0f : 0.05f;
                rig.apply();
            }
            rig.delay->process(left.data() + start, right.data() + start, int(std::min<size_t>(64, left.size() - start)));
        }
        std::vector<double> levels;
        for (size_t from = 22050; from + 4410 <= left.size(); from += 4410)
            levels.push_back(bandAmplitude(left, from, from + 4410, 830.0, 930.0, rate));
        return levels;
    };
    const auto steady = octaveLevels(false);
    const auto moving = octaveLevels(true);
    ASSERT_GT(steady.front(), 0.02);
    for (size_t i = 0; i < steady.size(); ++i)
    {
        EXPECT_LT(std::abs(pedal_kit::toDb(moving[i] / steady[i])), 3.0) << "window " << i;
        EXPECT_LT(std::abs(pedal_kit::toDb(moving[i] / steady.front())), 3.0) << "window " << i;
    }
}

TEST(StereoDelay, CrystalWithoutShimmerIsThePlainCrossedEcho)
{
    constexpr double rate = 44100.0;
    auto run = [](bool leftInput, bool stagger)
    {
        Rig rig(StereoDelay::crystal, rate, 100.0f);
        rig.settings->delayShimmer = 0.0f;
        rig.settings->delayFeedback = 0.5f;
        rig.settings->delayCrystalOffset = stagger;
        rig.apply();
        auto left = leftInput ? impulse(10000) : std::vector<float>(10000, 0.0f);
        auto right = leftInput ? std::vector<float>(10000, 0.0f) : impulse(10000);
        rig.run(left, right);
        return std::pair { left, right };
    };
    const auto [leftL, leftR] = run(true, true);
    Rig digital(StereoDelay::digital, rate, 100.0f);
    auto plainL = impulse(10000), plainR = std::vector<float>(10000, 0.0f);
    digital.run(plainL, plainR);
    EXPECT_EQ(std::vector<float>(leftL.begin(), leftL.begin() + 8800), std::vector<float>(plainL.begin(), plainL.begin() + 8800))
        << "no octave, no diffusion: the plain echo";
    EXPECT_EQ(firstAbove(leftR, 0), 4410 + 4520) << "the left echo crosses into the right line";

    const auto [rightL, rightR] = run(false, true);
    EXPECT_EQ(firstAbove(rightR, 0), 4520);
    EXPECT_NEAR(std::sqrt(energy(rightR, 4520, 4900) / energy(leftL, 4410, 4790)), 0.5, 1.0e-3);

    const auto [unstaggeredL, unstaggeredR] = run(false, false);
    EXPECT_EQ(firstAbove(unstaggeredR, 0), 4410) << "without stagger both sides read the left delay";
}

TEST(StereoDelay, AChangeOfCharacterClearsNothing)
{
    constexpr double rate = 44100.0;
    Rig rig(StereoDelay::digital, rate, 100.0f); // 4410 samples
    auto runFor = [&](int type, size_t samples, bool impulseFirst)
    {
        rig.settings->delayType = type;
        rig.apply();
        auto left = impulseFirst ? impulse(samples) : std::vector<float>(samples, 0.0f);
        auto right = left;
        rig.run(left, right);
        return left;
    };
    runFor(StereoDelay::digital, 100, true);                          // impulse at 0 into the main lines
    runFor(StereoDelay::multiTap, 200, true);                         // impulse at 100 into the tap lines
    const auto digital = runFor(StereoDelay::digital, 4200, false);   // samples 300 .. 4499
    const auto multiTap = runFor(StereoDelay::multiTap, 1000, false); // samples 4500 .. 5499

    // (The threshold steps over the tail the shared cut filters carry from one character to the next.)
    EXPECT_EQ(firstAbove(digital, 0, 0.1f), 4410 - 300) << "the main lines kept their impulse";
    EXPECT_EQ(firstAbove(multiTap, 0, 0.1f), 100 + 4410 - 4500) << "the tap lines kept theirs";
}

namespace
{
/** Both channels of a delay at 44.1 kHz after `input` (the right channel reversed), played in
    blocks of `blockSize` and put one after the other; `setUp` gives the settings beyond type and
    time. */
template <typename SetUp>
std::vector<float> playInBlocks(int type, float timeMs, const std::vector<float>& input, int blockSize, SetUp&& setUp)
{
    Rig rig(type, 44100.0, timeMs);
    setUp(*rig.settings);
    rig.apply();
    auto left = input, right = input;
    std::reverse(right.begin(), right.end());
    rig.run(left, right, blockSize);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}
} // namespace

TEST(StereoDelay, EveryCharacterGivesTheSameOutputInAnyBlockSize)
{
    const auto input = pedal_kit::noise(30000, 0.4f, 7);
    const auto setUp = [](ParameterSnapshot& s) {
        s.delayFeedback = 0.6f;
        s.delayModDepth = 0.3f;
        s.delayDucking = 0.3f;
        s.delayMix = 0.5f; // ramps from 1 to 0.5
    };
    for (int type : allTypes)
    {
        const auto reference = playInBlocks(type, 120.0f, input, 1, setUp);
        for (int blockSize : { 64, 4096 })
            EXPECT_EQ(playInBlocks(type, 120.0f, input, blockSize, setUp), reference)
                << "type " << type << ", blocks of " << blockSize;
    }
}

TEST(StereoDelay, CrystalAndReverseGiveTheSameOutputInAnyBlockSizeWhenTheirReadsSwingAroundABlock)
{
    // Delays from under a sample to a few blocks: "Crystal" goes one sample at a time through
    // chunks whose reads reach into what they write, the others in one piece; "Reverse" reads the
    // slot written just before at the start of every window.
    const auto input = pedal_kit::noise(12000, 0.4f, 11);
    const auto setUp = [](ParameterSnapshot& s) {
        s.delayFeedback = 0.9f;
        s.delayModDepth = 0.1f;
        s.delayModRate = 7.0f;
        s.delayMix = 0.5f;
    };
    for (int type : { StereoDelay::crystal, StereoDelay::reverse })
        for (float timeMs : { 1.0f, 1.5f, 3.0f })
        {
            const auto reference = playInBlocks(type, timeMs, input, 1, setUp);
            for (int blockSize : { 64, 100 })
                EXPECT_EQ(playInBlocks(type, timeMs, input, blockSize, setUp), reference)
                    << "type " << type << ", " << timeMs << " ms, blocks of " << blockSize;
        }
}

TEST(StereoDelay, ReverseVoiceInChunksMatchesItOneSampleAtATime)
{
    // The chunked voice works out its windows in vector lanes and reads a head's run of slots
    // ahead of the chunk's writes: the same values as the one-sample path, through windows that
    // swing from under a sample to many chunks and shrink past the heads, and with the writes and
    // the heads' runs passing the end of the line.
    using Kordo::DSP::ReverseVoice;
    constexpr int length = 20000;
    const auto inLeft = pedal_kit::noise(length, 0.4f, 3);
    const auto inRight = pedal_kit::noise(length, 0.4f, 5);
    std::vector<float> windows(length);
    for (int i = 0; i < length; ++i)
        windows[size_t(i)] = i % 3000 < 40 ? 2.5f // a sudden drop sends the heads back inside the window
                                           : 0.5f + 400.0f * (1.0f + std::sin(0.0021f * float(i)) * std::sin(0.00037f * float(i)));

    for (const int firstSlot : { 0, Kordo::DSP::DelayLine::length - 7000 })
    {
        auto single = std::make_unique<ReverseVoice>();
        auto chunked = std::make_unique<ReverseVoice>();
        const auto slot = [firstSlot](int i) { return Kordo::DSP::DelayLine::wrap(firstSlot + i); };
        std::vector<float> singleLeft(length), singleRight(length), chunkLeft(length), chunkRight(length);
        for (int i = 0; i < length; ++i)
        {
            const auto wet = single->process(slot(i), inLeft[size_t(i)], inRight[size_t(i)], windows[size_t(i)], 0.8f);
            singleLeft[size_t(i)] = wet.left;
            singleRight[size_t(i)] = wet.right;
        }
        for (int start = 0, n = 1; start < length; start += n, n = n % (ReverseVoice::chunkLength - 7) + 7)
        {
            n = std::min(n, length - start);
            chunked->processChunk(slot(start), inLeft.data() + start, inRight.data() + start, windows.data() + start,
                                  0.8f, chunkLeft.data() + start, chunkRight.data() + start, n);
        }
        EXPECT_EQ(chunkLeft, singleLeft) << "from slot " << firstSlot;
        EXPECT_EQ(chunkRight, singleRight) << "from slot " << firstSlot;
    }
}

TEST(StereoDelay, CrystalVoiceInChunksMatchesItOneSampleAtATimeAcrossTheEndOfTheLine)
{
    // A delay that holds over a chunk reads a run of slots with one fraction; a run that would
    // cross either end of the line, and a delay that moves inside the chunk, go one read at a
    // time. The writes pass the end of the line, with chunks of 7 to 63 samples.
    using Kordo::DSP::CrystalVoice;
    using Kordo::DSP::DelayLine::length;
    auto single = std::make_unique<CrystalVoice>();
    auto chunked = std::make_unique<CrystalVoice>();
    single->prepare(48000.0);
    chunked->prepare(48000.0);
    constexpr int samples = 24000;
    constexpr int firstSlot = length - 9000;
    const auto inLeft = pedal_kit::noise(samples, 0.4f, 3);
    const auto inRight = pedal_kit::noise(samples, 0.4f, 5);
    std::vector<float> delaysLeft(samples), delaysRight(samples);
    for (int i = 0; i < samples; ++i)
    {
        // Steps between held delays (whole, fractional, exactly one chunk), and a stretch that moves.
        const int stretch = i / 3000;
        const float held[] = { 700.25f, 64.0f, 1234.0f, 63.0f, 8999.5f, 9000.0f, 333.75f, 0.0f };
        delaysLeft[size_t(i)] = stretch == 7 ? 300.0f + 0.37f * float(i % 3000) : held[stretch];
        delaysRight[size_t(i)] = delaysLeft[size_t(i)] + (stretch % 2 == 0 ? 120.5f : 0.0f);
    }

    std::vector<float> singleLeft(samples), singleRight(samples), chunkLeft(samples), chunkRight(samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto wet = single->process(Kordo::DSP::DelayLine::wrap(firstSlot + i), inLeft[size_t(i)], inRight[size_t(i)],
                                         delaysLeft[size_t(i)], delaysRight[size_t(i)], 0.7f, 0.5f);
        singleLeft[size_t(i)] = wet.left;
        singleRight[size_t(i)] = wet.right;
    }
    for (int start = 0, n = 1; start < samples; start += n, n = n % (CrystalVoice::chunkLength - 7) + 7)
    {
        n = std::min(n, samples - start);
        chunked->processChunk(Kordo::DSP::DelayLine::wrap(firstSlot + start), inLeft.data() + start, inRight.data() + start,
                              delaysLeft.data() + start, delaysRight.data() + start, 0.7f, 0.5f,
                              chunkLeft.data() + start, chunkRight.data() + start, n);
    }
    EXPECT_EQ(chunkLeft, singleLeft);
    EXPECT_EQ(chunkRight, singleRight);
}

TEST(StereoDelay, EveryCharacterKeepsSilenceAndRecoversFromNonFiniteInput)
{
    constexpr double rate = 44100.0;
    for (int type : allTypes)
    {
        SCOPED_TRACE(type);
        Rig rig(type, rate, 50.0f);
        rig.settings->delayFeedback = 0.7f;
        rig.settings->delayMix = 0.5f;
        rig.apply();
        std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
        rig.run(left, right);
        EXPECT_EQ(pedal_kit::peak(left), 0.0f);
        EXPECT_EQ(pedal_kit::peak(right), 0.0f);

        left = pedal_kit::sine(330.0, rate, 2000, 0.5f);
        right = left;
        for (size_t i = 0; i < left.size(); i += 3)
        {
            left[i] = std::numeric_limits<float>::quiet_NaN();
            right[i] = std::numeric_limits<float>::infinity();
        }
        rig.run(left, right);

        // After the bad block: a clean sine, and the echoes must come back finite.
        const auto dry = pedal_kit::sine(330.0, rate, 22050, 0.5f);
        left = right = dry;
        rig.run(left, right);
        ASSERT_TRUE(pedal_kit::allFinite(left) && pedal_kit::allFinite(right));
        std::vector<float> wet(left.size());
        for (size_t i = 0; i < wet.size(); ++i)
            wet[i] = left[i] - 0.5f * dry[i];
        EXPECT_GT(pedal_kit::peak(wet, 11025), 0.01f);
    }
}

TEST(StereoDelay, NoReadReachesAroundTheLineIntoOldAudio)
{
    // 12 ms of modulation against a 1 ms delay: the modulated read would pass the write position and
    // play what was written 192000 samples earlier. Fill the lines with loud noise, then listen to
    // the echoes of the silence that follows.
    constexpr double rate = 44100.0;
    for (int type : allTypes)
    {
        SCOPED_TRACE(type);
        Rig rig(type, rate, 1.0f);
        rig.settings->delayModDepth = 1.0f;
        rig.settings->delayModRate = 3.0f;
        rig.apply();
        auto left = pedal_kit::noise(200000, 0.5f, 3);
        auto right = left;
        rig.run(left, right);
        left.assign(44100, 0.0f);
        right = left;
        rig.run(left, right);
        // What remains is the short tail of the diffusion and filters, far below the old noise.
        EXPECT_LT(pedal_kit::peak(left, 13230), 1.0e-3f);
        EXPECT_LT(pedal_kit::peak(right, 13230), 1.0e-3f);
    }
}

TEST(StereoDelay, ReverseWindowStaysInsideTheLineAtTheLongestTime)
{
    // 2000 ms at 96 kHz is 182000 samples; the reversed window is limited to 95999 so its farthest
    // read, two windows back, still lies inside the 192000-sample line.
    constexpr double rate = 96000.0;
    Rig rig(StereoDelay::reverse, rate, 2000.0f);
    auto left = impulse(192000);
    auto right = left;
    rig.run(left, right);
    const long first = firstAbove(left, 1, 1.0e-6f);
    EXPECT_GE(first, 95990);
    EXPECT_LE(first, 96010);
    const float echo = pedal_kit::peak(std::vector<float>(left.begin() + first, left.begin() + first + 16));
    EXPECT_LT(pedal_kit::peak(left, static_cast<size_t>(first) + 200), 0.01f * echo) << "one reversed pass only";
}

TEST(StereoDelay, NoCharacterRunsAwayAtFullFeedback)
{
    // "Multi-Tap" feeds back both of its taps (0.8 + 0.4): at full feedback its loop would gain
    // 1.18 per pass where the taps meet in phase and grow without end. The saturators of
    // "Analog", "Tape" and "Lo-Fi" pass quiet repeats at unity, so their loops lose too.
    constexpr double rate = 44100.0;
    for (int type : allTypes)
    {
        SCOPED_TRACE(type);
        Rig rig(type, rate, 100.0f);
        rig.settings->delayFeedback = 0.985f;
        rig.settings->delayShimmer = 1.0f;
        rig.apply();
        auto left = pedal_kit::noise(4410, 0.5f, 11);
        left.resize(static_cast<size_t>(rate * 8), 0.0f);
        auto right = left;
        rig.run(left, right);
        const auto second = [&](const std::vector<float>& s, int index)
        { return pedal_kit::peak(std::vector<float>(s.begin() + index * 44100, s.begin() + (index + 1) * 44100)); };
        for (const auto* channel : { &left, &right })
        {
            EXPECT_LT(second(*channel, 7), 1.5f);
            EXPECT_LE(second(*channel, 7), second(*channel, 1));
        }
    }
}

TEST(StereoDelay, NoEchoOfAnyCharacterRisesAboveThePlayedNote)
{
    // A strummed chord of 0.4 s, then 15 s of silence, through a 500 ms delay with the widest
    // cuts and only the echoes in the output: no 50 ms stretch of any echo may be louder than the
    // loudest stretch of the chord itself, at any feedback up to the most the module takes.
    constexpr double rate = 48000.0;
    const auto at = [](double seconds) { return static_cast<size_t>(seconds * rate); };
    auto chord = varn::test::PluckedGuitarSignal::make(rate, 0.45);
    for (size_t i = at(0.4); i < chord.size(); ++i)
        chord[i] *= static_cast<float>(std::max(0.0, 1.0 - static_cast<double>(i - at(0.4)) / (0.05 * rate)));
    const size_t played = chord.size();
    chord.resize(played + at(15.0), 0.0f);

    const size_t window = at(0.05);
    const auto loudest = [window](const std::vector<float>& s, size_t from, size_t to)
    {
        double most = 0.0;
        for (size_t start = from; start + window <= to; start += window / 2)
            most = std::max(most, energy(s, start, start + window));
        return std::sqrt(most / static_cast<double>(window));
    };
    const double playedLevel = loudest(chord, 0, played);
    ASSERT_GT(playedLevel, 0.01);

    for (int type : allTypes)
        for (const float feedback : { 0.0f, 0.3f, 0.5f, 0.8f, 0.9f, 1.0f })
        {
            SCOPED_TRACE(::testing::Message() << "type " << type << ", feedback " << feedback);
            Rig rig(type, rate, 500.0f);
            rig.settings->delayFeedback = feedback;
            rig.apply();
            auto left = chord;
            auto right = chord;
            rig.run(left, right);
            for (const auto* channel : { &left, &right })
            {
                const double echoLevel = loudest(*channel, played, channel->size());
                EXPECT_LE(echoLevel, playedLevel);
                if (type == StereoDelay::loFi && feedback > 0.0f && feedback <= 0.5f)
                {
                    // The quantiser is symmetric about zero: the echoes fade to nothing.
                    EXPECT_LT(pedal_kit::peak(*channel, played + at(10.0)), 1.0e-6f);
                }
            }
        }
}

TEST(StereoDelay, ResetEmptiesTheLinesOfEveryCharacterThatRan)
{
    constexpr double rate = 44100.0;
    for (int type : allTypes)
    {
        SCOPED_TRACE(type);
        Rig rig(type, rate, 100.0f);
        rig.settings->delayFeedback = 0.7f;
        rig.apply();
        // Long enough to fill the whole line: right after a reset the reads reach its far end.
        auto left = pedal_kit::noise(200000, 0.5f, 5);
        auto right = left;
        rig.run(left, right);

        // Another character runs before the reset: the first one's lines must be emptied anyway.
        rig.settings->delayType = type == StereoDelay::digital ? StereoDelay::multiTap : StereoDelay::digital;
        rig.apply();
        left.assign(500, 0.0f);
        right = left;
        rig.run(left, right);
        rig.delay->reset();
        EXPECT_EQ(rig.delay->writeIndex, 0);

        rig.settings->delayType = type;
        rig.apply();
        left.assign(20000, 0.0f);
        right = left;
        rig.run(left, right);
        // The cut filters keep their states through a reset, and on the plain road their tail is
        // echoed again; past its first 20 ms it stays far below the noise the lines held.
        EXPECT_LT(pedal_kit::peak(left, 1000), 0.1f);
        EXPECT_LT(pedal_kit::peak(right, 1000), 0.1f);
    }
}

// A clear spread over many small steps ends where a reset in one go would, the characters whose
// lines are larger than a step cleared in slices, and no step takes more than its budget.
TEST(StereoDelay, ASpreadClearInSmallStepsEndsWhereAResetDoes)
{
    constexpr double rate = 48000.0;
    for (const int type : { StereoDelay::crystal, StereoDelay::reverse, StereoDelay::tape, StereoDelay::digital })
    {
        SCOPED_TRACE(type);
        Rig whole(type, rate, 300.0f), spread(type, rate, 300.0f);
        for (auto* rig : { &whole, &spread })
        {
            rig->settings->delayFeedback = 0.7f;
            rig->apply();
            auto left = pedal_kit::noise(60000, 0.5f, 5), right = left;
            rig->run(left, right, 128);
        }
        whole.delay->reset();
        spread.delay->beginClear();
        constexpr int perStep = 3000;
        int budget = 0, steps = 0;
        while (spread.delay->isClearing() && steps < 10000)
        {
            budget += perStep;
            const int before = budget;
            spread.delay->clearStep(budget);
            ASSERT_LE(before - budget, perStep);
            ++steps;
        }
        ASSERT_FALSE(spread.delay->isClearing());
        EXPECT_GT(steps, 30);
        for (const auto& line : spread.delay->crystalVoice.lines)
            EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](float v) { return v == 0.0f; }));

        auto left = burst(20000, rate), right = left, left2 = left, right2 = left;
        whole.run(left, right, 64);
        spread.run(left2, right2, 64);
        EXPECT_EQ(left, left2);
        EXPECT_EQ(right, right2);
    }
}

// A fade's clear must cost no more than what the lines were written since their last clear: a
// short run leaves a short clear, and the stage wobble (a few milliseconds deep) never costs more
// than its few milliseconds of ring. Whatever the clear skips must already be silent.
TEST(StereoDelay, ASpreadClearCostsOnlyWhatWasWrittenAndLeavesEveryLineSilent)
{
    constexpr double rate = 48000.0;
    const int wobbleRing = static_cast<int>(std::ceil(0.0045 * rate)) + 4;
    for (const int played : { 12000, 200000 })
        for (int type : allTypes)
        {
            SCOPED_TRACE(juce::String(type) + ", " + juce::String(played) + " samples");
            Rig rig(type, rate, 150.0f);
            rig.settings->delayFeedback = 0.8f;
            rig.apply();
            auto left = pedal_kit::noise(played, 0.5f, 9);
            auto right = left;
            rig.run(left, right, 128);

            auto& d = *rig.delay;
            constexpr int plenty = 1 << 30;
            int budget = plenty;
            d.beginClear();
            ASSERT_TRUE(d.clearStep(budget));
            const int written = std::min(played, StereoDelay::lineLength);
            const bool wobbles = type == StereoDelay::analog || type == StereoDelay::tape;
            EXPECT_LE(plenty - budget, 2 * written + (wobbles ? 2 * wobbleRing : 0));

            for (const auto* lines : { &d.mainLines, &d.analogStage.wobble.lines, &d.tapeStage.wobble.lines,
                                       &d.pingPongVoice.lines, &d.crystalVoice.lines, &d.reverseVoice.lines,
                                       &d.multiTapVoice.lines })
                for (const auto& line : *lines)
                    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](float v) { return v == 0.0f; }));
        }
}
