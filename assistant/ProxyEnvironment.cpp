/*
 * Works out, without opening a connection, which environment variable would send a request through
 * a proxy. The no_proxy list is consulted first and ends the search when it covers the host; only
 * then are the proxy variables tried in order. The form of the host, IPv4, IPv6 or name, decides
 * how each list entry is compared. Variables are read through the lookup passed in, so a caller
 * can supply other values than the process's own.
 */
#include "assistant/ProxyEnvironment.h"

#include "assistant/NumericAddress.h"

#include <cstdlib>

namespace Kordo::AI
{
namespace
{
/** curl's IPv4 pattern: an address, optionally "/bits"; no bits (or 32) means the address alone. */
bool ipv4PatternMatches(const juce::String& host, const juce::String& pattern)
{
    const auto slash = pattern.indexOfChar('/');
    const auto bits = slash < 0 ? 0 : pattern.substring(slash + 1).getIntValue();
    std::uint32_t hostAddress = 0, network = 0;
    if (bits < 0 || bits > 32 || ! NumericAddress::parseIpv4(host, hostAddress)
        || ! NumericAddress::parseIpv4(slash < 0 ? pattern : pattern.substring(0, slash), network))
        return false;
    if (bits == 0 || bits == 32)
        return hostAddress == network;
    const auto mask = ~std::uint32_t(0) << (32 - bits);
    return (hostAddress & mask) == (network & mask);
}

/** curl's name pattern: the name itself or a domain above it, one leading and one trailing dot
    ignored, letter case ignored. */
bool namePatternMatches(const juce::String& host, juce::String pattern)
{
    if (pattern.endsWithChar('.'))
        pattern = pattern.dropLastCharacters(1);
    if (pattern.startsWithChar('.'))
        pattern = pattern.substring(1);
    if (pattern.isEmpty())
        return false;
    // The added dot keeps the match on a label boundary: "example.com" covers "api.example.com"
    // but not "notexample.com".
    return host.equalsIgnoreCase(pattern) || host.endsWithIgnoreCase("." + pattern);
}
} // namespace

juce::String ProxyEnvironment::fromProcess(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? juce::String::fromUTF8(value) : juce::String();
}

juce::String ProxyEnvironment::proxyVariableFor(const ServiceAddress& address, const Lookup& lookup)
{
    if (! transportReadsProxyVariables)
        return {};

    auto noProxy = lookup("no_proxy");
    // The upper-case list is a fallback, not an addition: it is not read when the lower-case one
    // has text.
    if (noProxy.isEmpty())
        noProxy = lookup("NO_PROXY");
    if (noProxy.isNotEmpty() && exempts(noProxy, address))
        return {};

    static const juce::StringArray forHttps { "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY" };
    static const juce::StringArray forHttp { "http_proxy", "all_proxy", "ALL_PROXY" };
    for (const auto& name : address.isEncrypted() ? forHttps : forHttp)
        if (lookup(name.toRawUTF8()).isNotEmpty())
            return name;
    return {};
}

bool ProxyEnvironment::exempts(const juce::String& noProxyList, const ServiceAddress& address)
{
    if (noProxyList == "*")
        return true;

    std::uint32_t unused = 0;
    const bool ipv4 = NumericAddress::parseIpv4(address.host, unused);
    const bool ipv6 = address.host.containsChar(':');

    // Patterns are separated by commas, blanks and tabs.
    for (const auto& pattern : juce::StringArray::fromTokens(noProxyList, ", \t", {}))
    {
        if (pattern.isEmpty())
            continue;
        if (ipv4 ? ipv4PatternMatches(address.host, pattern)
                 : ipv6 ? pattern.equalsIgnoreCase(address.host) // other notations: the proxy counts as applying
                        : namePatternMatches(address.host, pattern))
            return true;
    }
    return false;
}
} // namespace Kordo::AI
