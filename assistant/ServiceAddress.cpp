/*
 * Splits a service address into scheme, host and path, or refuses it with a reason written to
 * follow a phrase about the address. Parsing runs from whole-text character checks to scheme,
 * authority, host and port; later steps rely on the earlier ones. The loopback test reads the
 * lower-case, bracket-free host that parsing leaves.
 */
#include "assistant/ServiceAddress.h"

#include "assistant/NumericAddress.h"

#include <algorithm>

namespace Kordo::AI
{
namespace
{
constexpr const char* hostNameCharacters = "abcdefghijklmnopqrstuvwxyz0123456789.-";

bool isDottedDecimalPart(const juce::String& part)
{
    // The length cap comes before the conversion, so the number stays small. A leading zero is
    // refused because "010" can be read as octal 8; a lone "0" passes.
    return part.isNotEmpty() && part.length() <= 3 && part.containsOnly("0123456789")
           && (part.length() == 1 || part[0] != '0') && part.getIntValue() <= 255;
}

juce::StringArray labelsOf(const juce::String& host)
{
    return juce::StringArray::fromTokens(host, ".", {});
}

/** curl reads a host whose labels all begin with a digit and hold only digits, hex letters and
    "x" as an IPv4 address in decimal, octal or hex notation ("127.1", "0x7f.0.0.1",
    "2130706433"); only the plain four-number form reads the same everywhere. */
bool looksLikeANumber(const juce::String& host)
{
    // Expects a lower-case host. One label outside the pattern settles it: "10.example" is a name,
    // because "example" starts with a letter.
    for (const auto& label : labelsOf(host))
        if (! juce::CharacterFunctions::isDigit(label[0]) || ! label.containsOnly("0123456789abcdefx"))
            return false;
    return true;
}

bool isDottedDecimal(const juce::String& host)
{
    const auto labels = labelsOf(host);
    return labels.size() == 4 && std::all_of(labels.begin(), labels.end(), isDottedDecimalPart);
}

bool isIpv6Literal(const juce::String& text)
{
    return text.containsChar(':') && text.containsOnly("0123456789abcdef:.") && NumericAddress::isIpv6(text);
}

/** Why the characters of an address alone make it unusable, or empty. */
juce::String characterProblem(const juce::String& text)
{
    // Stops at the first offending character, so that one decides the reason given.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (c <= ' ' || c == 0x7f)
            return "it contains a blank or a control character";
        if (c > 0x7e)
            return "it contains characters outside plain ASCII";
        if (c == '\\')
            return "it contains a backslash";
        if (c == '@')
            return "it carries user information (a name before \"@\")";
        if (c == '?' || c == '#')
            return "it carries a query or fragment (\"?\" or \"#\")";
    }
    return {};
}
} // namespace

ServiceAddress ServiceAddress::parse(const juce::String& text)
{
    ServiceAddress address;
    const auto refuse = [&address](const juce::String& why) {
        // Clears whatever was already filled in, so a refused address carries only its problem and
        // no partial scheme or host.
        address = {};
        address.problem = why;
        return address;
    };

    if (text.isEmpty())
        return refuse("no address is set");
    if (const auto problem = characterProblem(text); problem.isNotEmpty())
        return refuse(problem);

    for (const auto* scheme : { "http", "https" })
        if (text.startsWith(juce::String(scheme) + "://"))
            address.scheme = scheme;
    if (address.scheme.isEmpty())
    {
        const bool otherCase = text.startsWithIgnoreCase("http://") || text.startsWithIgnoreCase("https://");
        return refuse(otherCase ? "its scheme must be written in lower case (http:// or https://)"
                                : "it must begin with http:// or https://");
    }

    const auto rest = text.substring(address.scheme.length() + 3);
    const auto pathStart = rest.indexOfChar('/');
    const auto authority = pathStart < 0 ? rest : rest.substring(0, pathStart);
    address.path = pathStart < 0 ? juce::String() : rest.substring(pathStart);

    juce::String portText;
    if (authority.startsWithChar('['))
    {
        const auto close = authority.indexOfChar(']');
        if (close < 0)
            return refuse("its IPv6 address has no closing \"]\"");
        // The host is kept without its brackets, the form isLoopback compares with.
        address.host = authority.substring(1, close).toLowerCase();
        if (! isIpv6Literal(address.host))
            return refuse("its IPv6 address is not well formed");
        if (const auto after = authority.substring(close + 1); after.isNotEmpty())
        {
            if (! after.startsWithChar(':'))
                return refuse("text follows its IPv6 address");
            portText = after.substring(1);
            if (portText.isEmpty())
                return refuse("its port is empty");
        }
    }
    else
    {
        // The first colon splits host from port, so an IPv6 address without brackets fails: "::1"
        // leaves an empty host, "fe80::1" the port text ":1".
        const auto colon = authority.indexOfChar(':');
        address.host = (colon < 0 ? authority : authority.substring(0, colon)).toLowerCase();
        if (colon >= 0)
        {
            portText = authority.substring(colon + 1);
            if (portText.isEmpty())
                return refuse("its port is empty");
        }

        if (address.host.isEmpty())
            return refuse("it names no host");
        if (! address.host.containsOnly(hostNameCharacters))
            return refuse("its host holds characters other than letters, digits, dots and hyphens");
        if (address.host.startsWithChar('.') || address.host.endsWithChar('.') || address.host.contains(".."))
            return refuse("its host has an empty part between dots");
        if (looksLikeANumber(address.host) && ! isDottedDecimal(address.host))
            return refuse("its host is a number the network library reads in another notation; "
                          "write an IP address as four decimal numbers");
    }

    // An absent port skips this check. Five digits at most keep the conversion within int, so
    // 65536 is compared correctly and refused.
    if (portText.isNotEmpty()
        && (! portText.containsOnly("0123456789") || portText.length() > 5 || portText.getIntValue() < 1
            || portText.getIntValue() > 65535))
        return refuse("its port is not a number from 1 to 65535");

    return address;
}

bool ServiceAddress::isLoopback() const
{
    if (! isValid())
        return false;
    if (host == "localhost" || host == "::1")
        return true;
    // The dotted-decimal test keeps a name such as "127.example.com" from counting as loopback;
    // the whole 127.x.x.x range does count.
    return isDottedDecimal(host) && host.startsWith("127.");
}
} // namespace Kordo::AI
