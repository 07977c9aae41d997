#include "presets/PresetCatalogueCache.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

#if JUCE_LINUX
 #include <sys/resource.h>
 #include <sys/syscall.h>
 #include <unistd.h>
#endif

namespace Kordo::AI
{
/** Lists and checks the whole library on a thread of its own, one request after another, reading
    only the files that changed since the listing it was given. */
class PresetCatalogueCache::Job final : public juce::Thread
{
public:
    Job(const Catalogue::Describe& describeFile, juce::AsyncUpdater& whenDone)
        : juce::Thread("Preset catalogue check"), describe(describeFile), done(whenDone)
    {
    }

    ~Job() override { finish(); }

    void request(const juce::File& presetsFolder, std::shared_ptr<const Catalogue::Listing> base)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (ended)
                return;
            pending = Request { presetsFolder, std::move(base) };
        }
        if (! isThreadRunning() && ! startThread())
        {
            // Without a thread the listing is made on the message thread when it is needed.
            const std::lock_guard<std::mutex> lock(mutex);
            pending.reset();
            return;
        }
        notify();
    }

    std::shared_ptr<const Catalogue::Listing> take()
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return std::exchange(finished, nullptr);
    }

    bool hasFinished() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return finished != nullptr;
    }

    /** The next finished listing; null at once when no check is under way. */
    std::shared_ptr<const Catalogue::Listing> waitForListing()
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return finished != nullptr || ! (busy || pending.has_value()); });
        return std::exchange(finished, nullptr);
    }

    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            pending.reset();
        }
        signalThreadShouldExit();
        notify();
        // The check stops between two files; the owner's describer must outlive it.
        stopThread(-1);
        changed.notify_all();
    }

private:
    struct Request
    {
        juce::File presetsFolder;
        std::shared_ptr<const Catalogue::Listing> base;
    };

    void run() override
    {
       #if JUCE_LINUX
        // Never in a hurry: on a busy machine the player's clicks and keys on the message thread
        // come first. (A thread's own niceness on Linux.)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
       #endif
        const Catalogue::ShouldStop stop = [this] { return threadShouldExit(); };
        while (! threadShouldExit())
        {
            std::optional<Request> next;
            {
                const std::lock_guard<std::mutex> lock(mutex);
                next = std::exchange(pending, std::nullopt);
                busy = next.has_value();
            }
            if (! next.has_value())
            {
                wait(-1);
                continue;
            }
            auto listing = Catalogue::listEverything(next->presetsFolder, next->base.get(), describe, stop);
            next.reset(); // the older listing goes here, not on the message thread
            {
                const std::lock_guard<std::mutex> lock(mutex);
                busy = false;
                if (listing != nullptr)
                    finished = std::move(listing);
            }
            changed.notify_all();
            done.triggerAsyncUpdate();
        }
        {
            const std::lock_guard<std::mutex> lock(mutex);
            busy = false;
        }
        changed.notify_all();
    }

    const Catalogue::Describe& describe;
    juce::AsyncUpdater& done;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::optional<Request> pending;
    std::shared_ptr<const Catalogue::Listing> finished;
    bool busy = false, ended = false;
};

PresetCatalogueCache::PresetCatalogueCache(Catalogue::Describe describe, std::function<void()> onChanged)
    : describeFile(std::move(describe)), onChangedOnDisk(std::move(onChanged)), job(std::make_unique<Job>(describeFile, static_cast<juce::AsyncUpdater&>(*this)))
{
}

PresetCatalogueCache::~PresetCatalogueCache()
{
    stop();
    cancelPendingUpdate();
}

void PresetCatalogueCache::stop() { job->finish(); }

void PresetCatalogueCache::checkInBackground(const juce::File& presetsFolder)
{
    takeFinishedCheck();
    job->request(presetsFolder, current);
}

bool PresetCatalogueCache::hasListing() const { return current != nullptr || job->hasFinished(); }

void PresetCatalogueCache::takeFinishedCheck()
{
    auto checked = job->take();
    if (checked == nullptr)
        return;
    // The first listing replaces nothing anyone has seen.
    if (current != nullptr && ! current->sameAs(*checked))
        changeToAnnounce = true;
    current = std::move(checked);
}

void PresetCatalogueCache::handleAsyncUpdate()
{
    takeFinishedCheck();
    if (std::exchange(changeToAnnounce, false) && onChangedOnDisk)
        onChangedOnDisk();
}

std::shared_ptr<const Catalogue::Listing> PresetCatalogueCache::listing(const juce::File& presetsFolder)
{
    takeFinishedCheck();
    if (current == nullptr)
        // The check under way reads the same files: waiting for it is quicker than a second reader.
        current = job->waitForListing();
    if (current == nullptr)
        current = Catalogue::listEverything(presetsFolder, nullptr, describeFile, {});
    else
        current = Catalogue::listChangedFolders(current, presetsFolder, describeFile);
    if (changeToAnnounce)
        triggerAsyncUpdate();
    return current;
}

PresetCatalogueCache::Description PresetCatalogueCache::describe(const juce::File& file, const juce::String& name,
                                                                 const juce::String& category) const
{
    if (current != nullptr)
        if (const auto* entry = current->find(file); entry != nullptr && entry->name == name && entry->category == category)
            if (const auto signature = PresetFiles::signatureOf(file); signature.exists() && signature == entry->signature)
                return *entry->description;
    return describeFile(file, name, category);
}
} // namespace Kordo::AI
