/*
 * Runs a scripted HTTP server on the loopback address. One thread accepts connections and gives
 * each a thread of its own, which reads a single request, records it, plays the reply scripted for
 * its path and closes. The mutex guards the scripts, the recorded requests and deliveries and the
 * list of threads, while two atomic flags, polled by the loops, end the server and release held
 * replies. A request is recorded before its reply starts and a delivery after its writing ends,
 * and both wake the same condition variable. A script has to be set before its request has been
 * read, or the 404 reply is taken.
 */
#include "support/LoopbackHttpServer.h"

#include <sys/socket.h>

#include <cerrno>

#include <algorithm>
#include <chrono>

namespace VarnTest
{
namespace
{
// Bounds how long a waiting loop takes to notice that the server is stopping.
constexpr int pollMs = 20;

juce::String reasonPhrase(int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 302: return "Found";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

/** Writes the bytes, as many as the connection takes; never raises SIGPIPE when the client has
    gone (a client that stops reading a large answer closes its end). Returns the count written. */
size_t writeBytes(juce::StreamingSocket& connection, const char* data, size_t size)
{
    size_t written = 0;
    while (written < size)
    {
        const auto sent = ::send(connection.getRawSocketHandle(), data + written, size - written, MSG_NOSIGNAL);
        if (sent > 0)
        {
            written += (size_t) sent;
            continue;
        }
        // The accepted socket does not block: a full send buffer waits until the client reads.
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            && connection.waitUntilReady(false, 5000) == 1)
            continue;
        // Reached when the client is gone or has made no room for five seconds; the short count
        // tells the caller so.
        break;
    }
    return written;
}

bool writeAll(juce::StreamingSocket& connection, const juce::String& text)
{
    const auto size = text.getNumBytesAsUTF8();
    return writeBytes(connection, text.toRawUTF8(), size) == size;
}

// The announced length is the whole body's even when less will be sent, which is how a client can
// tell that a body was cut off.
juce::String statusAndHeaders(const LoopbackHttpServer::Reply& reply, size_t bodyBytes)
{
    juce::String head;
    head << "HTTP/1.1 " << reply.status << " " << reasonPhrase(reply.status) << "\r\n"
         << "Content-Type: application/json\r\n"
         << "Content-Length: " << (juce::int64) bodyBytes << "\r\n"
         << "Connection: close\r\n";
    for (const auto& line : reply.extraHeaders)
        head << line << "\r\n";
    return head << "\r\n";
}
} // namespace

juce::String LoopbackHttpServer::Request::header(const juce::String& name) const
{
    for (const auto& [headerName, value] : headers)
        if (headerName.equalsIgnoreCase(name))
            return value;
    return {};
}

// Tells an absent header from one present with an empty value, which header() cannot.
bool LoopbackHttpServer::Request::hasHeader(const juce::String& name) const
{
    for (const auto& entry : headers)
        if (entry.first.equalsIgnoreCase(name))
            return true;
    return false;
}

juce::StringArray LoopbackHttpServer::Request::headerLines() const
{
    juce::StringArray lines;
    for (const auto& [name, value] : headers)
        lines.add(name + ": " + value);
    return lines;
}

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system pick a free port, so servers running side by side do not collide.
    if (listener.createListener(0, "127.0.0.1"))
        boundPort = listener.getBoundPort();
    // Started in the constructor's body, when every member the thread uses has been constructed,
    // including those declared after it.
    acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    // Joined before the list is taken below, so no connection thread can be added afterwards.
    acceptThread.join();
    listener.close();

    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex);
        // The threads are joined outside the lock, because one still running may need the mutex to
        // record its request or delivery, and joining it with the mutex held would deadlock.
        threads.swap(connectionThreads);
    }
    for (auto& thread : threads)
        thread.join();
}

juce::String LoopbackHttpServer::root() const
{
    return "http://127.0.0.1:" + juce::String(boundPort);
}

void LoopbackHttpServer::script(const juce::String& path, Reply reply)
{
    const std::lock_guard lock(mutex);
    replies[path] = std::move(reply);
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const
{
    const std::lock_guard lock(mutex);
    return received;
}

std::vector<LoopbackHttpServer::Delivery> LoopbackHttpServer::deliveries() const
{
    const std::lock_guard lock(mutex);
    return delivered;
}

bool LoopbackHttpServer::waitForDeliveries(size_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex);
    return requestArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return delivered.size() >= count; });
}

void LoopbackHttpServer::recordDelivery(Delivery delivery)
{
    // Stamped before the lock is taken, so waiting for the mutex does not count as writing time.
    delivery.finishedAt = juce::Time::getMillisecondCounterHiRes();
    {
        const std::lock_guard lock(mutex);
        delivered.push_back(std::move(delivery));
    }
    // Waiters for requests and for deliveries sleep on the same condition variable, so all are
    // woken and each checks its own count again.
    requestArrived.notify_all();
}

bool LoopbackHttpServer::waitForRequests(size_t count, int timeoutMs) const
{
    std::unique_lock lock(mutex);
    return requestArrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return received.size() >= count; });
}

int LoopbackHttpServer::refusedPort()
{
    juce::StreamingSocket socket;
    if (! socket.createListener(0, "127.0.0.1"))
        return 0;
    // Read while the socket is open, since a closed one has no port to report.
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

void LoopbackHttpServer::acceptLoop()
{
    while (! stopping)
    {
        // The timed wait comes first because waitForNextConnection() blocks, and a thread blocked
        // there would not see the stop flag.
        if (listener.waitUntilReady(true, pollMs) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
        if (connection == nullptr)
            continue;

        const std::lock_guard lock(mutex);
        // The thread's callable owns the socket, so it outlives serve(). Finished threads stay in
        // the list until the destructor joins them.
        connectionThreads.emplace_back([this, socket = std::shared_ptr<juce::StreamingSocket>(std::move(connection))] {
            serve(*socket);
        });
    }
}

void LoopbackHttpServer::serve(juce::StreamingSocket& connection)
{
    Request request;
    if (! readRequest(connection, request))
        return;

    // Copied before the request is recorded, so a test that has waited for the request can script
    // the path anew without changing this answer.
    const auto reply = replyFor(request.path);
    {
        const std::lock_guard lock(mutex);
        received.push_back(request);
    }
    requestArrived.notify_all();

    // The delay is counted in whole polls: 50 ms takes three sleeps of 20 ms, so at least 60 ms.
    for (auto waited = 0; waited < reply.delayMs && ! stopping; waited += pollMs)
        juce::Thread::sleep(pollMs);
    while (reply.held && ! heldReleased && ! stopping)
        juce::Thread::sleep(pollMs);

    const auto* body = reply.body.toRawUTF8();
    const auto bodyBytes = reply.body.getNumBytesAsUTF8();
    // The start time is taken after the delay and the hold, so neither counts towards the
    // delivery.
    Delivery delivery { request.path, bodyBytes, 0, false, juce::Time::getMillisecondCounterHiRes(), 0.0 };

    switch (reply.kind)
    {
        case Reply::Kind::answer:
            if (writeAll(connection, statusAndHeaders(reply, bodyBytes)))
                delivery.bodyBytesWritten = writeBytes(connection, body, bodyBytes);
            delivery.complete = delivery.bodyBytesWritten == bodyBytes;
            recordDelivery(delivery);
            break;
        case Reply::Kind::cutOff:
            // A count beyond the body's length is capped to it. The delivery stays marked
            // incomplete either way.
            if (writeAll(connection, statusAndHeaders(reply, bodyBytes)))
                delivery.bodyBytesWritten = writeBytes(connection, body, std::min(reply.bodyBytesSent, bodyBytes));
            recordDelivery(delivery);
            break;
        case Reply::Kind::trickle:
        {
            if (! writeAll(connection, statusAndHeaders(reply, bodyBytes)))
                break;
            // A few bytes every 50 ms at the given pace, until the body is out or the client hung up.
            constexpr int tickMs = 50;
            // At 1000 bytes per second this is 50 bytes a tick. At 10 the division gives 0, which
            // is raised to 1 so that the body still advances.
            const auto perTick = (size_t) std::max(1, reply.bytesPerSecond * tickMs / 1000);
            while (! stopping && delivery.bodyBytesWritten < bodyBytes)
            {
                const auto piece = std::min(perTick, bodyBytes - delivery.bodyBytesWritten);
                const auto written = writeBytes(connection, body + delivery.bodyBytesWritten, piece);
                delivery.bodyBytesWritten += written;
                if (written < piece)
                    break;
                juce::Thread::sleep(tickMs);
            }
            delivery.complete = delivery.bodyBytesWritten == bodyBytes;
            recordDelivery(delivery);
            break;
        }
        case Reply::Kind::silence:
            // Hold the request until the server stops or the client gives up.
            while (! stopping)
            {
                const auto ready = connection.waitUntilReady(true, pollMs);
                char byte = 0;
                // Reading is how a client's close shows: the socket turns ready and the read
                // returns nothing. Bytes that do arrive are dropped.
                if (ready < 0 || (ready == 1 && connection.read(&byte, 1, false) <= 0))
                    break;
            }
            break;
        case Reply::Kind::closeUnanswered:
            break;
    }

    // A graceful end: the answer's last bytes are sent before the end of the stream, and the
    // client's own close is awaited, so no reset overtakes what the client has yet to read.
    ::shutdown(connection.getRawSocketHandle(), SHUT_WR);
    // At most 250 turns, so a client that keeps its end open cannot hold the thread for good.
    for (int waited = 0; waited < 5000 && ! stopping; waited += pollMs)
    {
        const auto ready = connection.waitUntilReady(true, pollMs);
        char buffer[256];
        if (ready < 0 || (ready == 1 && connection.read(buffer, (int) sizeof(buffer), false) <= 0))
            break;
    }
    connection.close();
}

bool LoopbackHttpServer::readRequest(juce::StreamingSocket& connection, Request& request)
{
    std::string data;
    char buffer[4096];

    const auto readMore = [&] {
        while (! stopping)
        {
            const auto ready = connection.waitUntilReady(true, pollMs);
            if (ready < 0)
                return false;
            if (ready == 0)
                continue;
            // Takes whatever has arrived instead of waiting for a full buffer, which a short
            // request would never fill.
            const auto count = connection.read(buffer, (int) sizeof(buffer), false);
            if (count <= 0)
                return false;
            data.append(buffer, (size_t) count);
            return true;
        }
        return false;
    };

    // The whole text is searched after each read, so a blank line split between two reads is still
    // found.
    while (data.find("\r\n\r\n") == std::string::npos)
        if (! readMore())
            return false;

    const auto headerEnd = data.find("\r\n\r\n");
    auto lines = juce::StringArray::fromTokens(juce::String::fromUTF8(data.data(), (int) headerEnd), "\r\n", {});
    lines.removeEmptyStrings();
    if (lines.isEmpty())
        return false;

    const auto requestLine = juce::StringArray::fromTokens(lines[0], " ", {});
    request.method = requestLine[0];
    // A target of "/a?b=1" gives the path "/a" and the query "b=1"; scripts are matched on the
    // path alone.
    request.path = requestLine[1].upToFirstOccurrenceOf("?", false, false);
    request.query = requestLine[1].fromFirstOccurrenceOf("?", false, false);
    for (int i = 1; i < lines.size(); ++i)
        request.headers.emplace_back(lines[i].upToFirstOccurrenceOf(":", false, false).trim(),
                                     lines[i].fromFirstOccurrenceOf(":", false, false).trim());

    // Such a client holds its body back until it gets this interim answer, so it must go out
    // before the body is awaited.
    if (request.header("Expect").equalsIgnoreCase("100-continue"))
        writeAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");

    const auto bodyLength = (size_t) request.header("Content-Length").getIntValue();
    // The first reads may already hold part of the body. With the headers ending at byte 100 and a
    // length of 50, reading goes on until 154 bytes are in, four of them the blank line's.
    while (data.size() - (headerEnd + 4) < bodyLength)
        if (! readMore())
            return false;

    request.body = juce::String::fromUTF8(data.data() + headerEnd + 4, (int) bodyLength);
    return true;
}

LoopbackHttpServer::Reply LoopbackHttpServer::replyFor(const juce::String& path) const
{
    const std::lock_guard lock(mutex);
    if (const auto it = replies.find(path); it != replies.end())
        return it->second;
    return Reply::json(404, R"({"error":"no reply scripted for this path"})");
}
} // namespace VarnTest
