#include "support/StalledNameLookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>

#include <dlfcn.h>
#include <netdb.h>
#include <pthread.h>

namespace
{
struct StallState
{
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::string> owned;    // names of these tests: never handed to the C library
    std::set<std::string> stalled;  // names whose lookups wait
    std::set<std::string> reached;  // names a lookup has asked for while stalled
};

StallState& stallState()
{
    static StallState state;
    return state;
}

/** For a name of these tests: waits while it is stalled, without heeding cancellation; true
    then, so the lookup fails without asking the network. */
bool stallLookup(const char* name)
{
    auto& state = stallState();
    std::unique_lock lock(state.mutex);
    if (state.owned.count(name) == 0)
        return false;
    if (state.stalled.count(name) == 0)
        return true;

    int previous = 0;
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &previous);
    state.reached.insert(name);
    state.changed.notify_all();
    state.changed.wait(lock, [&] { return state.stalled.count(name) == 0; });
    pthread_setcancelstate(previous, nullptr);
    return true;
}

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
} // namespace

// The tests compile with hidden visibility, as the library does: a definition that takes the C
// library's place for the whole process, shared libraries included, must be exported to do so.
#pragma GCC visibility push(default)
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result)
{
    if (node != nullptr && stallLookup(node))
        return EAI_NONAME;

    static const auto real = reinterpret_cast<GetAddrInfo>(dlsym(RTLD_NEXT, "getaddrinfo"));
    if (real == nullptr)
        return EAI_FAIL;
    return real(node, service, hints, result);
}
#pragma GCC visibility pop

namespace varn::test
{
StalledNameLookup::StalledNameLookup(std::string hostName) : host(std::move(hostName))
{
    auto& state = stallState();
    const std::lock_guard lock(state.mutex);
    state.owned.insert(host);
    state.stalled.insert(host);
    state.reached.erase(host);
}

StalledNameLookup::~StalledNameLookup()
{
    release();
}

bool StalledNameLookup::waitUntilReached(int timeoutMs) const
{
    auto& state = stallState();
    std::unique_lock lock(state.mutex);
    return state.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return state.reached.count(host) != 0; });
}

void StalledNameLookup::release()
{
    auto& state = stallState();
    {
        const std::lock_guard lock(state.mutex);
        state.stalled.erase(host);
    }
    state.changed.notify_all();
}
} // namespace varn::test
