/*
 * Runs the controller against a server on the loopback interface and checks a request from both
 * ends: what the provider receives and what the player gets back. Many tests restore a
 * conversation, script the server's reply and then send a message; the reply has to be scripted
 * before the message goes out. The conversation is compared in three forms that differ from each
 * other: shortened in the request body, raw in the history and readable in the chat. Failures,
 * time-outs and a processor destroyed during a request follow at the end.
 */
#include "AiControllerTestRig.h"
#include "assistant/TextExcerpt.h"

namespace varn::test
{
namespace
{
using VarnTest::LoopbackHttpServer;

// Builds the tree that loadChatHistory reads, oldest message first. It leaves out the "shown"
// property that a saved reply can carry, so the chat's text for these messages has to come from
// their content.
juce::ValueTree historyTree(const std::vector<std::pair<const char*, juce::String>>& messages)
{
    juce::ValueTree parent("AiState");
    juce::ValueTree history("CHAT_HISTORY");
    for (const auto& [role, content] : messages)
        history.appendChild(juce::ValueTree("MESSAGE", { { "role", role }, { "content", content } }), nullptr);
    parent.appendChild(history, nullptr);
    return parent;
}

const juce::String plainAnswer = R"({"explanation":"Done.","resetRig":0,"parameters":{}})";

TEST_F(AiControllerTest, RequestSendsTheCompactedNewestHistoryWithTheNewMessage)
{
    useLoopbackProvider();
    // The 81 characters are one too many. Cutting at 80 leaves 79 times x and the blank; the blank
    // is dropped before the dots are added.
    const juce::String eightyOne = juce::String::repeatedString("x", 79) + " y"; // blank at the cut
    // The comment inside the JSON is lost when the reply is parsed and written anew. That tells
    // the two forms apart: the request carries the rewritten one, the history the original.
    const juce::String routedReply = R"({"explanation":"Routed", /* why */ "resetRig":0,"parameters":{},"signal_graph":[["master_in",0,"master_out",0]]})";
    const juce::String newestReply = R"({"explanation":"Newest","resetRig":0,"parameters":{"preampGain":0.4}})";
    // Twelve messages, and the new one makes thirteen. The newest eight travel, so the first five,
    // u0 to u2, are left out.
    controller.loadChatHistory(historyTree({
        { "user", "u0" }, { "assistant", "a0" }, { "user", "u1" }, { "assistant", "a1" },
        { "user", "u2" }, { "assistant", "Sure! " + plainAnswer },
        { "user", eightyOne }, { "assistant", R"({"explanation":"Older tone","resetRig":1,"parameters":{"tsBass":0.6}})" },
        { "user", juce::String::repeatedString("u4 ", 40) }, { "assistant", routedReply },
        { "user", juce::String::repeatedString("u5 ", 40) }, { "assistant", newestReply },
    }));
    replyWith(plainAnswer);

    const auto result = send("brighter please");
    ASSERT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success) << result.text;

    const auto sent = sentConversation();
    ASSERT_EQ(sent.size(), 8);
    // An older reply that parses shrinks to its explanation, or to explanation and signal_graph
    // when it has a routing; its values are dropped, like tsBass here. The newest reply keeps its
    // full JSON. The limit counts single messages, so the list can begin with a reply whose
    // request is left out.
    const juce::StringArray expected {
        "Sure! " + plainAnswer, // text around the object: not parsed, kept whole
        "[Context: " + juce::String::repeatedString("x", 79) + "...]",
        "Older tone",
        juce::String::repeatedString("u4 ", 40), // the two newest user messages stay whole
        "{\n  \"explanation\": \"Routed\",\n  \"signal_graph\": [\n    [\n      \"master_in\",\n      0,\n"
        "      \"master_out\",\n      0\n    ]\n  ]\n}",
        juce::String::repeatedString("u5 ", 40),
        newestReply,
        "brighter please",
    };
    for (int i = 0; i < sent.size(); ++i)
        EXPECT_EQ(sent[i]["content"].toString(), expected[i]) << "message " << i;

    // Only the request was shortened: the conversation keeps every message as it was, and the
    // reply stored raw after them.
    const auto& history = controller.getChatHistory();
    ASSERT_EQ(history.size(), 14u);
    EXPECT_EQ(history[0].content, "u0");
    EXPECT_EQ(history[6].content, eightyOne);
    EXPECT_EQ(history[9].content, routedReply);
    EXPECT_EQ(history[12].content, "brighter please");
    EXPECT_EQ(history.back().role, "assistant");
    EXPECT_EQ(history.back().content, plainAnswer);
}

TEST_F(AiControllerTest, TheConversationStaysWholeAndBoundedWhileEachRequestCarriesItsNewestPart)
{
    useLoopbackProvider();
    // Longer than 80 characters, so it is shortened once two newer requests stand before the one
    // being sent. The exchange number comes at the end and is cut off, so a shortened request is
    // recognised by its beginning.
    const juce::String longRequest = "Give me a warm vintage blues crunch with a touch of spring reverb, like a small "
                                     "combo pushed hard in a wooden room, exchange ";
    const auto replyFor = [](int exchange) {
        return R"({"explanation":"Tone )" + juce::String(exchange) + R"(.","resetRig":0,"parameters":{"tsMid":0.4}})";
    };
    // Thirty exchanges restored, four more sent: more than the 64 messages kept.
    std::vector<std::pair<const char*, juce::String>> restored;
    // Sixty messages fit within the limit. The four exchanges sent afterwards would bring the
    // count to 62, 64, 66 and 68, so requests are checked before and after the limit of 64 is
    // passed.
    for (int exchange = 0; exchange < 30; ++exchange)
    {
        restored.emplace_back("user", longRequest + juce::String(exchange));
        restored.emplace_back("assistant", replyFor(exchange));
    }
    controller.loadChatHistory(historyTree(restored));

    for (int exchange = 30; exchange < 34; ++exchange)
    {
        replyWith(replyFor(exchange));
        ASSERT_TRUE(send(longRequest + juce::String(exchange)).success);

        // Seven earlier messages, the older ones shortened, then the new one.
        const auto sent = sentConversation();
        ASSERT_EQ(sent.size(), 8);
        // For exchange 30 the seven earlier messages are reply 26 and the requests and replies 27
        // to 29, so the first one belongs to exchange - 4.
        EXPECT_EQ(sent[0]["content"].toString(), "Tone " + juce::String(exchange - 4) + ".");
        EXPECT_TRUE(sent[1]["content"].toString().startsWith("[Context: Give me a warm"));
        EXPECT_EQ(sent[6]["content"].toString(), replyFor(exchange - 1)) << "the newest reply whole";
        EXPECT_EQ(sent[7]["content"].toString(), longRequest + juce::String(exchange));
    }

    // The newest 64 messages, whole, starting with a request; the oldest exchanges went first.
    const auto& history = controller.getChatHistory();
    ASSERT_EQ(history.size(), Kordo::AI::AiController::maxKeptMessages);
    EXPECT_EQ(history.front().role, "user");
    // Of 68 messages the oldest four are gone, the exchanges 0 and 1. Request 33 therefore stands
    // at index (33 - 2) * 2 = 62, and its reply at 63.
    EXPECT_EQ(history.front().content, longRequest + "2");
    EXPECT_EQ(history[1].content, replyFor(2));
    EXPECT_EQ(history[62].content, longRequest + "33");
    // The replies before had set tsMid to 0.4 already, and it still counts as applied: the number
    // tells the values given, not the values moved.
    EXPECT_EQ(controller.getShownText(63), "Tone 33.\n\n[Applied 1 parameter.]");

    // The same conversation after a restore, each message as the chat showed it.
    juce::ValueTree saved("AiState");
    controller.saveChatHistory(saved);
    // The texts are copied out before the conversation is cleared. They cover messages restored
    // without a shown text as well as those answered live.
    juce::StringArray shownBefore;
    for (size_t i = 0; i < history.size(); ++i)
        shownBefore.add(controller.getShownText(i));
    controller.clearHistory();
    controller.loadChatHistory(saved);
    ASSERT_EQ(controller.getChatHistory().size(), Kordo::AI::AiController::maxKeptMessages);
    for (size_t i = 0; i < controller.getChatHistory().size(); ++i)
        EXPECT_EQ(controller.getShownText(i), shownBefore[(int) i]) << "message " << i;
}

TEST_F(AiControllerTest, AMessageLongerThanWhatIsSentSaysSoWhereverItIsShown)
{
    useLoopbackProvider();
    replyWith(plainAnswer);
    const auto pasted = juce::String::repeatedString("riff ", 80000); // 400 000 characters, the clipboard's most
    ASSERT_EQ(send(pasted).calls, 1);

    const auto asSent = Kordo::AI::AiController::textAsSent(pasted);
    EXPECT_TRUE(asSent.endsWith("\n\n[Cut: the first 65536 of 400000 characters are sent.]")) << asSent.getLastCharacters(80);
    EXPECT_EQ(sentConversation().getLast()["content"].toString(), asSent);
    // The history holds the cut text with its mark, not the pasted one, so request, conversation
    // and chat agree on what the model was given.
    EXPECT_EQ(controller.getChatHistory().front().content, asSent);
    EXPECT_EQ(controller.getShownText(0), asSent);

    // A bubble shows less again, and still tells the whole length and what was sent.
    const auto bubble = Kordo::AI::excerptOf(asSent, 20000);
    // The total stays 400000: it is taken over from the mark already in the text, not counted from
    // the shortened text. The two cuts end up in one mark instead of two.
    EXPECT_TRUE(bubble.endsWith("\n\n[Cut: the first 20000 of 400000 characters are shown, the first 65536 are sent.]"))
        << bubble.getLastCharacters(100);
    EXPECT_EQ(Kordo::AI::excerptOf(asSent, 70000), asSent) << "a text within the limit stays as it is";
}

TEST_F(AiControllerTest, ThirdNewestUserMessageOfEightyCharactersTravelsWhole)
{
    useLoopbackProvider();
    const auto eighty = juce::String::repeatedString("abcd", 20);
    // The message sent next does not count among the two newest user messages that stay whole.
    // Those are "second" and "newest", so the first one is subject to the limit, and its 80
    // characters just fit.
    controller.loadChatHistory(historyTree({ { "user", eighty }, { "assistant", "a" }, { "user", "second" }, { "assistant", "b" }, { "user", "newest" } }));
    replyWith(plainAnswer);

    ASSERT_EQ(send("again").calls, 1);
    const auto sent = sentConversation();
    ASSERT_EQ(sent.size(), 6);
    EXPECT_EQ(sent[0]["content"].toString(), eighty);
}

TEST_F(AiControllerTest, RequestCarriesTheContextPromptTheStoredSettingsAndTheTemperature)
{
    useLoopbackProvider();
    controller.setModelName("qwen-local");
    controller.setLocalApiKey("local-token");
    set("aiTemperature", 0.7f);
    replyWith(plainAnswer);
    const auto prompt = controller.getTranslator().buildContextPrompt(true);

    ASSERT_EQ(send("hello").calls, 1);
    const auto request = provider.requests().back();
    const auto body = juce::JSON::parse(request.body);
    EXPECT_EQ(body["model"].toString(), "qwen-local");
    // The setting is a float, and 0.7f is about 0.69999999 as a double, so an exact comparison
    // with 0.7 would fail.
    EXPECT_NEAR(static_cast<double>(body["temperature"]), 0.7, 1e-6);
    EXPECT_EQ(body["messages"][0]["role"].toString(), "system");
    EXPECT_EQ(body["messages"][0]["content"].toString(), prompt);
    EXPECT_EQ(request.header("Authorization"), "Bearer local-token");
}

TEST_F(AiControllerTest, AppliedAnswersAreDescribedAndLargeOnesFade)
{
    useLoopbackProvider();
    struct Case
    {
        const char* answer;
        const char* message;
        bool fade;
    };
    // Five values do not ask for a fade and six do; a reset of the rig does so even with one
    // value. With an empty explanation the status line stands alone, without brackets.
    const Case cases[] {
        { R"({"explanation":"Five.","resetRig":0,"parameters":{"preampGain":0.31,"tsBass":0.61,"tsMid":0.41,"tsTreble":0.51,"tsPresence":0.33}})",
          "Five.\n\n[Applied 5 parameters.]", false },
        { R"({"explanation":"Six.","resetRig":0,"parameters":{"preampGain":0.32,"tsBass":0.62,"tsMid":0.42,"tsTreble":0.52,"tsPresence":0.34,"paSag":0.1}})",
          "Six.\n\n[Applied 6 parameters.]", true },
        { R"({"explanation":"Fresh.","resetRig":1,"parameters":{"preampGain":0.2}})",
          "Fresh.\n\n[*** RIG RESET COMPLETED ***\nApplied 1 parameter to fresh slate.]", true },
        { R"({"explanation":"Which pickups do you play?","resetRig":0,"parameters":{}})",
          "Which pickups do you play?\n\n[No parameter changes applied.]", false },
        { R"({"explanation":"","resetRig":0,"parameters":{"tsMid":0.45}})", "Applied 1 parameter.", false },
    };
    for (const auto& c : cases)
    {
        // Taking the request also clears it, so one left over from earlier cannot be mistaken for
        // the request of this case.
        takeFadeRequest();
        replyWith(c.answer);
        const auto result = send("tone");
        ASSERT_EQ(result.calls, 1);
        EXPECT_TRUE(result.success) << c.answer;
        EXPECT_EQ(result.text, c.message);
        EXPECT_EQ(takeFadeRequest(), c.fade) << c.answer;
    }
    EXPECT_NEAR(value("preampGain"), 0.2f, 1e-4f);
}

TEST_F(AiControllerTest, AnswerThatCannotBeAppliedIsStoredAndReported)
{
    useLoopbackProvider();
    const auto before = processor->apvts.copyState().toXmlString();
    const juce::String unusable = R"({"explanation":"","resetRig":0,"parameters":{"noSuchKnob":1}})";
    replyWith(unusable);

    const auto result = send("tone");
    ASSERT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success) << "the model answered: no request to repeat";
    EXPECT_TRUE(result.text.startsWith("Error: ")) << result.text;
    // The raw reply is stored although nothing was applied, whereas a request that fails leaves no
    // reply in the conversation.
    EXPECT_EQ(controller.getChatHistory().back().content, unusable);
    EXPECT_EQ(processor->apvts.copyState().toXmlString(), before);
    EXPECT_FALSE(takeFadeRequest());
}

TEST_F(AiControllerTest, FailedRequestKeepsTheUserMessageAndPassesTheClientsText)
{
    useLoopbackProvider();
    provider.script(chatPath, LoopbackHttpServer::Reply::json(500, R"({"error":{"message":"model not loaded"}})"));

    const auto result = send("make it djent");
    ASSERT_EQ(result.calls, 1);
    EXPECT_FALSE(result.success);
    EXPECT_TRUE(result.text.contains("model not loaded")) << result.text;
    ASSERT_FALSE(controller.getChatHistory().empty());
    EXPECT_EQ(controller.getChatHistory().back().role, "user");
    EXPECT_EQ(controller.getChatHistory().back().content, "make it djent");
}

TEST_F(AiControllerTest, SilentOrTricklingProviderTimesOutAfterTheFiveSecondFloor)
{
    useLoopbackProvider();
    // The two seconds are raised to the floor of five, so the two replies together take about ten
    // seconds.
    controller.setTimeoutSeconds(2);
    // A trickle of 200 bytes a second never stalls, so only a limit on the whole request ends it.
    const LoopbackHttpServer::Reply replies[] {
        // The first reply sends nothing at all. The second has a body of over 100000 bytes, which
        // at 200 bytes a second would take more than eight minutes.
        LoopbackHttpServer::Reply::silence(),
        LoopbackHttpServer::Reply::trickle(200, chatAnswerBody(juce::String::repeatedString("slow ", 20000)), 200),
    };
    for (const auto& reply : replies)
    {
        provider.script(chatPath, reply);
        const auto result = send("hello?");
        ASSERT_EQ(result.calls, 1);
        EXPECT_FALSE(result.success);
        EXPECT_TRUE(result.text.contains("limit of 5 seconds")) << result.text;
    }
}

TEST_F(AiControllerTest, ProcessorDestroyedDuringARequestReturnsPromptlyAndCallsNothing)
{
    useLoopbackProvider();
    provider.script(chatPath, LoopbackHttpServer::Reply::silence());
    auto calls = std::make_shared<int>(0);
    controller.sendUserRequest("hold on", [calls](const juce::String&, bool) { ++*calls; });
    ASSERT_TRUE(provider.waitForRequests(1));

    // The server holds the request for the whole default time-out of three minutes: a
    // destruction that waited for it would still be waiting when the watchdog ends the hold.
    EXPECT_TRUE(VarnTest::returnsWithin(60000, [this] { processor.reset(); }, [this] { provider.stop(); }))
        << "destroying the processor waited for the network";

    // A callback posted around the destruction could still wait in the queue; delivering it here
    // gives it the chance to be counted.
    ASSERT_TRUE(VarnTest::deliverWhatTheWorkersPosted());
    EXPECT_EQ(*calls, 0);
}
} // namespace
} // namespace varn::test
