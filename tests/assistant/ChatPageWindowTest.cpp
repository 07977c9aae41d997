// The chat page on the editor's first tab in a real window, talking to a loopback provider:
// sending, replies and failures, a reply that meets a cleared or closed page, the rig tools and
// the provider hub.
#include "AiControllerTestRig.h"
#include "tests/ui/SharedEditorWindow.h"

using namespace varn::test;
using Kordo::UI::ExpertView;
using Reply = VarnTest::LoopbackHttpServer::Reply;
using VarnTest::pumpMessagesUntil;

namespace
{
constexpr const char* chatPath = "/v1/chat/completions";
constexpr int replyDelayMs = 400; // long enough to look at the page while the reply is on its way

juce::StringArray texts(std::initializer_list<juce::String> items)
{
    juce::StringArray array;
    for (const auto& item : items)
        array.add(item);
    return array;
}

class ChatPageWindow : public SharedEditorWindow<0>
{
protected:
    void SetUp() override
    {
        // The local provider at the loopback server; the controller re-reads the file when it changes.
        Kordo::AI::SettingsFile::location().deleteFile();
        storeSettings({ { "activeProvider", 3 }, { "local_baseUrl", provider.root() }, { "local_modelName", "test-model" } });
        controller().clearHistory();
        page().refreshChatHistory();
        page().chatInput.messageEditor.clear();
        setParameterValue(processor(), "preampGain", 0.5f);
    }

    ExpertView& page() { return rig->child<ExpertView>(); }
    Kordo::AI::AiController& controller() { return *processor().aiController; }
    juce::TextEditor& messageEditor() { return page().chatInput.messageEditor; }

    /** Types into the message box and presses Return, as a user would. */
    void typeAndSend(const juce::String& text)
    {
        harness->click(messageEditor());
        messageEditor().insertTextAtCaret(text);
        harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    }

    bool replyShown()
    {
        return pumpMessagesUntil([&] { return page().chatInput.isEnabled(); });
    }

    juce::StringArray bubbleTexts()
    {
        juce::StringArray shown;
        for (const auto& bubble : page().historyView.bubbles)
            shown.add(bubble->messageText);
        return shown;
    }

    juce::String lastBubble() { return page().historyView.bubbles.back()->messageText; }
    juce::String thought() { return page().thoughtDocument.getAllContent(); }

    VarnTest::LoopbackHttpServer provider;
};

TEST_F(ChatPageWindow, SendShowsTheWaitThenTheAppliedReplyAndTheRigChanges)
{
    auto& view = page().historyView;
    provider.script(chatPath, Reply::json(200, chatAnswerBody(
        R"({"explanation":"Warmer and rounder.","resetRig":0,"parameters":{"preampGain":0.8}})")).after(replyDelayMs));

    typeAndSend("Make it warmer");
    ASSERT_TRUE(pumpMessagesUntil([&] { return view.bubbles.size() == 3; }, 2000));
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText, "Make it warmer", "Thinking..." }));
    EXPECT_TRUE(view.bubbles[1]->isUser);
    EXPECT_TRUE(view.bubbles[2]->isThinking);
    EXPECT_FALSE(page().chatInput.isEnabled());
    EXPECT_TRUE(messageEditor().isReadOnly());
    EXPECT_TRUE(messageEditor().isEmpty());

    ASSERT_TRUE(replyShown());
    const juce::String applied = "Warmer and rounder.\n\n[Applied 1 parameters as a delta patch.]";
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText, "Make it warmer", applied }));
    EXPECT_EQ(thought(), "LOGIC SNAPSHOT:\n" + applied);
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.8f, 1.0e-4f);
    EXPECT_FALSE(messageEditor().isReadOnly());

    // The page as the guitarist sees it, with the user's bubble and the reply.
    harness->waitUntilPainted();
    harness->snapshot();
    const auto& userBubble = *view.bubbles[1];
    harness->expectPixel(page(), { "page background", { 10, page().getHeight() / 2 }, juce::Colour(0xff08080a), 3 });
    harness->expectPixel(*page().thoughtPanel, { "thought panel", { page().thoughtPanel->getWidth() - 60, 35 },
                                                 juce::Colours::black, 3 });
    harness->expectPixel(userBubble, { "user bubble", { 20, userBubble.getHeight() - 8 },
                                       over(juce::Colour(0xffffb040).withAlpha(0.2f), juce::Colour(0xff08080a)), 8 });
    EXPECT_EQ(view.viewport.getViewPositionY() + view.viewport.getViewHeight(), view.bubbleColumn.getHeight());
}

TEST_F(ChatPageWindow, RepliesThatFailOrBeginWithErrorAreShownAsSuch)
{
    // A model that answers in words beginning "Error" was understood; a rejected key was not.
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Error: I cannot hear your guitar.")));
    typeAndSend("Sound like my amp");
    ASSERT_TRUE(replyShown());
    const juce::String words = "Error: I cannot hear your guitar.\n\n[No parameter changes applied.]";
    EXPECT_EQ(lastBubble(), words);
    EXPECT_EQ(thought(), "PARSING ERROR:\n" + words);
    EXPECT_TRUE(messageEditor().isEmpty());

    storeSettings({ { "activeProvider", 2 }, { "openai_baseUrl", provider.root() }, { "openai_apiKey", "sk-wrong" } });
    provider.script(chatPath, Reply::json(401, R"({"error":{"message":"Incorrect API key provided."}})"));
    typeAndSend("Try again");
    ASSERT_TRUE(replyShown());
    EXPECT_TRUE(lastBubble().startsWith("AI Error: OpenAI Error: Incorrect API key provided.")) << lastBubble();
    EXPECT_EQ(thought(), "AI ERROR:\n" + lastBubble().fromFirstOccurrenceOf("AI Error: ", false, false));
    EXPECT_EQ(provider.requests().back().header("Authorization"), "Bearer sk-wrong");
    EXPECT_EQ(messageEditor().getText(), "Try again");
    EXPECT_TRUE(page().chatInput.hasKeyboardFocus(true));
    EXPECT_EQ(page().historyView.bubbles.size(), 5u) << "no thinking bubble left behind";
}

TEST_F(ChatPageWindow, AnEmptyMessageSendsNothingButBlanksAreSent)
{
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Tell me more.")));
    harness->click(page().chatInput.sendButton);
    WindowHarness::pump(100);
    EXPECT_EQ(page().historyView.bubbles.size(), 1u);
    EXPECT_TRUE(provider.requests().empty());

    typeAndSend("   ");
    ASSERT_TRUE(provider.waitForRequests(1, 5000));
    ASSERT_TRUE(replyShown());
    const auto sent = juce::JSON::parse(provider.requests().back().body)["messages"];
    EXPECT_EQ(sent[sent.size() - 1]["content"].toString(), "   ");
    EXPECT_EQ(bubbleTexts()[1], "   ");
}

TEST_F(ChatPageWindow, ClearChatWhileAReplyIsPendingKeepsTheWelcomeAndTheReplyFollowsIt)
{
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Here is your tone.")).after(replyDelayMs));
    typeAndSend("Djent please");
    ASSERT_TRUE(pumpMessagesUntil([&] { return page().historyView.bubbles.size() == 3; }, 2000));

    harness->click(page().clearChatButton);
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText }));
    EXPECT_EQ(thought(), ExpertView::standingBy);

    ASSERT_TRUE(replyShown());
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText, "Here is your tone.\n\n[No parameter changes applied.]" }));
}

TEST_F(ChatPageWindow, CopyButtonsPutTheContextOnTheClipboard)
{
    harness->click(page().chatInput.copyButton);
    const auto copied = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_TRUE(copied.endsWith("=== MY REQUEST ===\n")) << copied.getLastCharacters(40);
    EXPECT_TRUE(copied.startsWith(controller().getTranslator().buildContextPrompt(true)));
    EXPECT_EQ(lastBubble(), "Full Context & Parameters copied to clipboard! You can now paste this into ChatGPT/Gemini web app.");

    harness->click(page().copyPromptButton);
    EXPECT_EQ(juce::SystemClipboard::getTextFromClipboard(), controller().getTranslator().buildContextPrompt(false));
    EXPECT_EQ(page().historyView.bubbles.size(), 2u) << "Copy Prompt shows no bubble";
}

TEST_F(ChatPageWindow, ResetAsksFirstAndOnlyResetSetsTheRigBack)
{
    setParameterValue(processor(), "preampGain", 0.9f);
    for (const auto& [answer, expectedGain, bubbles] : { std::tuple { "CANCEL", 0.9f, 1u }, std::tuple { "RESET", 0.5f, 2u } })
    {
        SCOPED_TRACE(answer);
        harness->click(page().resetRigButton);
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE(WindowHarness::pumpUntil([&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr;
        }));
        EXPECT_EQ(alert->getName(), "RESET RIG");
        EXPECT_EQ(alert->getDescription(), "RESET RIG. Are you sure you want to reset the entire rig to factory default settings?");
        EXPECT_EQ(alert->getNumButtons(), 2);
        EXPECT_NE(findChildWithText(*alert, "CANCEL"), nullptr);
        if (juce::String(answer) == "RESET")
        {
            harness->snapshotOf(*alert, "alert");
            EXPECT_EQ(&alert->getLookAndFeel(), &rig->editor->getLookAndFeel());
        }

        auto* button = dynamic_cast<juce::Button*>(findChildWithText(*alert, answer));
        ASSERT_NE(button, nullptr);
        button->triggerClick();
        ASSERT_TRUE(WindowHarness::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
        EXPECT_NEAR(getParameterValue(processor(), "preampGain"), expectedGain, 1.0e-4f);
        EXPECT_EQ(page().historyView.bubbles.size(), bubbles);
    }
    EXPECT_EQ(lastBubble(), "Rig reset to factory default settings.");
}

TEST_F(ChatPageWindow, LayoutPlacesTheEngineRowAndTheToolsColumn)
{
    const auto& p = page();
    EXPECT_EQ(p.configureButton.getBounds(), juce::Rectangle<int>(p.getWidth() - 180, 67, 156, 30));
    EXPECT_EQ(p.toolsLabel.getX(), 25);
    EXPECT_EQ(p.toolsLabel.getRight(), 20 + 220 - 5);
    EXPECT_EQ(p.clearChatButton.getX(), 27);
    EXPECT_LE(p.temperatureLabel.getX(), 20 + 220 + 5);

    const juce::Component* tools[] { &p.copyJsonButton, &p.pasteJsonButton, &p.exportJsonButton, &p.importJsonButton,
                                     &p.resetRigButton, &p.abSwapButton, &p.copyPromptButton, &p.clearChatButton };
    for (const auto* tool : tools)
    {
        expectNoOverlap(*tool, p.historyView);
        expectNoOverlap(*tool, *p.thoughtPanel);
        EXPECT_EQ(tool->getHeight(), 34);
    }
    expectNoOverlap(p.engineLabel, p.configureButton);
    expectNoOverlap(*p.thoughtPanel, p.historyView);
    expectNoOverlap(p.historyView, p.chatInput);
    expectInside(p.chatInput, p);
    EXPECT_EQ(p.chatInput.getBottom(), p.getHeight() - 27);
}

TEST_F(ChatPageWindow, TheHubOpensOnceAndClosingItRewritesTheEngineLine)
{
    auto& p = page();
    harness->click(p.configureButton);
    ASSERT_NE(p.connectionHub, nullptr);
    const auto* firstHub = p.connectionHub.get();
    EXPECT_EQ(p.connectionHub->getBounds(), p.getLocalBounds());

    // The hub covers the button; its click action, run again, leaves the open hub alone.
    p.configureButton.onClick();
    EXPECT_EQ(p.connectionHub.get(), firstHub);
    EXPECT_EQ(p.getNumChildComponents(), p.getIndexOfChildComponent(p.connectionHub.get()) + 1) << "hub on top";

    p.connectionHub->setActiveProvider(Kordo::AI::NetworkClient::Anthropic);
    harness->click(p.connectionHub->saveButton);
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return p.connectionHub == nullptr; }));
    EXPECT_TRUE(p.engineLabel.getText().startsWith("Active Engine: Anthropic Claude (")) << p.engineLabel.getText();

    // Made anew on the next click.
    harness->click(p.configureButton);
    ASSERT_NE(p.connectionHub, nullptr);
    harness->click(p.connectionHub->closeButton);
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return p.connectionHub == nullptr; }));
}

TEST(ChatPageLifetime, AReplyForAClosedEditorIsDropped)
{
    Kordo::AI::SettingsFile::location().deleteFile();
    VarnTest::LoopbackHttpServer provider;
    EditorTestRig rig;
    auto& controller = *rig.processor->aiController;
    controller.setProvider(Kordo::AI::NetworkClient::Local);
    controller.setLocalBaseUrl(provider.root());
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Too late.")).after(200));

    auto& page = rig.child<ExpertView>();
    page.chatInput.messageEditor.setText("Anyone there?");
    page.chatInput.sendButton.onClick();
    ASSERT_TRUE(provider.waitForRequests(1, 5000));
    rig.editor.reset();

    // The controller still gets and keeps the reply; the page it was meant for is gone.
    ASSERT_TRUE(pumpMessagesUntil([&] { return controller.getChatHistory().size() == 2; }, 5000));
    VarnTest::pumpMessagesFor(100);
    EXPECT_EQ(controller.getChatHistory().back().content, "Too late.");
}
} // namespace
