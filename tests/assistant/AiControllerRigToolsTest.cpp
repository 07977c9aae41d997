/*
 * Runs the assistant's controller on a real processor and checks what its rig and chat operations
 * leave behind: the A/B slot, the reset, rig files, the clipboard and the saved history. The tests
 * set parameters or state properties, call the controller, then read the same processor or history
 * back. Order matters for the slot: the first toggle only captures, and later ones exchange the
 * playing rig with what the slot holds. Tests that send a request first switch to a loopback
 * provider and script its reply.
 */
#include "AiControllerTestRig.h"

namespace varn::test
{
using Kordo::AI::AiController;

namespace
{
// Changes one parameter, hence the "[Applied 1 parameter.]" in the reply's bubble. It leaves
// preampGain alone, so the slot tests can follow that value through a request.
const juce::String answer = R"({"explanation":"Done.","resetRig":0,"parameters":{"tsMid":0.45}})";

TEST_F(AiControllerTest, ReferenceSlotCapturesThenSwapsWithoutAFade)
{
    set("preampGain", 0.3f);
    // The first toggle copies the rig (0.3) into the slot and stays on A, so nothing audible
    // changes yet.
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Reference captured! Slot B is now initialized with the current rig state.");
    EXPECT_FALSE(controller.isShowingReference());

    set("preampGain", 0.8f);
    // Discards a request left by the steps so far, so that the check at the end speaks only of the
    // two swaps.
    takeFadeRequest();
    // An exchange, not a plain recall: the rig gets 0.3 and the slot takes the live 0.8, which is
    // what lets the next toggle bring it back.
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [B] REFERENCE snapshot.");
    EXPECT_TRUE(controller.isShowingReference());
    EXPECT_NEAR(value("preampGain"), 0.3f, 1e-4f);

    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [A] LIVE RIG.");
    EXPECT_FALSE(controller.isShowingReference());
    EXPECT_NEAR(value("preampGain"), 0.8f, 1e-4f);
    // Nothing took the request between the two toggles, so this one check covers both directions.
    EXPECT_FALSE(takeFadeRequest());
}

TEST_F(AiControllerTest, ASlotRoutingThatWouldNotPlayStaysOutWhileTheValuesSwitch)
{
    // Slot B caught the rig while its one mixer had both inputs turned to nothing.
    auto& tree = processor->apvts.state;
    // Both inputs of the mixer come straight from the input and its output is the only cable to
    // the end, so its two gains alone decide whether anything is heard.
    const juce::String cables = R"([["master_in",0,"util_mixer_a",0],["master_in",0,"util_mixer_a",1],["util_mixer_a",0,"master_out",0]])";
    // 0.0005 is not zero but still lies below the 0.001 a mixer input plays from, so the refusal
    // has to give each input its own gain.
    tree.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_a","gain0":0,"gain1":0.0005}])", nullptr);
    tree.setProperty("signal_graph", cables, nullptr);
    set("preampGain", 0.3f);
    // Capturing does not judge the routing. The silent one goes into the slot and is refused only
    // when a toggle would play it.
    controller.toggleReferenceSnapshot();

    // The live rig plays through the mixer again, with more gain.
    tree.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_a","gain0":0.8}])", nullptr);
    set("preampGain", 0.8f);
    // Kept as text, so that the comparison after the refused switch also catches a list that was
    // rewritten with the same meaning.
    const auto liveNodes = tree.getProperty("utility_nodes").toString();
    const auto liveCables = tree.getProperty("signal_graph").toString();

    EXPECT_EQ(controller.toggleReferenceSnapshot(),
              "Switched to [B] REFERENCE snapshot.\nRouting not applied: every way from the input to the output runs "
              "through a mixer input that passes nothing: util_mixer_a In 1 at gain 0 and util_mixer_a In 2 at gain 0.0005 "
              "(too low to pass sound: a mixer input plays from above 0.001).");
    // Refusing the routing does not cancel the switch: B counts as shown, and the next toggle goes
    // back to A.
    EXPECT_TRUE(controller.isShowingReference());
    EXPECT_NEAR(value("preampGain"), 0.3f, 1e-4f) << "the other values switch";
    EXPECT_EQ(tree.getProperty("utility_nodes").toString(), liveNodes) << "the routing that plays stays";
    EXPECT_EQ(tree.getProperty("signal_graph").toString(), liveCables);

    // Back to A: the slot took the rig as it was, so its routing plays and is taken.
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [A] LIVE RIG.");
    EXPECT_NEAR(value("preampGain"), 0.8f, 1e-4f);
}

TEST_F(AiControllerTest, PageNotesKeepTheirPlaceAmongTheMessagesButAreNeverSent)
{
    useLoopbackProvider();
    replyWith(answer);
    ASSERT_EQ(send("warmer").calls, 1);
    controller.addPageNote("Rig reset to factory default settings.");
    // A refused request leaves its question in the chat, while the error text becomes a page note
    // instead of an assistant message.
    provider.script(chatPath, VarnTest::LoopbackHttpServer::Reply::json(401, R"({"error":{"message":"bad token"}})"));
    const auto failed = send("brighter");
    ASSERT_EQ(failed.calls, 1);
    const auto reference = controller.toggleReferenceSnapshot();

    const juce::StringArray notes { "Rig reset to factory default settings.", AiController::failureNote(failed.text), reference };
    // Notes sit where they arose: the reset between the two requests, the failure and the slot
    // message after "brighter".
    const std::vector<std::pair<juce::String, bool>> shown {
        { "warmer", true }, { "Done.\n\n[Applied 1 parameter.]", false }, { notes[0], false },
        { "brighter", true }, { notes[1], false }, { notes[2], false },
    };
    const auto bubblesOf = [](const AiController& c) {
        std::vector<std::pair<juce::String, bool>> bubbles;
        for (const auto& bubble : c.getShownBubbles())
            bubbles.emplace_back(bubble.text, bubble.isUser);
        return bubbles;
    };
    EXPECT_EQ(bubblesOf(controller), shown);
    EXPECT_TRUE(failed.text.startsWith("Local LLM answered: bad token")) << failed.text;

    // Saved and restored in order; the history itself holds only the conversation.
    juce::ValueTree saved("AiState");
    controller.saveChatHistory(saved);
    const auto restoredProcessor = makeProcessor();
    auto& restored = *restoredProcessor->aiController;
    restored.loadChatHistory(saved);
    EXPECT_EQ(bubblesOf(restored), shown);
    // Three messages: "warmer", its reply and "brighter". The three notes were restored as bubbles
    // but do not count here.
    EXPECT_EQ(restored.getChatHistory().size(), 3u);

    // What the next request carries: the messages, none of the page's notes.
    replyWith(answer);
    ASSERT_EQ(send("tighter").calls, 1);
    const auto sent = sentConversation();
    // "brighter" is sent again as part of the conversation although its own request failed; only
    // the failure's text stays behind.
    ASSERT_EQ(sent.size(), 4) << "warmer, its reply, brighter, tighter";
    for (const auto& message : sent)
        EXPECT_FALSE(notes.contains(message["content"].toString())) << message["content"].toString();

    // A state from before page notes reads as it did; Clear Chat empties the notes too.
    juce::ValueTree older("AiState");
    juce::ValueTree history("CHAT_HISTORY");
    history.appendChild(juce::ValueTree("MESSAGE", { { "role", "user" }, { "content", "first" } }), nullptr);
    older.appendChild(history, nullptr);
    restored.loadChatHistory(older);
    // Loading replaces what was there: the six bubbles restored above give way to this one.
    ASSERT_EQ(restored.getShownBubbles().size(), 1u);
    EXPECT_EQ(restored.getShownBubbles()[0].text, "first");
    controller.clearHistory();
    EXPECT_TRUE(controller.getShownBubbles().empty());
}

TEST_F(AiControllerTest, RequestWhileSlotBIsShownMakesTheNextToggleShowBAgain)
{
    useLoopbackProvider();
    replyWith(answer);
    set("preampGain", 0.3f);
    controller.toggleReferenceSnapshot();
    set("preampGain", 0.8f);
    controller.toggleReferenceSnapshot(); // B shown: 0.3, slot holds 0.8
    ASSERT_TRUE(controller.isShowingReference());

    ASSERT_EQ(send("a bit more mids").calls, 1);
    // The request ends the B view without exchanging anything: the rig keeps preampGain at 0.3 and
    // the slot still holds 0.8.
    EXPECT_FALSE(controller.isShowingReference());

    // The rig the request changed counts as the live one: the toggle shows slot B (0.8).
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [B] REFERENCE snapshot.");
    EXPECT_NEAR(value("preampGain"), 0.8f, 1e-4f);
}

TEST_F(AiControllerTest, RigResetReturnsToDefaultsKeepsTheUsersSetUpAndFades)
{
    controller.addToHistory({ "user", "keep me" });
    controller.toggleReferenceSnapshot();
    // The second toggle is the one that shows B; the first only fills the slot.
    controller.toggleReferenceSnapshot();
    ASSERT_TRUE(controller.isShowingReference());
    set("preampGain", 0.9f);
    set("inputGain", 6.0f);
    processor->apvts.state.setProperty("module_order", "[\"delay\"]", nullptr);
    takeFadeRequest();

    controller.resetCurrentRig();

    EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);
    EXPECT_NEAR(value("inputGain"), 6.0f, 1e-4f); // the user's set-up, never a sound
    // The reset removes the property altogether rather than writing a default order into it.
    EXPECT_FALSE(processor->apvts.state.hasProperty("module_order"));
    EXPECT_TRUE(takeFadeRequest());
    EXPECT_FALSE(controller.isShowingReference());
    // Resetting the rig is not clearing the chat: the conversation outlives it.
    ASSERT_EQ(controller.getChatHistory().size(), 1u);
    EXPECT_EQ(controller.getChatHistory()[0].content, "keep me");
    EXPECT_TRUE(processor->presetManager->getCurrentPresetName().isEmpty());
    EXPECT_FALSE(processor->presetManager->hasUnsavedChanges());
}

TEST_F(AiControllerTest, ResetWhileSlotBIsShownKeepsTheReferenceInTheSlot)
{
    set("preampGain", 0.3f);
    controller.toggleReferenceSnapshot(); // slot B: 0.3
    set("preampGain", 0.8f);
    controller.toggleReferenceSnapshot(); // B shown: 0.3; the slot holds the live 0.8
    ASSERT_TRUE(controller.isShowingReference());

    controller.resetCurrentRig();
    // Unlike a request, which leaves the slot as it is, a reset made while B is shown puts the
    // reference back into it. The slot then holds 0.3, and the earlier live 0.8 is gone.
    EXPECT_FALSE(controller.isShowingReference());
    EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);

    // The reference captured is what the slot gives back, not the rig that was live before it.
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [B] REFERENCE snapshot.");
    EXPECT_NEAR(value("preampGain"), 0.3f, 1e-4f);
    EXPECT_EQ(controller.toggleReferenceSnapshot(), "Switched to [A] LIVE RIG.");
    // A is now the reset rig, so it comes back with the default 0.5.
    EXPECT_NEAR(value("preampGain"), 0.5f, 1e-4f);
}

TEST_F(AiControllerTest, RigFileIsCrLfWithoutByteOrderMarkAndLoadsBack)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("rig-file-test.json");
    set("preampGain", 0.27f);
    EXPECT_TRUE(controller.saveRigToFile(file));
    EXPECT_FALSE(controller.saveRigToFile(file.getSiblingFile("no such folder").getChildFile("rig.json")))
        << "a write that cannot happen is said, so the page can tell the player";

    // Read as raw bytes, because loading the file as text could hide a byte order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const auto text = bytes.toString();
    // Guards the indexing below, which needs at least one byte.
    ASSERT_GT(bytes.getSize(), 3u);
    // 0xEF is the first byte of the UTF-8 byte order mark.
    EXPECT_NE(static_cast<unsigned char>(bytes[0]), 0xEF);
    EXPECT_EQ(text[0], '{');
    EXPECT_TRUE(text.contains("\r\n"));
    // With each CR LF pair taken out, a line feed that remains had no carriage return before it.
    EXPECT_EQ(text.replace("\r\n", "").indexOfChar('\n'), -1) << "a line end without its CR";

    set("preampGain", 0.9f);
    // The rig was moved to 0.9 first, so 0.27 can only have come from the file.
    controller.loadRigFromFile(file);
    EXPECT_NEAR(value("preampGain"), 0.27f, 1e-4f);
    file.deleteFile();
}

TEST_F(AiControllerTest, MissingOrHostileRigFilesChangeNothing)
{
    // The whole state as text, so a change to any parameter or property shows, not just to one
    // known value.
    const auto before = processor->apvts.copyState().toXmlString();
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory);

    EXPECT_TRUE(controller.saveRigToFile({})) << "a cancelled dialog is no failure";
    controller.loadRigFromFile({});
    controller.loadRigFromFile(folder.getChildFile("no-such-rig.json"));
    controller.loadRigFromFile(folder); // a folder, not a file

    const auto hostile = folder.getChildFile("hostile-rig.json");
    // Being valid JSON is not enough: an array has no named values, and noSuchKnob names nothing
    // the rig has.
    for (const auto& content : { juce::String("\xff\xfe\x00garbage"), juce::String("[1, 2, 3]"),
                                        juce::String("{\"noSuchKnob\": 1}") })
    {
        hostile.replaceWithText(content);
        controller.loadRigFromFile(hostile);
    }
    hostile.deleteFile();

    EXPECT_EQ(processor->apvts.copyState().toXmlString(), before);
    // A load that changes nothing must not ask for a fade either, since that would be heard as a
    // dip for no reason.
    EXPECT_FALSE(takeFadeRequest());
}

TEST_F(AiControllerTest, ClipboardCarriesTheRigAndThePromptForAnExternalChat)
{
    controller.copyPromptToClipboard("Make it sound like 1983.");
    const auto prompt = juce::SystemClipboard::getTextFromClipboard();
    EXPECT_EQ(prompt, controller.getTranslator().buildContextPrompt(true) + "\n\n=== MY REQUEST ===\nMake it sound like 1983.");

    set("preampGain", 0.22f);
    controller.copyRigToClipboard();
    set("preampGain", 0.77f);
    controller.pasteRigFromClipboard();
    EXPECT_NEAR(value("preampGain"), 0.22f, 1e-4f);

    // Taken after the successful paste, so the comparison concerns only the text that holds no
    // rig.
    const auto before = processor->apvts.copyState().toXmlString();
    juce::SystemClipboard::copyTextToClipboard("just some words");
    controller.pasteRigFromClipboard();
    EXPECT_EQ(processor->apvts.copyState().toXmlString(), before);
}

TEST_F(AiControllerTest, RestoredStateWithoutHistoryEmptiesItAndOddEntriesAreTolerated)
{
    controller.addToHistory({ "user", "old" });
    // A state without a CHAT_HISTORY child means an empty chat; messages from the session before
    // must not linger.
    controller.loadChatHistory(juce::ValueTree("AiState"));
    EXPECT_TRUE(controller.getChatHistory().empty());

    juce::ValueTree parent("AiState");
    juce::ValueTree history("CHAT_HISTORY");
    history.appendChild(juce::ValueTree("MESSAGE", { { "role", "user" }, { "content", "first" } }), nullptr);
    // Skipped for its type, although its role and content would make a valid message.
    history.appendChild(juce::ValueTree("NOTE", { { "role", "user" }, { "content", "skipped" } }), nullptr);
    // A message without content is kept with an empty text, so two of the three children survive.
    history.appendChild(juce::ValueTree("MESSAGE", { { "role", "assistant" } }), nullptr);
    parent.appendChild(history, nullptr);
    controller.loadChatHistory(parent);

    ASSERT_EQ(controller.getChatHistory().size(), 2u);
    EXPECT_EQ(controller.getChatHistory()[0].content, "first");
    EXPECT_EQ(controller.getChatHistory()[1].role, "assistant");
    EXPECT_EQ(controller.getChatHistory()[1].content, "");

    juce::ValueTree saved("AiState");
    saved.appendChild(juce::ValueTree("Other"), nullptr);
    controller.saveChatHistory(saved);
    // Saving adds the history beside what the tree already holds, here as the second child with
    // both messages in it.
    EXPECT_TRUE(saved.getChild(0).hasType("Other"));
    EXPECT_EQ(saved.getChild(1).getNumChildren(), 2);
}
} // namespace
} // namespace varn::test
