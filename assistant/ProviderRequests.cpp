/*
 * Builds the HTTP requests for chatting, testing a connection and listing models, and turns the
 * answers into a reply, a model list or an error text; the sending happens elsewhere. The three
 * request builders choose address, headers and body by provider, sharing chatAddress where they
 * can, and finish with withCredentialCheck. That step records a refusal in the request but leaves
 * the key in its headers, so the refusal has to be looked at before sending. An unknown provider
 * yields a request with an empty URL. No state is kept between calls: apart from the proxy lookup,
 * results follow from the arguments.
 */
#include "assistant/ProviderRequests.h"

#include "assistant/ProxyEnvironment.h"
#include "assistant/ServiceAddress.h"

namespace Kordo::AI::ProviderRequests
{
namespace
{
using Config = NetworkClient::Config;
using ChatMessage = NetworkClient::ChatMessage;

const juce::String plainHttpRefusal { "API key not sent over plain http to a remote host; use https." };
const juce::String jsonContentType { "Content-Type: application/json" };

// Request bodies keep their members in the order the providers document them; DynamicObject
// keeps insertion order.
juce::var makeObject(std::initializer_list<std::pair<const char*, juce::var>> members)
{
    // The juce::var returned below takes shared ownership of the object, so the raw pointer needs
    // no delete.
    auto* object = new juce::DynamicObject();
    for (const auto& [name, value] : members)
        object->setProperty(name, value);
    return juce::var(object);
}

// Gemini wraps text in an array of parts: "hi" becomes [{"text": "hi"}]. The system instruction
// and the messages both use this form.
juce::var textParts(const juce::String& text)
{
    return juce::Array<juce::var> { makeObject({ { "text", text } }) };
}

juce::String toJson(const juce::var& value)
{
    return juce::JSON::toString(value, false, 15);
}

juce::String joinHeaders(const juce::StringArray& lines)
{
    return lines.joinIntoString("\n");
}

// Returns a reference into config, which must outlive its use. The local server has a key of its
// own, so a cloud key is not taken for it.
const juce::String& keyOf(const Config& config)
{
    return config.provider == NetworkClient::Local ? config.localApiKey : config.apiKey;
}

// Has to come last, since it judges the final URL and modelListRequest replaces the one from
// chatAddress. An empty URL is skipped because there is no address to judge.
HttpRequest withCredentialCheck(HttpRequest request, const Config& config)
{
    if (request.url.isNotEmpty())
        request.refusal = credentialRefusal(request.url, keyOf(config).isNotEmpty());
    return request;
}

// Address and headers of a chat request; the connection test uses the same ones.
HttpRequest chatAddress(const Config& config, const NetworkClient::Endpoints& endpoints)
{
    HttpRequest request;
    switch (config.provider)
    {
        // Gemini takes the model from the path, so its body names none. Escaping keeps a typed ID
        // within one path segment: "a/b" becomes "a%2Fb".
        case NetworkClient::Gemini:
            request.url = endpoints.gemini + "/v1beta/models/" + juce::URL::addEscapeChars(config.model, true)
                          + ":generateContent";
            // The key travels in a header: query strings end up in proxy and server logs.
            request.headers = joinHeaders({ jsonContentType, "x-goog-api-key: " + config.apiKey });
            break;
        case NetworkClient::Anthropic:
            request.url = endpoints.anthropic + "/v1/messages";
            request.headers = joinHeaders({ "x-api-key: " + config.apiKey, "anthropic-version: 2023-06-01",
                                            jsonContentType });
            break;
        case NetworkClient::OpenAI:
            request.url = openAiAddress(config.openaiBaseUrl, endpoints.openai, "/chat/completions");
            request.headers = joinHeaders({ "Authorization: Bearer " + config.apiKey, jsonContentType });
            break;
        case NetworkClient::Local:
        {
            request.url = config.localBaseUrl + "/v1/chat/completions";
            juce::StringArray lines { jsonContentType };
            // The key is optional for a local server, and without one the header is left out
            // instead of being sent with an empty token.
            if (config.localApiKey.isNotEmpty())
                lines.add("Authorization: Bearer " + config.localApiKey);
            request.headers = joinHeaders(lines);
            break;
        }
        // The URL stays empty, which testRequest and withCredentialCheck take as the sign that
        // there is nothing to send.
        default:
            break;
    }
    return request;
}

// Gemini calls the assistant "model". Every other role is sent as "user", including a "system"
// message in the history, which the other two body builders drop.
juce::var geminiChatBody(const Config& config, const juce::String& systemText, const std::vector<ChatMessage>& history)
{
    juce::Array<juce::var> contents;
    for (const auto& message : history)
        contents.add(makeObject({ { "role", message.role == "assistant" ? "model" : "user" },
                                  { "parts", textParts(message.content) } }));

    return makeObject({ { "system_instruction", makeObject({ { "parts", textParts(systemText) } }) },
                        { "contents", contents },
                        { "generationConfig", makeObject({ { "temperature", (double) config.temperature },
                                                           { "topP", (double) config.topP },
                                                           { "maxOutputTokens", 8192 },
                                                           { "response_mime_type", "application/json" } }) } });
}

// System entries are left out because the current system text travels separately, as its own
// member for Anthropic and as the first message for OpenAI and local servers; keeping them would
// send instructions twice or in the wrong place.
juce::Array<juce::var> conversationWithoutSystem(const std::vector<ChatMessage>& history)
{
    juce::Array<juce::var> messages;
    for (const auto& message : history)
        if (message.role != "system")
            messages.add(makeObject({ { "role", message.role }, { "content", message.content } }));
    return messages;
}

juce::var anthropicChatBody(const Config& config, const juce::String& systemText, const std::vector<ChatMessage>& history)
{
    return makeObject({ { "model", config.model },
                        { "system", systemText },
                        { "max_tokens", 16384 },
                        { "temperature", (double) config.temperature },
                        { "messages", conversationWithoutSystem(history) } });
}

// Puts the system text in front of the history: system, user, assistant in the history becomes
// systemText, user, assistant in the request. The local server shares this format.
juce::var openAiChatBody(const Config& config, const juce::String& systemText, const std::vector<ChatMessage>& history)
{
    juce::Array<juce::var> messages { makeObject({ { "role", "system" }, { "content", systemText } }) };
    messages.addArray(conversationWithoutSystem(history));

    auto body = makeObject({ { "model", config.model }, { "temperature", (double) config.temperature }, { "max_tokens", 8192 } });
    // Local servers reject or mishandle the JSON mode switch; OpenAI needs it for reliable JSON.
    if (config.provider == NetworkClient::OpenAI)
        body.getDynamicObject()->setProperty("response_format", makeObject({ { "type", "json_object" } }));
    // makeObject returns an object, so getDynamicObject cannot be null here.
    body.getDynamicObject()->setProperty("messages", messages);
    return body;
}

// The limit does not count the dots: with a limit of 5, "abcdefg" becomes "abcde...", eight
// characters long.
juce::String cutToLength(const juce::String& text, int maxCharacters)
{
    return text.length() <= maxCharacters ? text : text.substring(0, maxCharacters) + "...";
}

// Accepts an error given either as an object with a "message" or as a bare string. Anything else,
// a missing error included, gives an empty string, which callers replace with the HTTP status.
juce::String errorMessage(const juce::var& error)
{
    if (error.isObject())
        return cutToLength(error["message"].toString(), maxErrorDetailCharacters);
    if (error.isString())
        return cutToLength(error.toString(), maxErrorDetailCharacters);
    return {};
}

// Each tip starts with a space because answeredWithError appends it directly; a status without a
// tip adds nothing.
juce::String statusTip(int provider, int status)
{
    switch (status)
    {
        case 429:
        case 503:
            return provider == NetworkClient::Gemini
                       ? " (Tip: Try switching to a preview model like gemini-3.1-flash-lite-preview in the Configuration menu if using a free-tier API key)"
                       : " (Tip: Check your API rate limit/quota or try again later)";
        case 401:
        case 403:
            return " (Tip: Verify your API Key in the Configuration menu)";
        case 404:
            return " (Tip: Verify the configured model name or try a default fallback model in the Configuration menu)";
        default:
            return {};
    }
}

// A missing member, another type and an empty array all come back as null, so callers may read
// element 0 without a further check. The pointer leads into the parsed answer and is valid only as
// long as that lives.
const juce::Array<juce::var>* nonEmptyArray(const juce::var& value)
{
    const auto* array = value.getArray();
    return array != nullptr && ! array->isEmpty() ? array : nullptr;
}

ChatOutcome failure(juce::String text)
{
    return { std::move(text), false };
}

// An empty reply counts as a failure, so the chat gets an explanation in place of a blank message.
ChatOutcome replyOrEmpty(const juce::String& reply, const juce::String& emptyText)
{
    return reply.isNotEmpty() ? ChatOutcome { reply, true } : failure(emptyText);
}

// Needed for answers that report an error although their status is 200. The member's presence is
// enough, whatever its value.
bool hasError(const juce::var& answer)
{
    return answer.getDynamicObject() != nullptr && answer.getDynamicObject()->hasProperty("error");
}
} // namespace

juce::String providerName(int provider)
{
    switch (provider)
    {
        case NetworkClient::Gemini: return "Gemini";
        case NetworkClient::Anthropic: return "Claude";
        case NetworkClient::OpenAI: return "OpenAI";
        case NetworkClient::Local: return "Local LLM";
        default: return "AI";
    }
}

// An empty result means the request may go out. An invalid address is refused even without a key;
// after that, a request without a key or over an encrypted connection passes. A key over plain
// http passes only to a loopback host, and only when no proxy variable applies to that address.
juce::String credentialRefusal(const juce::String& url, bool carriesKey)
{
    const auto address = ServiceAddress::parse(url);
    if (! address.isValid())
        return "Base URL refused: " + address.problem + ".";
    if (! carriesKey || address.isEncrypted())
        return {};
    if (! address.isLoopback())
        return plainHttpRefusal;

    // curl cannot be told to go direct, so a proxy from the environment would see the key.
    if (const auto variable = ProxyEnvironment::proxyVariableFor(address); variable.isNotEmpty())
        return "Key not sent: the proxy set in " + variable + " would receive it in plain text. Add "
               + address.host + " to no_proxy, or use https.";
    return {};
}

juce::String openAiAddress(const juce::String& configuredBase, const juce::String& defaultBase, const juce::String& suffix)
{
    auto base = configuredBase.isNotEmpty() ? configuredBase : defaultBase;
    // The slash has to go before the "/v1" test. With the suffix "/models", the bases "host",
    // "host/", "host/v1" and "host/v1/" all end up as "host/v1/models".
    if (base.endsWithChar('/'))
        base = base.dropLastCharacters(1);
    return base.endsWith("/v1") ? base + suffix : base + "/v1" + suffix;
}

// The body follows the same provider choice as chatAddress, so a new provider needs a case in both
// switches; with a case only there, it would be sent without a body.
HttpRequest chatRequest(const Config& config, const NetworkClient::Endpoints& endpoints,
                        const juce::String& systemText, const std::vector<ChatMessage>& history)
{
    auto request = chatAddress(config, endpoints);
    switch (config.provider)
    {
        case NetworkClient::Gemini: request.body = toJson(geminiChatBody(config, systemText, history)); break;
        case NetworkClient::Anthropic: request.body = toJson(anthropicChatBody(config, systemText, history)); break;
        case NetworkClient::OpenAI:
        case NetworkClient::Local: request.body = toJson(openAiChatBody(config, systemText, history)); break;
        default: break;
    }
    return withCredentialCheck(std::move(request), config);
}

// Gemini is tested by asking for a single entry of its model list, which tries the key but not the
// configured model. The others get a real chat limited to one token, so a wrong model name shows
// up as well.
HttpRequest testRequest(const Config& config, const NetworkClient::Endpoints& endpoints)
{
    HttpRequest request;
    if (config.provider == NetworkClient::Gemini)
    {
        request.url = endpoints.gemini + "/v1beta/models";
        request.query = "pageSize=1";
        request.headers = "x-goog-api-key: " + config.apiKey;
    }
    else
    {
        request = chatAddress(config, endpoints);
        // An unknown provider has no URL and gets no body either.
        if (request.url.isNotEmpty())
            request.body = toJson(makeObject({ { "model", config.model },
                                               { "max_tokens", 1 },
                                               { "messages", juce::Array<juce::var> { makeObject({ { "role", "user" }, { "content", "ping" } }) } } }));
    }
    return withCredentialCheck(std::move(request), config);
}

// Anthropic falls into the default case and gets no URL, because readModelList answers for it with
// a fixed list.
HttpRequest modelListRequest(const Config& config, const NetworkClient::Endpoints& endpoints)
{
    HttpRequest request;
    switch (config.provider)
    {
        case NetworkClient::Gemini:
            request.url = endpoints.gemini + "/v1beta/models";
            request.headers = joinHeaders({ jsonContentType, "x-goog-api-key: " + config.apiKey });
            break;
        case NetworkClient::OpenAI:
            // Called for its headers; the chat URL it sets is replaced on the next line.
            request = chatAddress(config, endpoints);
            request.url = openAiAddress(config.openaiBaseUrl, endpoints.openai, "/models");
            break;
        case NetworkClient::Local:
            request = chatAddress(config, endpoints);
            // This is Ollama's own listing path, not an OpenAI-style one, which is why
            // readModelList looks for "models" and "name" in a local answer.
            request.url = config.localBaseUrl + "/api/tags";
            break;
        default:
            break;
    }
    return withCredentialCheck(std::move(request), config);
}

juce::String errorDetail(const juce::var& answer, int status)
{
    const auto detail = errorMessage(answer["error"]);
    return detail.isNotEmpty() ? detail : "HTTP Error " + juce::String(status);
}

/** A chat the provider answered with an error, in the words the chat page puts after its own
    "AI Error: ": who answered and what it said, or the status it answered with. */
juce::String answeredWithError(int provider, int status, const juce::var& answer)
{
    // Status 429 from OpenAI with the message "Too many requests" reads "OpenAI answered: Too many
    // requests (Tip: Check your API rate limit/quota or try again later)".
    const auto said = errorMessage(answer["error"]);
    return providerName(provider) + (said.isNotEmpty() ? " answered: " + said : " answered with HTTP status " + juce::String(status))
           + statusTip(provider, status);
}

// Any status but 200 is a failure, whatever the body holds. After that, the first entry of the
// provider's reply list decides, and further entries are ignored.
ChatOutcome readChatAnswer(int provider, int status, const juce::var& answer)
{
    if (status != 200)
        return failure(answeredWithError(provider, status, answer));

    switch (provider)
    {
        case NetworkClient::Anthropic:
            if (const auto* content = nonEmptyArray(answer["content"]))
                return replyOrEmpty(content->getReference(0)["text"].toString(), "Claude returned empty text.");
            return failure("Claude response invalid.");

        case NetworkClient::OpenAI:
        case NetworkClient::Local:
            if (const auto* choices = nonEmptyArray(answer["choices"]))
                return replyOrEmpty(choices->getReference(0)["message"]["content"].toString(), "AI returned empty text.");
            // Looked at only when there are no choices, so an answer with both still counts as a
            // reply. The status is 200 here, so no tip is added.
            if (hasError(answer))
                return failure(answeredWithError(provider, status, answer));
            return failure("AI response invalid.");

        case NetworkClient::Gemini:
            if (const auto* candidates = nonEmptyArray(answer["candidates"]))
            {
                // A candidate can arrive without parts, for instance when generation stopped
                // before any text; that gets its own message, apart from an answer with no
                // candidates.
                if (const auto* parts = nonEmptyArray(candidates->getReference(0)["content"]["parts"]))
                    return replyOrEmpty(parts->getReference(0)["text"].toString(), "Gemini returned empty text.");
                return failure("Gemini response missing parts.");
            }
            if (hasError(answer))
                return failure(answeredWithError(provider, status, answer));
            return failure("Gemini response invalid.");

        default:
            return failure("AI response invalid.");
    }
}

// Text that is not JSON parses to an empty value, so entries stays null and the cause is worked
// out at the end. A successful result has at least one model.
ModelListing readModelList(int provider, int status, const juce::String& answerText)
{
    const auto answer = juce::JSON::parse(answerText);
    juce::StringArray models;
    // Null means the answer held no list, which is reported differently from an empty one. It
    // points into answer, which therefore has to stay alive until the last use below.
    const juce::Array<juce::var>* entries = nullptr;
    // IDs longer than any real model's are dropped; the list stops at its limit.
    const auto take = [&models](const juce::String& id) {
        // The limit applies in the order of the answer, before any sorting, so a long list keeps
        // its first accepted entries and not the alphabetically first ones.
        if (id.length() <= maxModelIdCharacters && models.size() < maxListedModels)
            models.add(id);
    };

    switch (provider)
    {
        case NetworkClient::Local:
            if ((entries = answer["models"].getArray()) != nullptr)
                for (const auto& entry : *entries)
                    if (const auto name = entry["name"].toString(); name.isNotEmpty())
                        take(name);
            break;

        case NetworkClient::OpenAI:
            if ((entries = answer["data"].getArray()) != nullptr)
            {
                // The service lists models of every kind under "data". "gpt-4o" and "o1-mini" pass
                // this filter, while "text-embedding-3-small" does not.
                for (const auto& entry : *entries)
                    if (const auto id = entry["id"].toString(); id.contains("gpt") || id.startsWith("o1"))
                        take(id);
                models.sort(true);
            }
            break;

        case NetworkClient::Gemini:
            if ((entries = answer["models"].getArray()) != nullptr)
            {
                // Matched anywhere in the ID, since some special-purpose models also support
                // generateContent: "gemini-2.5-flash-image" is dropped because of "-image".
                static const char* const excluded[] = { "-tts", "-image", "robotics", "embedding", "nano-banana",
                                                        "antigravity", "deep-research", "lyria", "aqa" };
                for (const auto& entry : *entries)
                {
                    const auto* methods = entry["supportedGenerationMethods"].getArray();
                    const auto name = entry["name"].toString();
                    // The prefix check also makes the cut below valid, which removes the seven
                    // characters of "models/".
                    if (methods == nullptr || ! methods->contains("generateContent") || ! name.startsWith("models/"))
                        continue;
                    // "models/gemini-2.5-pro" becomes "gemini-2.5-pro"; chatAddress puts the
                    // prefix back into its URL.
                    const auto id = name.substring(7);
                    if (id.startsWith("gemini-")
                        && std::none_of(std::begin(excluded), std::end(excluded), [&](const char* word) { return id.contains(word); }))
                        take(id);
                }
                models.sort(false);
            }
            break;

        case NetworkClient::Anthropic:
            // Returned without a look at status or answer, so success here says nothing about the
            // key or the connection.
            return { anthropicModels(), true, {} };

        default:
            break;
    }
    // A list with at least one accepted model is enough; the status matters only for explaining
    // why there is none.
    if (entries != nullptr && ! models.isEmpty())
        return { models, true, {} };

    // Said the way a connection test says it, so the status line reads alike for both.
    juce::String problem;
    // Goes from the broadest cause to the narrowest: a bad status, no list, an empty list, then a
    // list whose entries were all filtered out. Two embedding models from OpenAI end in "no chat
    // model in the list (2 listed)".
    if (status != 200)
        problem = "Error: " + errorDetail(answer, status);
    else if (entries == nullptr)
        problem = answerText.trimStart().startsWithChar('<') ? "Error: web page instead of a model list"
                                                             : "Error: no model list in the answer";
    else if (entries->isEmpty())
        problem = "Error: no models listed";
    else
        problem = "Error: no chat model in the list (" + juce::String(entries->size()) + " listed)";
    return { models, false, problem };
}

// ProviderDefaults::fallbackModels holds the same three names for Anthropic. If only one of them
// changes, the card offers different models before and after a listing.
juce::StringArray anthropicModels()
{
    return { "claude-3-5-sonnet-latest", "claude-3-5-haiku-latest", "claude-3-opus-latest" };
}
} // namespace Kordo::AI::ProviderRequests
