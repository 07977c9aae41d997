// The real-time guard for the whole processor: an audio thread runs processBlock the way a host
// does while a second thread moves parameters, which the blocks take as they arrive, and the
// message thread serves its updates, so both really run between (and against) blocks. On the
// audio thread nothing may allocate, no lock may be waited on and no page may fault; a block
// that finds the engine busy is allowed to be silent. Later work on the engine is measured
// against this test as it stands.
#include "realtime/AllocationCounter.h"
#include "realtime/PageFaultCounter.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <semaphore.h>
#include <thread>
#include <vector>

namespace
{
using varn::test::ScopedAllocationCounter;
using varn::test::ScopedLockCounter;

constexpr int rtGuardBlocks = 1000;
// Enough pushes that configurations demonstrably overlapped the blocks; the block cap only keeps
// a broken push path from hanging the run.
constexpr int rtGuardMinimumConfigurations = 8;
constexpr int rtGuardBlockCap = 200000;

/** Parameter changes that reached the engine: blocks that took new values, and structural
    changes the message thread made under the lock. */
int rtGuardPushes(const KordoAudioProcessor& processor)
{
    return processor.engine.getParameterTakeCount() + processor.engine.getStructuralChangeCount();
}

struct RtGuardMovingParameter
{
    const char* id;
    float low;
    float high;
};

struct RtGuardResult
{
    int blocks = 0;
    int configurations = 0;
    long long allocations = 0;
    long long frees = 0;
    long long lockWaits = 0;
    long long pageFaults = 0;
    bool outputFinite = true;
};

void rtGuardProcessInput(KordoAudioProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi,
                         const std::vector<float>& input, size_t& readPosition)
{
    const int n = buffer.getNumSamples();
    if (readPosition + static_cast<size_t>(n) > input.size())
        readPosition = 0;
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom(ch, 0, input.data() + readPosition, n);
    readPosition += static_cast<size_t>(n);
    processor.processBlock(buffer, midi);
}

/** Prepares the processor as a host does, lets it settle, then runs at least rtGuardBlocks blocks
    on an audio thread while another thread moves the given parameters. */
RtGuardResult rtGuardRun(KordoAudioProcessor& processor, double rate, int blockSize,
                         const std::vector<RtGuardMovingParameter>& moving)
{
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    const auto input = varn::test::PluckedGuitarSignal::make(rate, 3.0);
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    size_t readPosition = 0;

    // Settle first: impulse responses reach their convolvers, ramps arrive, and a latency change
    // after preparation gets reported, all before anything is measured.
    for (int round = 0; round < 4; ++round)
    {
        for (int b = 0; b < 50; ++b)
            rtGuardProcessInput(processor, buffer, midi, input, readPosition);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    }

    RtGuardResult result;
    std::atomic<bool> audioDone { false };

    std::thread audio([&] {
        // A thread's first block maps the stack it reaches; every later one must find it mapped.
        rtGuardProcessInput(processor, buffer, midi, input, readPosition);
        ScopedAllocationCounter allocations;
        ScopedLockCounter locks;
        const varn::test::ScopedPageFaultCounter faults;
        const int configurationsBefore = rtGuardPushes(processor);
        int block = 0;
        for (; block < rtGuardBlockCap; ++block)
        {
            const int configurations = rtGuardPushes(processor) - configurationsBefore;
            if (block >= rtGuardBlocks && configurations >= rtGuardMinimumConfigurations)
                break;
            rtGuardProcessInput(processor, buffer, midi, input, readPosition);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto range = juce::FloatVectorOperations::findMinAndMax(buffer.getReadPointer(ch), blockSize);
                if (! std::isfinite(range.getStart()) || ! std::isfinite(range.getEnd()))
                    result.outputFinite = false;
            }
            // A pause between blocks, as a host's callback has, so the pushes land among them.
            std::this_thread::sleep_for(std::chrono::microseconds(150));
        }
        result.blocks = block;
        result.configurations = rtGuardPushes(processor) - configurationsBefore;
        result.allocations = allocations.getCount();
        result.frees = allocations.getFreeCount();
        result.lockWaits = locks.getCount();
        result.pageFaults = faults.getCount();
        audioDone.store(true);
    });

    std::thread mover([&] {
        for (int step = 0; ! audioDone.load(); ++step)
        {
            // A triangle sweep, one parameter after the other, like a hand on a control surface.
            const float phase = static_cast<float>(step % 40) / 20.0f;
            const float position = phase <= 1.0f ? phase : 2.0f - phase;
            const auto& parameter = moving[static_cast<size_t>(step) % moving.size()];
            varn::test::setRigParameter(processor, parameter.id, parameter.low + position * (parameter.high - parameter.low));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });

    while (! audioDone.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    audio.join();
    mover.join();

    // Leave no push pending against a processor that is about to go.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);
    return result;
}

void rtGuardExpectClean(const RtGuardResult& result)
{
    EXPECT_GE(result.blocks, rtGuardBlocks);
    EXPECT_GE(result.configurations, rtGuardMinimumConfigurations)
        << "the parameter pushes never reached the engine while it played (" << result.blocks << " blocks)";
    EXPECT_EQ(result.allocations, 0) << "heap allocations on the audio thread";
    EXPECT_EQ(result.frees, 0) << "heap frees on the audio thread";
    EXPECT_EQ(result.lockWaits, 0) << "blocking lock acquisitions on the audio thread";
    if (varn::test::ScopedPageFaultCounter::countsOnlyTheProgramsPages())
    {
        EXPECT_EQ(result.pageFaults, 0) << "page faults on the audio thread";
    }
    EXPECT_TRUE(result.outputFinite);
}

const std::vector<RtGuardMovingParameter>& rtGuardEverydayMoves()
{
    static const std::vector<RtGuardMovingParameter> moves {
        { "preampGain", 0.2f, 0.9f }, { "masterVol", 0.3f, 0.8f }, { "driveGain", 0.0f, 1.0f },
        { "delayMix", 0.0f, 0.5f },   { "outGain", -12.0f, 0.0f }, { "chorusEnabled", 0.0f, 1.0f },
    };
    return moves;
}
} // namespace

TEST(ProcessorRealtimeGuard, CountersCatchAllocationsAndLockWaitsButNotTries)
{
    std::mutex mutex;
    juce::CriticalSection section;
    long long allocated = 0, waited = 0;
    {
        ScopedAllocationCounter allocations;
        ScopedLockCounter locks;
        auto probe = std::make_unique<std::vector<float>>(16);
        {
            const std::lock_guard<std::mutex> guard(mutex);
        }
        if (mutex.try_lock())
            mutex.unlock();
        if (section.tryEnter())
            section.exit();
        allocated = allocations.getCount();
        waited = locks.getCount();
    }
    EXPECT_GE(allocated, 2) << "without this, zero counts below would prove nothing";

    if (! ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "lock counting is off in this build";
    EXPECT_EQ(waited, 1) << "one wait (the lock guard); the tries are not counted";

    // The other blocking forms, each on a thread that is counting, and none on a thread that is not.
    juce::ReadWriteLock readWrite;
    juce::WaitableEvent event;
    sem_t semaphore;
    sem_init(&semaphore, 0, 1);
    long long counted = 0, afterOtherThread = 0;
    {
        ScopedLockCounter locks;
        {
            const juce::ScopedLock sectionLock(section);
        }
        readWrite.enterRead();
        readWrite.exitRead();
        event.signal();
        event.wait(10);
        sem_wait(&semaphore);
        counted = locks.getCount();

        std::thread([&] {
            const std::lock_guard<std::mutex> guard(mutex);
        }).join();
        afterOtherThread = locks.getCount();
    }
    sem_destroy(&semaphore);
    EXPECT_GE(counted, 4) << "critical section, read-write lock, event and semaphore";
    EXPECT_EQ(afterOtherThread, counted) << "another thread's locks are not this thread's";
}

TEST(ProcessorRealtimeGuard, CountersCatchTheFrameworksMallocAllocationsAndFrees)
{
    if (! ScopedAllocationCounter::countsMalloc())
        GTEST_SKIP() << "the sanitizer owns malloc in this build";

    // Each of these takes its memory through malloc, never through operator new.
    struct Case
    {
        const char* what;
        std::function<void()> action;
    };
    // The optimiser may drop an allocation whose memory nobody reads; this keeps each one.
    static const auto keep = [](const void* p) { asm volatile("" : : "g"(p) : "memory"); };
    const Case cases[] = {
        { "AudioBuffer::setSize", [] { juce::AudioBuffer<float> b; b.setSize(2, 512); keep(b.getReadPointer(0)); } },
        { "Array::add", [] { juce::Array<int> a; a.add(1); keep(a.getRawDataPointer()); } },
        { "MemoryBlock", [] { juce::MemoryBlock m(64); keep(m.getData()); } },
        { "HeapBlock", [] { juce::HeapBlock<float> h(64); keep(h.get()); } },
        { "std::malloc", [] { void* p = std::malloc(16); keep(&p); std::free(p); } },
    };
    for (const auto& c : cases)
    {
        long long allocated = 0, freed = 0;
        {
            ScopedAllocationCounter counter;
            c.action();
            allocated = counter.getCount();
            freed = counter.getFreeCount();
        }
        EXPECT_GE(allocated, 1) << c.what;
        EXPECT_GE(freed, 1) << c.what;
    }

}

TEST(ProcessorRealtimeGuard, DefaultRigBlocksNeitherAllocateNorWaitWhileParametersMove)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        auto processor = varn::test::makeProcessor();
        rtGuardExpectClean(rtGuardRun(*processor, rate, 256, rtGuardEverydayMoves()));
    }
}

TEST(ProcessorRealtimeGuard, HeavyRigBlocksNeitherAllocateNorWaitWhileParametersMove)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        auto processor = varn::test::makeProcessor();
        const auto missing = varn::test::applyHeavyRig(*processor);
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");

        // Besides the everyday controls: a module switched off and on, a cabinet swap (a new
        // response for both microphone slots), modulation depth, and the oversampling factor,
        // whose change replaces the preamp and power-amp nodes under the running graph.
        auto moves = rtGuardEverydayMoves();
        moves.push_back({ "fuzzEnabled", 0.0f, 1.0f });
        moves.push_back({ "cabType", 1.0f, 4.0f });
        moves.push_back({ "modSlot1Depth", -0.5f, 0.5f });
        moves.push_back({ "oversampleFactor", 1.0f, 3.0f });
        rtGuardExpectClean(rtGuardRun(*processor, rate, 128, moves));
    }
}

namespace
{
/** Makes an instance as a host does, prepares it and plays its first blocks on a thread of their
    own, the host's audio callback; with `automated`, the host's automation is set on that thread
    before each block, as the VST3 wrapper sets it. Ends the process: 0 when those blocks (and the
    automation) allocated nothing and no block waited on a lock. */
[[noreturn]] void playTheFirstBlocksOfAFreshInstanceAndExit(int blockSize, bool automated)
{
    auto processor = varn::test::makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, std::max(blockSize, 64));
    processor->prepareToPlay(48000.0, std::max(blockSize, 64));
    juce::AudioProcessorParameter* moved[] = { processor->apvts.getParameter("outGain"),
                                               processor->apvts.getParameter("preampGain"),
                                               processor->apvts.getParameter("delayMix") };

    long long allocations = 0, frees = 0, lockWaits = 0;
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        const ScopedAllocationCounter allocationCounter;
        for (int block = 0; block < 4; ++block)
        {
            if (automated)
                for (auto* parameter : moved)
                    parameter->setValueNotifyingHost(0.25f + 0.1f * static_cast<float>(block));
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample(ch, i, 0.1f * std::sin(0.05f * static_cast<float>(block * blockSize + i)));
            // The framework's own listener lock is taken by setValueNotifyingHost; only the
            // blocks are held to taking none.
            const ScopedLockCounter lockCounter;
            processor->processBlock(buffer, midi);
            lockWaits += lockCounter.getCount();
        }
        allocations = allocationCounter.getCount();
        frees = allocationCounter.getFreeCount();
    });
    audio.join();
    std::fprintf(stderr, "first blocks: %lld allocations, %lld frees, %lld lock waits\n", allocations, frees, lockWaits);
    std::fflush(stderr);
    std::_Exit(allocations == 0 && frees == 0 && lockWaits == 0 ? 0 : 1);
}
} // namespace

TEST(ProcessorRealtimeGuard, TheFirstBlocksOfAFreshInstanceNeitherAllocateNorWait)
{
    // Each case runs in a process of its own (this binary started again), where every table built
    // on first use is still unbuilt, as in a host that has just loaded the plug-in.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int blockSize : { 1, 256 })
        for (const bool automated : { false, true })
            EXPECT_EXIT(playTheFirstBlocksOfAFreshInstanceAndExit(blockSize, automated), testing::ExitedWithCode(0), "")
                << "blocks of " << blockSize << (automated ? ", automated" : "");
}
