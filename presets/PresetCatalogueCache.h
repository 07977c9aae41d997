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
    and the owner hears of it when anything differs. The job is stopped before this is destroyed. */
class PresetCatalogueCache : private juce::AsyncUpdater
{
public:
    using Description = Catalogue::Description;

    /** `describe` reads one file (called on the job's thread too); `onChangedOnDisk` runs on the
        message thread when a complete check found the library different from its listing. */
    PresetCatalogueCache(Catalogue::Describe describe, std::function<void()> onChangedOnDisk);
    ~PresetCatalogueCache() override;

    /** The library as it is now: the folders that changed since they were listed are listed
        again. Before the first listing exists this waits for the check under way, or lists
        everything itself when none is. Message thread. */
    std::shared_ptr<const Catalogue::Listing> listing(const juce::File& presetsFolder);

    /** Starts a complete check off the message thread (a check asked for while one runs starts
        once that one is done). */
    void checkInBackground(const juce::File& presetsFolder);

    /** Whether a listing is at hand (or a finished check waits to be taken). */
    bool hasListing() const;

    /** A file's description: from the listing when the file is unchanged, else read now. */
    Description describe(const juce::File& file, const juce::String& name, const juce::String& category) const;

    /** Ends the job, waiting for the file it is reading; nothing is checked afterwards. */
    void stop();

private:
    class Job;

    void handleAsyncUpdate() override;
    /** Takes the listing of a finished check, if one waits, and notes whether it differs. */
    void takeFinishedCheck();

    Catalogue::Describe describeFile;
    std::function<void()> onChangedOnDisk;
    std::shared_ptr<const Catalogue::Listing> current; // message thread only
    bool changeToAnnounce = false;
    std::unique_ptr<Job> job;
};
} // namespace Kordo::AI
