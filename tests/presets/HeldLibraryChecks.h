#pragma once

#include "presets/PresetManager.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace varn::test
{
/** Holds the library's checks until released. Should the code under test wait for a held check,
    the hold ends after a minute, so the test fails (`waitedFor`) instead of hanging. */
class HeldChecks
{
public:
    explicit HeldChecks(Kordo::AI::PresetManager& presets) : hold(presets.holdLibraryChecks())
    {
        watchdog = std::thread([this] {
            std::unique_lock<std::mutex> lock(mutex);
            if (! releasedOrEnded.wait_for(lock, std::chrono::seconds(60), [this] { return released; }))
            {
                timedOut = true;
                hold.reset();
            }
        });
    }

    ~HeldChecks()
    {
        release();
        watchdog.join();
    }

    void release()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            released = true;
            hold.reset();
        }
        releasedOrEnded.notify_all();
    }

    bool waitedFor()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return timedOut;
    }

private:
    std::unique_ptr<Kordo::AI::PresetCatalogueCache::Hold> hold;
    std::mutex mutex;
    std::condition_variable releasedOrEnded;
    bool released = false, timedOut = false;
    std::thread watchdog;
};

} // namespace varn::test
