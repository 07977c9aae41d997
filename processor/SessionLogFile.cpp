#include "processor/SessionLogFile.h"

#include <chrono>
#include <string>
#include <thread>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>
#endif

namespace
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
/** Takes the shared claim. A process holds the exclusive one only while it empties the file, so
    the wait is short; a writer stopped right then (a debugger) costs this start its claim after
    two seconds, never a hang: the lines are appended all the same. */
void takeSharedClaim(int descriptor)
{
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (::flock(descriptor, LOCK_SH | LOCK_NB) != 0)
    {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > giveUpAt)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
#endif
} // namespace

SessionLogFile::SessionLogFile(const juce::File& logFile, const juce::String& welcomeMessage) : file(logFile)
{
    // A folder that cannot be made leaves every write failing: the lines are lost, the rig works on.
    file.getParentDirectory().createDirectory();

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    claim = ::open(file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (claim >= 0)
    {
        if (::flock(claim, LOCK_EX | LOCK_NB) == 0)
        {
            // No other living process writes the file: this session starts it afresh. Lines are
            // written only under a shared claim, which this one excludes, so no line another
            // process wrote under its claim is lost here.
            afresh = ::ftruncate(claim, 0) == 0;
            takeSharedClaim(claim);
        }
        else if (errno == EWOULDBLOCK)
        {
            takeSharedClaim(claim); // another process writes it: this one appends
        }
        // Any other failure (a file system without such locks) cannot tell whether another
        // process writes the file: it is kept, and appended to.
    }
#else
    file.deleteFile();
    afresh = true;
#endif

    // The welcome juce::FileLogger writes.
    juce::String welcome;
    welcome << juce::newLine << "**********************************************************" << juce::newLine
            << welcomeMessage << juce::newLine << "Log started: " << juce::Time::getCurrentTime().toString(true, true)
            << juce::newLine;
    logMessage(welcome);
}

SessionLogFile::~SessionLogFile()
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    if (claim >= 0)
        ::close(claim); // ends the claim
#endif
}

void SessionLogFile::logMessage(const juce::String& message)
{
    append(message + juce::newLine);
}

void SessionLogFile::append(const juce::String& text)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // Opened for each line, as juce::FileLogger does, so a log deleted meanwhile is made again;
    // in append mode, so the line lands at the end whatever other processes wrote.
    const std::string bytes = text.toStdString();
    const int descriptor = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return;
    const char* next = bytes.data();
    auto left = bytes.size();
    while (left > 0)
    {
        const auto written = ::write(descriptor, next, left);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        next += written;
        left -= static_cast<size_t>(written);
    }
    ::close(descriptor);
#else
    juce::FileOutputStream out(file, 256);
    out << text;
#endif
}
