#pragma once

// A name lookup that never answers, where the real network path waits for one: the C library's
// getaddrinfo, which curl's resolver thread calls. Every test binary carries an interposed
// getaddrinfo that hands other names to the C library and, for a host name a StalledNameLookup
// holds, blocks until that object releases it, then reports the name as unknown. The wait ignores
// thread cancellation, as a lookup stuck in the C library does, so whoever joins the resolver
// thread meanwhile waits as long as the lookup.

#include <string>

namespace varn::test
{
class StalledNameLookup
{
public:
    explicit StalledNameLookup(std::string hostName);
    /** Releases the lookups still waiting. */
    ~StalledNameLookup();

    StalledNameLookup(const StalledNameLookup&) = delete;
    StalledNameLookup& operator=(const StalledNameLookup&) = delete;

    /** Blocks until a lookup of the name has begun (true), or the time is up (false). */
    bool waitUntilReached(int timeoutMs = 60000) const;
    /** Lets the waiting lookups return; later lookups of the name fail at once. */
    void release();

private:
    std::string host;
};
} // namespace varn::test
