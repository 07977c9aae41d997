#include "processor/SessionLog.h"

#include "processor/SessionLogFile.h"

#include <memory>
#include <mutex>

namespace
{
const juce::String dashLine("--------------------------------------------------");

/** The logger the process's lines reach while the session log is open, and the stand-in while
    a thread defers its lines over another logger. It keeps the deferring thread's lines and
    passes every other line on. It is never destroyed and, while the session log is open, never
    replaced: juce::Logger's current logger is a plain pointer that other threads read without a
    lock, so swapping it around every configuration would race with each line they write. */
class SessionRouter final : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override;
};

// All of it changes under loggingLock (recursive: a logger may itself log while it writes).
std::recursive_mutex loggingLock;
int instances = 0;
std::unique_ptr<SessionLogFile> sessionLogger;
int deferringThreads = 0;
// Set while the router stands in, for threads that defer, over a logger the session log did not
// install (a host's, a test's, or none): the one it stands in for, put back when deferring ends.
bool standingIn = false;
juce::Logger* standingInFor = nullptr;
// Made once and never destroyed: a line written while static objects are torn down at exit
// may still reach it.
SessionRouter& router = *new SessionRouter();

// The calling thread's nesting of deferrals and the lines it keeps meanwhile.
thread_local int deferDepth = 0;
thread_local juce::StringArray* deferredLines = nullptr;

/** Another logger's logMessage is protected; its member pointer, taken through a class derived
    from Logger, may be called on any logger. */
struct Forwarder : juce::Logger
{
    static void to(juce::Logger& target, const juce::String& message) { (target.*(&Forwarder::logMessage))(message); }
};

/** Where a line that is not kept goes: the session log, or the logger the router stands in for.
    A line that picked the router up just before it stepped down goes where lines go now. */
juce::Logger* destinationLocked()
{
    auto* const current = juce::Logger::getCurrentLogger();
    if (current != &router)
        return current;
    return standingIn ? standingInFor : sessionLogger.get();
}

void SessionRouter::logMessage(const juce::String& message)
{
    if (deferDepth > 0 && deferredLines != nullptr)
    {
        deferredLines->add(message);
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (auto* const destination = destinationLocked())
        Forwarder::to(*destination, message);
    else
        juce::Logger::outputDebugString(message); // as juce::Logger does without a logger
}
} // namespace

juce::File SessionLog::getFile()
{
    return juce::FileLogger::getSystemLogFileFolder().getChildFile("Kordo_Logs").getChildFile("Kordo_Session.log");
}

SessionLog::Handle::Handle()
{
    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (instances++ > 0)
        return;

    sessionLogger = std::make_unique<SessionLogFile>(getFile(), "Varn Amp Session Log");
    // The router serves the session log from now on, also where it stood in for a deferral.
    standingIn = false;
    standingInFor = nullptr;
    if (juce::Logger::getCurrentLogger() != &router)
        juce::Logger::setCurrentLogger(&router);

    sessionLogger->logMessage(dashLine);
    sessionLogger->logMessage("Varn Amp v1.0.5 Commercial Release" + juce::String(" - Session Started: ")
                              + juce::Time::getCurrentTime().toString(true, true, true, false));
    sessionLogger->logMessage(dashLine);
}

SessionLog::Handle::~Handle()
{
    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (--instances > 0)
        return;

    // Only the session's own router steps down: a logger a host or another library installed
    // since stays. A thread still deferring keeps the router as its stand-in over no logger.
    if (juce::Logger::getCurrentLogger() == &router && ! standingIn)
    {
        if (deferringThreads > 0)
        {
            standingIn = true;
            standingInFor = nullptr;
        }
        else
        {
            juce::Logger::setCurrentLogger(nullptr);
        }
    }
    sessionLogger.reset();
}

void SessionLog::beginDeferring()
{
    if (deferDepth++ > 0)
        return;
    deferredLines = new juce::StringArray();

    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    ++deferringThreads;
    // While the session log is open the router is current already, and nothing is swapped.
    auto* const current = juce::Logger::getCurrentLogger();
    if (current != &router)
    {
        standingIn = true;
        standingInFor = current;
        juce::Logger::setCurrentLogger(&router);
    }
}

void SessionLog::endDeferring()
{
    if (--deferDepth > 0)
        return;
    const std::unique_ptr<juce::StringArray> lines(deferredLines);
    deferredLines = nullptr;
    {
        const std::lock_guard<std::recursive_mutex> lock(loggingLock);
        if (--deferringThreads == 0 && standingIn)
        {
            if (juce::Logger::getCurrentLogger() == &router)
                juce::Logger::setCurrentLogger(standingInFor);
            standingIn = false;
            standingInFor = nullptr;
        }
    }
    for (const auto& line : *lines)
        juce::Logger::writeToLog(line);
}
