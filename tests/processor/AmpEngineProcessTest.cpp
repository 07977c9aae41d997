#include "AmpEngineTestRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include <thread>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

using namespace ampengine_test;

namespace
{
constexpr double rate = 48000.0;

struct ProcessRig
{
    explicit ProcessRig(const ParameterSnapshot& s = transparentSnapshot(), bool straight = true)
        : engine(makeEngine(rate, 512, s))
    {
        if (straight)
            routeStraightThrough(*engine);
    }

    void run(juce::AudioBuffer<float>& buffer, float hostBpm = 0.0f)
    {
        engine->process(buffer, midi, false, 0.0, hostBpm);
    }

    std::unique_ptr<AmpEngine> engine;
    juce::MidiBuffer midi;
};
} // namespace

TEST(AmpEngineProcess, HeldConfigurationLockGivesClearedBlocksAndFrozenMeters)
{
    ProcessRig rig;
    rig.engine->meters.outputLevelLeft.store(0.25f);
    rig.engine->meters.inputLevel.store(0.5f);

    std::atomic<bool> holding { false }, release { false };
    std::thread holder([&] {
        const juce::GenericScopedLock<ConfigLock> lock(rig.engine->configLock);
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! holding)
        std::this_thread::yield();

    juce::AudioBuffer<float> buffer(2, 256);
    fillSine(buffer, 440.0f, rate, 0.5f);
    rig.run(buffer);
    release = true;
    holder.join();

    EXPECT_TRUE(buffer.hasBeenCleared());
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(rig.engine->meters.outputLevelLeft.load(), 0.25f);
    EXPECT_EQ(rig.engine->meters.inputLevel.load(), 0.5f);

    fillSine(buffer, 440.0f, rate, 0.5f);
    rig.run(buffer);
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.1f) << "the next block plays again";
}

TEST(AmpEngineProcess, MasterBypassPassesTheBlockBitForBitAndHoldsTheFade)
{
    auto s = transparentSnapshot();
    s.masterBypass = true;
    ProcessRig rig(s, false);
    rig.engine->transitionRequested = true;

    juce::Random random(7);
    juce::AudioBuffer<float> buffer(2, 300), original(2, 300);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            original.setSample(ch, i, random.nextFloat() * 2.0f - 1.0f);
    buffer.makeCopyOf(original);
    rig.run(buffer);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(buffer.getSample(ch, i), original.getSample(ch, i));
    EXPECT_TRUE(rig.engine->transitionRequested.load()) << "the request waits until the bypass is off";
}

TEST(AmpEngineProcess, QuietInputIsGatedToSilenceAndStereoIsSummed)
{
    ProcessRig rig;
    juce::AudioBuffer<float> buffer(2, 512);

    fillSine(buffer, 1000.0f, rate, 1.0e-5f); // RMS about 7e-6
    rig.run(buffer);
    EXPECT_EQ(buffer.getMagnitude(0, 512), 0.0f);
    EXPECT_EQ(rig.engine->meters.inputLevel.load(), 0.0f);

    // Equal channels sum to twice the amplitude (after the ramps have settled).
    for (int block = 0; block < 8; ++block)
    {
        fillSine(buffer, 1000.0f, rate, 0.25f, block * 512);
        rig.run(buffer);
    }
    EXPECT_NEAR(buffer.getMagnitude(0, 512), 0.5f, 0.01f);
    EXPECT_NEAR(rig.engine->meters.inputLevel.load(), 0.5f / std::sqrt(2.0f), 0.01f);
    EXPECT_NEAR(rig.engine->meters.outputLevelRight.load(), 0.5f / std::sqrt(2.0f), 0.01f);
}

TEST(AmpEngineProcess, NoOrderOrUnconnectedOutputGivesSilence)
{
    // No fixed nodes at all: the published order is empty.
    auto bare = std::make_unique<AmpEngine>();
    bare->prepare(rate, 256);
    bare->configure(transparentSnapshot(), 120.0f);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 256);
    fillSine(buffer, 440.0f, rate, 0.5f);
    bare->process(buffer, midi, false, 0.0);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);

    ProcessRig rig;
    {
        const ConfigGuard guard(rig.engine->configLock);
        rig.engine->graph.clearConnections();
        rig.engine->graph.connect("master_in", 0, "rig_trim", 0);
        rig.engine->graph.rebuildProcessingOrder();
    }
    fillSine(buffer, 440.0f, rate, 0.5f);
    rig.run(buffer);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
}

TEST(AmpEngineProcess, TransitionFadesOutAndBackInOver360SamplesEachAt48k)
{
    // At 48 kHz each half of the fade lasts 0.0075 x 48000 = 360 samples.
    ProcessRig faded, reference;
    faded.engine->transitionRequested = true;

    juce::AudioBuffer<float> a(2, 1024), b(2, 1024);
    fillSine(a, 1000.0f, rate, 0.3f);
    b.makeCopyOf(a);
    faded.run(a);
    reference.run(b);

    auto gainAt = [&](int i) { return a.getSample(0, i) / b.getSample(0, i); };
    for (int i = 0; i < 1024; ++i)
    {
        if (std::abs(b.getSample(0, i)) < 0.05f)
            continue;
        const float expected = i < 360 ? 1.0f - (i + 1) / 360.0f : i < 720 ? (i - 359) / 360.0f : 1.0f;
        ASSERT_NEAR(gainAt(i), expected, 0.01f) << "sample " << i;
    }
}

TEST(AmpEngineProcess, SecondRequestDuringFadeInRestartsFromTheCurrentLevel)
{
    ProcessRig faded, reference;
    faded.engine->transitionRequested = true;
    juce::AudioBuffer<float> a(2, 500), b(2, 500);
    fillSine(a, 1000.0f, rate, 0.3f);
    b.makeCopyOf(a);
    faded.run(a);
    reference.run(b);
    const float levelAtEnd = (500 - 360) / 360.0f;

    faded.engine->transitionRequested = true;
    fillSine(a, 1000.0f, rate, 0.3f, 500);
    b.makeCopyOf(a);
    faded.run(a);
    reference.run(b);
    for (int i = 0; i < 500; ++i)
    {
        if (std::abs(b.getSample(0, i)) < 0.05f)
            continue;
        const float expected = std::max(0.0f, levelAtEnd - (i + 1) / 360.0f);
        if (i < 130)
        {
            ASSERT_NEAR(a.getSample(0, i) / b.getSample(0, i), expected, 0.01f) << "sample " << i;
        }
    }
}

TEST(AmpEngineProcess, TransitionResetAtTheSilentPointSettlesTheGainRamps)
{
    // The reset at the bottom of the fade lets every gain ramp jump to its target, so the rig
    // comes back at its new settings instead of gliding into them audibly.
    auto settledAfter400Samples = [](bool requestFade)
    {
        ProcessRig rig;
        juce::AudioBuffer<float> buffer(2, 400);
        fillSine(buffer, 1000.0f, rate, 0.3f);
        rig.run(buffer);
        auto s = transparentSnapshot();
        s.outGain = -100.0f;
        rig.engine->configure(s, 120.0f);
        rig.engine->transitionRequested = requestFade;
        fillSine(buffer, 1000.0f, rate, 0.3f, 400);
        rig.run(buffer);
        const auto& ramp = rig.engine->getRamps().masterOutLevel;
        return ! ramp.isSmoothing() && ramp.getCurrentValue() == 0.0f;
    };
    EXPECT_FALSE(settledAfter400Samples(false));
    EXPECT_TRUE(settledAfter400Samples(true));
}

TEST(AmpEngineProcess, LongAndOddHostBlocksRunInPiecesWithoutGaps)
{
    // Prepared for 512: every length must come out finite, and the pieces of a long block must
    // join exactly as if the host had sent 512-sample blocks.
    ProcessRig whole, pieces;
    const int total = 20000;
    juce::AudioBuffer<float> longBlock(2, total);
    fillSine(longBlock, 220.0f, rate, 0.4f);
    juce::AudioBuffer<float> reference;
    reference.makeCopyOf(longBlock);

    whole.run(longBlock);
    for (int start = 0; start < total; start += 512)
    {
        const int n = std::min(512, total - start);
        juce::AudioBuffer<float> piece(reference.getArrayOfWritePointers(), 2, start, n);
        pieces.run(piece);
    }
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < total; ++i)
            ASSERT_EQ(longBlock.getSample(ch, i), reference.getSample(ch, i)) << ch << ":" << i;
    EXPECT_GT(longBlock.getMagnitude(0, total - 512, 512), 0.1f);

    ProcessRig fullRig(ParameterSnapshot {}, false);
    for (int size : { 1, 17, 4096, 20000, 8192, 9000 })
    {
        juce::AudioBuffer<float> buffer(2, size);
        fillSine(buffer, 330.0f, rate, 0.4f);
        fullRig.run(buffer);
        EXPECT_TRUE(allFinite(buffer, size)) << size;
    }
    juce::AudioBuffer<float> mono(1, 3000);
    fillSine(mono, 330.0f, rate, 0.4f);
    fullRig.run(mono);
    EXPECT_TRUE(allFinite(mono, 3000));
    EXPECT_EQ(fullRig.engine->meters.outputLevelRight.load(), fullRig.engine->meters.outputLevelLeft.load());
}

TEST(AmpEngineProcess, PreparationSizesRampsLoopAndTuner)
{
    auto s = transparentSnapshot();
    s.outGain = -100.0f;
    auto engine = makeEngine(44100.0, 512, s);

    auto ramp = engine->getRamps().masterOutLevel; // a copy: counting its steps leaves the engine alone
    EXPECT_EQ(ramp.getTargetValue(), 0.0f);
    int steps = 0;
    while (ramp.isSmoothing())
    {
        ramp.getNextValue();
        ++steps;
    }
    EXPECT_EQ(steps, 882);
    EXPECT_EQ(engine->getLooper().getCapacity(), 2646000);

    struct Case { double sampleRate; int decimation; };
    for (const auto c : { Case { 44100.0, 2 }, Case { 48000.0, 2 }, Case { 48001.0, 4 }, Case { 96000.0, 4 },
                          Case { 192000.0, 8 }, Case { 192001.0, 16 } })
    {
        engine->prepare(c.sampleRate, 512);
        EXPECT_EQ(engine->getTuner().getDecimation(), c.decimation) << c.sampleRate;
    }
}

TEST(AmpEngineProcess, PreparationResizesEveryNodeKeepsBypassFlagsAndSetsTheControlRoomGain)
{
    auto engine = makeEngine();
    std::map<juce::String, bool> before;
    for (const auto& [id, node] : engine->getFixedNodes())
        before[id] = node->isBypassed();
    {
        const ConfigGuard guard(engine->configLock);
        engine->graph.rebuildUtilityNodes(R"([{"type": "mixer", "id": "util_mixer_a"}])", 48000.0, 512);
    }
    engine->prepare(96000.0, 1024);
    for (const auto& [id, node] : engine->getFixedNodes())
    {
        EXPECT_EQ(node->isBypassed(), before[id]) << id;
        EXPECT_GE(node->getOutputBuffer()->getNumSamples(), 1024) << id << " left at an older block size";
    }
    EXPECT_EQ(engine->graph.getNode("util_mixer_a")->getOutputBuffer()->getNumSamples(), 1024);
    EXPECT_EQ(engine->getRamps().controlRoomRamp.getCurrentValue(), 1.0f); // unity outside the standalone app

    // A refused rate keeps the earlier preparation.
    engine->prepare(0.0, 512);
    EXPECT_EQ(engine->getSampleRate(), 96000.0);
    EXPECT_EQ(engine->getMaximumBlockSize(), 1024);
}

namespace
{
/** Whole pages of [begin, begin + size): how many, and how many of them the system has mapped. */
std::pair<long, long> residentPages(const void* begin, std::size_t size)
{
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(begin) + size) & ~(page - 1);
    std::vector<unsigned char> resident((end - first) / page);
    if (resident.empty() || mincore(reinterpret_cast<void*>(first), end - first, resident.data()) != 0)
        return { 0, 0 };
    const auto mapped = std::count_if(resident.begin(), resident.end(), [](unsigned char r) { return (r & 1) != 0; });
    return { static_cast<long>(resident.size()), static_cast<long>(mapped) };
}

double residentShare(const void* begin, std::size_t size)
{
    const auto [pages, mapped] = residentPages(begin, size);
    return pages == 0 ? -1.0 : static_cast<double>(mapped) / static_cast<double>(pages);
}

/** residentShare over the buffers of every item together. */
template <typename Items>
double residentShareOf(const Items& items)
{
    long pages = 0, mapped = 0;
    for (const auto& item : items)
    {
        const auto [p, m] = residentPages(item.buffer.data(), sizeof(item.buffer));
        pages += p;
        mapped += m;
    }
    return pages == 0 ? -1.0 : static_cast<double>(mapped) / static_cast<double>(pages);
}
} // namespace

// A new engine maps none of its tanks and lines but the space of a reverb set up to be switched on
// (see the next test); switching a reverb or delay on maps the memory of the space or character it
// runs before the values reach the audio thread (whose first blocks would otherwise fault on every
// page they write), and nothing of the others.
TEST(AmpEngineProcess, ASpaceOrCharacterSwitchedOnIsMappedBeforeItRunsAndNothingElse)
{
    auto s = transparentSnapshot();
    auto engine = makeEngine(48000.0, 128, s);
    const auto& reverb = engine->getReverb(0);
    const auto& delay = engine->getDelay(1);
    ASSERT_EQ(residentShare(reverb.cloud.lines[3].buffer.data(), sizeof(reverb.cloud.lines[3].buffer)), 0.0);

    s.reverbEnabled = true;
    s.reverbType = 5; // Cloud
    s.delay2Enabled = true;
    s.delay2Type = Kordo::DSP::StereoDelay::multiTap;
    engine->configure(s, 120.0f);
    EXPECT_EQ(residentShareOf(reverb.cloud.lines), 1.0);
    EXPECT_EQ(residentShareOf(reverb.cloud.allPasses), 1.0);
    EXPECT_EQ(residentShare(reverb.preDelayLeft.data(), sizeof(reverb.preDelayLeft)), 1.0);
    for (const auto& line : delay.multiTapVoice.lines)
        EXPECT_EQ(residentShare(line.data(), sizeof(line)), 1.0);
    EXPECT_EQ(residentShareOf(reverb.hall.lines), 0.0);
    EXPECT_EQ(residentShare(delay.mainLines[0].data(), sizeof(delay.mainLines[0])), 0.0);
    EXPECT_EQ(residentShare(engine->getDelay(0).mainLines[0].data(), sizeof(engine->getDelay(0).mainLines[0])), 0.0);
}

// A reverb that is off with its mix up is one automation may switch on in any block: its space and
// pre-delay are mapped as soon as those settings stand, so the switch-on waits for nothing; a
// reverb whose mix is at 0 maps nothing, whatever space it names.
TEST(AmpEngineProcess, TheSpaceOfAReverbOffWithItsMixUpIsMappedBeforeItIsSwitchedOn)
{
    auto s = transparentSnapshot();
    s.reverbMix = 0.0f;
    s.reverb2Mix = 0.0f;
    auto engine = makeEngine(48000.0, 128, s);
    const auto& first = engine->getReverb(0);
    const auto& second = engine->getReverb(1);

    s.reverbEnabled = false;
    s.reverbType = 3; // Hall
    s.reverbMix = 0.5f;
    s.reverb2Enabled = false;
    s.reverb2Type = 5; // Cloud
    engine->configure(s, 120.0f);
    EXPECT_EQ(residentShareOf(first.hall.lines), 1.0);
    EXPECT_EQ(residentShareOf(first.hall.allPasses), 1.0);
    EXPECT_EQ(residentShare(first.preDelayRight.data(), sizeof(first.preDelayRight)), 1.0);
    EXPECT_EQ(residentShareOf(first.cloud.lines), 0.0) << "a space the reverb does not name was mapped";
    EXPECT_EQ(residentShareOf(second.cloud.lines), 0.0) << "a reverb with its mix at 0 was mapped";
    EXPECT_EQ(residentShare(second.preDelayLeft.data(), sizeof(second.preDelayLeft)), 0.0);
}

// Tens of megabytes of delay lines and reverb tanks: the fade's silent point must not clear them
// all in one block. Only what ran is cleared, over the following blocks, and a module's wet path
// stays silent (its node bypassed) until its lines are clean.
TEST(AmpEngineProcess, TransitionClearsOnlyTheDelaysAndSpacesThatRanSpreadOverTheNextBlocks)
{
    auto s = transparentSnapshot();
    s.delayEnabled = true;
    s.delayMix = 0.4f;
    s.reverbEnabled = true;
    s.reverbMix = 0.3f;
    s.reverbType = 3; // Hall
    auto engine = makeEngine(48000.0, 128, s);
    juce::AudioBuffer<float> buffer(2, 128);
    juce::MidiBuffer midi;
    auto block = [&] {
        fillSine(buffer, 220.0f, 48000.0, 0.2f);
        engine->process(buffer, midi, false, 0.0);
    };
    block();

    // Stand-ins for what playing leaves in the lines, far beyond what one block writes.
    constexpr int ReverbTankEnd = Kordo::DSP::ReverbTank::bufferLength - 1;
    auto& delay = const_cast<Kordo::DSP::StereoDelay&>(engine->getDelay(0));
    auto& reverb = const_cast<Kordo::DSP::StereoReverb&>(engine->getReverb(0));
    // As if the rig had played for seconds: the lines are written to their ends.
    delay.mainLines[0][100000] = 0.5f;
    delay.mainLinesUsed = Kordo::DSP::StereoDelay::lineLength;
    delay.multiTapVoice.lines[1][Kordo::DSP::StereoDelay::lineLength - 1] = 0.5f;
    delay.multiTapVoice.linesUsed = Kordo::DSP::StereoDelay::lineLength; // "Multi-Tap" played before
    reverb.hall.lines[15].buffer[ReverbTankEnd] = 0.5f;
    reverb.hall.lines[15].used = Kordo::DSP::ReverbTank::LongLine::length;
    reverb.preDelayRight[Kordo::DSP::StereoReverb::preDelayLength - 1] = 0.5f;
    reverb.preDelayUsed = Kordo::DSP::StereoReverb::preDelayLength;
    reverb.room.lines[0].buffer[0] = 0.5f; // the room never ran: nothing to clear there

    engine->transitionRequested.store(true);
    int blocks = 0;
    while (! delay.isClearing() && blocks++ < 10)
        block();
    ASSERT_TRUE(delay.isClearing()) << "the silent point was never reached";
    EXPECT_TRUE(reverb.isClearing());
    EXPECT_FALSE(engine->getDelay(1).isClearing()) << "the second delay never ran";
    EXPECT_FALSE(engine->getReverb(1).isClearing());

    int clearingBlocks = 0;
    bool delayChecked = false;
    bool reverbChecked = false;
    while ((delay.isClearing() || reverb.isClearing()) && clearingBlocks < 100)
    {
        block();
        ++clearingBlocks;
        if (delay.isClearing())
        {
            EXPECT_TRUE(engine->getFixedNodes().at("delay")->isBypassed()) << "wet output while the lines are dirty";
        }
        // Each is checked as soon as it is clean: it plays (and writes its lines) again afterwards.
        if (! delay.isClearing() && ! delayChecked)
        {
            delayChecked = true;
            EXPECT_EQ(delay.mainLines[0][100000], 0.0f);
            EXPECT_EQ(delay.multiTapVoice.lines[1][Kordo::DSP::StereoDelay::lineLength - 1], 0.0f);
        }
        if (! reverb.isClearing() && ! reverbChecked)
        {
            reverbChecked = true;
            EXPECT_EQ(reverb.hall.lines[15].buffer[ReverbTankEnd], 0.0f);
            EXPECT_EQ(reverb.preDelayRight[Kordo::DSP::StereoReverb::preDelayLength - 1], 0.0f);
        }
    }
    EXPECT_GT(clearingBlocks, 1) << "everything was cleared in one block";
    EXPECT_LT(clearingBlocks, 100);
    EXPECT_TRUE(delayChecked);
    EXPECT_TRUE(reverbChecked);
    EXPECT_EQ(reverb.room.lines[0].buffer[0], 0.5f);

    block();
    EXPECT_FALSE(engine->getFixedNodes().at("delay")->isBypassed());
    EXPECT_FALSE(engine->getFixedNodes().at("reverb")->isBypassed());
}

// The output meters read each block's own RMS per channel, whatever length the host cuts: blocks
// on both sides of the short-block path give exactly the RMS of the samples handed back.
TEST(AmpEngineProcess, OutputMetersReadEachBlocksRmsAtAnyLength)
{
    ProcessRig rig;
    int start = 0;
    for (const int n : { 1, 5, 15, 16, 40 })
        for (int block = 0; block < 3; ++block, start += n)
        {
            juce::AudioBuffer<float> buffer(2, n);
            fillSine(buffer, 440.0f, rate, 0.5f, start);
            buffer.applyGain(1, 0, n, 0.5f); // the channels differ
            rig.run(buffer);

            for (int ch = 0; ch < 2; ++ch)
            {
                double sum = 0.0;
                for (int i = 0; i < n; ++i)
                    sum += (double) buffer.getSample(ch, i) * buffer.getSample(ch, i);
                const auto expected = static_cast<float>(std::sqrt(sum / n));
                const auto& meter = ch == 0 ? rig.engine->meters.outputLevelLeft : rig.engine->meters.outputLevelRight;
                EXPECT_EQ(meter.load(), expected) << "block of " << n << ", channel " << ch;
            }
        }
}
