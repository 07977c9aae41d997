#include "assistant/NetworkClient.h"

#include "assistant/ProviderRequests.h"
#include "services/KeepCodeLoaded.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace Kordo::AI
{
using namespace ProviderRequests;

/** One request's thread and the stream it is reading. The client only ever marks a worker
    aborted (a flag under the mutex, and a wake-up): ending the stream is left to the request's
    guard thread, because the network library may block there until a name lookup returns,
    which must never hold up the message thread. Every cancel of the stream and every look of
    ours at its error state happens under streamMutex, so the two never meet. The stream's own
    read() looks at that state too, unlocked, and must run while a cancel may come: the
    framework's cancel is made to end a blocking read (tests/tsan.supp says why that is safe). */
struct NetworkClient::Worker
{
    std::thread thread;
    std::mutex mutex; // guards the flags below
    std::condition_variable changed;
    bool aborted = false;
    bool deadlinePassed = false; // the guard ended the stream
    bool finished = false;

    std::mutex streamMutex;
    juce::WebInputStream* stream = nullptr; // the worker's own stream while it is open

    /** Never waits for the network: the guard thread ends an open stream. */
    void abort()
    {
        {
            const std::lock_guard lock(mutex);
            aborted = true;
        }
        changed.notify_all();
    }

    bool isAborted()
    {
        const std::lock_guard lock(mutex);
        return aborted;
    }

    // Under the lock, so an abort either comes first and nothing is posted, or comes after and
    // the posted result meets the client's cleared alive flag.
    void post(std::function<void()> deliver)
    {
        const std::lock_guard lock(mutex);
        if (! aborted)
            juce::MessageManager::callAsync(std::move(deliver));
    }

    void markFinished()
    {
        {
            const std::lock_guard lock(mutex);
            finished = true;
        }
        changed.notify_all();
    }

    bool isFinished()
    {
        const std::lock_guard lock(mutex);
        return finished;
    }
};

namespace
{
// The most of an answer that is read. A chat reply the model may write (8192 or 16384 tokens)
// is well under 100 KB, a model list under 100 KB; beyond this the client stops reading, so an
// answer of any size costs at most this much memory and parsing.
constexpr size_t maxAnswerBytes = 2 * 1024 * 1024;
constexpr int readChunkBytes = 64 * 1024;

double now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

struct Exchange
{
    bool opened = false;
    bool timedOut = false; // the whole request did not finish within its time-out
    bool tooLarge = false; // reading stopped at maxAnswerBytes
    bool broken = false;   // the stream ended in an error before the answer was complete
    int status = 0;
    juce::String text;
    double startedAt = 0.0;
    double openedAt = 0.0;
};

std::atomic<int> workersRunning { 0 };

/** Ends the worker's stream when the deadline passes before the exchange is over (curl's own
    limits bound only the connection and a stalled transfer, not a server that keeps trickling),
    or as soon as the client aborts the worker. */
class StreamGuard
{
public:
    StreamGuard(NetworkClient::Worker& workerToGuard, int timeoutMs) : worker(workerToGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        try
        {
            guard = std::thread([this, deadline] {
                {
                    std::unique_lock lock(worker.mutex);
                    worker.changed.wait_until(lock, deadline, [this] { return exchangeOver || worker.aborted; });
                    if (exchangeOver)
                        return;
                    worker.deadlinePassed = ! worker.aborted;
                }
                // Outside the flags' lock: this may wait for a name lookup to return.
                const std::lock_guard streamLock(worker.streamMutex);
                if (worker.stream != nullptr)
                    worker.stream->cancel();
            });
        }
        catch (const std::system_error&)
        {
            // Out of threads: curl's own time-outs still end a silent server.
        }
    }

    ~StreamGuard()
    {
        {
            const std::lock_guard lock(worker.mutex);
            exchangeOver = true;
        }
        worker.changed.notify_all();
        if (guard.joinable())
            guard.join();
    }

    StreamGuard(const StreamGuard&) = delete;
    StreamGuard& operator=(const StreamGuard&) = delete;

private:
    NetworkClient::Worker& worker;
    bool exchangeOver = false; // under the worker's mutex
    std::thread guard;
};

/** Reads the answer up to maxAnswerBytes (one byte more tells that it went on). */
std::string readBounded(juce::WebInputStream& stream, bool& tooLarge)
{
    std::string body;
    juce::HeapBlock<char> buffer(readChunkBytes);
    while (body.size() <= maxAnswerBytes)
    {
        const auto wanted = (int) std::min<size_t>(readChunkBytes, maxAnswerBytes + 1 - body.size());
        const auto got = stream.read(buffer.get(), wanted);
        if (got <= 0)
            break;
        body.append(buffer.get(), (size_t) got);
    }
    tooLarge = body.size() > maxAnswerBytes;
    return body;
}

/** Opens the request, and unless the worker is aborted (or, for a chat, cancelled) by then,
    reads the status and the answer; the whole exchange ends at timeoutMs. */
Exchange exchange(NetworkClient::Worker& worker, const HttpRequest& request, int timeoutMs,
                  const std::atomic<bool>* cancelFlag = nullptr)
{
    Exchange result;
    result.startedAt = now();
    if (request.url.isEmpty())
    {
        result.openedAt = result.startedAt;
        return result;
    }

    // Not parsed again: curl gets the address exactly as it was checked.
    auto url = juce::URL::createWithoutParsing(request.fullUrl());
    if (request.body.isNotEmpty())
        url = url.withPOSTData(request.body);

    juce::WebInputStream stream(url, false);
    // No redirects: curl would carry the key headers to wherever the answer points.
    stream.withExtraHeaders(request.headers).withConnectionTimeout(timeoutMs).withNumRedirectsToFollow(0);
    if (worker.isAborted())
        return result;
    {
        const std::lock_guard lock(worker.streamMutex);
        worker.stream = &stream;
    }

    {
        const StreamGuard guard(worker, timeoutMs);
        result.startedAt = now();
        const auto connected = stream.connect(nullptr);
        result.openedAt = now();

        const auto cancelled = [&] { return cancelFlag != nullptr && cancelFlag->load(); };
        {
            const std::lock_guard lock(worker.streamMutex);
            // Curl's connect reports success on a refused or silent connection; the error tells.
            // An error after a status line is an answer cut off, told apart below.
            result.status = connected ? stream.getStatusCode() : 0;
            result.opened = connected && (! stream.isError() || result.status > 0);
        }
        result.opened = result.opened && ! worker.isAborted();

        if (result.opened && ! cancelled())
        {
            const auto body = readBounded(stream, result.tooLarge);
            result.text = juce::String::fromUTF8(body.data(), (int) body.size());
        }
    }

    {
        const std::lock_guard lock(worker.mutex);
        result.timedOut = worker.deadlinePassed;
    }
    const std::lock_guard lock(worker.streamMutex);
    // A transfer cut off by the server or the network leaves curl's error set; the text read
    // so far is not the answer.
    result.broken = result.opened && ! result.tooLarge && stream.isError();
    worker.stream = nullptr;
    return result;
}

// A chat's failures are worded to follow the chat page's own "AI Error: ", once.
juce::String timeoutText(int timeoutMs)
{
    return "The AI request exceeded the limit of " + juce::String(timeoutMs / 1000)
           + " seconds. You can increase the timeout limit in the AI Configuration menu.";
}

const juce::String tooLargeText { "The answer was too large: reading stopped at 2 MiB, and nothing was applied." };
const juce::String tooLargeListText { "The model list was too large: reading stopped at 2 MiB." };
const juce::String brokenText { "The connection broke off before the whole answer arrived." };
const juce::String noChatConnectionText { "No connection to the AI service. Check your connection or API key." };
const juce::String noConnectionText { "Network error. Verify connection / URL / API Key." };
juce::String listingTimeoutText(int timeoutMs)
{
    return "Timeout: no answer within " + juce::String(timeoutMs / 1000) + " seconds.";
}
const juce::String brokenListText { "Network error: the connection broke off before the whole list arrived." };
} // namespace

NetworkClient::NetworkClient() : NetworkClient(Endpoints {})
{
}

NetworkClient::NetworkClient(Endpoints endpointsToUse)
    : endpoints(std::move(endpointsToUse)), alive(std::make_shared<std::atomic<bool>>(true))
{
}

NetworkClient::~NetworkClient()
{
    alive->store(false);
    if (latestCancelFlag != nullptr)
        latestCancelFlag->exchange(true);

    // Nothing here waits for the network: each worker's guard ends its stream, and a worker
    // stuck in a name lookup no one can interrupt finishes alone later. It touches only its own
    // copies and can post nothing any more, but it runs this module's code, so a host that
    // unloads the plug-in right after destroying it must not unmap that code first.
    bool anyStillRunning = false;
    for (auto& worker : workers)
    {
        worker->abort();
        anyStillRunning = anyStillRunning || ! worker->isFinished();
    }
    if (anyStillRunning)
        VarnAmp::keepThisCodeLoaded();

    for (auto& worker : workers)
    {
        // A finished worker has only its own clean-up left to run.
        if (worker->isFinished())
            worker->thread.join();
        else
            worker->thread.detach();
    }
}

int NetworkClient::workersInFlight()
{
    return workersRunning.load();
}

void NetworkClient::startWorker(std::function<void(Worker&)> job, std::shared_ptr<Worker> worker)
{
    reapFinishedWorkers();
    if (worker == nullptr)
        worker = std::make_shared<Worker>();

    workersRunning.fetch_add(1);
    try
    {
        worker->thread = std::thread([worker, job = std::move(job)] {
            job(*worker);
            worker->markFinished();
            workersRunning.fetch_sub(1);
        });
    }
    catch (const std::system_error&)
    {
        // Out of threads: the request is dropped rather than thrown into the host.
        workersRunning.fetch_sub(1);
        return;
    }
    workers.push_back(std::move(worker));
}

void NetworkClient::reapFinishedWorkers()
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        if ((*it)->isFinished())
        {
            (*it)->thread.join();
            it = workers.erase(it);
        }
        else
        {
            ++it;
        }
    }
}

void NetworkClient::sendChatCommand(const Config& config, const juce::String& systemText,
                                    const std::vector<ChatMessage>& history, TextCallback callback)
{
    // The previous request keeps its own flag and still delivers its result.
    latestCancelFlag = std::make_shared<std::atomic<bool>>(false);
    latestChatWorker = std::make_shared<Worker>();

    auto request = chatRequest(config, endpoints, systemText, history);
    startWorker([request = std::move(request), config, flag = latestCancelFlag, alive = alive,
                 callback = std::move(callback)](Worker& worker) {
        auto deliver = [&](juce::String text, bool success) {
            worker.post([flag, alive, callback, text = std::move(text), success] {
                if (alive->load() && ! flag->load() && callback)
                    callback(text, success);
            });
        };

        if (request.refusal.isNotEmpty())
            return deliver(providerName(config.provider) + ": " + request.refusal, false);

        const auto result = exchange(worker, request, config.timeoutMs, flag.get());
        if (flag->load() || worker.isAborted())
            return;

        if (result.timedOut)
            return deliver(timeoutText(config.timeoutMs), false);
        if (! result.opened)
        {
            const auto timedOut = result.openedAt - result.startedAt >= config.timeoutMs - 1000;
            return deliver(timedOut ? timeoutText(config.timeoutMs) : noChatConnectionText, false);
        }
        if (result.tooLarge)
            return deliver(tooLargeText, false);
        if (result.broken)
            return deliver(brokenText, false);

        const auto outcome = readChatAnswer(config.provider, result.status, juce::JSON::parse(result.text));
        deliver(outcome.text, outcome.success);
    },
                latestChatWorker);
}

void NetworkClient::testConnection(const Config& config, TextCallback callback)
{
    const auto startedAt = now();
    auto request = testRequest(config, endpoints);
    startWorker([request = std::move(request), timeoutMs = endpoints.listingTimeoutMs, startedAt, alive = alive,
                 callback = std::move(callback)](Worker& worker) {
        auto deliver = [&](juce::String text, bool success) {
            worker.post([alive, callback, text = std::move(text), success] {
                if (alive->load() && callback)
                    callback(text, success);
            });
        };

        if (request.refusal.isNotEmpty())
            return deliver("Error: " + request.refusal, false);

        const auto result = exchange(worker, request, timeoutMs);
        if (! result.opened || result.timedOut || result.broken)
            return deliver(noConnectionText, false);

        if (result.status == 200)
            return deliver("OK (" + juce::String((juce::int64) (result.openedAt - startedAt)) + " ms)", true);

        if (result.tooLarge)
            return deliver("Error: " + tooLargeText, false);
        deliver("Error: " + errorDetail(juce::JSON::parse(result.text), result.status), false);
    });
}

void NetworkClient::fetchAvailableModels(const Config& config, ModelListCallback callback)
{
    auto post = [alive = alive, callback](juce::StringArray models, bool success, juce::String problem = {}) {
        return [alive, callback, models = std::move(models), success, problem = std::move(problem)] {
            if (alive->load() && callback)
                callback(models, success, problem);
        };
    };

    if (config.provider == Anthropic)
    {
        // Even the fixed list arrives later, as every other listing does.
        juce::MessageManager::callAsync(post(anthropicModels(), true));
        return;
    }

    auto request = modelListRequest(config, endpoints);
    startWorker([request = std::move(request), timeoutMs = endpoints.listingTimeoutMs, provider = config.provider,
                 post](Worker& worker) {
        if (request.refusal.isNotEmpty())
            return worker.post(post({}, false, "Error: " + request.refusal));

        // Every failure says why, so the hub's status line can tell a wrong key from a stopped
        // server.
        const auto result = exchange(worker, request, timeoutMs);
        if (result.tooLarge)
            return worker.post(post({}, false, "Error: " + tooLargeListText));
        if (result.timedOut)
            return worker.post(post({}, false, listingTimeoutText(timeoutMs)));
        if (! result.opened)
            return worker.post(post({}, false, noConnectionText));
        if (result.broken)
            return worker.post(post({}, false, brokenListText));

        auto listing = readModelList(provider, result.status, result.text);
        worker.post(post(std::move(listing.models), listing.success, std::move(listing.problem)));
    });
}

void NetworkClient::cancel()
{
    if (latestCancelFlag == nullptr)
        return;
    latestCancelFlag->exchange(true);
    if (latestChatWorker != nullptr)
        latestChatWorker->abort();
}
} // namespace Kordo::AI
