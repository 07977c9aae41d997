// The controller with answers of megabytes, a conversation cleared while a request runs, and
// answers that apply only in part: what the chat is told, what the conversation and the saved
// state keep, and what reaches the rig.
#include "AiControllerTestRig.h"
#include "assistant/ChatMessageComponent.h"
#include "assistant/TextExcerpt.h"
#include "support/GuitarRender.h"

#include <cmath>

namespace varn::test
{
namespace
{
using Kordo::AI::AiController;
using VarnTest::LoopbackHttpServer;

/** A JSON answer whose explanation is about the given number of characters. */
juce::String answerWithExplanationOf(int characters)
{
    // The sentence has 25 characters and the division rounds down: 200000 gives exactly 8000
    // repeats, 1048576 gives 41943 and so 1048575 characters. The JSON around the explanation adds
    // 63 more.
    const juce::String words = "Warm, round and singing. ";
    return R"({"explanation":")" + juce::String::repeatedString(words, characters / words.length())
           + R"(","resetRig":0,"parameters":{"preampGain":0.8}})";
}

/** The contents of the CHAT_HISTORY messages in the processor's saved state. */
juce::StringArray savedMessageContents(KordoAudioProcessor& processor, size_t& stateBytes)
{
    // Reads the messages back out of the binary state a host would save, not out of the
    // controller. A state that is no XML, or one without a CHAT_HISTORY, gives an empty array, so
    // callers check the count first.
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    stateBytes = block.getSize();
    juce::StringArray contents;
    if (const auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize()))
        for (const auto& message : juce::ValueTree::fromXml(*xml).getChildWithName("AiState").getChildWithName("CHAT_HISTORY"))
            contents.add(message.getProperty("content").toString());
    return contents;
}

TEST_F(AiControllerTest, AnAnswerOfAMegabyteAppliesAndIsShownAndKeptCut)
{
    useLoopbackProvider();
    set("preampGain", 0.5f);
    const auto answer = answerWithExplanationOf(1024 * 1024);
    replyWith(answer);

    const auto result = send("a singing lead");
    ASSERT_EQ(result.calls, 1);
    EXPECT_TRUE(result.success) << result.text.substring(0, 200);
    EXPECT_NEAR(value("preampGain"), 0.8f, 1e-4f);

    // The chat gets a bounded explanation, marked as cut, and the status line after it.
    EXPECT_LE(result.text.length(), AiController::maxExplanationCharacters + 200);
    EXPECT_TRUE(result.text.contains("[Cut: the first 16000 of ")) << result.text.getLastCharacters(300);
    EXPECT_TRUE(result.text.endsWith("\n\n[Applied 1 parameter.]"));

    // The conversation and the state a host saves keep a bounded text.
    const auto& stored = controller.getChatHistory().back().content;
    // The excerpt is of the raw JSON answer, not of its explanation, so the stored reply is JSON
    // broken off in the middle. Comparing inside EXPECT_TRUE keeps a failure from printing both
    // long texts.
    EXPECT_TRUE(stored == Kordo::AI::excerptOf(answer, AiController::maxStoredCharacters, "kept")) << stored.getLastCharacters(100);
    size_t stateBytes = 0;
    const auto saved = savedMessageContents(*processor, stateBytes);
    ASSERT_EQ(saved.size(), 2);
    EXPECT_TRUE(saved[1] == stored);
    EXPECT_LT(stateBytes, 400u * 1024u) << "the saved state holds no megabyte";
}

TEST_F(AiControllerTest, AnAnswerOfTenMegabytesStopsAtTheLimitAndChangesNothing)
{
    useLoopbackProvider();
    set("preampGain", 0.5f);
    // Five times what is read at most. The parameters stand at the end of the answer, far beyond
    // the point where reading stops.
    replyWith(answerWithExplanationOf(10 * 1024 * 1024));

    const auto result = send("a singing lead");
    ASSERT_EQ(result.calls, 1);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.text, "The answer was too large: reading stopped at 2 MiB, and nothing was applied.");
    EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);
    // The request is in the conversation already when the answer fails, and an answer not read to
    // its end adds no message of its own.
    ASSERT_EQ(controller.getChatHistory().size(), 1u);
    EXPECT_EQ(controller.getChatHistory().back().role, "user");
}

TEST_F(AiControllerTest, ARestoredConversationKeepsItsNewestMessagesCut)
{
    juce::ValueTree parent("AiState");
    juce::ValueTree history("CHAT_HISTORY");
    // Even numbers are requests and odd ones replies, so message 99 is a reply and the huge one
    // after it is a second reply in a row.
    for (int i = 0; i < 100; ++i)
        history.appendChild(juce::ValueTree("MESSAGE", { { "role", i % 2 == 0 ? "user" : "assistant" },
                                                         { "content", "message " + juce::String(i) } }),
                            nullptr);
    const auto huge = answerWithExplanationOf(1024 * 1024);
    history.appendChild(juce::ValueTree("MESSAGE", { { "role", "assistant" }, { "content", huge } }), nullptr);
    parent.appendChild(history, nullptr);

    controller.loadChatHistory(parent);
    const auto& restored = controller.getChatHistory();
    // The newest 64, less the reply whose request was cut: the conversation starts with words of
    // the player.
    ASSERT_EQ(restored.size(), AiController::maxKeptMessages - 1);
    // There are 101 messages, and the newest 64 have the indices 37 to 100. Number 37 is a reply
    // whose request is gone, so it is dropped too, which leaves 63 messages starting with 102 - 64
    // = 38.
    EXPECT_EQ(restored.front().content, "message " + juce::String(102 - (int) AiController::maxKeptMessages));
    EXPECT_EQ(restored.front().role, "user");
    EXPECT_TRUE(restored.back().content == Kordo::AI::excerptOf(huge, AiController::maxStoredCharacters, "kept"))
        << restored.back().content.getLastCharacters(100);
}

TEST_F(AiControllerTest, AReplyCutForTheChatReadsTheSameAfterARestore)
{
    useLoopbackProvider();
    const auto answer = answerWithExplanationOf(200000);
    replyWith(answer);
    const auto live = send("a singing lead");
    ASSERT_TRUE(live.success);
    EXPECT_TRUE(live.text.contains("[Cut: the first 16000 of 200000 characters are shown.]"))
        << live.text.getLastCharacters(200);

    juce::ValueTree saved("AiState");
    controller.saveChatHistory(saved);
    controller.clearHistory();
    controller.loadChatHistory(saved);
    ASSERT_EQ(controller.getChatHistory().size(), 2u);
    // The shown text ends with the status line, which the stored JSON does not contain, so a
    // restore has to bring back more than the content.
    EXPECT_TRUE(controller.getShownText(1) == live.text) << controller.getShownText(1).getLastCharacters(200);

    // A state written before the chat's words were kept: the stored reply, cut at 65536, still
    // tells the length it had.
    auto older = saved.createCopy();
    older.getChildWithName("CHAT_HISTORY").getChild(1).removeProperty("shown", nullptr);
    controller.loadChatHistory(older);
    const auto bubble = Kordo::AI::excerptOf(controller.getShownText(1), Kordo::UI::ChatMessageComponent::maxShownCharacters);
    // Two cuts are told in one mark: the reply was cut for storing, and the bubble cuts it again.
    // The total is 200063, the length of the raw JSON, and not the 200000 of the explanation,
    // because the raw JSON is what was stored.
    EXPECT_TRUE(bubble.contains(" of " + juce::String(answer.length()) + " characters are shown, the first 65536 are kept.]"))
        << bubble.getLastCharacters(200);
}

TEST_F(AiControllerTest, ClearingTheConversationCancelsTheRequestOnItsWay)
{
    useLoopbackProvider();
    set("preampGain", 0.5f);
    // The server takes the request but keeps this reply until releaseHeld, so the clearing falls
    // between the two. No other step here sets 0.9, so a late answer that was applied would show.
    provider.script(chatPath, LoopbackHttpServer::Reply::json(200, chatAnswerBody(
        R"({"explanation":"Too late.","resetRig":0,"parameters":{"preampGain":0.9}})")).heldBack());

    // The callback shares ownership of the counter, so a call that came late, even after the test
    // has returned, would still write to live memory.
    auto calls = std::make_shared<int>(0);
    controller.sendUserRequest("a crunch tone", [calls](const juce::String&, bool) { ++*calls; });
    ASSERT_TRUE(provider.waitForRequests(1));
    controller.clearHistory();
    provider.releaseHeld();

    // Once the answer went out and its worker's result had its turn: nothing arrived, nothing is
    // applied or stored.
    ASSERT_TRUE(provider.waitForDeliveries(1));
    // Zero calls would prove nothing while a result could still wait in the message queue, so what
    // the workers posted is delivered before anything is checked.
    ASSERT_TRUE(VarnTest::deliverWhatTheWorkersPosted());
    EXPECT_EQ(*calls, 0);
    EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);
    EXPECT_TRUE(controller.getChatHistory().empty());

    // The next request is answered as usual.
    replyWith(R"({"explanation":"Now.","resetRig":0,"parameters":{"preampGain":0.7}})");
    EXPECT_TRUE(send("again").success);
    EXPECT_NEAR(value("preampGain"), 0.7f, 1e-4f);
}

/** The output's level while half a second of the plucked guitar plays through the rig (prepared
    before), in dB. */
float playedLevelDb(KordoAudioProcessor& processor)
{
    constexpr int block = 512;
    const auto guitar = PluckedGuitarSignal::make(48000.0, 0.5);
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    double squares = 0.0;
    int samples = 0;
    // Only whole blocks are played: 24000 samples give 46 blocks, and the last 448 samples are
    // left out. A signal shorter than one block would leave the sample count at zero and the mean
    // undefined.
    for (int start = 0; start + block <= (int) guitar.size(); start += block)
    {
        for (int channel = 0; channel < 2; ++channel)
            buffer.copyFrom(channel, 0, guitar.data() + start, block);
        processor.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < block; ++i)
                squares += static_cast<double>(buffer.getSample(channel, i)) * buffer.getSample(channel, i);
        samples += 2 * block;
    }
    const auto rms = std::sqrt(squares / samples);
    // The floor of 1e-9 turns exact silence into -180 dB instead of minus infinity.
    return 20.0f * std::log10(std::max(static_cast<float>(rms), 1.0e-9f));
}

TEST_F(AiControllerTest, AnswersThatApplyInPartSayWhatWasLeftOutAndTheRigStaysPlaying)
{
    useLoopbackProvider();
    // In each cable the first name is the source and the third the destination. These six form an
    // unbroken chain from master_in to master_out, which a routing needs in order to be written.
    const juce::String completeRouting
        = R"([["master_in",0,"profiler",0],["profiler",0,"preamp",0],["preamp",0,"poweramp",0],["poweramp",0,"cab",0],)"
          R"(["cab",0,"reverb",0],["reverb",0,"master_out",0]])";
    // Values and routing are judged apart, so a refused routing does not hold back reverbMix
    // beside it. Single values are judged apart too: 1e39 lies above the largest float, about
    // 3.4e38, so preampGain is skipped while reverbMix is set. An answer with no usable value at
    // all gives an error text.
    const struct
    {
        const char* name;
        juce::String answer;
        juce::String message;
        bool applied; // the answer was understood and its values set
        bool routingWritten;
    } cases[] = {
        { "a routing of only the cables the model changed",
          R"({"explanation":"Hall.","parameters":{"reverbMix":0.3,"signal_graph":[["reverb",0,"delay",0]]}})",
          "Hall.\n\n[Applied 1 parameter.\nRouting not applied: it does not connect the input to the output: "
          "no cable leaves the input.]",
          true, false },
        { "a routing that ends before the output",
          R"({"explanation":"Straight in.","parameters":{"reverbMix":0.3,"signal_graph":[["master_in",0,"preamp",0]]}})",
          "Straight in.\n\n[Applied 1 parameter.\nRouting not applied: it does not connect the input to the output: "
          "the signal stops at preamp.]",
          true, false },
        { "an empty routing",
          R"({"explanation":"Unplugged.","parameters":{"reverbMix":0.3,"signal_graph":[]}})",
          "Unplugged.\n\n[Applied 1 parameter.\nRouting not applied: it does not connect the input to the output: "
          "no cable leaves the input.]",
          true, false },
        { "nothing but a routing of unknown nodes", R"({"parameters":{"signal_graph":[["amp",0,"speaker",0]]}})",
          "Error: Found a routing and no parameter values; the routing was not applied, because it does not connect the input "
          "to the output: no cable leaves the input.",
          false, false },
        { "a complete routing",
          R"({"explanation":"Amp, cabinet, hall.","parameters":{"reverbMix":0.3,"signal_graph":)" + completeRouting + "}}",
          "Amp, cabinet, hall.\n\n[Applied 1 parameter and the new routing.]", true, true },
        { "unknown IDs, numbers beyond a float, a routing beside the parameters",
          R"({"explanation":"Big.","signal_graph":[["master_in",0,"master_out",0]],)"
          R"("parameters":{"reverbMix":0.3,"chorusDepthh":0.9,"preampGain":1e39,"tsBass":"1e999"}})",
          "Big.\n\n[Applied 1 parameter.\nSkipped: chorusDepthh (unknown), preampGain (out of range), "
          "tsBass (out of range), signal_graph (outside parameters).]",
          true, false },
        { "only unknown IDs", R"({"preampGainn":0.5,"gainz":3})",
          "Error: No usable parameter values found. Skipped: gainz (unknown), preampGainn (unknown).", false, false },
    };

    set("preampGain", 0.5f);
    set("tsBass", 0.5f);
    set("reverbMix", 0.1f);
    prepareAndSettle(*processor, 48000.0, 512, 40);
    const auto stateBefore = processor->apvts.copyState().toXmlString();
    const auto graphBefore = processor->apvts.state.getProperty("signal_graph").toString();
    const auto levelBefore = playedLevelDb(*processor);
    // Without this check a silent rig would go unnoticed: its level would be -180 dB, and the
    // later comparison with 20 dB less would pass for any output.
    ASSERT_GT(levelBefore, -40.0f) << "the default rig plays";

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        replyWith(c.answer);
        const auto result = send("tone");
        ASSERT_EQ(result.calls, 1);
        EXPECT_TRUE(result.success) << "the model answered, also when its answer cannot be applied";
        EXPECT_EQ(result.text, c.message);

        // The rig after against the rig before: the one value the answer set, the routing only
        // when it carries the signal, and nothing else.
        const auto graphAfter = processor->apvts.state.getProperty("signal_graph").toString();
        EXPECT_EQ(graphAfter != graphBefore, c.routingWritten) << graphAfter;
        EXPECT_NEAR(value("reverbMix"), c.applied && c.answer.contains("reverbMix") ? 0.3f : 0.1f, 1e-4f);
        // Numbers out of range have to be skipped, not clamped: moving 1e39 to the end of the
        // range would take this value away from 0.5.
        EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);
        EXPECT_NEAR(value("tsBass"), 0.5f, 1e-4f);
        // The 20 dB leave room for the level to change with the reverb mix and the routing, but
        // not for silence at -180 dB.
        EXPECT_GT(playedLevelDb(*processor), levelBefore - 20.0f) << "the guitar still reaches the output";

        set("reverbMix", 0.1f);
        // Only the two things a case may change are put back. The whole state must then equal the
        // first one, which reveals a change to any other value and gives the next case the same
        // start.
        processor->apvts.state.setProperty("signal_graph", graphBefore, nullptr);
        EXPECT_EQ(processor->apvts.copyState().toXmlString(), stateBefore);
    }
}
} // namespace
} // namespace varn::test
