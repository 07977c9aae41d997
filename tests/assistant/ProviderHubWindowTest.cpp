// The provider hub in a real window over a page, driven through its cards, against a loopback
// provider: connection tests, model lists, the active card, the time-out and leaving the hub.
#include "ProviderHubTestRig.h"
#include "tests/ui/PopupMenuTestKit.h"

#include <sys/stat.h>

using namespace varn::test;
using Kordo::AI::NetworkClient;
using Kordo::UI::ProviderCard;
using Reply = VarnTest::LoopbackHttpServer::Reply;
using varn::test::pumpUntil;

namespace
{
class ProviderHubWindow : public ProviderHubTest
{
protected:
    using ProviderHubTest::ProviderHubTest;

    /** Clicks Test Connection and waits for its result. */
    void testConnection(ProviderCard& card)
    {
        harness->click(card.testButton);
        ASSERT_TRUE(pumpUntil([&] { return card.statusState != ProviderCard::busy; }));
    }

    /** Waits for the model menu the chooser opens, reads the chooser's items and closes the menu. */
    juce::StringArray itemsOnceTheMenuOpens(juce::ComboBox& box)
    {
        if (openMenuWindow() == nullptr)
            ADD_FAILURE() << "the model menu did not open";
        juce::StringArray items;
        for (int i = 0; i < box.getNumItems(); ++i)
            items.add(box.getItemText(i));
        juce::PopupMenu::dismissAllActiveMenus();
        WindowHarness::pump(50);
        return items;
    }

    static juce::StringArray withCustomItem(juce::StringArray models)
    {
        models.add(ProviderCard::customModelItem);
        return models;
    }
};

int fileMode(const juce::File& file)
{
    struct stat info {};
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}
} // namespace

TEST_F(ProviderHubWindow, TestConnectionReachesTheProviderAndTheActiveCardWearsItsAccent)
{
    storeSettings({ { "activeProvider", 0 }, { "google_apiKey", "stored-gemini-key" } });
    provider.script("/v1beta/models", Reply::json(200, R"({"models":[]})"));
    provider.script("/v1/chat/completions", Reply::json(200, R"({"choices":[{"message":{"content":"pong"}}]})"));
    openHub();
    auto& gemini = card(NetworkClient::Gemini);
    auto& local = card(NetworkClient::Local);
    EXPECT_TRUE(gemini.isActive);
    EXPECT_EQ(gemini.apiKeyEditor.getText(), "stored-gemini-key");
    EXPECT_EQ(gemini.apiKeyEditor.getPasswordCharacter(), (juce::juce_wchar) '*');

    testConnection(gemini);
    EXPECT_EQ(gemini.statusState, ProviderCard::connected);
    EXPECT_TRUE(gemini.statusText.startsWith("OK (") && gemini.statusText.endsWith(" ms)")) << gemini.statusText;
    EXPECT_EQ(gemini.latencyMs, gemini.statusText.fromFirstOccurrenceOf("(", false, false).getIntValue());
    ASSERT_FALSE(provider.requests().empty());
    EXPECT_EQ(provider.requests().back().header("x-goog-api-key"), "stored-gemini-key");

    // The local card tests the address typed on it, and a refused port is a network error.
    typeInto(local.localUrlEditor, provider.root());
    testConnection(local);
    EXPECT_EQ(local.statusState, ProviderCard::connected) << local.statusText;
    EXPECT_EQ(provider.requests().back().path, "/v1/chat/completions");

    typeInto(local.localUrlEditor, "http://127.0.0.1:" + juce::String(VarnTest::LoopbackHttpServer::refusedPort()));
    testConnection(local);
    EXPECT_EQ(local.statusState, ProviderCard::failed);
    EXPECT_EQ(local.statusLabel.getText(), "Network error. Verify ...");
    EXPECT_TRUE(local.statusLabel.getTooltip().startsWith("Network error. Verify connection"));

    harness->mouseExit();
    harness->waitUntilPainted();
    harness->snapshot("tested");
    const auto& anthropic = card(NetworkClient::Anthropic);
    const int middle = gemini.getHeight() / 2;
    harness->expectPixel(gemini, { "active Gemini outline", { 1, middle }, juce::Colour(0xffffb040), 24 });
    harness->expectPixel(anthropic, { "inactive Anthropic outline", { 0, middle }, juce::Colour(0xff2d2d34), 8 });
    harness->expectPixel(gemini, { "Gemini dot after a loopback test", gemini.statusDotBounds().getCentre().toInt(),
                                   juce::Colour(0xff44ffaa), 24 });
    harness->expectPixel(local, { "local dot after a refused port", local.statusDotBounds().getCentre().toInt(),
                                  juce::Colour(0xffff3333), 24 });
}

TEST_F(ProviderHubWindow, FirstPopupListsOnceAndOffersTheStoredModelBeforeCustom)
{
    storeSettings({ { "local_baseUrl", provider.root() }, { "local_modelName", "my-own-model" } });
    provider.script("/api/tags", Reply::json(200, R"({"models":[{"name":"llama3:8b"},{"name":"qwen2:7b"}]})"));
    openHub();
    auto& box = card(NetworkClient::Local).modelBox;
    EXPECT_FALSE(box.loaded);

    // What a click on the chooser calls; the list is on its way, so more clicks do nothing.
    box.showPopup();
    EXPECT_TRUE(box.loading);
    EXPECT_FALSE(box.isEnabled());
    EXPECT_EQ(card(NetworkClient::Local).statusText, "Fetching models...");
    box.showPopup();
    harness->click(box);

    const auto items = itemsOnceTheMenuOpens(box);
    EXPECT_EQ(items, juce::StringArray({ "llama3:8b", "qwen2:7b", "my-own-model", "Custom Model..." }));
    EXPECT_EQ(box.getText(), "my-own-model");
    EXPECT_TRUE(box.loaded && box.isEnabled());
    EXPECT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(card(NetworkClient::Local).statusState, ProviderCard::connected);
    EXPECT_EQ(card(NetworkClient::Local).statusText, "OK: 2 models listed");

    // A changed address empties the cache: the next click lists again, through the real click.
    typeInto(card(NetworkClient::Local).localUrlEditor, provider.root());
    EXPECT_FALSE(box.loaded);
    harness->click(box);
    itemsOnceTheMenuOpens(box);
    EXPECT_EQ(provider.requests().size(), 2u);
}

TEST_F(ProviderHubWindow, FailedListingFallsBackAndSaysWhy)
{
    provider.script("/v1beta/models", Reply::json(500, R"({"error":{"message":"backend down"}})"));
    openHub();
    auto& gemini = card(NetworkClient::Gemini);
    typeInto(gemini.apiKeyEditor, "typed-gemini-key");

    harness->click(gemini.modelBox);
    const auto items = itemsOnceTheMenuOpens(gemini.modelBox);
    EXPECT_EQ(items, withCustomItem(Kordo::AI::ProviderDefaults::fallbackModels(NetworkClient::Gemini)));
    EXPECT_EQ(gemini.statusState, ProviderCard::failed);
    EXPECT_EQ(gemini.statusLabel.getText(), "Error: backend down");
    EXPECT_EQ(gemini.statusLabel.getTooltip(), "Error: backend down");
    ASSERT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(provider.requests()[0].header("x-goog-api-key"), "typed-gemini-key");

    // The Anthropic list is fixed and asks no one: it tells nothing of the connection.
    auto& anthropic = card(NetworkClient::Anthropic);
    anthropic.refreshModelList({});
    ASSERT_TRUE(pumpUntil([&] { return anthropic.modelBox.loaded; }));
    EXPECT_EQ(anthropic.statusText, "Disconnected");
}

TEST_F(ProviderHubWindow, EveryKindOfFailedListingSaysWhyAndASuccessAfterItSaysSo)
{
    // A service that never answers is the longest wait (the listing's own limit), so the OpenAI
    // card asks it while the local card goes through the other kinds.
    provider.script("/v1/models", Reply::silence());
    openHub();
    auto& openAi = card(NetworkClient::OpenAI);
    auto& local = card(NetworkClient::Local);
    typeInto(openAi.openAiUrlEditor, provider.root());
    typeInto(openAi.apiKeyEditor, "typed-key");
    bool hangEnded = false;
    openAi.refreshModelList([&] { hangEnded = true; });

    const auto expectFailure = [](ProviderCard& card, const juce::String& reason) {
        EXPECT_EQ(card.statusState, ProviderCard::failed);
        EXPECT_EQ(card.statusText, reason);
        EXPECT_EQ(card.statusLabel.getTooltip(), reason) << "the whole reason on hover";
        EXPECT_EQ(card.statusLabel.getText(), reason.length() > 24 ? reason.substring(0, 22) + "..." : reason);
        EXPECT_TRUE(card.modelBox.isEnabled());
        EXPECT_EQ(card.modelBox.getItemText(0), Kordo::AI::ProviderDefaults::fallbackModels(card.provider)[0])
            << "the built-in list stands in";
    };
    const auto list = [](ProviderCard& card) {
        bool done = false;
        card.refreshModelList([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }, 60000));
    };

    const juce::String unreachable = "Network error. Verify connection / URL / API Key.";
    struct Case
    {
        const char* name;
        Reply reply;
        juce::String reason;
        bool serverStopped = false;
    };
    const Case cases[] {
        { "a server error", Reply::json(500, R"({"error":{"message":"model store offline"}})"), "Error: model store offline" },
        { "a rejected token", Reply::json(401, R"({"error":"unauthorized: token expired"})"), "Error: unauthorized: token expired" },
        { "a sign-in page", Reply::json(200, "<!DOCTYPE html><html><body>Sign in</body></html>"),
          "Error: web page instead of a model list" },
        { "an empty list", Reply::json(200, R"({"models":[]})"), "Error: no models listed" },
        { "a connection closed unanswered", Reply::closeUnanswered(), unreachable },
        { "a stopped server", Reply::json(200, "{}"), unreachable, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        provider.script("/api/tags", c.reply);
        local.localUrlEditor.setText(c.serverStopped ? "http://127.0.0.1:" + juce::String(VarnTest::LoopbackHttpServer::refusedPort())
                                                     : provider.root(),
                                     false);
        list(local);
        expectFailure(local, c.reason);
    }
    harness->waitUntilPainted();
    harness->snapshot("failed");

    // The same card lists again once the server is back: the line says so, not the old failure.
    local.localUrlEditor.setText(provider.root(), false);
    provider.script("/api/tags", Reply::json(200, R"({"models":[{"name":"llama3:8b"},{"name":"qwen2:7b"}]})"));
    list(local);
    EXPECT_EQ(local.statusState, ProviderCard::connected);
    EXPECT_EQ(local.statusLabel.getText(), "OK: 2 models listed");
    EXPECT_EQ(local.modelBox.getItemText(0), "llama3:8b");

    ASSERT_TRUE(pumpUntil([&] { return hangEnded; }, 60000));
    expectFailure(openAi, "Timeout: no answer within 10 seconds.");
    provider.script("/v1/models", Reply::json(200, R"({"data":[{"id":"gpt-4o"}]})"));
    list(openAi);
    EXPECT_EQ(openAi.statusState, ProviderCard::connected);
    EXPECT_EQ(openAi.statusText, "OK: 1 model listed");

    harness->waitUntilPainted();
    harness->snapshot("listed");
    harness->expectPixel(local, { "local dot after a listing", local.statusDotBounds().getCentre().toInt(),
                                  juce::Colour(0xff44ffaa), 24 });
}

/** Lists of megabytes, read however slowly the machine runs: what the hub says of them, not
    whether they arrive within a player's ten seconds. */
class ProviderHubListingWindow : public ProviderHubWindow
{
protected:
    ProviderHubListingWindow() : ProviderHubWindow(VarnTest::megabyteAnswerTimeoutMs) {}
};

TEST_F(ProviderHubListingWindow, AListingThatCannotBeAskedOrReadSaysWhyAsATestWould)
{
    // An address the client refuses, and a service whose list is over the client's 2 MiB.
    provider.script("/v1beta/models", Reply::json(200, R"({"models":[)"
                                                  + juce::String::repeatedString(R"({"name":"models/gemini-x"},)", 120000)
                                                  + R"({}]})"));
    openHub();
    auto& local = card(NetworkClient::Local);
    auto& gemini = card(NetworkClient::Gemini);
    typeInto(local.localUrlEditor, "http://127.1:11434");
    typeInto(gemini.apiKeyEditor, "typed-gemini-key");

    for (auto* listed : { &local, &gemini })
    {
        bool done = false;
        listed->refreshModelList([&] { done = true; });
        ASSERT_TRUE(pumpUntil([&] { return done; }));
    }
    EXPECT_EQ(local.statusState, ProviderCard::failed);
    EXPECT_TRUE(local.statusText.startsWith("Error: Base URL refused: its host is a number")) << local.statusText;
    EXPECT_EQ(local.statusLabel.getTooltip(), local.statusText);
    EXPECT_EQ(gemini.statusState, ProviderCard::failed);
    EXPECT_EQ(gemini.statusText, "Error: The model list was too large: reading stopped at 2 MiB.");
    EXPECT_EQ(gemini.modelBox.getItemText(0), Kordo::AI::ProviderDefaults::fallbackModels(NetworkClient::Gemini)[0])
        << "the fallbacks stay usable";

    // A connection test of the refused address gives the same reason.
    const auto listingSaid = local.statusText;
    testConnection(local);
    EXPECT_EQ(local.statusText, listingSaid);
}

TEST_F(ProviderHubWindow, ModelListingUsesTheKeyAndAddressTypedOnTheCard)
{
    // The controller still holds another service's address and key.
    controller.setProvider(NetworkClient::OpenAI);
    controller.setApiKey("previous-service-key");
    controller.setOpenAiBaseUrl("http://127.0.0.1:" + juce::String(VarnTest::LoopbackHttpServer::refusedPort()));
    provider.script("/v1/models", Reply::json(200, R"({"data":[{"id":"gpt-5"},{"id":"whisper-1"},{"id":"gpt-4o"}]})"));
    openHub();
    auto& openAi = card(NetworkClient::OpenAI);
    openAi.openAiUrlEditor.setText(provider.root(), false);
    openAi.apiKeyEditor.setText("typed-compatible-key", false);

    bool listed = false;
    openAi.refreshModelList([&] { listed = true; });
    ASSERT_TRUE(pumpUntil([&] { return listed; }));
    ASSERT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(provider.requests()[0].path, "/v1/models");
    EXPECT_EQ(provider.requests()[0].header("Authorization"), "Bearer typed-compatible-key");
    EXPECT_EQ(openAi.modelBox.getNumItems(), 3);
    EXPECT_EQ(openAi.modelBox.getItemText(0), "gpt-4o");
}

TEST_F(ProviderHubWindow, LmStudioHidesTheChooserAndSwapsOnlyTheDefaultAddress)
{
    openHub();
    auto& local = card(NetworkClient::Local);
    const juce::String ollamaAddress = "http://127.0.0.1:11434";
    const juce::String lmStudioAddress = "http://127.0.0.1:1234";
    ASSERT_EQ(local.localUrlEditor.getText(), ollamaAddress);

    local.serverTypeBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_FALSE(local.modelBox.isVisible());
    EXPECT_FALSE(local.customModelEditor.isVisible());
    EXPECT_EQ(local.getSelectedModelId(), "lm-studio");
    EXPECT_EQ(local.localUrlEditor.getText(), lmStudioAddress);
    EXPECT_EQ(storedSetting("local_serverType"), "LM Studio");
    EXPECT_EQ(storedSetting("local_modelName"), "lm-studio");
    EXPECT_EQ(storedSetting("local_baseUrl"), lmStudioAddress);
    harness->waitUntilPainted();
    harness->snapshot("lm_studio");

    local.serverTypeBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_TRUE(local.modelBox.isVisible());
    EXPECT_EQ(local.localUrlEditor.getText(), ollamaAddress);
    EXPECT_EQ(local.getSelectedModelId(), local.modelBox.getText());

    // A typed address is the user's: it stays whatever the server type.
    typeInto(local.localUrlEditor, "http://127.0.0.1:5555");
    local.serverTypeBox.setSelectedId(2, juce::sendNotificationSync);
    EXPECT_EQ(local.localUrlEditor.getText(), "http://127.0.0.1:5555");
    local.serverTypeBox.setSelectedId(1, juce::sendNotificationSync);
    EXPECT_EQ(local.localUrlEditor.getText(), "http://127.0.0.1:5555");
}

TEST_F(ProviderHubWindow, TypedModelsAreStoredAsCustomOrAsTheLocalModelAndComeBack)
{
    openHub();
    struct Case
    {
        NetworkClient::Provider provider;
        const char* prefix;
        const char* storedModel; // the model name key after the edit
    };
    const Case cases[] = {
        { NetworkClient::Gemini, "google_", "custom" },
        { NetworkClient::Anthropic, "anthropic_", "custom" },
        { NetworkClient::OpenAI, "openai_", "custom" },
        { NetworkClient::Local, "local_", "my-tuned-model" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        auto& typed = card(c.provider);
        auto& box = typed.modelBox;
        box.setSelectedId(box.getItemId(box.getNumItems() - 1), juce::sendNotificationSync);
        ASSERT_EQ(box.getText(), "Custom Model...");
        EXPECT_TRUE(typed.customModelEditor.isVisible());
        EXPECT_EQ(typed.getSelectedModelId(), "custom-model");

        typeInto(typed.customModelEditor, "my-tuned-model");
        EXPECT_EQ(typed.getSelectedModelId(), "my-tuned-model");
        EXPECT_EQ(storedSetting(juce::String(c.prefix) + "modelName"), c.storedModel);
    }
    expectNoOverlap(card(NetworkClient::Local).modelBox, card(NetworkClient::Local).customModelEditor);
    expectInside(card(NetworkClient::Local).testButton, card(NetworkClient::Local));
    harness->waitUntilPainted();
    harness->snapshot("custom_models");
    EXPECT_EQ(storedSetting("google_customModelName"), "my-tuned-model");

    hub().loadFromSettings();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.prefix);
        auto& reloaded = card(c.provider);
        if (c.provider == NetworkClient::Local)
        {
            const int count = reloaded.modelBox.getNumItems();
            EXPECT_EQ(reloaded.modelBox.getItemText(count - 2), "my-tuned-model");
            EXPECT_EQ(reloaded.modelBox.getText(), "my-tuned-model");
            EXPECT_FALSE(reloaded.customModelEditor.isVisible());
        }
        else
        {
            EXPECT_EQ(reloaded.modelBox.getText(), "Custom Model...");
            EXPECT_TRUE(reloaded.customModelEditor.isVisible());
            EXPECT_EQ(reloaded.getSelectedModelId(), "my-tuned-model");
        }
    }
}

TEST_F(ProviderHubWindow, ClickingAnInactiveCardActivatesItAtOnceAndNoneIsActiveForAStrayNumber)
{
    storeSettings({ { "activeProvider", 7 }, { "anthropic_apiKey", "anthropic-key" } });
    openHub();
    for (auto* each : hub().cards())
        EXPECT_FALSE(each->isActive);
    hub().saveAndClose();
    EXPECT_EQ(storedSetting("activeProvider"), "0");
    for (auto* each : hub().cards())
        EXPECT_FALSE(each->isActive);

    auto& anthropic = card(NetworkClient::Anthropic);
    harness->click(anthropic, { 200, 8 });
    EXPECT_TRUE(anthropic.isActive);
    EXPECT_FALSE(card(NetworkClient::Gemini).isActive);
    EXPECT_EQ(storedSetting("activeProvider"), "1");
    EXPECT_EQ(controller.getProvider(), NetworkClient::Anthropic);
    EXPECT_EQ(controller.getApiKey(), "anthropic-key");

    SettingsWriteCounter writes;
    harness->click(anthropic, { 200, 8 });
    EXPECT_EQ(writes.writes, 0);
    EXPECT_TRUE(anthropic.isActive);
}

TEST_F(ProviderHubWindow, EveryWayOutSavesThenClosesAndThePageMayDestroyTheHubThere)
{
    const std::pair<const char*, std::function<void()>> ways[] = {
        { "Escape", [this] {
             hub().grabKeyboardFocus();
             harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
         } },
        { "X", [this] { harness->click(hub().closeButton); } },
        { "Save & Close", [this] { harness->click(hub().saveButton); } },
    };
    int timeout = 60;
    for (const auto& [name, leave] : ways)
    {
        SCOPED_TRACE(name);
        openHub();
        timeout += 5;
        hub().timeoutSlider.setValue(timeout, juce::sendNotificationSync);
        juce::String storedWhenClosed;
        int closes = 0;
        hub().onClose = [&] {
            storedWhenClosed = storedSetting("aiTimeoutSec");
            ++closes;
            page.overlay.reset(); // as the chat page does
        };
        leave();
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(storedWhenClosed, juce::String(timeout));
        EXPECT_EQ(page.overlay, nullptr);
    }

    // Other keys pass through; Escape with a modifier is taken but closes nothing.
    openHub();
    EXPECT_FALSE(hub().keyPressed(juce::KeyPress('a')));
    EXPECT_TRUE(hub().keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(closeCalls, 0);
}

TEST_F(ProviderHubWindow, AKeyTypedOnAnInactiveCardSurvivesTheControllersNextSaveInAPrivateFile)
{
    storeSettings({ { "activeProvider", 0 } });
    openHub();
    typeInto(card(NetworkClient::Anthropic).apiKeyEditor, "typed-anthropic-key");
    typeInto(card(NetworkClient::Local).tokenEditor, "typed-local-token");

    controller.setModelName("gemini-2.5-pro"); // the controller writes all its copies back
    EXPECT_EQ(storedSetting("anthropic_apiKey"), "typed-anthropic-key");
    EXPECT_EQ(storedSetting("local_apiKey"), "typed-local-token");
    EXPECT_EQ(fileMode(Kordo::AI::SettingsFile::location()), 0600);

    // Show and Hide unmask and mask the key.
    auto& anthropic = card(NetworkClient::Anthropic);
    harness->click(anthropic.showKeyButton);
    EXPECT_EQ(anthropic.apiKeyEditor.getPasswordCharacter(), 0);
    EXPECT_EQ(anthropic.showKeyButton.getButtonText(), "Hide");
    harness->click(anthropic.showKeyButton);
    EXPECT_EQ(anthropic.apiKeyEditor.getPasswordCharacter(), (juce::juce_wchar) '*');
    EXPECT_EQ(anthropic.showKeyButton.getButtonText(), "Show");
}
