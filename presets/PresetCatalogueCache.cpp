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
/** What holds the checks: the job waits here before each file while a hold lives. */
struct PresetCatalogueCache::Hold::Gate
{
    std::mutex mutex;
    std::condition_variable opened;
    int holds = 0;
    bool ended = false;

    /** Returns once no hold is left or the job is ending. Job thread. */
    void passWhenOpen()
    {
        std::unique_lock<std::mutex> lock(mutex);
        opened.wait(lock, [this] { return holds == 0 || ended; });
    }

    void end()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ended = true;
        }
        opened.notify_all();
    }
};

PresetCatalogueCache::Hold::Hold(std::shared_ptr<Gate> checksGate) : gate(std::move(checksGate))
{
    const std::lock_guard<std::mutex> lock(gate->mutex);
    ++gate->holds;
}

PresetCatalogueCache::Hold::~Hold()
{
    {
        const std::lock_guard<std::mutex> lock(gate->mutex);
        --gate->holds;
    }
    gate->opened.notify_all();
}

/** Lists and checks the whole library on a thread of its own, one request after another, reading
    only the files that changed since the listing it was given (or the one it made last). */
class PresetCatalogueCache::Job final : public juce::Thread
{
public:
    Job(const Catalogue::Describe& describeFile, const Catalogue::Describe& sketchFile, juce::AsyncUpdater& whenDone,
        std::shared_ptr<Hold::Gate> checksGate)
        : juce::Thread("Preset catalogue check"), describe(describeFile), sketch(sketchFile), done(whenDone), gate(std::move(checksGate))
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

    /** Whether a listing waits to be taken; a sketch counts only when `sketchToo`. */
    bool hasFinished(bool sketchToo) const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return finished != nullptr && (sketchToo || ! finished->sketched);
    }

    /** Whether a check is asked for or running (its listing not yet made). */
    bool isUnderWay() const
    {
        const std::lock_guard<std::mutex> lock(mutex);
        return busy || pending.has_value();
    }

    void finish()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            ended = true;
            pending.reset();
        }
        signalThreadShouldExit();
        gate->end();
        notify();
        // The check stops between two files; the owner's describer must outlive it.
        stopThread(-1);
    }

private:
    struct Request
    {
        juce::File presetsFolder;
        std::shared_ptr<const Catalogue::Listing> base;
    };

    void publish(std::shared_ptr<const Catalogue::Listing> listing)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // A sketch never replaces a listing that read the files.
            if (finished == nullptr || ! listing->sketched)
                finished = std::move(listing);
        }
        done.triggerAsyncUpdate();
    }

    static void yieldToThePlayer()
    {
       #if JUCE_LINUX
        // Never in a hurry: on a busy machine the player's clicks and keys on the message thread
        // come first. (A thread's own niceness on Linux; it cannot be raised again.)
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
       #endif
    }

    void run() override
    {
        const Catalogue::ShouldStop stopWhenEnding = [this] { return threadShouldExit(); };
        const Catalogue::ShouldStop stop = [this] {
            gate->passWhenOpen();
            return threadShouldExit();
        };
        bool yielded = false;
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
            // Before anything was listed, the library is sketched first, at the priority of the
            // one who asked: a look at each folder, no file read, ready within a moment for
            // whatever the player does first. Then every file is read, at a low priority.
            if (next->base == nullptr && lastMade == nullptr)
                if (auto sketched = Catalogue::listEverything(next->presetsFolder, nullptr, sketch, stopWhenEnding))
                    publish(std::move(sketched));
            if (! std::exchange(yielded, true))
                yieldToThePlayer();

            // A sketch read nothing: the listing this job made last saves more reading.
            const auto* base = next->base != nullptr && ! next->base->sketched ? next->base.get() : lastMade.get();
            auto listing = Catalogue::listEverything(next->presetsFolder, base, describe, stop);
            next.reset(); // the older listing goes here, not on the message thread
            if (listing != nullptr)
            {
                lastMade = listing;
                publish(std::move(listing));
            }
            const std::lock_guard<std::mutex> lock(mutex);
            busy = false;
        }
        const std::lock_guard<std::mutex> lock(mutex);
        busy = false;
    }

    const Catalogue::Describe& describe;
    const Catalogue::Describe& sketch;
    juce::AsyncUpdater& done;
    const std::shared_ptr<Hold::Gate> gate;
    mutable std::mutex mutex;
    std::optional<Request> pending;
    std::shared_ptr<const Catalogue::Listing> finished;
    std::shared_ptr<const Catalogue::Listing> lastMade; // the job's thread only
    bool busy = false, ended = false;
};

PresetCatalogueCache::PresetCatalogueCache(Catalogue::Describe describe, Catalogue::Describe sketch, std::function<void()> onChanged)
    : describeFile(std::move(describe)),
      sketchFile(std::move(sketch)),
      onChangedOnDisk(std::move(onChanged)),
      gate(std::make_shared<Hold::Gate>()),
      job(std::make_unique<Job>(describeFile, sketchFile, static_cast<juce::AsyncUpdater&>(*this), gate))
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

bool PresetCatalogueCache::hasListing() const { return (current != nullptr && ! current->sketched) || job->hasFinished(false); }

bool PresetCatalogueCache::hasAnyListing() const { return current != nullptr || job->hasFinished(true); }

bool PresetCatalogueCache::isChecking() const { return ! hasListing() && (job->isUnderWay() || hasAnyListing()); }

std::unique_ptr<PresetCatalogueCache::Hold> PresetCatalogueCache::holdChecks()
{
    return std::unique_ptr<Hold>(new Hold(gate));
}

void PresetCatalogueCache::takeFinishedCheck()
{
    auto checked = job->take();
    // A sketch never replaces a listing (its own, made here, included).
    if (checked == nullptr || (checked->sketched && current != nullptr))
        return;
    // The first listing replaces nothing anyone has seen; one that replaces a sketch tells what
    // the files hold.
    if (current != nullptr && (current->sketched || ! current->sameAs(*checked)))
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
    if (current == nullptr && job->isUnderWay())
    {
        // Asked for before the check's own sketch is there: the check runs at a low priority and
        // may take seconds on a busy machine, and is never waited for. The sketch costs a look at
        // each folder; the check's listing replaces it.
        current = Catalogue::listEverything(presetsFolder, nullptr, sketchFile, {});
    }
    else
    {
        takeFinishedCheck(); // one that ended since the look above
        if (current == nullptr)
            current = Catalogue::listEverything(presetsFolder, nullptr, describeFile, {});
        else
            current = Catalogue::listChangedFolders(current, presetsFolder, describeFile);
    }
    if (changeToAnnounce)
        triggerAsyncUpdate();
    return current;
}

PresetCatalogueCache::Description PresetCatalogueCache::describe(const juce::File& file, const juce::String& name,
                                                                 const juce::String& category) const
{
    if (current != nullptr)
        if (const auto* entry = current->find(file);
            entry != nullptr && ! entry->description->sketched && entry->name == name && entry->category == category)
            if (const auto signature = PresetFiles::signatureOf(file); signature.exists() && signature == entry->signature)
                return *entry->description;
    return describeFile(file, name, category);
}
} // namespace Kordo::AI
