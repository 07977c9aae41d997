// The same state and the same input give the same output: two instances restored from one state
// play alike after the host's reset whatever each played before, and an offline render does not
// depend on when the message thread happens to finish its work.
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace varn::test;

namespace
{
/** Plays `blocks` blocks of noise (from its own seed, the same on both channels' sides) and
    returns the output. */
juce::AudioBuffer<float> playNoise(KordoAudioProcessor& processor, int blocks, int blockSize, int seed)
{
    juce::AudioBuffer<float> out(2, blocks * blockSize), block(2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random(seed);
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                block.setSample(ch, i, random.nextFloat() * 0.5f - 0.25f);
        processor.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, b * blockSize, block, ch, 0, blockSize);
    }
    return out;
}

float largestDifference(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
    return largest;
}

void prepare(KordoAudioProcessor& processor, double rate, int blockSize)
{
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);
}

void serveMessageQueue(int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(milliseconds);
}

/** Every parameter at a value from the seed, as a host's check dials in a random rig; left out
    are the sources that draw random numbers by design (the synthesizer and the sample-and-hold
    shape of the modulation LFOs) and the few settings that would silence the whole rig. */
void dialRandomRig(KordoAudioProcessor& processor, int seed)
{
    juce::Random random(seed);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost(random.nextFloat());
    setParameterValue(processor, "synthEnabled", 0.0f);
    setParameterValue(processor, "modLfo1Wave", 0.0f); // "Sine"
    setParameterValue(processor, "modLfo2Wave", 3.0f); // "Saw Down"
    for (const auto* id : { "masterBypass", "tunerEnabled" })
        setParameterValue(processor, id, 0.0f);
    for (const auto* id : { "outGain", "inputGain", "masterInputGain" })
        setParameterValue(processor, id, 0.0f);
    setParameterValue(processor, "masterVol", 0.7f);
}

/** The heavy rig without its synthesizer, with the compressor, the cabinet's thump and the
    profiler moved by the modulation too: every module whose state a reset must clear is in use. */
void dialEveryNonRandomModule(KordoAudioProcessor& processor)
{
    applyHeavyRig(processor);
    setParameterValue(processor, "synthEnabled", 0.0f);
    setParameterValue(processor, "dualMicEnabled", 0.0f); // the single cabinet, whose thump follows the input
    setParameterValue(processor, "cabThump", 0.8f);
    setParameterValue(processor, "compGain", 6.0f);
    const int threshold = varn::getModulationDestinationIndex("compThreshold");
    ASSERT_GT(threshold, 0);
    setParameterValue(processor, "modSlot5Dest", static_cast<float>(threshold));
    setParameterValue(processor, "modSlot5Depth", 0.8f);
}
} // namespace

TEST(ProcessorRepeatability, RestoredInstancesPlayAlikeAfterResetWhateverEachPlayedBefore)
{
    struct Case
    {
        const char* name;
        int seed; // 0: every non-random module in use
    };
    for (const auto& c : { Case { "every non-random module", 0 }, Case { "random rig 6", 6 },
                           Case { "random rig 16", 16 }, Case { "random rig 24", 24 } })
    {
        SCOPED_TRACE(c.name);
        auto source = makeProcessor();
        if (c.seed == 0)
            dialEveryNonRandomModule(*source);
        else
            dialRandomRig(*source, c.seed);
        const auto chunk = saveState(*source);

        // One instance runs at another rate first and takes the state while running; the other
        // is restored before its only preparation. Both play different input for a while.
        auto a = makeProcessor();
        prepare(*a, 44100.0, 512);
        playNoise(*a, 20, 512, 7);
        prepare(*a, 48000.0, 256);
        restore(*a, chunk);
        serveMessageQueue(30);
        playNoise(*a, 100, 256, 99);

        auto b = makeProcessor();
        restore(*b, chunk);
        prepare(*b, 48000.0, 256);
        serveMessageQueue(30);
        playNoise(*b, 37, 100, 98);

        a->reset();
        b->reset();
        const auto outA = playNoise(*a, 200, 256, 5);
        const auto outB = playNoise(*b, 200, 256, 5);
        EXPECT_LE(largestDifference(outA, outB), 1.0e-5f);
        EXPECT_GT(outA.getMagnitude(0, outA.getNumSamples()), 1.0e-3f) << "the rig plays";
    }
}

namespace
{
/** Renders noise offline in blocks of blockSize on a thread of its own while the message thread
    goes on serving its queue, as a host bouncing a project does. */
std::vector<float> renderOffline(KordoAudioProcessor& processor, int numSamples, int blockSize)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(2 * numSamples));
    std::atomic<bool> done { false };
    std::thread renderer([&] {
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        juce::Random random(7);
        for (int start = 0; start + blockSize <= numSamples; start += blockSize)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample(ch, i, random.nextFloat() * 0.2f - 0.1f);
            processor.processBlock(block, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                out.push_back(block.getSample(0, i));
                out.push_back(block.getSample(1, i));
            }
        }
        done = true;
    });
    while (! done)
        serveMessageQueue(2);
    renderer.join();
    return out;
}

std::unique_ptr<KordoAudioProcessor> makeOfflineProcessor(void (*dial)(KordoAudioProcessor&), int blockSize)
{
    auto processor = makeProcessor();
    dial(*processor);
    processor->setNonRealtime(true);
    prepare(*processor, 48000.0, blockSize);
    return processor;
}

void dialHeavyRig(KordoAudioProcessor& processor)
{
    applyHeavyRig(processor);
    setParameterValue(processor, "synthEnabled", 0.0f);
}

void dialAcousticRig(KordoAudioProcessor& processor)
{
    setParameterValue(processor, "targetProfile", 7.0f); // "Acoustic Sim", which convolves with a body response
    setParameterValue(processor, "profileDepth", 1.0f);
    setParameterValue(processor, "cabType", 0.0f);
}

size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b)
{
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return static_cast<size_t>(mismatch.first - a.begin());
}
} // namespace

TEST(ProcessorRepeatability, OfflineRendersOfTheHeavyRigAreTheSameAtAnyBlockSize)
{
    // While it renders, the message thread writes the parameter values into the state tree and
    // pushes them again, at moments no host controls.
    for (const int blockSize : { 1, 7, 64 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const int numSamples = blockSize == 1 ? 9600 : 24000;
        auto first = makeOfflineProcessor(dialHeavyRig, blockSize);
        const auto a = renderOffline(*first, numSamples, blockSize);
        auto second = makeOfflineProcessor(dialHeavyRig, blockSize);
        const auto b = renderOffline(*second, numSamples, blockSize);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(firstDifference(a, b), a.size()) << "the renders part at this sample (interleaved)";
    }
}

TEST(ProcessorRepeatability, TheAcousticBodyPlaysFromTheFirstBlockInRealTimeAsOffline)
{
    // The body response is ready when preparation returns: a real-time instance, which waits for
    // nothing, plays the same as an offline render from its first block on.
    for (const int blockSize : { 1, 7, 512 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        const int numSamples = 12000;
        auto offline = makeOfflineProcessor(dialAcousticRig, blockSize);
        const auto a = renderOffline(*offline, numSamples, blockSize);

        auto live = makeProcessor();
        dialAcousticRig(*live);
        prepare(*live, 48000.0, blockSize);
        const auto b = renderOffline(*live, numSamples, blockSize);

        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(firstDifference(a, b), a.size()) << "the renders part at this sample (interleaved)";
    }
}

TEST(ProcessorRepeatability, OfflineBlocksWaitForAChangeThatHoldsTheLock)
{
    auto reference = makeOfflineProcessor(dialHeavyRig, 256);
    const auto expected = playNoise(*reference, 8, 256, 11);

    auto processor = makeOfflineProcessor(dialHeavyRig, 256);
    serveMessageQueue(20);
    juce::AudioBuffer<float> played;
    {
        // A change on another thread holds the lock for a while: the render waits for it rather
        // than writing silence into the file.
        std::atomic<bool> holding { false };
        std::thread change([&] {
            const ConfigGuard guard(processor->engine.configLock);
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
        while (! holding)
            std::this_thread::yield();
        played = playNoise(*processor, 8, 256, 11);
        change.join();
    }
    EXPECT_EQ(largestDifference(played, expected), 0.0f);

    // The thread that holds the lock itself gets a silent block, as in real time, not a wait for
    // itself.
    {
        const ConfigGuard guard(processor->engine.configLock);
        const auto silent = playNoise(*processor, 1, 256, 12);
        EXPECT_EQ(silent.getMagnitude(0, 256), 0.0f);
    }

    // In real time a block never waits: it is silent.
    processor->setNonRealtime(false);
    std::atomic<bool> holding { false }, release { false };
    std::thread change([&] {
        const ConfigGuard guard(processor->engine.configLock);
        holding = true;
        while (! release)
            std::this_thread::yield();
    });
    while (! holding)
        std::this_thread::yield();
    const auto silent = playNoise(*processor, 1, 256, 13);
    release = true;
    change.join();
    EXPECT_EQ(silent.getMagnitude(0, 256), 0.0f);
}

TEST(ProcessorRepeatability, AWorkerThatFoundWorkBeforeThePreparationSilencesNoBlockAfterIt)
{
    // The worker found structural work in the values dialled before the host prepared, and waits
    // for the lock when the host prepares (as on a busy machine, where it gets its turn late).
    // The preparation waits for that pass to end and prepares what it left; nothing of the pass
    // comes after the preparation, so the worker holds the lock for nothing that would silence
    // the first blocks the host plays.
    struct Case
    {
        const char* name;
        void (*dial)(KordoAudioProcessor&);
    };
    const Case cases[] = {
        { "no cabinet, the acoustic body", dialAcousticRig },
        { "another oversampling", [](KordoAudioProcessor& p) { setParameterValue(p, "oversampleFactor", 0.0f); } },
        { "another cabinet with two microphones",
          [](KordoAudioProcessor& p) {
              setParameterValue(p, "cabType", 5.0f);
              setParameterValue(p, "dualMicEnabled", 1.0f);
          } },
    };
    for (const auto& c : cases)
        for (const int blockSize : { 1, 512 })
        {
            SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(blockSize));
            auto live = makeProcessor();
            auto& lock = live->engine.configLock;
            std::uint64_t holdsAfterPreparation = 0;
            {
                std::thread preparation;
                {
                    const ConfigGuard hold(lock);
                    c.dial(*live);
                    // The worker has looked at the values and waits for this hold to end.
                    for (int waited = 0; lock.getWaitingHolders() == 0 && waited < 60000; ++waited)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    ASSERT_EQ(lock.getWaitingHolders(), 1) << "the worker found no work to wait for";
                    preparation = std::thread([&] { prepare(*live, 48000.0, blockSize); });
                }
                preparation.join();
                holdsAfterPreparation = lock.getHoldCount();
            }

            // The first blocks play, whether or not the worker has had its turn yet, as an offline
            // render (whose blocks wait for every holder) plays them.
            const int blocks = std::max(1, 2048 / blockSize);
            const auto played = playNoise(*live, blocks, blockSize, 3);
            ASSERT_TRUE(live->engine.waitForWorker());
            EXPECT_EQ(lock.getHoldCount(), holdsAfterPreparation) << "the worker held the lock for nothing";
            auto reference = makeOfflineProcessor(c.dial, blockSize);
            const auto expected = playNoise(*reference, blocks, blockSize, 3);
            EXPECT_GT(expected.getMagnitude(0, played.getNumSamples()), 1.0e-3f) << "the rig plays";
            EXPECT_EQ(largestDifference(played, expected), 0.0f) << "a block was silenced or played otherwise";
        }
}

TEST(ProcessorRepeatability, AWorkerPassThatReadTheValuesMidwayDoesNotUndoThePreparation)
{
    // A host dials a rig and prepares at once. The worker looked at the values after the first one
    // was set and waits for the lock; the rest are set meanwhile, and the host prepares. The rig
    // and the tail the host is told are those of every value dialled, before and after the worker
    // has had its turn: the older values the pass read are not played, nor told.
    const auto dialFirst = [](KordoAudioProcessor& p) { setParameterValue(p, "oversampleFactor", 0.0f); };
    const auto dialRest = [](KordoAudioProcessor& p) {
        setParameterValue(p, "cabType", 5.0f);
        setParameterValue(p, "dualMicEnabled", 1.0f);
        setParameterValue(p, "delayEnabled", 1.0f);
        setParameterValue(p, "delayMix", 0.5f);
        setParameterValue(p, "delayFeedback", 0.0f);
    };
    for (const int blockSize : { 1, 512 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        auto live = makeProcessor();
        auto& lock = live->engine.configLock;
        std::thread preparation;
        {
            const ConfigGuard hold(lock);
            dialFirst(*live);
            for (int waited = 0; lock.getWaitingHolders() == 0 && waited < 60000; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ASSERT_EQ(lock.getWaitingHolders(), 1) << "the worker found no work to wait for";
            dialRest(*live);
            preparation = std::thread([&] { prepare(*live, 48000.0, blockSize); });
        }
        preparation.join();
        const double toldOnPreparing = live->getTailLengthSeconds();
        EXPECT_GT(toldOnPreparing, 0.2) << "the delay switched on is not in the tail";

        const int blocks = std::max(1, 4096 / blockSize);
        const auto played = playNoise(*live, blocks, blockSize, 5);
        ASSERT_TRUE(live->engine.waitForWorker());
        EXPECT_EQ(live->getTailLengthSeconds(), toldOnPreparing);
        const auto playedAfterTheWorker = playNoise(*live, blocks, blockSize, 6);

        auto reference = makeOfflineProcessor(
            [](KordoAudioProcessor& p) {
                setParameterValue(p, "oversampleFactor", 0.0f);
                setParameterValue(p, "cabType", 5.0f);
                setParameterValue(p, "dualMicEnabled", 1.0f);
                setParameterValue(p, "delayEnabled", 1.0f);
                setParameterValue(p, "delayMix", 0.5f);
                setParameterValue(p, "delayFeedback", 0.0f);
            },
            blockSize);
        EXPECT_EQ(reference->getTailLengthSeconds(), toldOnPreparing);
        const auto expected = playNoise(*reference, blocks, blockSize, 5);
        const auto expectedAfter = playNoise(*reference, blocks, blockSize, 6);
        EXPECT_EQ(largestDifference(played, expected), 0.0f) << "the first blocks played another rig";
        EXPECT_EQ(largestDifference(playedAfterTheWorker, expectedAfter), 0.0f) << "the worker's turn changed the rig";
    }
}
