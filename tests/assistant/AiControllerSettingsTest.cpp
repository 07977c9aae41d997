#include "AiControllerTestRig.h"

#include "assistant/ProviderDefaults.h"

#include <sys/stat.h>

namespace varn::test
{
namespace
{
using Kordo::AI::NetworkClient;
using Kordo::AI::ProviderDefaults;

int modeOf(const juce::File& file)
{
    struct stat info {};
    if (::stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return -1;
    return static_cast<int>(info.st_mode & 0777);
}

TEST_F(AiControllerTest, SettingsFileLivesInTheUsersVarnAmpFolderAndIsPrivate)
{
    const auto file = Kordo::AI::SettingsFile::location();
    EXPECT_EQ(file, juce::File("~").getChildFile("Varn Amp").getChildFile("Varn Amp.settings"));

    controller.setApiKey("AIza-secret");
    ASSERT_TRUE(file.existsAsFile());
    EXPECT_EQ(modeOf(file), 0600);
    EXPECT_EQ(modeOf(file.getParentDirectory()), 0700);

    // A file another tool left readable is made private again by the next save.
    ::chmod(file.getFullPathName().toRawUTF8(), 0644);
    storeSettings({ { "routingLockOnLoad", true } });
    EXPECT_EQ(modeOf(file), 0600);
}

TEST_F(AiControllerTest, FirstSaveWritesDefaultsThatWorkOutOfTheBox)
{
    EXPECT_EQ(controller.getProvider(), NetworkClient::Gemini);
    EXPECT_EQ(controller.getModelName(), ProviderDefaults::googleModel);
    EXPECT_EQ(controller.getTimeoutSeconds(), 180);

    controller.setTimeoutSeconds(60);
    const auto stored = storedSettings();
    EXPECT_EQ(stored["google_modelName"], "gemini-3.1-flash-lite-preview");
    EXPECT_EQ(stored["anthropic_modelName"], "claude-3-5-sonnet-latest");
    EXPECT_EQ(stored["openai_modelName"], "gpt-4o");
    EXPECT_EQ(stored["local_baseUrl"], "http://127.0.0.1:11434");
    EXPECT_EQ(stored["local_modelName"], "llama3");
}

TEST_F(AiControllerTest, LocalDefaultsFollowTheChosenServerType)
{
    struct Case
    {
        const char* serverType;
        const char* url;
        const char* model;
    };
    for (const auto& c : { Case { "LM Studio", "http://127.0.0.1:1234", "lm-studio" },
                           Case { "Ollama", "http://127.0.0.1:11434", "llama3" } })
    {
        removeSettingsFile();
        storeSettings({ { "local_serverType", c.serverType }, { "activeProvider", 3 } });
        Kordo::AI::AiController fresh(processor->apvts);
        EXPECT_EQ(fresh.getLocalBaseUrl(), c.url) << c.serverType;
        EXPECT_EQ(fresh.getModelName(), c.model) << c.serverType;
    }
}

TEST_F(AiControllerTest, StoredValuesOutsideTheirRangeReadAsSafeOnes)
{
    struct Case
    {
        int storedProvider, storedTimeout, provider, timeout;
    };
    for (const auto& c : { Case { 7, 0, NetworkClient::Gemini, 5 }, Case { -1, 4, NetworkClient::Gemini, 5 },
                           Case { 2, 30, NetworkClient::OpenAI, 30 }, Case { 3, 5, NetworkClient::Local, 5 } })
    {
        storeSettings({ { "activeProvider", c.storedProvider }, { "aiTimeoutSec", c.storedTimeout } });
        Kordo::AI::AiController fresh(processor->apvts);
        EXPECT_EQ(fresh.getProvider(), c.provider) << c.storedProvider;
        EXPECT_EQ(fresh.getTimeoutSeconds(), c.timeout) << c.storedTimeout;
    }

    controller.setTimeoutSeconds(2);
    EXPECT_EQ(controller.getTimeoutSeconds(), 5);
    EXPECT_EQ(storedSettings()["aiTimeoutSec"], "5");
}

TEST_F(AiControllerTest, ProviderSwitchMakesItsKeyAndModelCurrentAndKeySettersWriteTheirOwnKey)
{
    controller.setApiKey("google-key");
    controller.setProvider(NetworkClient::OpenAI);
    EXPECT_EQ(controller.getApiKey(), "");
    EXPECT_EQ(controller.getModelName(), "gpt-4o");

    controller.setApiKey("sk-openai");
    controller.setModelName("gpt-4.1");
    auto stored = storedSettings();
    EXPECT_EQ(stored["activeProvider"], "2");
    EXPECT_EQ(stored["openai_apiKey"], "sk-openai");
    EXPECT_EQ(stored["openai_modelName"], "gpt-4.1");
    EXPECT_EQ(stored["google_apiKey"], "google-key");

    controller.setProvider(NetworkClient::Gemini);
    EXPECT_EQ(controller.getApiKey(), "google-key");

    // Cloud keys are written even when empty (the user removed the key); the local token is a
    // "none typed here" when empty and keeps what the file holds.
    storeSettings({ { "local_apiKey", "hub-token" } });
    controller.setApiKey("");
    controller.setLocalApiKey("");
    stored = storedSettings();
    EXPECT_EQ(stored["google_apiKey"], "");
    EXPECT_EQ(stored["local_apiKey"], "hub-token");
}

TEST_F(AiControllerTest, OtherWritersKeysSurviveAndTheirProviderValuesAreNotPutBack)
{
    storeSettings({ { "routingLockOnLoad", true }, { "local_serverType", "LM Studio" }, { "openai_customModelName", "my-ft" } });
    controller.setApiKey("AIza-1");
    auto stored = storedSettings();
    EXPECT_EQ(stored["routingLockOnLoad"], "1");
    EXPECT_EQ(stored["local_serverType"], "LM Studio");
    EXPECT_EQ(stored["openai_customModelName"], "my-ft");

    // The hub stores another provider's key through the same writer; the controller's next save
    // must keep it rather than write its older copy back.
    storeSettings({ { "anthropic_apiKey", "sk-ant-from-hub" }, { "local_baseUrl", "http://127.0.0.1:9999" } });
    controller.setTimeoutSeconds(30);
    stored = storedSettings();
    EXPECT_EQ(stored["anthropic_apiKey"], "sk-ant-from-hub");
    EXPECT_EQ(stored["local_baseUrl"], "http://127.0.0.1:9999");
    EXPECT_EQ(controller.getLocalBaseUrl(), "http://127.0.0.1:9999");
}

TEST_F(AiControllerTest, UnreadableSettingsFileGivesDefaultsAndIsKeptAsAPrivateCopy)
{
    const auto file = Kordo::AI::SettingsFile::location();
    const juce::String broken = "<PROPERTIES><VALUE name=\"openai_apiKey\" val=\"sk-precious\"/>";
    file.replaceWithText(broken);

    Kordo::AI::AiController fresh(processor->apvts);
    EXPECT_EQ(fresh.getProvider(), NetworkClient::Gemini);
    fresh.setTimeoutSeconds(42);

    EXPECT_EQ(storedSettings()["aiTimeoutSec"], "42");
    const auto copy = file.getSiblingFile("Varn Amp.settings.unreadable");
    EXPECT_EQ(copy.loadFileAsString(), broken);
    EXPECT_EQ(modeOf(copy), 0600);
}

TEST_F(AiControllerTest, KeysNeverReachTheSessionLog)
{
    controller.setProvider(NetworkClient::Anthropic);
    controller.setApiKey("sk-ant-very-secret-key");
    controller.setLocalApiKey("local-very-secret-token");
    const auto log = readSessionLog();
    EXPECT_FALSE(log.contains("very-secret"));
}
} // namespace
} // namespace varn::test
