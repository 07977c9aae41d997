// The chat page on the editor's first tab in a real window, talking to a loopback provider:
// sending, replies and failures, answers of megabytes, a request stopped by Clear Chat, a reply
// that meets a closed page, bubbles wrapped at every editor size, a conversation restored after
// a restart, the rig tools and the provider hub.
#include "AiControllerTestRig.h"
#include "assistant/TextExcerpt.h"
#include "tests/ui/SharedEditorWindow.h"

using namespace varn::test;
using Kordo::UI::ExpertView;
using Reply = VarnTest::LoopbackHttpServer::Reply;
using varn::test::pumpUntil;

namespace
{
// Every scripted reply is queued under this path. The test of blank messages also counts chat
// requests by it, so a request the page makes to another path does not upset that count.
constexpr const char* chatPath = "/v1/chat/completions";

// Lets a test compare the whole list of bubbles in one expectation. Order and count matter as well
// as wording, so a stray or missing bubble fails it too.
juce::StringArray texts(std::initializer_list<juce::String> items)
{
    juce::StringArray array;
    for (const auto& item : items)
        array.add(item);
    return array;
}

/** One line of a bubble's text as the editor draws it: its words, from the first word's left
    edge to the last one's right edge. */
struct DrawnLine
{
    // Kept word by word, not as one string, because the wrapping check needs the first word of the
    // next line and a running count of words.
    juce::StringArray words;
    juce::Rectangle<int> bounds;
};

// Finds the lines from the outside, by asking the editor where each word sits and grouping words
// by height. The index from counts characters; if it falls inside a word, the rest of that word is
// taken as the first word.
std::vector<DrawnLine> drawnLines(const juce::TextEditor& editor, int from = 0)
{
    std::vector<DrawnLine> lines;
    const auto text = editor.getText();
    for (int start = from; start < text.length();)
    {
        // Line breaks count as whitespace here, so a blank line between paragraphs gives no
        // DrawnLine of its own.
        if (juce::CharacterFunctions::isWhitespace(text[start]))
        {
            ++start;
            continue;
        }
        int end = start;
        while (end < text.length() && ! juce::CharacterFunctions::isWhitespace(text[end]))
            ++end;
        const auto bounds = editor.getTextBounds({ start, end }).getBounds();
        // A word opens a new line when its top lies below the middle of the current one. With a
        // line from y 10 to 30 the middle is 20: a word at y 12 joins it, a word at y 30 starts
        // the next. Comparing with the middle rather than the top tolerates small differences in
        // height within a line.
        if (lines.empty() || bounds.getY() > lines.back().bounds.getCentreY())
            lines.push_back({ {}, bounds });
        lines.back().words.add(text.substring(start, end));
        // The union widens the line to its last word, so its right edge and width can be compared
        // with the space the bubble offers.
        lines.back().bounds = lines.back().bounds.getUnion(bounds);
        start = end;
    }
    return lines;
}

/** A bubble's lines break where its width ends, not before: no line could have taken the next
    line's first word (room for the blank between them and one more left over); a user's lines end
    at the right edge, within the width of a blank. A long bubble is looked at from near its end
    (finding each word's place walks the whole text). */
void expectWrappedAtItsOwnWidth(const Kordo::UI::ChatMessageComponent& bubble)
{
    // In characters. A text of 20000 is measured from index 19400 on, while a text of up to 600 is
    // measured whole, with from at 0.
    constexpr int lookedAt = 600;
    const int from = juce::jmax(0, bubble.bodyEditor.getText().length() - lookedAt);
    const auto& editor = bubble.bodyEditor;
    const auto font = Kordo::UI::ChatMessageComponent::bodyFont();
    const float blank = font.getStringWidthFloat(" ");
    // The left and right limits must be those the editor lays its text out in, border and indent
    // taken off; measured against the full width of the component, lines would seem to break
    // early.
    const int textLeft = editor.getBorder().getLeft() + editor.getLeftIndent();
    const int textRight = editor.getWidth() - editor.getBorder().getRight() - 2;
    const float width = (float) (textRight - textLeft);
    const auto lines = drawnLines(editor, from);

    // The message's own line breaks, as the word each one comes before, counted from the end
    // (a long bubble is looked at from its end).
    std::vector<bool> startsParagraph; // per word of the message, newest last
    // Doubled blanks yield empty tokens and an empty line yields no tokens, so neither adds an
    // entry. That keeps one entry for each word, which the counting from the end relies on.
    for (const auto& paragraph : juce::StringArray::fromLines(bubble.messageText))
    {
        const auto words = juce::StringArray::fromTokens(paragraph, " \t", {});
        for (int w = 0; w < words.size(); ++w)
            if (words[w].isNotEmpty())
                startsParagraph.push_back(w == 0);
    }
    // Aligns the drawn words with the message's words by their ends. If the message has 100 words
    // and 40 were drawn, drawn word 0 is message word 60. A word cut by the start of the look
    // still counts as one, so the two stay in step.
    int wordsAfter = 0;
    for (const auto& line : lines)
        wordsAfter += line.words.size();
    // An index outside the message answers false, which means the break is taken for one made by
    // wrapping and is held to the strict check.
    const auto wordStartsParagraph = [&](int drawnWordIndex) {
        const auto index = (int) startsParagraph.size() - wordsAfter + drawnWordIndex;
        return index >= 0 && index < (int) startsParagraph.size() && startsParagraph[(size_t) index];
    };

    // Counts the words on the lines before the current one. It is advanced in the loop's header,
    // so the continue for a partly seen first line still adds that line's words.
    int drawnWordsBefore = 0;
    // A line the look began inside is seen only in part.
    for (size_t i = 0; i < lines.size(); drawnWordsBefore += lines[i++].words.size())
    {
        if (i == 0 && from > 0)
            continue;
        const auto& line = lines[i];
        const auto text = line.words.joinIntoString(" ");
        if (bubble.isUser)
        {
            EXPECT_LE(textRight - line.bounds.getRight(), (int) blank + 2) << "not at the right edge: " << text;
        }
        // The last line has nothing after it to pull up, and a line that ends because the message
        // itself breaks there may be as short as it likes.
        if (i + 1 < lines.size() && ! wordStartsParagraph(drawnWordsBefore + line.words.size()))
        {
            const auto next = lines[i + 1].words[0];
            EXPECT_GT((float) line.bounds.getWidth() + 2.0f * blank + font.getStringWidthFloat(next) + 2.0f, width)
                << "broken early: \"" << text << "\" before \"" << next << "\"";
        }
    }
}

// Tests here drive the page through clicks and keys and read the outcome from its bubbles, its
// thought panel and the processor's parameters. SetUp puts back the settings, the conversation,
// the message box and the preamp gain, but not the window size or other parameters, so a test that
// resizes the editor has to restore it.
class ChatPageWindow : public SharedEditorWindow<0>
{
protected:
    void SetUp() override
    {
        // The local provider at the loopback server; the controller re-reads the file when it changes.
        Kordo::AI::SettingsFile::location().deleteFile();
        // The server is a member of the fixture and so is made anew for each test; its address has
        // to be written again each time, or the page would talk to the server of an earlier test.
        storeSettings({ { "activeProvider", 3 }, { "local_baseUrl", provider.root() }, { "local_modelName", "test-model" } });
        // The history is emptied before the page refreshes from it, which leaves the welcome
        // bubble alone on the page. The bubble counts in the tests start from that one.
        controller().clearHistory();
        page().refreshChatHistory();
        page().chatInput.messageEditor.clear();
        // The scripted replies ask for gains such as 0.8, 0.9 or 0.2, so a value still at 0.5
        // shows that a reply was not applied.
        setParameterValue(processor(), "preampGain", 0.5f);
    }

    ExpertView& page() { return rig->child<ExpertView>(); }
    Kordo::AI::AiController& controller() { return *processor().aiController; }
    juce::TextEditor& messageEditor() { return page().chatInput.messageEditor; }

    /** Types into the message box and presses Return, as a user would. */
    void typeAndSend(const juce::String& text)
    {
        // The click gives the box the keyboard focus that the Return key needs. The text is
        // inserted at the caret and does not replace what is there, so after a failed request,
        // which hands its words back, a test must clear the box before typing anew.
        harness->click(messageEditor());
        messageEditor().insertTextAtCaret(text);
        harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    }

    // Waits for the end of the wait, whatever ended it: an answer, an error or a stop. It is true
    // at once when nothing is being awaited, so it says something only after a send, and the
    // caller still has to look at the bubble.
    bool replyShown()
    {
        return pumpUntil([&] { return ! page().chatInput.isAwaitingAnswer(); });
    }

    juce::StringArray bubbleTexts()
    {
        juce::StringArray shown;
        for (const auto& bubble : page().historyView.bubbles)
            shown.add(bubble->messageText);
        return shown;
    }

    // Needs at least one bubble, since back() on an empty vector is undefined; the welcome bubble
    // provides it.
    juce::String lastBubble() { return page().historyView.bubbles.back()->messageText; }

    /** Import JSON with a real file chosen in the dialog. */
    void importThroughTheDialog(const juce::File& file)
    {
        // The dialog opens some time after the click, so the top-level windows are searched by
        // type until one turns up. The ASSERTs in here leave only this helper; callers wrap it in
        // ASSERT_NO_FATAL_FAILURE so that the test itself stops as well.
        harness->click(page().importJsonButton);
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE(WindowHarness::pumpUntil([&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && dialog == nullptr; ++i)
                dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i));
            return dialog != nullptr;
        }));
        auto* files = findChild<juce::FileBrowserComponent>(*dialog);
        ASSERT_NE(files, nullptr);
        files->setFileName(file.getFullPathName());
        // The button is found by its caption, translated the way JUCE's dialog translates it, so
        // the search does not depend on the language in use.
        auto* open = dynamic_cast<juce::Button*>(findChildWithText(*dialog, TRANS("Open")));
        ASSERT_NE(open, nullptr);
        // triggerClick only posts the click, so nothing has been imported when it returns. The
        // wait below ends once the page has let go of its chooser or no modal window is left, and
        // the extra pump lets messages still queued run before the caller reads the bubbles.
        open->triggerClick();
        ASSERT_TRUE(WindowHarness::pumpUntil([&] { return page().fileChooser == nullptr || juce::Component::getNumCurrentlyModalComponents() == 0; }));
        WindowHarness::pump(50);
    }
    juce::String thought() { return page().thoughtDocument.getAllContent(); }

    // Being new for each test, it starts with no requests or deliveries recorded, so
    // waitForRequests(1) means the first one of this test. Further requests in the same test add
    // to the count.
    VarnTest::LoopbackHttpServer provider;
};

// Checks the page in two states, while the answer is outstanding and after it has been applied.
// The reply is held back at the server so that the first state lasts as long as the checks need
// it.
TEST_F(ChatPageWindow, SendShowsTheWaitThenTheAppliedReplyAndTheRigChanges)
{
    auto& view = page().historyView;
    provider.script(chatPath, Reply::json(200, chatAnswerBody(
        R"({"explanation":"Warmer and rounder.","resetRig":0,"parameters":{"preampGain":0.8}})")).heldBack());

    typeAndSend("Make it warmer");
    // Three bubbles are the welcome, the player's message and the thinking bubble, which the reply
    // later takes the place of: the count is three again afterwards.
    ASSERT_TRUE(pumpUntil([&] { return view.bubbles.size() == 3; }));
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText, "Make it warmer", "Thinking..." }));
    EXPECT_TRUE(view.bubbles[1]->isUser);
    EXPECT_TRUE(view.bubbles[2]->isThinking);
    EXPECT_TRUE(page().chatInput.isAwaitingAnswer());
    EXPECT_TRUE(messageEditor().isReadOnly());
    EXPECT_TRUE(messageEditor().isEmpty());

    provider.releaseHeld();
    ASSERT_TRUE(replyShown());
    const juce::String applied = "Warmer and rounder.\n\n[Applied 1 parameter.]";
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
    // A fifth of the accent colour over the page background comes to about red 57, green 42, blue
    // 21. The tolerance of 8 absorbs rounding, yet still tells the bubble from the bare background
    // at 8, 8, 10.
    harness->expectPixel(userBubble, { "user bubble", { 20, userBubble.getHeight() - 8 },
                                       over(juce::Colour(0xffffb040).withAlpha(0.2f), juce::Colour(0xff08080a)), 8 });
    // The lower edge of the view meets the end of the column, which means the page has scrolled to
    // the newest bubble.
    EXPECT_EQ(view.viewport.getViewPositionY() + view.viewport.getViewHeight(), view.bubbleColumn.getHeight());
}

// Separates two things that both read like errors. An answer from the model empties the message
// box whatever its wording; a request the provider rejected gets the page's own prefix and puts
// the words back for another try.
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

    // Switches provider in the middle of the test by rewriting the settings file, with the same
    // server now standing in for OpenAI. The next SetUp deletes the file, so the choice does not
    // outlive this test.
    storeSettings({ { "activeProvider", 2 }, { "openai_baseUrl", provider.root() }, { "openai_apiKey", "sk-wrong" } });
    provider.script(chatPath, Reply::json(401, R"({"error":{"message":"Incorrect API key provided."}})"));
    typeAndSend("Try again");
    ASSERT_TRUE(replyShown());
    EXPECT_EQ(lastBubble(), "AI Error: OpenAI answered: Incorrect API key provided. (Tip: Verify your API Key in the Configuration menu)");
    // The thought panel has a heading of its own, so the bubble's prefix is taken off before
    // comparing.
    EXPECT_EQ(thought(), "AI ERROR:\n" + lastBubble().fromFirstOccurrenceOf("AI Error: ", false, false));
    EXPECT_EQ(provider.requests().back().header("Authorization"), "Bearer sk-wrong");
    EXPECT_EQ(messageEditor().getText(), "Try again");
    EXPECT_TRUE(page().chatInput.hasKeyboardFocus(true));
    // The five are the welcome, two messages and their two outcomes.
    EXPECT_EQ(page().historyView.bubbles.size(), 5u) << "no thinking bubble left behind";
}

TEST_F(ChatPageWindow, AnEmptyMessageSendsNothingButBlanksAreSent)
{
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Tell me more.")));
    // Clicked with the box still empty. The count stays at the welcome bubble, and the request
    // count further down confirms that nothing went out either.
    harness->click(page().chatInput.sendButton);
    EXPECT_EQ(page().historyView.bubbles.size(), 1u);

    typeAndSend("   ");
    ASSERT_TRUE(provider.waitForRequests(1));
    ASSERT_TRUE(replyShown());
    // Every request has reached the server once its worker has ended: the blanks were the only
    // message sent.
    ASSERT_TRUE(VarnTest::deliverWhatTheWorkersPosted());
    // Counted by path, because the total number of requests would also include those that are not
    // chats.
    int chats = 0;
    for (const auto& request : provider.requests())
        chats += request.path == chatPath ? 1 : 0;
    EXPECT_EQ(chats, 1);
    // The newest message comes last in the request, after the instructions and any earlier
    // conversation. Its three blanks must arrive untrimmed.
    const auto sent = juce::JSON::parse(provider.requests().back().body)["messages"];
    EXPECT_EQ(sent[sent.size() - 1]["content"].toString(), "   ");
    EXPECT_EQ(bubbleTexts()[1], "   ");
}

TEST_F(ChatPageWindow, ClearChatStopsAnAnswerThatTricklesIn)
{
    // Two hundred bytes a second of an answer that would raise the gain: without a stop it would
    // hold the input for minutes.
    const auto answer = chatAnswerBody(R"({"explanation":"Late.","resetRig":0,"parameters":{"preampGain":0.9}})"
                                       + juce::String::repeatedString(" ", 20000));
    // At 200 bytes a second the 20000 blanks alone take 100 seconds. They follow the end of the
    // JSON body, where whitespace is allowed, so the answer would be valid and would raise the
    // gain if it were read to its end.
    provider.script(chatPath, Reply::trickle(200, answer, 200));
    typeAndSend("Djent please");
    ASSERT_TRUE(provider.waitForRequests(1));
    // Clear Chat is pressed only once the request is at the server and the thinking bubble is
    // shown, so that it has both a running request and a waiting page to undo.
    ASSERT_TRUE(pumpUntil([&] { return page().historyView.bubbles.size() == 3; }));

    harness->click(page().clearChatButton);
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText }));
    EXPECT_EQ(thought(), ExpertView::standingBy);
    EXPECT_FALSE(page().chatInput.isAwaitingAnswer());
    EXPECT_FALSE(messageEditor().isReadOnly());

    // The client hung up: the server could not send the rest, and nothing arrives or applies
    // once the worker's result had its turn, and the page's own post of a reply after it.
    ASSERT_TRUE(provider.waitForDeliveries(1));
    // An incomplete delivery proves that the connection itself was closed. Had the page merely
    // ignored the answer, the server would have gone on sending.
    EXPECT_FALSE(provider.deliveries().front().complete);
    ASSERT_TRUE(VarnTest::deliverWhatTheWorkersPosted());
    ASSERT_TRUE(varn::test::deliverWhatWasPosted());
    EXPECT_EQ(bubbleTexts(), texts({ ExpertView::welcomeText }));
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.5f, 1.0e-4f);
    EXPECT_TRUE(controller().getChatHistory().empty());
}

// Unlike Clear Chat, STOP keeps the earlier exchange and takes back only the message that is
// waiting. The first answer sets the gain to 0.8 and the late one asks for 0.2, so a late answer
// that slipped through would show in the parameter.
TEST_F(ChatPageWindow, StopHandsTheWordsBackKeepsTheConversationAndALateAnswerChangesNothing)
{
    auto& view = page().historyView;
    auto& input = page().chatInput;
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":"Warmer.","parameters":{"preampGain":0.8}})")));
    typeAndSend("Make it warmer");
    ASSERT_TRUE(replyShown());
    // Taken once the first exchange is complete: the welcome, the message and its answer. The
    // expected lists after the stop are built from it.
    const auto conversation = bubbleTexts();

    // The server holds the answer, which would pull the gain down, while the player waits.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":"Late.","parameters":{"preampGain":0.2}})")).heldBack());
    typeAndSend("Djent please");
    ASSERT_TRUE(provider.waitForRequests(2));
    // Two more than before: the new message and the thinking bubble. STOP removes both and adds a
    // single note.
    ASSERT_TRUE(pumpUntil([&] { return (int) view.bubbles.size() == conversation.size() + 2; }));
    EXPECT_TRUE(input.isAwaitingAnswer());
    EXPECT_TRUE(messageEditor().isReadOnly());
    EXPECT_FALSE(input.sendButton.isVisible());
    EXPECT_FALSE(input.copyButton.isEnabled());
    ASSERT_TRUE(input.stopButton.isShowing());
    EXPECT_EQ(input.stopButton.getBounds(), input.sendButton.getBounds()) << "STOP stands where SEND was";
    harness->waitUntilPainted();
    harness->snapshot("waiting");
    // The expected colour is built up in the order of painting: a tenth of white over the
    // background gives about 33, 33, 35, and the red at 0.6 over that about 166, 44, 24. The point
    // lies near the left edge, away from the caption.
    harness->expectPixel(input.stopButton, { "STOP's red face", { 6, input.stopButton.getHeight() / 2 },
                                             over(juce::Colour(0xffff3311).withAlpha(0.6f), over(juce::Colours::white.withAlpha(0.1f), juce::Colour(0xff08080a))), 24 });

    harness->click(input.stopButton);
    EXPECT_FALSE(input.isAwaitingAnswer());
    EXPECT_EQ(messageEditor().getText(), "Djent please") << "the words are back, ready to send again";
    EXPECT_FALSE(messageEditor().isReadOnly());
    EXPECT_TRUE(input.sendButton.isShowing());
    EXPECT_FALSE(input.stopButton.isVisible());
    auto stopped = conversation;
    stopped.add(ExpertView::stoppedNote);
    // Joined into one string so that a failure prints both conversations in full, with a divider
    // between the bubbles.
    EXPECT_EQ(bubbleTexts().joinIntoString("\n---\n"), stopped.joinIntoString("\n---\n")) << "the message left, the stop is said";
    ASSERT_EQ(controller().getChatHistory().size(), 2u);
    EXPECT_EQ(controller().getChatHistory().front().content, "Make it warmer");
    EXPECT_EQ(controller().getChatHistory().back().role, "assistant") << "the conversation as it was before the send";
    harness->waitUntilPainted();
    harness->snapshot("stopped");

    // The server lets its answer go: it meets a closed connection, and nothing of it reaches the
    // rig or the page once every posted result has had its turn.
    provider.releaseHeld();
    // Deliveries count from the start of the test: the first was the answer to the first message,
    // the second is the one held back.
    ASSERT_TRUE(provider.waitForDeliveries(2));
    ASSERT_TRUE(VarnTest::deliverWhatTheWorkersPosted());
    ASSERT_TRUE(varn::test::deliverWhatWasPosted());
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.8f, 1.0e-4f);
    EXPECT_EQ(bubbleTexts().joinIntoString("\n---\n"), stopped.joinIntoString("\n---\n"));
    EXPECT_EQ(controller().getChatHistory().size(), 2u);

    // Sent again, the words are one message of the conversation, answered normally.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":"Tighter.","parameters":{"tsMid":0.3}})")));
    harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    // Both conditions are needed. The count is already two higher while the thinking bubble stands
    // in for the answer, and before Return has been handled nothing is being awaited yet.
    ASSERT_TRUE(pumpUntil([&] { return ! input.isAwaitingAnswer() && (int) view.bubbles.size() == stopped.size() + 2; }));
    ASSERT_TRUE(replyShown());
    EXPECT_EQ(lastBubble(), "Tighter.\n\n[Applied 1 parameter.]");
    EXPECT_NEAR(getParameterValue(processor(), "tsMid"), 0.3f, 1.0e-4f);
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.8f, 1.0e-4f);
    // The array is copied out, because the parsed JSON that owns it is a temporary and is gone at
    // the end of this statement.
    const auto sent = *juce::JSON::parse(provider.requests().back().body)["messages"].getArray();
    juce::StringArray said;
    for (const auto& message : sent)
        if (message["role"].toString() != "system")
            said.add(message["role"].toString() + ": " + message["content"].toString());
    // The assistant's part is compared with the controller's history and not with the bubble, as
    // the bubble carries the note about applied parameters. The stopped message appears once,
    // which shows that the first attempt left no trace in the conversation.
    EXPECT_EQ(said.joinIntoString("\n---\n"), texts({ "user: Make it warmer", "assistant: " + controller().getChatHistory()[1].content,
                                                      "user: Djent please" }).joinIntoString("\n---\n"));
}

// Collects the wording of outcomes from the three ways text reaches the rig, which are chat,
// clipboard and file, and then checks rules that hold over all the bubbles shown so far.
TEST_F(ChatPageWindow, EveryMessageSaysWhatHappenedOnceInThePlayersWords)
{
    const auto paste = [&](const juce::String& text) {
        juce::SystemClipboard::copyTextToClipboard(text);
        harness->click(page().pasteJsonButton);
    };
    // Shared by the paste and the import below, so the two must give the same reason and differ
    // only in what they put in front of it.
    const juce::String mutedReason = "every way from the input to the output runs through a mixer input that passes "
                                     "nothing: util_mixer_z In 1 at gain 0.0005 (too low to pass sound: a mixer input plays "
                                     "from above 0.001) and util_mixer_z In 2 at gain -1 (negative: a mixer input drops the "
                                     "signal rather than invert it)";
    // Both cables reach the output only through the mixer. Its first gain, 0.0005, is positive but
    // below the 0.001 from which an input plays, and its second is negative, so each input is
    // refused for a different cause and the message has to name both.
    const juce::String mutedRouting = R"("utility_nodes": [{"type":"mixer","id":"util_mixer_z","gain0":0.0005,"gain1":-1}],
        "signal_graph": [["master_in",0,"util_mixer_z",0],["master_in",0,"util_mixer_z",1],["util_mixer_z",0,"master_out",0]])";
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto routingFile = folder.getChildFile("split.json");
    const auto emptyFile = folder.getChildFile("empty.json");
    ASSERT_TRUE(routingFile.replaceWithText("{" + mutedRouting + "}"));
    ASSERT_TRUE(emptyFile.replaceWithText({}));

    // One parameter, counted as one.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":"Warmer.","parameters":{"preampGain":0.8}})")));
    typeAndSend("Make it warmer");
    ASSERT_TRUE(replyShown());
    EXPECT_EQ(lastBubble(), "Warmer.\n\n[Applied 1 parameter.]");

    // Failures of the request: the page's own "AI Error: ", then what happened.
    provider.script(chatPath, Reply::json(500, R"({"error":{"message":"model not loaded"}})"));
    typeAndSend("Again");
    ASSERT_TRUE(replyShown());
    EXPECT_EQ(lastBubble(), "AI Error: Local LLM answered: model not loaded");
    messageEditor().clear();

    controller().setTimeoutSeconds(5);
    provider.script(chatPath, Reply::silence());
    typeAndSend("Anyone there?");
    // The wait gets a far larger bound than usual, so that the client's own limit of 5 seconds is
    // what ends the request and not the test's patience.
    ASSERT_TRUE(pumpUntil([&] { return ! page().chatInput.isAwaitingAnswer(); }, 60000));
    EXPECT_EQ(lastBubble(), "AI Error: The AI request exceeded the limit of 5 seconds. You can increase the timeout limit in "
                            "the AI Configuration menu.");
    messageEditor().clear();
    harness->waitUntilPainted();
    harness->snapshot("requests");

    // Paste and import: what the clipboard or the file held, and why it was not applied.
    juce::SystemClipboard::copyTextToClipboard({});
    harness->click(page().pasteJsonButton);
    EXPECT_EQ(lastBubble(), "Paste JSON: The clipboard is empty.");
    harness->waitUntilPainted();
    harness->snapshot("empty_clipboard");
    // Read before the three refusals and compared after them: a refused routing must leave the
    // present one exactly as it was.
    const auto graphBefore = processor().apvts.state.getProperty("signal_graph").toString();
    paste("{" + mutedRouting + "}");
    EXPECT_EQ(lastBubble(), "Paste JSON: Error: Found a routing and no parameter values; the routing was not applied, because "
                                + mutedReason + ".");
    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(routingFile));
    EXPECT_EQ(lastBubble(), "Import JSON (split.json): Error: Found a routing and no parameter values; the routing was not "
                            "applied, because " + mutedReason + ".");
    ASSERT_NO_FATAL_FAILURE(importThroughTheDialog(emptyFile));
    EXPECT_EQ(lastBubble(), "Import JSON (empty.json): The file is empty.");
    EXPECT_EQ(processor().apvts.state.getProperty("signal_graph").toString(), graphBefore);

    for (const auto& text : bubbleTexts())
    {
        // Lower-casing first makes the count catch either spelling. "AI Error: model not loaded"
        // counts one, while a message wrapped twice, such as "AI Error: Error: ...", counts two
        // and fails.
        EXPECT_LE(countOccurrences(text.toLowerCase(), "error:"), 1) << "a prefix said twice: " << text;
        // The last of these catches a wrong plural. It is a plain text search and would also match
        // "11 parameters", so a message added to this test should not report such a number.
        EXPECT_FALSE(text.contains("Kordo") || text.contains("AI response") || text.contains("1 parameters")) << text;
    }
    harness->waitUntilPainted();
    harness->snapshot("paste_and_import");
    routingFile.deleteFile();
    emptyFile.deleteFile();
}

TEST_F(ChatPageWindow, AnswersOfMegabytesShowABoundedExcerpt)
{
    const juce::String words = "Glassy highs, a singing sustain and a touch of plate reverb. ";
    // Repeats whole sentences up to just below the size asked for. The sentence has 61 characters,
    // so one megabyte gives 17189 repeats, or 1048529 characters.
    const auto explanationOf = [&](int megabytes) { return juce::String::repeatedString(words, megabytes * 1024 * 1024 / words.length()); };

    // One megabyte is read, applied and shown cut; ten are not read past the client's limit.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":")" + explanationOf(1)
                                                              + R"(","resetRig":0,"parameters":{"preampGain":0.8}})")));
    typeAndSend("A singing lead");
    ASSERT_TRUE(replyShown());
    const auto& reply = *page().historyView.bubbles.back();
    EXPECT_LE(reply.messageText.length(), Kordo::UI::ChatMessageComponent::maxShownCharacters);
    // The cut applies to the explanation alone. The note on applied parameters is added after it,
    // so it survives at the end, where the next line looks for it.
    EXPECT_TRUE(reply.messageText.contains("[Cut: the first 16000 of ")) << reply.messageText.getLastCharacters(200);
    EXPECT_TRUE(reply.messageText.endsWith("[Applied 1 parameter.]"));
    // The allowance of 100 leaves room for the panel's heading and the like on top of the bounded
    // text.
    EXPECT_LE(thought().length(), ExpertView::maxThoughtCharacters + 100);
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.8f, 1.0e-4f);
    // The text must fit the editor that shows it, or the end of the bubble, with its notes, would
    // be hidden.
    EXPECT_LE(reply.bodyEditor.getTextHeight(), reply.bodyEditor.getHeight());

    // The page answers and paints; the view still follows the newest bubble.
    harness->waitUntilPainted();
    harness->snapshot("one_megabyte");
    auto& view = page().historyView;
    EXPECT_EQ(view.viewport.getViewPositionY() + view.viewport.getViewHeight(), view.bubbleColumn.getHeight());

    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":")" + explanationOf(10)
                                                              + R"(","resetRig":0,"parameters":{"preampGain":0.3}})")));
    typeAndSend("Even more");
    ASSERT_TRUE(replyShown());
    const juce::String tooLarge = "The answer was too large: reading stopped at 2 MiB, and nothing was applied.";
    // Ten megabytes lie well beyond the 2 MiB at which reading stops. A part of an answer is not
    // applied, so the gain stays at 0.8 from the first reply, and the failure hands the words back
    // like any other.
    EXPECT_EQ(lastBubble(), "AI Error: " + tooLarge);
    EXPECT_EQ(thought(), "AI ERROR:\n" + tooLarge);
    EXPECT_EQ(messageEditor().getText(), "Even more");
    EXPECT_NEAR(getParameterValue(processor(), "preampGain"), 0.8f, 1.0e-4f);
}

TEST_F(ChatPageWindow, BubblesWrapAtTheirOwnWidthAndShowAllOfTheirTextAtEveryEditorSize)
{
    // Sentences of every length, so that somewhere a last word only just fits or only just
    // does not, in the user's right-aligned bubbles and the assistant's left-aligned ones.
    const auto words = juce::StringArray::fromTokens(
        "Give me a warm, slightly broken-up blues tone like a cranked tweed Bassman with a touch of "
        "spring on the edge, a tight low end, glassy highs and some hall reverb", " ", {});
    const juce::String longRequest
        = "I play a Les Paul with medium-output humbuckers into this rig and want the sound of a late-sixties "
          "British stack on the edge of breakup: chords that stay clear, single notes that sing when I dig in "
          "hard with a pick";
    const juce::Point<int> sizes[] { { 1000, 750 }, { 1100, 880 }, { 2000, 1400 } };
    auto& view = page().historyView;
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(size.toString());
        rig->editor->setSize(size.x, size.y);
        harness->window().setSize(size.x, size.y);
        view.clearMessages();
        // Adds the first word, then the first two, and so on up to all 31. Odd counts become the
        // player's bubbles and even ones the assistant's, so both alignments meet many different
        // line ends.
        for (int count = 1; count <= words.size(); ++count)
            view.addMessage(juce::StringArray(words.begin(), count).joinIntoString(" "), count % 2 == 1, false);
        view.addMessage(longRequest, true, false);

        for (const auto& bubble : view.bubbles)
        {
            const auto& body = bubble->bodyEditor;
            // Text height is compared with the space inside the border; compared with the full
            // height, a last line partly hidden by the border would pass.
            const int visibleHeight = body.getHeight() - body.getBorder().getTopAndBottom();
            EXPECT_LE(body.getTextHeight(), visibleHeight) << bubble->messageText;
            EXPECT_TRUE(bubble->getLocalBounds().contains(body.getBounds())) << bubble->messageText;
            expectWrappedAtItsOwnWidth(*bubble);
        }

        // The bubbles a guitarist reads: a short request that fits one line, a long one, the
        // answer, and a pasted text cut with its note (the view shows its end).
        view.clearMessages();
        view.addMessage(ExpertView::welcomeText, false, false);
        view.addMessage("Warm blues crunch with some hall reverb please", true, false);
        view.addMessage(longRequest, true, false);
        view.addMessage("Warm and round: the preamp just breaking up, a tweed cabinet, and a hall behind it.\n\n"
                        "[Applied 9 parameters.\nSkipped: chorusDepthh (unknown).]",
                        false, false);
        // The phrase has 31 characters, so 2200 repeats make 68200. That is above both the 20000
        // shown and the 65536 sent, and so brings out the full note that is checked below.
        view.addMessage(Kordo::AI::AiController::textAsSent(juce::String::repeatedString("Palm-muted chugs on the low E, ", 2200)),
                        true, false);
        const auto sizeName = juce::String(size.x) + "x" + juce::String(size.y);
        harness->waitUntilPainted();
        harness->snapshot(sizeName);
        // Scrolls back so that the short request stands 5 pixels below the top of the view, since
        // the pasted text has moved the view to the end.
        view.viewport.setViewPosition(0, view.bubbles[1]->getY() - 5);
        harness->waitUntilPainted();
        harness->snapshot(sizeName + "_requests");
        for (const auto& bubble : view.bubbles)
            expectWrappedAtItsOwnWidth(*bubble);
        EXPECT_EQ(drawnLines(view.bubbles[1]->bodyEditor).size(), 1u) << "one line fits it at every size";
        // Index 4 is the pasted text, after the welcome, the short request, the long one and the
        // answer.
        const auto& pastedEditor = view.bubbles[4]->bodyEditor;
        juce::StringArray pastedEnd;
        // The last 200 characters hold the whole note. Joining the drawn words with single blanks
        // makes the comparison independent of where the note wraps at this size.
        for (const auto& line : drawnLines(pastedEditor, pastedEditor.getText().length() - 200))
            pastedEnd.addArray(line.words);
        EXPECT_TRUE(pastedEnd.joinIntoString(" ").endsWith(
            "[Cut: the first 20000 of 68200 characters are shown, the first 65536 are sent.]"))
            << pastedEnd.joinIntoString(" ");
    }
    // SetUp does not restore the size, and other tests check positions and pixels, so it is put
    // back here.
    rig->editor->setSize(1100, 880);
    harness->window().setSize(1100, 880);
}

// The two buttons copy differently: the one beside the message box ends with a heading under which
// the player can go on writing and says so in a bubble, while the other copies only the prompt and
// stays silent.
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

TEST_F(ChatPageWindow, PasteAndImportSayWhatTheyRefusedClampedOrSkippedAndACleanOneSaysNothing)
{
    auto& state = processor().apvts.state;
    const auto graphBefore = state.getProperty("signal_graph").toString();
    const auto paste = [&](const juce::String& text) {
        juce::SystemClipboard::copyTextToClipboard(text);
        harness->click(page().pasteJsonButton);
    };

    // The rig copied and pasted back applies whole: nothing to say.
    harness->click(page().copyJsonButton);
    // The copied text has to be something the paste accepts in full: a value the rig writes but
    // refuses on reading would show up here as an extra bubble.
    paste(juce::SystemClipboard::getTextFromClipboard());
    EXPECT_EQ(bubbleTexts().joinIntoString("\n---\n"), ExpertView::welcomeText);

    // A text that applies in part says what it left out, as the chat does; the rest applies. The
    // player's own settings, which every copied rig lists and no text changes, are no news.
    const auto arrow = juce::String::fromUTF8("\xe2\x86\x92");
    const float outGain = getParameterValue(processor(), "outGain");
    // One text with four outcomes. reverbMix at 30 is pulled down to 1.0 and is the one parameter
    // counted as applied; chorusDepthh is unknown and skipped; outGain is left alone without a
    // word; and the routing ends at preamp, so it is refused without holding up the rest.
    paste(R"({"parameters":{"reverbMix":30,"chorusDepthh":0.9,"outGain":6,"signal_graph":[["master_in",0,"preamp",0]]}})");
    EXPECT_EQ(lastBubble(), "Paste JSON: Applied 1 parameter.\nClamped: reverbMix 30 " + arrow
                                + " 1.0 (its highest).\nSkipped: chorusDepthh (unknown).\n"
                                  "Routing not applied: it does not connect the input to the output: the signal stops at preamp.");
    EXPECT_NEAR(getParameterValue(processor(), "reverbMix"), 1.0f, 1.0e-4f);
    EXPECT_EQ(getParameterValue(processor(), "outGain"), outGain);
    EXPECT_EQ(state.getProperty("signal_graph").toString(), graphBefore);

    paste("just some words");
    EXPECT_EQ(lastBubble(), "Paste JSON: No parameter changes applied.");
    // The string and the object are left open, so parsing fails. Only the beginning of the message
    // is compared, because the details after it come from the parser.
    paste(R"({"explanation": "cut off)");
    EXPECT_TRUE(lastBubble().startsWith("Paste JSON: Error: Failed to parse JSON. Details: ")) << lastBubble();

    // Import JSON: a real file chosen in the dialog.
    const auto importFile = [&](const juce::File& file) { importThroughTheDialog(file); };
    const auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    const auto muted = folder.getChildFile("muted mixer.json");
    // tsMid stands at the top level here, without a surrounding parameters object, and still has
    // to be applied although the routing beside it is refused.
    ASSERT_TRUE(muted.replaceWithText(R"({"tsMid": 0.6, "utility_nodes": [{"type":"mixer","id":"util_mixer_z","gain0":0}],
        "signal_graph": [["master_in",0,"util_mixer_z",0],["util_mixer_z",0,"master_out",0]]})"));
    ASSERT_NO_FATAL_FAILURE(importFile(muted));
    EXPECT_EQ(lastBubble(), "Import JSON (muted mixer.json): Applied 1 parameter.\nRouting not applied: every way "
                            "from the input to the output runs through a mixer input at gain 0: util_mixer_z In 1.");
    EXPECT_NEAR(getParameterValue(processor(), "tsMid"), 0.6f, 1.0e-4f);
    EXPECT_EQ(state.getProperty("signal_graph").toString(), graphBefore);
    // The mixer comes with the refused routing, so it must not stay behind in the state as a node
    // without cables.
    EXPECT_FALSE(state.getProperty("utility_nodes").toString().contains("util_mixer_z"));
    harness->waitUntilPainted();
    harness->snapshot();

    const auto clean = folder.getChildFile("clean.json");
    ASSERT_TRUE(clean.replaceWithText(R"({"tsMid": 0.45})"));
    // Counted just before the import, because the earlier steps have left bubbles and only the
    // difference matters.
    const auto shown = page().historyView.bubbles.size();
    ASSERT_NO_FATAL_FAILURE(importFile(clean));
    EXPECT_NEAR(getParameterValue(processor(), "tsMid"), 0.45f, 1.0e-4f);
    EXPECT_EQ(page().historyView.bubbles.size(), shown) << "a clean import says nothing";
    muted.deleteFile();
    clean.deleteFile();
}

TEST_F(ChatPageWindow, ResetAsksFirstAndOnlyResetSetsTheRigBack)
{
    setParameterValue(processor(), "preampGain", 0.9f);
    // The order matters. CANCEL runs first and must leave the gain at 0.9 and the welcome bubble
    // alone; RESET then has that 0.9 to bring back to 0.5 and adds its one note.
    for (const auto& [answer, expectedGain, bubbles] : { std::tuple { "CANCEL", 0.9f, 1u }, std::tuple { "RESET", 0.5f, 2u } })
    {
        SCOPED_TRACE(answer);
        harness->click(page().resetRigButton);
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE(WindowHarness::pumpUntil([&] {
            // The alert appears only after the click has been handled, so the test polls for it.
            // The pointer is good only until a button closes the alert.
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
            // The alert is a window of its own and not a child of the editor, so it does not
            // inherit the editor's look and has to be given it.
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

// Fixed positions are checked only where the layout is anchored to an edge; for the rest it is
// enough that nothing overlaps. The numbers are relative to the page, so 20 + 220 is the right
// side of the tools column at 240.
TEST_F(ChatPageWindow, LayoutPlacesTheEngineRowAndTheToolsColumn)
{
    const auto& p = page();
    // An x of 180 from the right and a width of 156 leave a margin of 24: on a page 1060 wide the
    // button runs from 880 to 1036.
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
    // The pointer must be unchanged. A second hub would replace the first and lose whatever had
    // been typed into it.
    EXPECT_EQ(p.connectionHub.get(), firstHub);
    // JUCE paints the last child on top, so an index one below the number of children means that
    // nothing on the page covers the hub.
    EXPECT_EQ(p.getNumChildComponents(), p.getIndexOfChildComponent(p.connectionHub.get()) + 1) << "hub on top";

    p.connectionHub->setActiveProvider(Kordo::AI::NetworkClient::Anthropic);
    harness->click(p.connectionHub->saveButton);
    // The hub is waited for because it goes away after its own button's click has been handled,
    // not necessarily during it. From here on neither it nor firstHub may be used.
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return p.connectionHub == nullptr; }));
    EXPECT_TRUE(p.engineLabel.getText().startsWith("Active Engine: Anthropic Claude (")) << p.engineLabel.getText();

    // Made anew on the next click.
    harness->click(p.configureButton);
    ASSERT_NE(p.connectionHub, nullptr);
    harness->click(p.connectionHub->closeButton);
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return p.connectionHub == nullptr; }));
}

/** An editor of its own, over a fresh settings file, whose assistant talks to a loopback local
    provider. */
struct EditorWithLoopbackProvider
{
    // Sets the provider through the controller, not by writing the file. The rig with its
    // processor already exists at this point, because members are built before the constructor's
    // body runs.
    EditorWithLoopbackProvider()
    {
        controller().setProvider(Kordo::AI::NetworkClient::Local);
        controller().setLocalBaseUrl(provider.root());
    }

    Kordo::AI::AiController& controller() { return *rig.processor->aiController; }

    /** The editor's window, opened on the chat page. */
    ExpertView& openChatPage(std::unique_ptr<WindowHarness>& harness)
    {
        // The harness belongs to the test and is passed by reference, so that a restart can take
        // the old window down and put a new one in its place.
        harness = std::make_unique<WindowHarness>(*rig.editor);
        harness->click(rig.tabButton(0));
        return rig.child<ExpertView>();
    }

    /** Closes the editor and the processor as a host ending its session does, then opens a new
        processor on the saved state and its editor on the chat page, painted. */
    ExpertView& restart(std::unique_ptr<WindowHarness>& harness)
    {
        // The state is saved first, while the processor still exists. Then the window goes before
        // the editor it shows, and the editor before the processor it works on. References to the
        // earlier page and controller are dangling after this call; a test has to go on with the
        // page returned.
        juce::MemoryBlock state;
        rig.processor->getStateInformation(state);
        harness.reset();
        rig.editor.reset();
        rig.processor = makeProcessor();
        // The state is loaded before the editor opens, so the page is built over a conversation
        // that is already there, as when a host opens a saved session.
        rig.processor->setStateInformation(state.getData(), (int) state.getSize());
        rig.open();
        auto& page = openChatPage(harness);
        harness->waitUntilPainted();
        return page;
    }

    /** Clicks SEND with the text in the message box, as a player does, and waits until the
        answer is shown. */
    static void send(ExpertView& page, WindowHarness& harness, const juce::String& text)
    {
        // Replaces the contents of the box, so words handed back by a failed request do not end up
        // in front of the new ones.
        page.chatInput.messageEditor.setText(text, false);
        harness.click(page.chatInput.sendButton);
        ASSERT_TRUE(pumpUntil([&] { return ! page.chatInput.isAwaitingAnswer(); }, 60000));
    }

    static juce::StringArray shownBubbles(const ExpertView& page)
    {
        juce::StringArray shown;
        for (const auto& bubble : page.historyView.bubbles)
            shown.add(bubble->messageText);
        return shown;
    }

    // Members are built in the order they are declared, so the settings file is deleted before the
    // rig creates a processor that could read it. The provider also comes before the rig and is
    // therefore destroyed after it, which keeps the server up until the processor is gone.
    // Reordering these three breaks both.
    bool freshSettings = Kordo::AI::SettingsFile::location().deleteFile();
    VarnTest::LoopbackHttpServer provider;
    EditorTestRig rig;
};

TEST(ChatPageRestore, AConversationAfterARestartReadsAsItDidLiveScrolledToItsEnd)
{
    EditorWithLoopbackProvider setUp;
    auto& provider = setUp.provider;
    std::unique_ptr<WindowHarness> harness;
    auto& page = setUp.openChatPage(harness);

    // Answers as models give them: prose around the object, code fences, bare JSON, a question,
    // values that are skipped, a routing left out, an explanation longer than a bubble shows;
    // more exchanges than one request carries, and a message longer than what is sent.
    const juce::String answers[] {
        "Sure! Here is a warm blues tone:\n```json\n"
        R"({"explanation":"Warm and round, the preamp just breaking up.","resetRig":1,"parameters":{"preampGain":0.45,"tsMid":0.6}})"
        "\n```\nEnjoy!",
        "```json\n" R"({"explanation":"Brighter, with a hall behind it.","resetRig":0,"parameters":{"tsTreble":0.7,"reverbMix":0.3}})" "\n```",
        R"({"explanation":"More sag for the bloom.","resetRig":0,"parameters":{"paSag":0.3}})",
        "Which pickups do you play: single coils or humbuckers?",
        "Here you go.\n" R"({"explanation":"Tighter low end.","resetRig":0,"parameters":{"tsBass":0.35}})",
        R"({"explanation":"Chorus on.","parameters":{"chorusEnabled":1,"chorusDepthh":0.9,"preampGain":1e39}})",
        R"({"explanation":"Into the hall.","parameters":{"reverbMix":0.35,"signal_graph":[["reverb",0,"delay",0]]}})",
        R"({"explanation":")" + juce::String::repeatedString("A long story about tone. ", 4000) + R"(","parameters":{"tsMid":0.5}})",
        R"({"explanation":"Done.","parameters":{"tsMid":0.55}})",
    };
    // Each round adds two bubbles: request n, counted from 0, is bubble 2n + 1 and its answer 2n +
    // 2. The indexes checked below follow from that, for example live[12] for the answer with the
    // unknown parameter, which is number 5.
    for (int sent = 0; sent < (int) std::size(answers); ++sent)
    {
        provider.script(chatPath, Reply::json(200, chatAnswerBody(answers[sent])));
        // The fourth request repeats 8 characters 9000 times, which makes 72000, more than a
        // message may send or show. The others carry their number, so bubbles that change places
        // are noticed.
        const auto request = sent == 3 ? juce::String::repeatedString("My rig: ", 9000)
                                       : "Request " + juce::String(sent + 1) + ": a warm blues tone, then a little brighter";
        page.chatInput.messageEditor.setText(request, false);
        page.chatInput.sendButton.onClick();
        ASSERT_TRUE(pumpUntil([&] { return ! page.chatInput.isAwaitingAnswer(); }));
    }
    const auto live = EditorWithLoopbackProvider::shownBubbles(page);
    ASSERT_EQ(live.size(), 1 + 2 * (int) std::size(answers));
    EXPECT_TRUE(live[2].startsWith("Sure! Here is a warm blues tone:\n\nWarm and round, the preamp just breaking up.\n\nEnjoy!"))
        << live[2];
    EXPECT_TRUE(live[7].endsWith("[Cut: the first 20000 of 72000 characters are shown, the first 65536 are sent.]"))
        << live[7].getLastCharacters(100);
    // 1e39 is valid JSON but more than a float can hold, the largest being about 3.4e38, so it is
    // reported as out of range and not clamped like a merely high value.
    EXPECT_TRUE(live[12].endsWith("Skipped: chorusDepthh (unknown), preampGain (out of range).]")) << live[12];
    EXPECT_TRUE(live[14].endsWith("Routing not applied: it does not connect the input to the output: no cable leaves the input.]"))
        << live[14];
    // The explanation has 25 characters repeated 4000 times, so the note has to name 100000 as the
    // full length.
    EXPECT_TRUE(live[16].contains("[Cut: the first 16000 of 100000 characters are shown.]"));

    auto& restoredPage = setUp.restart(harness);

    // Every bubble as it read live, in order, whole.
    const auto restored = EditorWithLoopbackProvider::shownBubbles(restoredPage);
    ASSERT_EQ(restored.size(), live.size());
    for (int i = 0; i < live.size(); ++i)
    {
        // Compares inside EXPECT_TRUE and prints only the first 300 characters of each side, since
        // some of these bubbles run to many thousands.
        EXPECT_TRUE(restored[i] == live[i]) << "bubble " << i << "\nlive: " << live[i].substring(0, 300)
                                            << "\nrestored: " << restored[i].substring(0, 300);
        EXPECT_EQ(restoredPage.historyView.bubbles[(size_t) i]->isUser, i % 2 == 1);
    }

    auto& view = restoredPage.historyView;
    // Makes sure there is something to scroll; a conversation that fitted the view would say
    // nothing about where the page opens.
    EXPECT_GT(view.bubbleColumn.getHeight(), view.viewport.getViewHeight());
    EXPECT_EQ(view.viewport.getViewPositionY() + view.viewport.getViewHeight(), view.bubbleColumn.getHeight())
        << "the newest message is in view";
    harness->snapshot();
    harness.reset();
}

// The page's notes stand between the messages of the conversation and have to come back at the
// same places. The live list is the yardstick, and the last part checks that the notes stay out of
// what the model is sent.
TEST(ChatPageRestore, ErrorsABSwitchesAndAResetComeBackInTheirPlace)
{
    EditorWithLoopbackProvider setUp;
    auto& provider = setUp.provider;
    auto& rig = setUp.rig;
    std::unique_ptr<WindowHarness> harness;
    auto& page = setUp.openChatPage(harness);

    const auto send = [&](const juce::String& text) { EditorWithLoopbackProvider::send(page, *harness, text); };
    const auto resetRig = [&] {
        harness->click(page.resetRigButton);
        juce::AlertWindow* alert = nullptr;
        ASSERT_TRUE(WindowHarness::pumpUntil([&] {
            alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
            return alert != nullptr;
        }));
        auto* reset = dynamic_cast<juce::Button*>(findChildWithText(*alert, "RESET"));
        ASSERT_NE(reset, nullptr);
        reset->triggerClick();
        ASSERT_TRUE(WindowHarness::pumpUntil([] { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    };

    // A rejected token, then an answer; the A/B slot captured and switched; a reset; one more
    // exchange after it.
    provider.script(chatPath, Reply::json(401, R"({"error":{"message":"Invalid token."}})"));
    send("A warm blues tone");
    provider.script(chatPath, Reply::json(200, chatAnswerBody(
        R"({"explanation":"Warm and round.","resetRig":0,"parameters":{"preampGain":0.45}})")));
    send("A warm blues tone, please");
    // The first click fills slot B with the present rig, and the second switches to it. The gain
    // is changed in between so that the two slots differ.
    harness->click(page.abSwapButton);
    setParameterValue(*rig.processor, "preampGain", 0.8f);
    harness->click(page.abSwapButton);
    ASSERT_NO_FATAL_FAILURE(resetRig());
    harness->click(page.chatInput.copyButton);
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation":"Brighter.","parameters":{"tsTreble":0.7}})")));
    send("Now brighter");

    const auto live = EditorWithLoopbackProvider::shownBubbles(page);
    // Welcome, rejected message and its error, second message and its answer, then the four notes
    // for the capture, the switch, the reset and the copy, and finally the last message with its
    // answer: eleven in all, with the player's at 1, 3 and 9.
    ASSERT_EQ(live.size(), 11);
    EXPECT_TRUE(live[2].startsWith("AI Error: Local LLM answered: Invalid token.")) << live[2];
    EXPECT_EQ(live[5], "Reference captured! Slot B is now initialized with the current rig state.");
    EXPECT_EQ(live[6], "Switched to [B] REFERENCE snapshot.");
    EXPECT_EQ(live[7], "Rig reset to factory default settings.");

    auto& restoredPage = setUp.restart(harness);

    const auto restored = EditorWithLoopbackProvider::shownBubbles(restoredPage);
    EXPECT_EQ(restored, live);
    for (size_t i = 0; i < restoredPage.historyView.bubbles.size(); ++i)
        EXPECT_EQ(restoredPage.historyView.bubbles[i]->isUser, i == 1 || i == 3 || i == 9) << "bubble " << i;
    harness->snapshot();

    // The model still gets only the conversation: the page's notes never travel.
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Anything else?")));
    restoredPage.chatInput.messageEditor.setText("Thanks", false);
    harness->click(restoredPage.chatInput.sendButton);
    ASSERT_TRUE(pumpUntil([&] { return ! restoredPage.chatInput.isAwaitingAnswer(); }, 60000));
    const auto sent = *juce::JSON::parse(provider.requests().back().body)["messages"].getArray();
    juce::StringArray roles;
    for (const auto& message : sent)
        roles.add(message["role"].toString());
    // The two user entries in a row are the rejected message and its repeat: a request that failed
    // stays in the conversation, whereas one stopped by the player is taken out.
    EXPECT_EQ(roles.joinIntoString(","), "system,user,user,assistant,user,assistant,user");
    harness.reset();
}

// What decides whether the words come back is whether the model answered, not whether its answer
// could be used. The first two replies are of no use to the rig and leave the box empty; the
// failed request after them fills it again.
TEST(ChatPageRestore, AnAnswerThatCannotBeAppliedReadsTheSameLiveAndRestoredAndKeepsTheInputEmpty)
{
    EditorWithLoopbackProvider setUp;
    auto& provider = setUp.provider;
    std::unique_ptr<WindowHarness> harness;
    auto& page = setUp.openChatPage(harness);
    const auto send = [&](const juce::String& text) { EditorWithLoopbackProvider::send(page, *harness, text); };

    // The model answered each time: what it said could not be applied, or only in part. The
    // player's words are not handed back, and the chat says it once, as it will after a restart.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(R"({"explanation": "A warm tone with a little)")));
    send("A warm tone");
    const auto lastShown = [&page] { return page.historyView.bubbles.back()->messageText; };
    EXPECT_TRUE(lastShown().startsWith("Error: Failed to parse JSON. Details: ")) << lastShown();
    EXPECT_EQ(page.thoughtDocument.getAllContent(), "PARSING ERROR:\n" + lastShown());
    EXPECT_TRUE(page.chatInput.messageEditor.isEmpty());

    // The routing enters at delay and circles between delay and reverb without reaching the
    // output. The explanation is still shown, and the refusal is added to it as a note.
    provider.script(chatPath, Reply::json(200, chatAnswerBody(
        R"({"explanation":"Round and round.","parameters":{"signal_graph":[["master_in",0,"delay",0],["delay",0,"reverb",0],["reverb",0,"delay",0]]}})")));
    send("Add some echo");
    EXPECT_EQ(lastShown(), "Round and round.\n\n[No parameter changes applied.\nRouting not applied: the signal goes round a loop "
                           "with no way out to the output: delay and reverb.]");
    EXPECT_TRUE(page.chatInput.messageEditor.isEmpty());

    // A request that got no answer hands the words back.
    provider.script(chatPath, Reply::json(500, R"({"error":{"message":"model not loaded"}})"));
    send("Try again");
    EXPECT_EQ(lastShown(), "AI Error: Local LLM answered: model not loaded");
    EXPECT_EQ(page.chatInput.messageEditor.getText(), "Try again");
    page.chatInput.messageEditor.clear();

    // The list of nodes is empty while the cables run through util_mult_q, so the routing names a
    // node that nothing provides.
    juce::SystemClipboard::copyTextToClipboard(R"({"utility_nodes":[],"signal_graph":[["master_in",0,"util_mult_q",0],["util_mult_q",0,"master_out",0]]})");
    harness->click(page.pasteJsonButton);

    const auto live = EditorWithLoopbackProvider::shownBubbles(page);
    // The welcome, three messages with their outcomes and the note of the paste, which is
    // therefore the last at index 7.
    ASSERT_EQ(live.size(), 8);
    EXPECT_EQ(live[7], "Paste JSON: Error: Found a routing and no parameter values; the routing was not applied, because its "
                       "way to the output runs through util_mult_q, a node the rig does not have.");
    for (const auto& text : live)
        EXPECT_LE(countOccurrences(text.toLowerCase(), "error:"), 1) << "a prefix said twice: " << text;
    harness->waitUntilPainted();
    harness->snapshot("live");

    auto& restoredPage = setUp.restart(harness);

    const auto restored = EditorWithLoopbackProvider::shownBubbles(restoredPage);
    EXPECT_EQ(restored, live);
    harness->snapshot("restored");
    harness.reset();
}

TEST(ChatPageLifetime, AReplyForAClosedEditorIsDropped)
{
    EditorWithLoopbackProvider setUp;
    auto& provider = setUp.provider;
    auto& rig = setUp.rig;
    // The controller belongs to the processor, so this reference stays good after the editor is
    // closed; the reference to the page below does not.
    auto& controller = setUp.controller();
    provider.script(chatPath, Reply::json(200, chatAnswerBody("Too late.")).heldBack());

    auto& page = rig.child<ExpertView>();
    page.chatInput.messageEditor.setText("Anyone there?");
    // The button's action is called directly, because this test opens no window that could take a
    // click.
    page.chatInput.sendButton.onClick();
    // The editor may close only once the request has reached the server. Closed sooner, the test
    // might not have an answer outstanding at all.
    ASSERT_TRUE(provider.waitForRequests(1));
    rig.editor.reset();
    provider.releaseHeld();

    // The controller still gets and keeps the reply; the page it was meant for is gone when the
    // reply, posted once more for it, is handled.
    ASSERT_TRUE(pumpUntil([&] { return controller.getChatHistory().size() == 2; }));
    // Lets the message meant for the page run after the controller has its answer. Without this
    // step the test could end before the closed page was ever put to the proof.
    ASSERT_TRUE(varn::test::deliverWhatWasPosted());
    EXPECT_EQ(controller.getChatHistory().back().content, "Too late.");
}
} // namespace
