#pragma once

#include <juce_core/juce_core.h>

/** The session log's file as several processes share it: a host that runs each plug-in in a
    process of its own starts one process per instance, all under the same user and the same
    file.

    A process claims the file while it writes it: it holds a shared advisory lock on the file
    from construction to destruction. The file is emptied at construction only when the claim
    can be taken exclusively, that is when no other living process writes it; otherwise the new
    lines are appended to what the others wrote. The lock dies with its process, so a crashed
    writer never keeps a later start from replacing the file. Each line reaches the file in one
    appending write, so the lines of processes writing at once never overwrite one another.

    On a system without such locks the file is replaced at every construction, as a plain
    juce::FileLogger does. Lines are written in juce::FileLogger's format. */
class SessionLogFile final : public juce::Logger
{
public:
    SessionLogFile(const juce::File& file, const juce::String& welcomeMessage);
    ~SessionLogFile() override;

    /** True when this claim found no other writer and started the file afresh. */
    bool startedAfresh() const noexcept { return afresh; }

    const juce::File& getFile() const noexcept { return file; }

    /** Appends one line. Any thread; callers that share the object serialise themselves or not:
        each line is one write either way. */
    void logMessage(const juce::String& message) override;

private:
    void append(const juce::String& text);

    const juce::File file;
    int claim = -1; // the descriptor that holds the lock, or -1
    bool afresh = false;

    JUCE_DECLARE_NON_COPYABLE(SessionLogFile)
};
