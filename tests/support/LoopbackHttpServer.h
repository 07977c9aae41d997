#pragma once

// A small HTTP/1.1 server on 127.0.0.1 that stands in for a web service in tests: it records
// every request (method, path, query, headers in arrival order, body) and answers each path
// from a script (a status and body, silence, a connection closed without an answer, a body
// trickled a few bytes at a time, or a body cut off before its announced length). A proxy sees
// requests whose target is a whole address; those are recorded with that address as the path.
#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace VarnTest
{
class LoopbackHttpServer
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;  // without the query
        juce::String query; // without the "?"
        std::vector<std::pair<juce::String, juce::String>> headers;
        juce::String body;

        /** The value of the first header of that name (any case); empty when absent. */
        juce::String header(const juce::String& name) const;
        bool hasHeader(const juce::String& name) const;
        /** The header lines in arrival order, as "Name: value". */
        juce::StringArray headerLines() const;
    };

    struct Reply
    {
        enum class Kind
        {
            answer,
            silence,      // keeps the connection open and never answers
            closeUnanswered,
            trickle,      // the status line and headers at once, then the body at bytesPerSecond
            cutOff        // announces the whole body's length, sends bodyBytesSent of it and closes
        };

        Kind kind = Kind::answer;
        int status = 200;
        juce::String body;
        juce::StringArray extraHeaders; // "Name: value"
        int delayMs = 0;                 // an answer held this long
        bool held = false;               // an answer held until releaseHeld(), so a test can act while it is on its way
        int bytesPerSecond = 0;
        size_t bodyBytesSent = 0;

        static Reply json(int status, juce::String body) { return { Kind::answer, status, std::move(body), {} }; }
        static Reply silence() { return { Kind::silence, 0, {}, {} }; }
        static Reply closeUnanswered() { return { Kind::closeUnanswered, 0, {}, {} }; }
        static Reply trickle(int status, juce::String body, int bytesPerSecond)
        {
            Reply reply { Kind::trickle, status, std::move(body), {} };
            reply.bytesPerSecond = bytesPerSecond;
            return reply;
        }
        static Reply cutOff(int status, juce::String body, size_t bytesSent)
        {
            Reply reply { Kind::cutOff, status, std::move(body), {} };
            reply.bodyBytesSent = bytesSent;
            return reply;
        }

        Reply after(int milliseconds) const
        {
            auto delayed = *this;
            delayed.delayMs = milliseconds;
            return delayed;
        }

        /** This reply, sent only once the test calls releaseHeld(): what the test looks at while
            the answer is on its way stays so however slowly the test runs. */
        Reply heldBack() const
        {
            auto kept = *this;
            kept.held = true;
            return kept;
        }
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    int port() const noexcept { return boundPort; }
    /** "http://127.0.0.1:<port>", no trailing slash. */
    juce::String root() const;

    /** Sets the reply for a path; a path without a reply gets 404 with an "error" body. */
    void script(const juce::String& path, Reply reply);

    /** One answer as it went out: how much of the body the client took before the end. */
    struct Delivery
    {
        juce::String path;
        size_t bodyBytes = 0;        // the body's whole length
        size_t bodyBytesWritten = 0; // how much of it the connection accepted
        bool complete = false;       // all of it was written
        double startedAt = 0.0;      // juce::Time::getMillisecondCounterHiRes() when the answer began
        double finishedAt = 0.0;     // and when writing ended
    };

    std::vector<Request> requests() const;
    std::vector<Delivery> deliveries() const;
    /** Blocks until at least that many answers have been written (or given up); false after the time-out. */
    bool waitForDeliveries(size_t count, int timeoutMs = 60000) const;
    /** Blocks until at least that many requests have arrived; false after the time-out. */
    bool waitForRequests(size_t count, int timeoutMs = 60000) const;

    /** Lets every reply held back go out, now and from now on. */
    void releaseHeld() { heldReleased = true; }

    /** Ends every request the server holds silent and takes no new connection. */
    void stop() { stopping = true; }

    /** A port on 127.0.0.1 that was bound and closed again, so connecting to it is refused. */
    static int refusedPort();

private:
    void acceptLoop();
    void serve(juce::StreamingSocket& connection);
    void recordDelivery(Delivery delivery);
    bool readRequest(juce::StreamingSocket& connection, Request& request);
    Reply replyFor(const juce::String& path) const;

    juce::StreamingSocket listener;
    int boundPort = 0;
    std::atomic<bool> stopping { false }, heldReleased { false };
    std::thread acceptThread;

    mutable std::mutex mutex;
    mutable std::condition_variable requestArrived;
    std::map<juce::String, Reply> replies;
    std::vector<Request> received;
    std::vector<Delivery> delivered;
    std::vector<std::thread> connectionThreads;
};
} // namespace VarnTest
