#pragma once

// A real processor (on the heap, temporary HOME) with its assistant controller, a fresh
// settings file, and a loopback server that speaks the local provider's protocol.
#include "NetworkClientTestKit.h"
#include "assistant/SettingsFile.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace varn::test
{
/** The body of an OpenAI-style chat reply whose message is the given text. */
inline juce::String chatAnswerBody(const juce::String& content)
{
    auto message = std::make_unique<juce::DynamicObject>();
    message->setProperty("role", "assistant");
    message->setProperty("content", content);
    auto choice = std::make_unique<juce::DynamicObject>();
    choice->setProperty("message", juce::var(message.release()));
    auto body = std::make_unique<juce::DynamicObject>();
    body->setProperty("choices", juce::Array<juce::var> { juce::var(choice.release()) });
    return juce::JSON::toString(juce::var(body.release()));
}

class AiControllerTest : public ::testing::Test
{
protected:
    static constexpr const char* chatPath = "/v1/chat/completions";

    static bool removeSettingsFile()
    {
        Kordo::AI::SettingsFile::location().deleteFile();
        return true;
    }

    // The settings file goes before the processor exists, so its controller starts from defaults.
    bool freshSettings = removeSettingsFile();
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    Kordo::AI::AiController& controller = *processor->aiController;
    VarnTest::LoopbackHttpServer provider;

    /** Points the controller at the loopback server as its local provider. */
    void useLoopbackProvider()
    {
        controller.setProvider(Kordo::AI::NetworkClient::Local);
        controller.setLocalBaseUrl(provider.root());
    }

    /** An OpenAI-style reply whose message is the given text. */
    void replyWith(const juce::String& content)
    {
        provider.script(chatPath, VarnTest::LoopbackHttpServer::Reply::json(200, chatAnswerBody(content)));
    }

    VarnTest::TextResult send(const juce::String& text)
    {
        return VarnTest::waitForText([&](auto callback) { controller.sendUserRequest(text, callback); });
    }

    /** The conversation of the newest request, without its system message. */
    juce::Array<juce::var> sentConversation()
    {
        const auto requests = provider.requests();
        if (requests.empty())
            return {};
        const auto body = juce::JSON::parse(requests.back().body);
        juce::Array<juce::var> conversation;
        for (const auto& message : *body["messages"].getArray())
            if (message["role"].toString() != "system")
                conversation.add(message);
        return conversation;
    }

    float value(const juce::String& id) { return getParameterValue(*processor, id); }
    void set(const juce::String& id, float plain) { setParameterValue(*processor, id, plain); }

    bool takeFadeRequest() { return processor->engine.transitionRequested.exchange(false); }
};

/** The settings file as its keys and values, read afresh. */
inline juce::StringPairArray storedSettings()
{
    juce::StringPairArray values;
    Kordo::AI::SettingsFile::read([&](juce::PropertiesFile& file) { values = file.getAllProperties(); });
    return values;
}

inline void storeSettings(std::initializer_list<std::pair<const char*, juce::var>> values)
{
    Kordo::AI::SettingsFile::write([&](juce::PropertiesFile& file) {
        for (const auto& [key, value] : values)
            file.setValue(key, value);
    });
}
} // namespace varn::test
