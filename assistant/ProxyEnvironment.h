#pragma once

#include "assistant/ServiceAddress.h"

#include <functional>

namespace Kordo::AI
{
/** Which proxy the network layer (libcurl, which the framework's web streams use on Linux) takes
    from the environment for an address. curl offers the framework no switch to go direct, so
    the client asks this before it lets a key travel in plain text. The rules are curl's own:
    the "<scheme>_proxy" variable (for https also "HTTPS_PROXY"; never "HTTP_PROXY", which curl
    ignores), else "all_proxy" or "ALL_PROXY", unless "no_proxy" (or "NO_PROXY") names the host;
    an empty variable counts as unset. */
struct ProxyEnvironment
{
    using Lookup = std::function<juce::String(const char* name)>;

    /** Whether the framework's web streams go through libcurl here (Linux and BSD builds). The
        other systems' transports take their proxy from the system's own settings and ignore
        these variables, so there no request is held back for them. */
#if (JUCE_LINUX || JUCE_BSD) && JUCE_USE_CURL
    static constexpr bool transportReadsProxyVariables = true;
#else
    static constexpr bool transportReadsProxyVariables = false;
#endif

    /** The variable's value in this process's environment (empty when unset). */
    static juce::String fromProcess(const char* name);

    /** The name of the variable whose proxy would carry a request to the address, or empty when
        the request goes direct (always empty where the transport does not read the variables). */
    static juce::String proxyVariableFor(const ServiceAddress& address, const Lookup& lookup = fromProcess);

    /** Whether a no_proxy list exempts the host: "*" alone, a name or a domain above it, an IPv4
        address or range ("127.0.0.0/8"), or the IPv6 address written as the host is. */
    static bool exempts(const juce::String& noProxyList, const ServiceAddress& address);
};
} // namespace Kordo::AI
