#include "assistant/RigStateTranslator.h"

#include <string>

namespace Kordo::AI
{
namespace
{
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void trimEnd(std::string& text)
{
    while (! text.empty() && isBlank(text.back()))
        text.pop_back();
}

/** Double quotes not escaped by a backslash; an odd count means the text ends inside a string. */
size_t countUnescapedQuotes(const std::string& text)
{
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            ++count;
    }
    return count;
}

void appendClosers(std::string& text)
{
    int brackets = 0;
    int braces = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (c == '\\')
            ++i;
        else if (c == '"')
            inString = ! inString;
        else if (! inString)
        {
            brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
            braces += c == '{' ? 1 : c == '}' ? -1 : 0;
        }
    }
    text.append(static_cast<size_t>(juce::jmax(0, brackets)), ']');
    text.append(static_cast<size_t>(juce::jmax(0, braces)), '}');
}
} // namespace

juce::String RigStateTranslator::repairTruncatedJson(const juce::String& text)
{
    const auto trimmed = text.trim();
    const int firstBrace = trimmed.indexOfChar('{');
    if (firstBrace < 0)
        return trimmed;

    // Byte-wise from here: every character the repair looks at is ASCII, so cutting at one of
    // them never splits a UTF-8 sequence.
    std::string json = trimmed.substring(firstBrace).trim().toStdString();

    // Cut back, round by round, to the last member that looks complete. The round limit bounds
    // the work on a hostile text; an answer cut off by a token limit needs two or three.
    for (int round = 0; round < 100; ++round)
    {
        trimEnd(json);
        if (json.empty())
            break;

        while (! json.empty() && (json.back() == ',' || json.back() == ':' || isBlank(json.back())))
        {
            json.pop_back();
            trimEnd(json);
        }

        const auto lastQuote = json.rfind('"');
        if (countUnescapedQuotes(json) % 2 == 1 && lastQuote != std::string::npos)
        {
            json.erase(lastQuote);
            continue;
        }

        const auto position = [&json](char c) {
            const auto found = json.rfind(c);
            return found == std::string::npos ? -1L : static_cast<long>(found);
        };
        const long colon = position(':');
        const long cut = juce::jmax(position(','), position('{'));
        if (cut < 0 || cut <= colon)
            break;
        json.erase(static_cast<size_t>(cut));
    }

    trimEnd(json);
    while (! json.empty() && json.back() == ',')
    {
        json.pop_back();
        trimEnd(json);
    }

    if (! json.empty())
        appendClosers(json);

    return juce::String::fromUTF8(json.data(), static_cast<int>(json.size()));
}

juce::String RigStateTranslator::stripJsonComments(const juce::String& text)
{
    const std::string input = text.toStdString();
    std::string output;
    output.reserve(input.size());

    bool inString = false;
    for (size_t i = 0; i < input.size(); ++i)
    {
        const char c = input[i];
        if (inString)
        {
            output += c;
            if (c == '\\' && i + 1 < input.size())
                output += input[++i];
            else if (c == '"')
                inString = false;
            continue;
        }

        const char next = i + 1 < input.size() ? input[i + 1] : '\0';
        if (c == '/' && next == '/')
        {
            // The line end stays, so the lines after a comment keep their places.
            i = input.find_first_of("\r\n", i);
            if (i == std::string::npos)
                break;
            --i;
        }
        else if (c == '/' && next == '*')
        {
            // Searching from two past the slash keeps "/*/" from closing itself.
            const auto end = input.find("*/", i + 2);
            if (end == std::string::npos)
                break;
            i = end + 1;
        }
        else
        {
            if (c == '"')
                inString = true;
            output += c;
        }
    }

    return juce::String::fromUTF8(output.data(), static_cast<int>(output.size()));
}
} // namespace Kordo::AI
