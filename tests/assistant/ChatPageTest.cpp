// The chat page off screen: the settings it hands the controller, the engine line, the bubbles
// it builds from a stored conversation, bubble sizes, the A/B button and the thought colours.
#include "ChatPageTestRig.h"
#include "support/WindowHarness.h"

namespace varn::test
{
namespace
{
using Kordo::UI::ExpertView;

struct SettingsCase
{
    const char* name;
    std::vector<std::pair<const char*, juce::var>> stored;
    int provider;
    juce::String model;
    juce::String localUrl; // empty: not checked
    juce::String apiKey;   // checked for the cloud providers
    juce::String engineLine;
};

TEST_F(ChatPageTest, StoredSettingsReachTheControllerAndNameTheEngine)
{
    const SettingsCase cases[] {
        { "no settings file", {}, 0, "gemini-3.1-flash-lite-preview", {}, {},
          "Active Engine: Google Gemini (gemini-3.1-flash-lite-preview)" },
        { "LM Studio without a model",
          { { "activeProvider", 3 }, { "local_serverType", "LM Studio" } },
          3, "lm-studio", "http://127.0.0.1:1234", {}, "Active Engine: Local (LM Studio)" },
        { "Ollama without a model gets a name Ollama knows",
          { { "activeProvider", 3 } },
          3, "llama3", "http://127.0.0.1:11434", {}, "Active Engine: Local (Ollama) (llama3)" },
        { "a stored local address and model",
          { { "activeProvider", 3 }, { "local_serverType", "LM Studio" }, { "local_baseUrl", "http://127.0.0.1:9" },
            { "local_modelName", "qwen2" } },
          3, "qwen2", "http://127.0.0.1:9", {}, "Active Engine: Local (LM Studio) (qwen2)" },
        { "Anthropic with its key and default model",
          { { "activeProvider", 1 }, { "anthropic_apiKey", "sk-ant" } },
          1, "claude-3-5-sonnet-latest", {}, "sk-ant", "Active Engine: Anthropic Claude (claude-3-5-sonnet-latest)" },
        { "OpenAI with a custom model",
          { { "activeProvider", 2 }, { "openai_apiKey", "sk-oa" }, { "openai_modelName", "custom" },
            { "openai_customModelName", "my-finetune" } },
          2, "my-finetune", {}, "sk-oa", "Active Engine: OpenAI GPT (my-finetune)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Kordo::AI::SettingsFile::location().deleteFile();
        if (! c.stored.empty())
            Kordo::AI::SettingsFile::write([&](juce::PropertiesFile& file) {
                for (const auto& [key, value] : c.stored)
                    file.setValue(key, value);
            });
        controller().loadProviderSettings();

        const auto page = makePage();
        EXPECT_EQ(controller().getProvider(), c.provider);
        EXPECT_EQ(controller().getModelName(), c.model);
        if (c.localUrl.isNotEmpty())
        {
            EXPECT_EQ(controller().getLocalBaseUrl(), c.localUrl);
        }
        if (c.provider != 3)
        {
            EXPECT_EQ(controller().getApiKey(), c.apiKey);
        }
        EXPECT_EQ(page->engineLabel.getText(), c.engineLine);
    }
}

TEST_F(ChatPageTest, OpensWithTheWelcomeAndAnIdleThoughtPanel)
{
    const auto page = makePage();
    EXPECT_EQ(page->titleLabel.getText(), "Varn Amp Tone Strategist & Global Control");
    EXPECT_EQ(bubbleTexts(*page), juce::StringArray { ExpertView::welcomeText });
    EXPECT_FALSE(page->historyView.bubbles.front()->isUser);
    EXPECT_EQ(page->thoughtDocument.getAllContent(), "AI THOUGHT PROCESS: Standing by...");
    EXPECT_TRUE(page->thoughtPanel->isReadOnly());
    EXPECT_EQ(page->abSwapButton.getButtonText(), "[A] LIVE");
    EXPECT_EQ(page->temperatureSlider.getRange(), juce::Range<double>(0.0, 1.0));
}

TEST_F(ChatPageTest, StoredConversationShowsUsersWordsAndTheModelsExplanations)
{
    juce::ValueTree state("AiState");
    juce::ValueTree history("CHAT_HISTORY");
    const std::pair<const char*, const char*> messages[] {
        { "system", "You are a tone assistant." },
        { "user", "Give me a warm blues tone" },
        { "assistant", "{\n  // the model's own note\n  \"explanation\": \"Warm and round.\", /* why */ \"parameters\": {}\n}" },
        { "assistant", "Which pickups do you use?" },
        { "assistant", R"({"parameters":{"preampGain":0.4}})" },
    };
    for (const auto& [role, content] : messages)
        history.appendChild(juce::ValueTree("MESSAGE", { { "role", role }, { "content", content } }), nullptr);
    state.appendChild(history, nullptr);
    controller().loadChatHistory(state);

    const auto page = makePage();
    // A reply without words reads as its status line did when it arrived.
    EXPECT_EQ(bubbleTexts(*page), juce::StringArray({ ExpertView::welcomeText, "Give me a warm blues tone", "Warm and round.",
                                                      "Which pickups do you use?", "Applied 1 parameter." }));
    EXPECT_TRUE(page->historyView.bubbles[1]->isUser);
    EXPECT_FALSE(page->historyView.bubbles[2]->isUser);

    // Clear Chat empties the conversation and leaves the welcome alone.
    page->clearChatButton.onClick();
    EXPECT_TRUE(controller().getChatHistory().empty());
    EXPECT_EQ(bubbleTexts(*page), juce::StringArray { ExpertView::welcomeText });
}

TEST_F(ChatPageTest, BubblesGrowWithTheirWrappedTextAndTheColumnFollowsTheNewest)
{
    const auto page = makePage();
    auto& view = page->historyView;
    const auto longText = juce::String::repeatedString("Scooped mids, tight low end, a touch of plate reverb. ", 30);
    for (int i = 0; i < 6; ++i)
        view.addMessage(i % 2 == 0 ? longText : "Short one", i % 2 == 0, false);

    const auto& longBubble = *view.bubbles[1];
    const auto& shortBubble = *view.bubbles[2];
    EXPECT_EQ(longBubble.getWidth(), view.getWidth() - 20);
    EXPECT_GT(longBubble.getHeight(), 3 * shortBubble.getHeight());
    EXPECT_EQ(view.getMessageHeight(*view.bubbles[1], longBubble.getWidth()), longBubble.getHeight());

    // Every bubble shows all of its text: the body's wrapped text fits in what the body shows.
    for (const auto& bubble : view.bubbles)
        EXPECT_LE(bubble->bodyEditor.getTextHeight(), bubble->bodyEditor.getHeight() - bubble->bodyEditor.getBorder().getTopAndBottom())
            << bubble->messageText.substring(0, 20);

    EXPECT_GT(view.bubbleColumn.getHeight(), view.viewport.getHeight());
    EXPECT_EQ(view.viewport.getViewPositionY() + view.viewport.getViewHeight(), view.bubbleColumn.getHeight());
}

TEST_F(ChatPageTest, TheReferenceButtonFollowsTheFlagOnScreenAndCatchesUpWhenShownAgain)
{
    for (int i = 0; i < 3 && ! controller().isShowingReference(); ++i)
        controller().toggleReferenceSnapshot();
    ASSERT_TRUE(controller().isShowingReference());

    const auto page = makePage();
    auto& button = page->abSwapButton;
    EXPECT_EQ(button.getButtonText(), "[A] LIVE") << "off screen nothing is polled";
    EXPECT_FALSE(button.isColourSpecified(juce::TextButton::buttonColourId)) << "the look-and-feel's until the flag changes";

    {
        varn::test::WindowHarness harness(*page);
        EXPECT_EQ(button.getButtonText(), "[B] REF") << "coming on screen shows the live flag at once";
        EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff40d0ff).withAlpha(0.2f));
        EXPECT_EQ(button.findColour(juce::TextButton::buttonOnColourId), juce::Colour(0xff40d0ff).withAlpha(0.8f));
        EXPECT_TRUE(button.getToggleState());

        // The button itself swaps back to the live rig and says so in the chat.
        button.onClick();
        EXPECT_EQ(page->historyView.bubbles.back()->messageText, "Switched to [A] LIVE RIG.");
        ASSERT_TRUE(VarnTest::pumpUntil([&] { return button.getButtonText() == "[A] LIVE"; }));
        EXPECT_EQ(button.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff2e2e36).withAlpha(0.8f));
        EXPECT_FALSE(button.getToggleState());

        // Hidden (another page in front), the page polls nothing: the flag changing behind it
        // shows the moment it comes back, not a tick later.
        page->setVisible(false);
        controller().toggleReferenceSnapshot();
        varn::test::WindowHarness::pump(200);
        EXPECT_EQ(button.getButtonText(), "[A] LIVE");
        page->setVisible(true);
        EXPECT_EQ(button.getButtonText(), "[B] REF");
        controller().toggleReferenceSnapshot();
        ASSERT_TRUE(VarnTest::pumpUntil([&] { return button.getButtonText() == "[A] LIVE"; }));
    }
}

TEST(ChatThoughtColours, MarkerWordsLabelsAndNumbersEachGetTheirColour)
{
    const std::pair<const char*, int> cases[] {
        { "LAW:", 1 },   { "OK", 1 },      { "FIXED", 1 },   { "STADIUM", 1 }, { "Gain:", 2 },
        { "DRIVE_2:", 2 }, { "0.75", 3 },  { "12", 3 },      { "ok", 0 },      { "STADIUMS", 0 },
        { "LAW", 0 },    { "gain_db", 0 }, { "(", 0 },       { "-", 0 },
    };
    ExpertView::KelvarisTokeniser tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();
    ASSERT_EQ(scheme.types.size(), 11);
    EXPECT_EQ(scheme.types[1].colour, juce::Colour(0xffff3311));
    EXPECT_EQ(scheme.types[2].colour, juce::Colour(0xffffb040));
    EXPECT_EQ(scheme.types[3].colour, juce::Colour(0xff808080));

    for (const auto& [text, expected] : cases)
    {
        juce::CodeDocument document;
        document.replaceAllContent(juce::String("  ") + text + "  ");
        juce::CodeDocument::Iterator source(document);
        EXPECT_EQ(tokeniser.readNextToken(source), expected) << text;
        EXPECT_EQ(source.getPosition(), 2 + (int) strlen(text)) << text << ": one token, blanks before it skipped";
        EXPECT_EQ(tokeniser.readNextToken(source), 0) << "end of the document";
    }
}
} // namespace
} // namespace varn::test
