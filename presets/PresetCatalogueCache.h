#pragma once

#include "presets/CatalogueListing.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>

namespace Kordo::AI
{
/** The preset library as last listed, kept for the message thread, and a job off it that lists
    and checks every file.

    Between checks only the folders are looked at: a folder whose modification time stayed the
    same holds the same files (the library's own saves end in a rename, which changes it), so a
    listing of thousands of presets costs a look at each folder rather than at each file, and a
    file is read again only when it changed. What only a look at the file itself shows (a file
    rewritten in place by another program) is found by the next complete check, which the
    browser asks for each time it opens; its result replaces the listing on the message thread,
    and the owner hears of it when anything differs. The job is stopped before this is destroyed.

    The message thread never waits for the job, which runs at a low priority and may take seconds
    on a busy machine: asked for a listing before the first check is done, it sketches the library
    from the folders (every file by its name and folder, nothing read) and the check's listing
    replaces the sketch when it arrives. */
class PresetCatalogueCache : private juce::AsyncUpdater
{
public:
    using Description = Catalogue::Description;

    /** `describe` reads one file, `sketch` describes one from its name and folder and reads
        nothing (both are called on the job's thread too); `onChangedOnDisk` runs on the message
        thread when a complete check found the library different from its listing, or replaced a
        sketch. */
    PresetCatalogueCache(Catalogue::Describe describe, Catalogue::Describe sketch, std::function<void()> onChangedOnDisk);
    ~PresetCatalogueCache() override;

    /** The library as it is now: the folders that changed since they were listed are listed
        again. The first listing is the check's sketch when it is there; made here when no check
        is under way; sketched here when one is, never waited for. Message thread. */
    std::shared_ptr<const Catalogue::Listing> listing(const juce::File& presetsFolder);

    /** Starts a complete check off the message thread (a check asked for while one runs starts
        once that one is done). The first one sketches the library before it reads any file, at
        the caller's priority, and hands the sketch over at once; the reading runs at a low one. */
    void checkInBackground(const juce::File& presetsFolder);

    /** Whether a complete listing is at hand (or a finished check waits to be taken): one whose
        every file was read. */
    bool hasListing() const;
    /** Whether any listing, a sketch included, is at hand: a listing now reads no file. */
    bool hasAnyListing() const;
    /** Whether a complete check has been asked for and its listing is not at hand yet. */
    bool isChecking() const;

    /** A file's description: from the listing when the file is unchanged (and was read), else
        read now. */
    Description describe(const juce::File& file, const juce::String& name, const juce::String& category) const;

    /** While one lives, no check reads another file: a check under way waits before its next one
        (its sketch, which reads none, goes on).
        For callers that must be sure no check has read the library yet (tests, benchmarks).
        It may end on any thread, and outlive the cache. */
    class Hold
    {
    public:
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

    private:
        friend class PresetCatalogueCache;
        struct Gate;
        explicit Hold(std::shared_ptr<Gate> checksGate);
        std::shared_ptr<Gate> gate;
    };
    std::unique_ptr<Hold> holdChecks();

    /** Ends the job, waiting for the file it is reading; nothing is checked afterwards. */
    void stop();

private:
    class Job;

    void handleAsyncUpdate() override;
    /** Takes the listing of a finished check, if one waits, and notes whether it differs. */
    void takeFinishedCheck();

    Catalogue::Describe describeFile, sketchFile;
    std::function<void()> onChangedOnDisk;
    std::shared_ptr<const Catalogue::Listing> current; // message thread only
    bool changeToAnnounce = false;
    std::shared_ptr<Hold::Gate> gate;
    std::unique_ptr<Job> job;
};
} // namespace Kordo::AI
