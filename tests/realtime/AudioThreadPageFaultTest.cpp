// Page faults on the audio thread: the first write to a page of fresh memory costs the kernel a
// zeroed page and a mapping, a few microseconds each, and a delay line swept by its write index
// takes one every few milliseconds. Lines are mapped off the audio thread before anything that
// writes them is handed over; these tests count the audio thread's own faults while delays and
// reverbs are switched on and while the looper records, once as this machine maps memory and
// once as a kernel that refuses the early mapping (older than Linux 5.14) does.
#include "realtime/PageFaultCounter.h"
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"

#include "engine/ZeroedStorage.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <iterator>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace
{
using varn::test::ScopedEarlyMappingRefusal;
using varn::test::ScopedPageFaultCounter;

constexpr double faultRate = 48000.0;
constexpr int faultBlock = 64;
constexpr int blocksPerSecond = static_cast<int>(faultRate) / faultBlock;

const char* mappingName(bool refused) { return refused ? "early mapping refused" : "early mapping as this system does it"; }

/** One thing the message thread does while the audio thread plays, before block `atBlock`. */
struct Event
{
    int atBlock;
    std::function<void()> action;
};

struct FaultRun
{
    int blocks = 0;        // blocks played from the first event on
    long long faults = 0;  // audio-thread faults in those blocks
    int blocksWithFaults = 0;

    void add(long long blockFaults) noexcept
    {
        ++blocks;
        faults += blockFaults;
        blocksWithFaults += blockFaults > 0 ? 1 : 0;
    }
};

/** Plays guitar through the processor one block at a time, from where the last block ended. */
class GuitarBlocks
{
public:
    explicit GuitarBlocks(KordoAudioProcessor& p) : processor(p) {}

    /** One block; returns the page faults this thread took in it. */
    long long play()
    {
        if (read + faultBlock > input.size())
            read = 0;
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, input.data() + read, faultBlock);
        read += faultBlock;
        const auto before = ScopedPageFaultCounter::ofThisThread();
        processor.processBlock(buffer, midi);
        return ScopedPageFaultCounter::ofThisThread() - before;
    }

private:
    KordoAudioProcessor& processor;
    const std::vector<float> input = varn::test::PluckedGuitarSignal::make(faultRate, 3.0);
    juce::AudioBuffer<float> buffer { 2, faultBlock };
    juce::MidiBuffer midi;
    size_t read = 0;
};

/** Plays totalBlocks blocks of guitar on an audio thread of its own. Before each event's block
    the audio thread waits while the message thread runs the event and lets its messages (the
    parameter push) run, so every event lands at the same block however fast the machine is.
    Each of `automation` the audio thread runs itself before its block, as a host's automation
    arrives, while the message thread goes on serving its own work; the blocks are then paced as
    a host's device paces them, so the message thread gets the time it has there. Faults are
    counted in every block from the first event's or automation's on. */
FaultRun playThroughEvents(KordoAudioProcessor& processor, int totalBlocks, const std::vector<Event>& events,
                           const std::vector<Event>& automation = {})
{
    using Clock = std::chrono::steady_clock;
    const auto blockDuration = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(faultBlock / faultRate));
    const int firstCounted = std::min(events.empty() ? totalBlocks : events.front().atBlock,
                                      automation.empty() ? totalBlocks : automation.front().atBlock);
    FaultRun run;
    std::atomic<int> eventsDone { 0 };
    std::atomic<int> waitingAt { -1 };
    std::atomic<bool> finished { false };

    std::thread audio([&] {
        GuitarBlocks guitar(processor);
        size_t nextEvent = 0;
        size_t nextAutomation = 0;
        const auto started = Clock::now();
        for (int block = 0; block < totalBlocks; ++block)
        {
            if (! automation.empty())
                std::this_thread::sleep_until(started + block * blockDuration);
            for (; nextAutomation < automation.size() && automation[nextAutomation].atBlock == block; ++nextAutomation)
                automation[nextAutomation].action();
            if (nextEvent < events.size() && events[nextEvent].atBlock == block)
            {
                waitingAt.store(static_cast<int>(nextEvent));
                while (eventsDone.load() <= static_cast<int>(nextEvent))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ++nextEvent;
            }
            const auto faults = guitar.play();
            if (block >= firstCounted)
                run.add(faults);
        }
        finished.store(true);
    });

    for (size_t i = 0; i < events.size(); ++i)
    {
        while (waitingAt.load() < static_cast<int>(i))
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        events[i].action();
        juce::MessageManager::getInstance()->runDispatchLoopUntil(40);
        eventsDone.store(static_cast<int>(i) + 1);
    }
    while (! finished.load())
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    audio.join();
    juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    return run;
}

/** Pages the system hands out zeroed and maps at their first touch. */
struct FreshPages
{
    explicit FreshPages(size_t size) : length(size)
    {
        void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        bytes = mapped == MAP_FAILED ? nullptr : static_cast<unsigned char*>(mapped);
    }
    ~FreshPages()
    {
        if (bytes != nullptr)
            munmap(bytes, length);
    }
    FreshPages(const FreshPages&) = delete;
    FreshPages& operator=(const FreshPages&) = delete;

    unsigned char* bytes = nullptr;
    size_t length;
};

void prepareAsHostDoes(KordoAudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails(faultRate, faultBlock);
    processor.prepareToPlay(faultRate, faultBlock);
}

/** The faults a thread took where it must take none. In a sanitizer build the count says nothing
    (the sanitizers' shadow memory faults wherever memory is first touched): there the test still
    plays its case, whose threads meet as they do here, and what else it checks, and is then
    reported skipped with the reason instead of passed. */
void expectNoFaults(long long faults, const juce::String& what)
{
    if (! ScopedPageFaultCounter::countsOnlyTheProgramsPages())
        GTEST_SKIP() << "page faults are not judged in a sanitizer build, whose shadow memory faults wherever "
                        "memory is first touched (" << what << ")";
    EXPECT_EQ(faults, 0) << what;
}

void expectNoFaults(const FaultRun& run, const char* what, bool refused)
{
    std::cout << "[ faults   ] " << what << ", " << mappingName(refused) << ": " << run.faults
              << " page faults on the audio thread in " << run.blocksWithFaults << " of " << run.blocks << " blocks"
              << std::endl;
    expectNoFaults(run.faults, juce::String(what) + ", " + mappingName(refused));
}
} // namespace

TEST(AudioThreadPageFaults, MappedMemoryIsWrittenWithoutAFaultAndKeepsWhatItHeld)
{
    constexpr size_t bytes = 4u << 20;
    constexpr size_t pageBytes = 4096;
    for (const bool refused : { false, true })
    {
        SCOPED_TRACE(mappingName(refused));
        std::optional<ScopedEarlyMappingRefusal> refusal;
        if (refused)
            refusal.emplace();

        // Fresh from the system, as the processor's storage is; the range starts and ends
        // inside pages, and a few pages already hold samples that must survive.
        const FreshPages block(bytes);
        ASSERT_NE(block.bytes, nullptr);
        auto* samples = reinterpret_cast<float*>(block.bytes + 1000);
        const size_t count = (bytes - 3000) / sizeof(float);
        for (size_t i = 0; i < count; i += 3 * pageBytes / sizeof(float))
            samples[i] = static_cast<float>(i) + 0.5f;

        const auto refusedBefore = ScopedEarlyMappingRefusal::refusedCount();
        Kordo::Engine::ZeroedStorage::mapNow(samples, count * sizeof(float));
        if (refused)
        {
            EXPECT_GT(ScopedEarlyMappingRefusal::refusedCount(), refusedBefore) << "the refusal never met the request";
        }

        long long faults = -1;
        bool kept = true;
        std::thread([&] {
            const ScopedPageFaultCounter counter;
            for (size_t i = 0; i < count; ++i)
            {
                const float expected = i % (3 * pageBytes / sizeof(float)) == 0 ? static_cast<float>(i) + 0.5f : 0.0f;
                kept = kept && samples[i] == expected;
                samples[i] = 1.0f;
            }
            faults = counter.getCount();
        }).join();
        EXPECT_TRUE(kept) << "mapping changed what the memory held";

        // The counter itself: the same writes to memory nobody mapped fault on every page.
        const FreshPages unmapped(bytes);
        ASSERT_NE(unmapped.bytes, nullptr);
        long long unmappedFaults = 0;
        std::thread([&] {
            const ScopedPageFaultCounter counter;
            for (size_t i = 0; i < bytes; i += pageBytes)
                reinterpret_cast<volatile unsigned char*>(unmapped.bytes)[i] = 1;
            unmappedFaults = counter.getCount();
        }).join();
        EXPECT_GE(unmappedFaults, static_cast<long long>(bytes / pageBytes / 2)) << "the counter sees no faults at all";
        expectNoFaults(faults, juce::String("writing mapped memory, ") + mappingName(refused));
    }
}

namespace
{
// What the heavy-rig cases switch on while playing: the delays and reverbs with the longest
// lines (characters and spaces chosen while they are off), then the modules that follow the
// player's pitch, whose buffers are mapped when they are switched on as well.
const char* const heavyRigSwitches[] = { "delayEnabled", "reverbEnabled", "delay2Enabled", "reverb2Enabled",
                                         "pitchEnabled", "subOctaveEnabled", "synthEnabled" };
const char* const heavyRigSwitchedNodes[] = { "delay", "reverb", "delay2", "reverb2", "pitch", "sub_octave", "synth" };
constexpr const char* heavyRigSwitchesHeard = "switching on a Crystal delay, a Cloud reverb, a Reverse delay, a Crystal "
                                              "reverb, the pitch shifter, the sub-octave, the synth and the acoustic profiler";

/** The heavy rig, prepared as a host does, with everything in heavyRigSwitches off. */
std::unique_ptr<KordoAudioProcessor> heavyRigWithSwitchesOff()
{
    auto processor = varn::test::makeProcessor();
    const auto missing = varn::test::applyHeavyRig(*processor);
    EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
    const std::pair<const char*, float> choices[] = { { "delayType", 4.0f },    // "Crystal"
                                                      { "reverbType", 5.0f },   // "Cloud Pad"
                                                      { "delay2Type", 5.0f },   // "Reverse"
                                                      { "reverb2Type", 4.0f } }; // "Crystal (Shimmer)"
    for (const auto& [id, value] : choices)
        varn::test::setParameterValue(*processor, id, value);
    for (const auto* id : heavyRigSwitches)
        varn::test::setParameterValue(*processor, id, 0.0f);
    prepareAsHostDoes(*processor);
    return processor;
}

/** Every switch of heavyRigSwitches on, and its module playing (no longer held bypassed). The
    message thread maps a module's memory while the blocks go on: where that is still under way
    when the run ends (a sanitizer build takes seconds over it), blocks go on here, between turns
    of the message loop, until every module plays; their faults count in the run as well. */
void expectEverySwitchPlaying(KordoAudioProcessor& processor, FaultRun& run)
{
    for (const auto* id : heavyRigSwitches)
        EXPECT_EQ(varn::test::getParameterValue(processor, id), 1.0f) << id;
    const auto& nodes = processor.engine.getFixedNodes();
    const auto allPlaying = [&nodes] {
        return std::none_of(std::begin(heavyRigSwitchedNodes), std::end(heavyRigSwitchedNodes),
                            [&nodes](const char* id) { return nodes.at(id)->isBypassed(); });
    };
    GuitarBlocks guitar(processor);
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (! allPlaying() && std::chrono::steady_clock::now() < giveUpAt)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
        run.add(guitar.play());
    }
    for (const auto* id : heavyRigSwitchedNodes)
        EXPECT_FALSE(nodes.at(id)->isBypassed()) << id << " never started";
}} // namespace

TEST(AudioThreadPageFaults, NoneWhileDelaysReverbsAndPitchFollowersAreSwitchedOnInTheHeavyRig)
{
    // Time enough after the last switch for the delays' write positions to sweep well into
    // lines they never wrote before (a new page every 21 ms per line).
    // Under a sanitizer the counts mean nothing and the rig runs many times slower: a shorter
    // run, with the early mapping refused, still has the threads meet as they do here.
    const bool counting = ScopedPageFaultCounter::countsOnlyTheProgramsPages();
    const int secondsAfter = counting ? 4 : 1;
    const int switchGap = counting ? blocksPerSecond / 2 : blocksPerSecond / 8;
    for (const bool refused : { true, false })
    {
        if (! counting && ! refused)
            continue;
        SCOPED_TRACE(mappingName(refused));
        std::optional<ScopedEarlyMappingRefusal> refusal;
        if (refused)
            refusal.emplace();

        auto processor = heavyRigWithSwitchesOff();
        // A second of the rig before the first switch, then one switch every half second.
        std::vector<Event> events;
        for (int i = 0; i < static_cast<int>(std::size(heavyRigSwitches)); ++i)
            events.push_back({ blocksPerSecond + i * switchGap,
                               [&processor, id = heavyRigSwitches[i]] { varn::test::setParameterValue(*processor, id, 1.0f); } });
        // Last, the profiler's acoustic mode, whose body convolution starts writing its history.
        events.push_back({ events.back().atBlock + switchGap,
                           [&processor] { varn::test::setParameterValue(*processor, "targetProfile", 7.0f); } });
        const int total = events.back().atBlock + secondsAfter * blocksPerSecond;
        auto run = playThroughEvents(*processor, total, events);

        expectEverySwitchPlaying(*processor, run);
        EXPECT_EQ(varn::test::getParameterValue(*processor, "targetProfile"), 7.0f);
        expectNoFaults(run, heavyRigSwitchesHeard, refused);
    }
}

// Host automation reaches the blocks without the message thread: the VST3 wrapper sets the
// value on the audio thread between two blocks, and the next block plays it. A delay, reverb or
// pitch follower switched on that way, or a delay or reverb playing when automation changes it
// to a character or space of its own lines, must wait, silent, for the message thread to map
// the memory instead of writing pages nothing mapped.
TEST(AudioThreadPageFaults, NoneWhenAutomationOnTheAudioThreadSwitchesThemOn)
{
    const bool counting = ScopedPageFaultCounter::countsOnlyTheProgramsPages();
    const int secondsAfter = counting ? 2 : 1;
    const int gap = blocksPerSecond / 8;
    const ScopedEarlyMappingRefusal refusal;

    auto processor = heavyRigWithSwitchesOff();
    std::vector<std::pair<const char*, float>> values;
    for (const auto* id : heavyRigSwitches)
        values.emplace_back(id, 1.0f);
    values.insert(values.end(), { { "delayType", 7.0f },     // "Multi-Tap"
                                  { "reverbType", 3.0f },    // "Hall"
                                  { "delay2Type", 3.0f },    // "Ping-Pong"
                                  { "reverb2Type", 2.0f } }); // "Room"
    std::vector<Event> automation;
    for (size_t i = 0; i < values.size(); ++i)
        automation.push_back({ blocksPerSecond + static_cast<int>(i) * gap, [&processor, value = values[i]] {
                                  varn::test::setParameterValue(*processor, value.first, value.second);
                              } });
    const int total = automation.back().atBlock + secondsAfter * blocksPerSecond;
    auto run = playThroughEvents(*processor, total, {}, automation);

    for (const auto& [id, value] : values)
        EXPECT_EQ(varn::test::getParameterValue(*processor, id), value) << id;
    expectEverySwitchPlaying(*processor, run);
    expectNoFaults(run, "host automation on the audio thread switching them on and changing their characters", true);
}

TEST(AudioThreadPageFaults, NoneWhileTheLooperRecords)
{
    const int seconds = ScopedPageFaultCounter::countsOnlyTheProgramsPages() ? 8 : 2;
    for (const bool refused : { true, false })
    {
        SCOPED_TRACE(mappingName(refused));
        std::optional<ScopedEarlyMappingRefusal> refusal;
        if (refused)
            refusal.emplace();

        auto processor = varn::test::makeProcessor();
        prepareAsHostDoes(*processor);
        auto& looper = processor->engine.getLooper();
        const auto run = playThroughEvents(*processor, (1 + seconds) * blocksPerSecond,
                                           { { blocksPerSecond, [&looper] { looper.startRecording(); } } });

        EXPECT_EQ(looper.getState(), LoopRecorder::recording);
        EXPECT_EQ(looper.getLoopLength(), seconds * blocksPerSecond * faultBlock) << "every block after the press recorded";
        expectNoFaults(run, "recording the looper", refused);
    }
}
