#include "processor/SessionLog.h"

#include <memory>
#include <mutex>

namespace
{
const juce::String dashLine("--------------------------------------------------");

/** Stands in for the current logger while any thread defers its lines: that thread's lines are
    kept, every other thread's go on to the logger that was current before. */
class DeferringLogger final : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override;
};

// All of it changes under loggingLock (recursive: a logger may itself log while it writes).
std::recursive_mutex loggingLock;
int instances = 0;
std::unique_ptr<juce::FileLogger> sessionLogger;
int deferringThreads = 0;
juce::Logger* underlying = nullptr; // the logger lines go to while the deferring one stands in
DeferringLogger deferringLogger;

// The calling thread's nesting of deferrals and the lines it keeps meanwhile.
thread_local int deferDepth = 0;
thread_local juce::StringArray* deferredLines = nullptr;

/** Another logger's logMessage is protected; its member pointer, taken through a class derived
    from Logger, may be called on any logger. */
struct Forwarder : juce::Logger
{
    static void to(juce::Logger& target, const juce::String& message) { (target.*(&Forwarder::logMessage))(message); }
};

void DeferringLogger::logMessage(const juce::String& message)
{
    if (deferDepth > 0 && deferredLines != nullptr)
    {
        deferredLines->add(message);
        return;
    }
    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (underlying != nullptr)
        Forwarder::to(*underlying, message);
    else
        juce::Logger::outputDebugString(message); // as juce::Logger does without a logger
}

/** Makes `logger` the one lines reach: current, or behind the deferring stand-in. */
void installLocked(juce::Logger* logger)
{
    if (deferringThreads > 0)
        underlying = logger;
    else
        juce::Logger::setCurrentLogger(logger);
}

juce::Logger* installedLocked()
{
    return deferringThreads > 0 ? underlying : juce::Logger::getCurrentLogger();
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

    const auto logFile = getFile();
    // A folder that cannot be made leaves the logger writing nowhere; the rig still works.
    logFile.getParentDirectory().createDirectory();
    if (logFile.existsAsFile())
        logFile.deleteFile();

    sessionLogger = std::make_unique<juce::FileLogger>(logFile, "Varn Amp Session Log", 0);
    installLocked(sessionLogger.get());

    Forwarder::to(*sessionLogger, dashLine);
    Forwarder::to(*sessionLogger, "Varn Amp v1.0.5 Commercial Release" + juce::String(" - Session Started: ")
                                      + juce::Time::getCurrentTime().toString(true, true, true, false));
    Forwarder::to(*sessionLogger, dashLine);
}

SessionLog::Handle::~Handle()
{
    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (--instances > 0)
        return;

    // Only our own logger is taken away: one a host or another library installed since stays.
    if (installedLocked() == sessionLogger.get())
        installLocked(nullptr);
    sessionLogger.reset();
}

void SessionLog::beginDeferring()
{
    if (deferDepth++ > 0)
        return;
    deferredLines = new juce::StringArray();

    const std::lock_guard<std::recursive_mutex> lock(loggingLock);
    if (deferringThreads++ == 0)
    {
        underlying = juce::Logger::getCurrentLogger();
        juce::Logger::setCurrentLogger(&deferringLogger);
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
        if (--deferringThreads == 0)
        {
            if (juce::Logger::getCurrentLogger() == &deferringLogger)
                juce::Logger::setCurrentLogger(underlying);
            underlying = nullptr;
        }
    }
    for (const auto& line : *lines)
        juce::Logger::writeToLog(line);
}
