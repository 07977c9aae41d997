#include "support/LoopbackHttpServer.h"

#include <chrono>

namespace VarnTest
{
namespace
{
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

bool writeAll(juce::StreamingSocket& connection, const juce::String& text)
{
    const auto* data = text.toRawUTF8();
    const auto size = (int) text.getNumBytesAsUTF8();
    return connection.write(data, size) == size;
}
} // namespace

juce::String LoopbackHttpServer::Request::header(const juce::String& name) const
{
    for (const auto& [headerName, value] : headers)
        if (headerName.equalsIgnoreCase(name))
            return value;
    return {};
}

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
    if (listener.createListener(0, "127.0.0.1"))
        boundPort = listener.getBoundPort();
    acceptThread = std::thread([this] { acceptLoop(); });
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    stopping = true;
    acceptThread.join();
    listener.close();

    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex);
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
    const auto port = socket.getBoundPort();
    socket.close();
    return port;
}

void LoopbackHttpServer::acceptLoop()
{
    while (! stopping)
    {
        if (listener.waitUntilReady(true, pollMs) != 1)
            continue;

        std::unique_ptr<juce::StreamingSocket> connection(listener.waitForNextConnection());
        if (connection == nullptr)
            continue;

        const std::lock_guard lock(mutex);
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

    const auto reply = replyFor(request.path);
    {
        const std::lock_guard lock(mutex);
        received.push_back(request);
    }
    requestArrived.notify_all();

    for (auto waited = 0; waited < reply.delayMs && ! stopping; waited += pollMs)
        juce::Thread::sleep(pollMs);

    switch (reply.kind)
    {
        case Reply::Kind::answer:
        {
            juce::String response;
            response << "HTTP/1.1 " << reply.status << " " << reasonPhrase(reply.status) << "\r\n"
                     << "Content-Type: application/json\r\n"
                     << "Content-Length: " << (int) reply.body.getNumBytesAsUTF8() << "\r\n"
                     << "Connection: close\r\n";
            for (const auto& line : reply.extraHeaders)
                response << line << "\r\n";
            response << "\r\n" << reply.body;
            writeAll(connection, response);
            break;
        }
        case Reply::Kind::silence:
            // Hold the request until the server stops or the client gives up.
            while (! stopping)
            {
                const auto ready = connection.waitUntilReady(true, pollMs);
                char byte = 0;
                if (ready < 0 || (ready == 1 && connection.read(&byte, 1, false) <= 0))
                    break;
            }
            break;
        case Reply::Kind::closeUnanswered:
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
            const auto count = connection.read(buffer, (int) sizeof(buffer), false);
            if (count <= 0)
                return false;
            data.append(buffer, (size_t) count);
            return true;
        }
        return false;
    };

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
    request.path = requestLine[1].upToFirstOccurrenceOf("?", false, false);
    request.query = requestLine[1].fromFirstOccurrenceOf("?", false, false);
    for (int i = 1; i < lines.size(); ++i)
        request.headers.emplace_back(lines[i].upToFirstOccurrenceOf(":", false, false).trim(),
                                     lines[i].fromFirstOccurrenceOf(":", false, false).trim());

    if (request.header("Expect").equalsIgnoreCase("100-continue"))
        writeAll(connection, "HTTP/1.1 100 Continue\r\n\r\n");

    const auto bodyLength = (size_t) request.header("Content-Length").getIntValue();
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
