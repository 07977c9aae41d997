#include "processor/LoopRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// A low rate keeps the 60 s loop small (600 samples) so the tests can check it sample by sample.
constexpr double smallRate = 10.0;

std::vector<float> ramp(int count, float first)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[static_cast<size_t>(i)] = first + static_cast<float>(i);
    return v;
}

std::vector<float> run(LoopRecorder& looper, std::vector<float> block)
{
    looper.process(block.data(), static_cast<int>(block.size()));
    return block;
}
} // namespace

TEST(LoopRecorderTransport, RecordedLoopPlaysBackInPlaceOfTheInputAndWraps)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(smallRate);
    ASSERT_EQ(looper->getCapacity(), 600);

    looper->startRecording();
    const auto recorded = ramp(100, 1.0f);
    EXPECT_EQ(run(*looper, recorded), recorded) << "the player hears the input while recording";
    EXPECT_EQ(looper->getState(), LoopRecorder::recording);

    looper->stopLooper();
    EXPECT_EQ(looper->getState(), LoopRecorder::idle);
    const auto dry = ramp(30, 1000.0f);
    EXPECT_EQ(run(*looper, dry), dry);

    looper->startPlayback();
    const auto played = run(*looper, std::vector<float>(250, -5.0f));
    for (int i = 0; i < 250; ++i)
        ASSERT_EQ(played[static_cast<size_t>(i)], recorded[static_cast<size_t>(i % 100)]) << i;

    // Stopping keeps the loop; playing again starts from its beginning.
    looper->stopLooper();
    looper->startPlayback();
    EXPECT_EQ(run(*looper, std::vector<float>(3, 0.0f)), ramp(3, 1.0f));
}

TEST(LoopRecorderTransport, NewRecordingErasesThePreviousLoop)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(smallRate);
    looper->startRecording();
    run(*looper, ramp(100, 1.0f));
    looper->startPlayback();
    run(*looper, std::vector<float>(40, 0.0f));

    // Recording again while the old loop plays: the new, shorter loop replaces it entirely.
    looper->startRecording();
    run(*looper, ramp(5, 500.0f));
    EXPECT_EQ(looper->getLoopLength(), 5);
    looper->startPlayback();
    const auto played = run(*looper, std::vector<float>(12, 0.0f));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(played[static_cast<size_t>(i)], 500.0f + static_cast<float>(i % 5)) << i;
}

TEST(LoopRecorderTransport, PlaybackWithoutALoopPassesTheInput)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(smallRate);
    looper->startPlayback();
    const auto input = ramp(64, 3.0f);
    EXPECT_EQ(run(*looper, input), input);
    EXPECT_EQ(looper->getState(), LoopRecorder::playing);
}

TEST(LoopRecorderTransport, FullLoopTurnsIntoPlaybackByItself)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(smallRate);
    looper->startRecording();
    run(*looper, ramp(590, 1.0f));

    // Samples 590..599 fill the loop; the sample at the full mark passes, playback starts after it.
    const auto out = run(*looper, ramp(14, 591.0f));
    EXPECT_EQ(looper->getState(), LoopRecorder::playing);
    EXPECT_EQ(looper->getLoopLength(), 600);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(out[static_cast<size_t>(i)], 591.0f + static_cast<float>(i)) << i;
    EXPECT_EQ(out[11], 1.0f);
    EXPECT_EQ(out[12], 2.0f);
    EXPECT_EQ(out[13], 3.0f);
}

TEST(LoopRecorderTransport, SixtySecondsAtFortyEightKilohertz)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(48000.0);
    EXPECT_EQ(looper->getCapacity(), 60 * 48000);
    looper->startRecording();
    std::vector<float> block(512, 0.25f);
    for (int done = 0; done < 60 * 48000; done += 512)
        looper->process(block.data(), 512);
    EXPECT_EQ(looper->getState(), LoopRecorder::recording) << "full, but nothing past the mark yet";
    looper->process(block.data(), 512);
    EXPECT_EQ(looper->getState(), LoopRecorder::playing);
    EXPECT_EQ(looper->getLoopLength(), 60 * 48000);
}

TEST(LoopRecorderTransport, UnpreparedRecordingBecomesAnEmptyPlaybackThatPassesTheInput)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->startRecording();
    const auto input = ramp(32, 7.0f);
    EXPECT_EQ(run(*looper, input), input);
    EXPECT_EQ(looper->getState(), LoopRecorder::playing);
    EXPECT_EQ(looper->getLoopLength(), 0);
}

TEST(LoopRecorderTransport, PrepareStopsTheLooperAndErasesTheLoop)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(smallRate);
    looper->startRecording();
    run(*looper, ramp(50, 1.0f));
    looper->startPlayback();

    looper->prepare(smallRate);
    EXPECT_EQ(looper->getState(), LoopRecorder::idle);
    looper->startPlayback();
    const auto input = ramp(20, 100.0f);
    EXPECT_EQ(run(*looper, input), input);
}

// Transport presses from another thread while blocks run. Under ThreadSanitizer this shows the
// controls and the audio thread share nothing but atomics; in any build every output sample must
// be either the input or something that was recorded, never a stale or half-reset read.
TEST(LoopRecorderConcurrency, TransportPressesRaceFreeAgainstRunningBlocks)
{
    auto looper = std::make_unique<LoopRecorder>();
    looper->prepare(100.0); // 6000-sample loop, so recordings also fill up and wrap
    std::atomic<bool> done { false };

    std::thread buttons([&] {
        unsigned step = 0;
        while (! done.load())
        {
            switch (step++ % 5)
            {
                case 0: looper->startRecording(); break;
                case 1: looper->startPlayback(); break;
                case 2: looper->stopLooper(); break;
                case 3: looper->startPlayback(); break;
                default: looper->startRecording(); break;
            }
            (void) looper->getState();
            std::this_thread::yield();
        }
    });

    // Inputs are positive, so a 0 from the loop would mean a read past the recorded part.
    std::vector<float> block(64);
    bool allValid = true;
    for (int b = 0; b < 20000; ++b)
    {
        std::fill(block.begin(), block.end(), 1.0f + static_cast<float>(b % 7));
        looper->process(block.data(), 64);
        for (float s : block)
            allValid = allValid && s >= 1.0f && s <= 7.0f;
    }
    done.store(true);
    buttons.join();
    EXPECT_TRUE(allValid);
}
