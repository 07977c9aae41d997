#include "assistant/NumericAddress.h"

// The system's own address parser, which the network library uses too.
#if JUCE_WINDOWS
 #include <winsock2.h>
 #include <ws2tcpip.h>
#else
 #include <arpa/inet.h>
#endif

namespace Kordo::AI::NumericAddress
{
bool parseIpv4(const juce::String& text, std::uint32_t& address)
{
    in_addr parsed {};
    if (inet_pton(AF_INET, text.toRawUTF8(), &parsed) != 1)
        return false;
    address = ntohl(parsed.s_addr);
    return true;
}

bool isIpv6(const juce::String& text)
{
    in6_addr parsed {};
    return inet_pton(AF_INET6, text.toRawUTF8(), &parsed) == 1;
}
} // namespace Kordo::AI::NumericAddress
