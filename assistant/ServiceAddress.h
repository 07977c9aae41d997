#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** A provider address read the way the network layer (libcurl) reads it, so the host that the
    key rules look at is the host the request goes to. Only plain forms are accepted: a lower-case
    "http://" or "https://", a host of letters, digits, dots and hyphens (an IP address as four
    decimal numbers) or a bracketed IPv6 literal, an optional port, and an optional path. Anything
    a simpler reading could take for another host is refused: user information before an "@", a
    backslash, blanks and control characters, a query or fragment, escapes in the host, numbers
    curl would read as an address in another notation. */
struct ServiceAddress
{
    juce::String problem; // empty when accepted; never repeats the address (it may hold a password)
    juce::String scheme;  // "http" or "https"
    juce::String host;    // lower case; an IPv6 literal without its brackets
    juce::String path;    // from the first "/" on; may be empty

    static ServiceAddress parse(const juce::String& text);

    bool isValid() const noexcept { return problem.isEmpty(); }
    bool isEncrypted() const noexcept { return scheme == "https"; }
    /** 127.0.0.0/8 in dotted decimal, ::1 or localhost: the host this machine answers itself. */
    bool isLoopback() const;
};
} // namespace Kordo::AI
