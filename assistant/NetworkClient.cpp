#include "assistant/NetworkClient.h"

#include "assistant/ProviderRequests.h"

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

/** One request's thread and the stream it is reading, so the client can abort the stream from
    the message thread and join the thread, and a guard can end the stream at the request's
    deadline. Every cancel of the stream and every look at its error state happens under the
    mutex, so the two never meet. */
struct NetworkClient::Worker
{
    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    juce::WebInputStream* stream = nullptr; // the worker's own stream while it is open
    bool aborted = false;
    bool deadlinePassed = false; // the guard ended the stream
    bool finished = false;

    void abort()
    {
        const std::lock_guard lock(mutex);
        aborted = true;
        if (stream != nullptr)
            stream->cancel(); // frees a blocked connect or read within about a second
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

    bool waitUntilFinished(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock lock(mutex);
        return changed.wait_until(lock, deadline, [this] { return finished; });
    }
};

namespace
{
constexpr int listingTimeoutMs = 10000;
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

/** Ends the worker's stream when the deadline passes before the exchange is over: curl's own
    limits bound only the connection and a stalled transfer, not a server that keeps trickling. */
class DeadlineGuard
{
public:
    DeadlineGuard(NetworkClient::Worker& workerToGuard, int timeoutMs) : worker(workerToGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        try
        {
            guard = std::thread([this, deadline] {
                std::unique_lock lock(worker.mutex);
                if (worker.changed.wait_until(lock, deadline, [this] { return exchangeOver; }))
                    return;
                worker.deadlinePassed = true;
                if (worker.stream != nullptr)
                    worker.stream->cancel();
            });
        }
        catch (const std::system_error&)
        {
            // Out of threads: curl's own time-outs still end a silent server.
        }
    }

    ~DeadlineGuard()
    {
        {
            const std::lock_guard lock(worker.mutex);
            exchangeOver = true;
        }
        worker.changed.notify_all();
        if (guard.joinable())
            guard.join();
    }

    DeadlineGuard(const DeadlineGuard&) = delete;
    DeadlineGuard& operator=(const DeadlineGuard&) = delete;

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
    {
        const std::lock_guard lock(worker.mutex);
        if (worker.aborted)
            return result;
        worker.stream = &stream;
        worker.deadlinePassed = false;
    }

    {
        const DeadlineGuard guard(worker, timeoutMs);
        result.startedAt = now();
        const auto connected = stream.connect(nullptr);
        result.openedAt = now();

        const auto cancelled = [&] { return cancelFlag != nullptr && cancelFlag->load(); };
        {
            const std::lock_guard lock(worker.mutex);
            // Curl's connect reports success on a refused or silent connection; the error tells.
            // An error after a status line is an answer cut off, told apart below.
            result.status = connected ? stream.getStatusCode() : 0;
            result.opened = connected && ! worker.aborted && (! stream.isError() || result.status > 0);
        }

        if (result.opened && ! cancelled())
        {
            const auto body = readBounded(stream, result.tooLarge);
            result.text = juce::String::fromUTF8(body.data(), (int) body.size());
        }
    }

    const std::lock_guard lock(worker.mutex);
    result.timedOut = worker.deadlinePassed;
    // A transfer cut off by the server or the network leaves curl's error set; the text read
    // so far is not the answer.
    result.broken = result.opened && ! result.tooLarge && stream.isError();
    worker.stream = nullptr;
    return result;
}

juce::String timeoutText(int timeoutMs)
{
    return "Timeout error: The AI request exceeded the limit of " + juce::String(timeoutMs / 1000)
           + " seconds. You can increase the timeout limit in the AI Configuration menu.";
}

const juce::String tooLargeText { "The answer was too large: reading stopped at 2 MiB, and nothing was applied." };
const juce::String brokenText { "Network error: the connection broke off before the whole answer arrived." };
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

    for (auto& worker : workers)
        worker->abort();

    // An aborted stream lets go within about a second; a worker stuck beyond the limit (a name
    // lookup curl cannot interrupt) is left to finish alone: it touches only its own copies and
    // can post nothing any more.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (auto& worker : workers)
    {
        if (worker->waitUntilFinished(deadline))
            worker->thread.join();
        else
            worker->thread.detach();
    }
}

void NetworkClient::startWorker(std::function<void(Worker&)> job, std::shared_ptr<Worker> worker)
{
    reapFinishedWorkers();
    if (worker == nullptr)
        worker = std::make_shared<Worker>();

    try
    {
        worker->thread = std::thread([worker, job = std::move(job)] {
            job(*worker);
            worker->markFinished();
        });
    }
    catch (const std::system_error&)
    {
        // Out of threads: the request is dropped rather than thrown into the host.
        return;
    }
    workers.push_back(std::move(worker));
}

void NetworkClient::reapFinishedWorkers()
{
    for (auto it = workers.begin(); it != workers.end();)
    {
        bool finished = false;
        {
            const std::lock_guard lock((*it)->mutex);
            finished = (*it)->finished;
        }
        if (finished)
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
            return deliver(providerName(config.provider) + " Error: " + request.refusal, false);

        const auto result = exchange(worker, request, config.timeoutMs, flag.get());
        if (flag->load() || worker.isAborted())
            return;

        if (result.timedOut)
            return deliver(timeoutText(config.timeoutMs), false);
        if (! result.opened)
        {
            const auto timedOut = result.openedAt - result.startedAt >= config.timeoutMs - 1000;
            return deliver(timedOut ? timeoutText(config.timeoutMs) : "Network error. Check your connection or API key.", false);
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
    startWorker([request = std::move(request), startedAt, alive = alive, callback = std::move(callback)](Worker& worker) {
        auto deliver = [&](juce::String text, bool success) {
            worker.post([alive, callback, text = std::move(text), success] {
                if (alive->load() && callback)
                    callback(text, success);
            });
        };

        if (request.refusal.isNotEmpty())
            return deliver("Error: " + request.refusal, false);

        const auto result = exchange(worker, request, listingTimeoutMs);
        if (! result.opened || result.timedOut || result.broken)
            return deliver("Network error. Verify connection / URL / API Key.", false);

        if (result.status == 200)
            return deliver("OK (" + juce::String((juce::int64) (result.openedAt - startedAt)) + " ms)", true);

        if (result.tooLarge)
            return deliver("Error: " + tooLargeText, false);
        deliver("Error: " + errorDetail(juce::JSON::parse(result.text), result.status), false);
    });
}

void NetworkClient::fetchAvailableModels(const Config& config, ModelListCallback callback)
{
    auto post = [alive = alive, callback](juce::StringArray models, bool success) {
        return [alive, callback, models = std::move(models), success] {
            if (alive->load() && callback)
                callback(models, success);
        };
    };

    if (config.provider == Anthropic)
    {
        // Even the fixed list arrives later, as every other listing does.
        juce::MessageManager::callAsync(post(anthropicModels(), true));
        return;
    }

    auto request = modelListRequest(config, endpoints);
    startWorker([request = std::move(request), provider = config.provider, post](Worker& worker) {
        if (request.refusal.isNotEmpty())
            return worker.post(post({}, false));

        const auto result = exchange(worker, request, listingTimeoutMs);
        if (! result.opened || result.timedOut || result.broken || result.tooLarge)
            return worker.post(post({}, false));

        auto [models, success] = readModelList(provider, juce::JSON::parse(result.text));
        worker.post(post(std::move(models), success));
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
