#pragma once

#include <juce_core/juce_core.h>

/** The process's one session log: "Kordo_Session.log" in the per-user "Kordo_Logs" folder.

    A host may hold several instances of the plug-in in one process, and juce::Logger has one
    current logger for the whole process. So the log belongs to the process, not to an instance:
    the first instance to open installs the logger, every instance keeps it while it lives, and
    the last one to close removes it (leaving no current logger), so no instance ever sends the
    others' lines to standard error or deletes the file under them. The file itself may be
    shared with other processes (a host that runs plug-ins in processes of their own): the first
    instance replaces the file of an earlier session only when no other living process writes
    it, and appends otherwise (SessionLogFile). */
class SessionLog
{
public:
    /** Held by each instance for its whole life. */
    class Handle
    {
    public:
        Handle();
        ~Handle();
        Handle(const Handle&) = delete;
        Handle& operator=(const Handle&) = delete;
    };

    static juce::File getFile();

    /** Lines that the calling thread logs between begin and the matching end are kept in memory
        and written, in their order, at the end (the configuration lock's holder writes no file
        while blocks wait for it). Nests; other threads' lines pass straight through. Any thread
        but the audio thread. */
    static void beginDeferring();
    static void endDeferring();
};
