#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace Kordo::AI::NumericAddress
{
/** An IPv4 address in the one form the network library and the system's own parser agree on
    (four decimal numbers), in host byte order. */
bool parseIpv4(const juce::String& text, std::uint32_t& address);

/** An IPv6 literal (without brackets) as the system's parser reads it. */
bool isIpv6(const juce::String& text);
} // namespace Kordo::AI::NumericAddress
