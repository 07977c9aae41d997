/*
 * Drives the unsaved-changes prompt end to end: a rig is edited, the prompt is raised over a real
 * window, and the answer is given by mouse or key. The fixture's two counters record which
 * callback ran, and the preset files, rig values and heard failure events show what the answer
 * did. The dialog is found through JUCE's modal stack, so each step pumps messages until it has
 * appeared or gone. A test therefore puts up its WindowHarness first, makes the rig dirty, asks,
 * waits for the dialog, answers, and reads the counters only after dialogGone.
 */
#include "PresetTestRig.h"

#include "presets/UnsavedChangesModal.h"
#include "support/WindowHarness.h"

namespace varn::test
{
namespace
{
using VarnAmp::UnsavedChangesModal;

// Opaque and known, so the colour expected under the translucent dimming can be computed.
const juce::Colour windowColour { 0xff5a6a7a };

/** A plain window for the dialog to cover, with a child standing in for the control that asks. */
struct PromptWindow : juce::Component
{
    // At the default 700 the window is wider than 552, so the card gets its full width of 520.
    explicit PromptWindow(int width = 700, int height = 400)
    {
        addAndMakeVisible(asker);
        asker.setBounds(10, 10, 100, 30);
        setSize(width, height);
    }
    void paint(juce::Graphics& g) override { g.fillAll(windowColour); }
    juce::Component asker;
};

// Waits up to 500 ms in steps of 10 and returns at once if a dialog is already modal. Null means
// that none came or that the modal component is of another type, so callers check before using it.
UnsavedChangesModal* openDialog()
{
    for (int waited = 0; waited < 500 && juce::Component::getCurrentlyModalComponent() == nullptr; waited += 10)
        WindowHarness::pump(10);
    return dynamic_cast<UnsavedChangesModal*>(juce::Component::getCurrentlyModalComponent());
}

// Waits up to one second for the modal stack to empty; false means something is still modal.
bool dialogGone()
{
    for (int waited = 0; waited < 1000 && juce::Component::getNumCurrentlyModalComponents() > 0; waited += 10)
        WindowHarness::pump(10);
    // Work queued behind the closing gets a further 20 ms to run before the counters are read, and
    // a dialog raised by it would show in the second count.
    WindowHarness::pump(20);
    return juce::Component::getNumCurrentlyModalComponents() == 0;
}

class UnsavedChangesPrompt : public PresetTest
{
protected:
    // A member, so it outlives the harness that each test creates on its stack and that refers to
    // it.
    PromptWindow content;
    // Calls of each callback since the test began; loops that check a single answer set both back
    // to 0 before asking.
    int proceeded = 0, cancelled = 0;

    void makeDirty()
    {
        set("preampGain", 0.9f);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(dirty());
    }

    void ask()
    {
        presets.promptDiscardUnsavedChanges(&content.asker, [this] { ++proceeded; }, [this] { ++cancelled; });
    }
};

// The counter is read straight after the call with no pumping in between, so the callback must
// have run inside the prompt itself.
TEST_F(UnsavedChangesPrompt, CleanRigOrNoParentProceedsAtOnceWithoutADialog)
{
    WindowHarness harness(content);
    ask();
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);

    makeDirty();
    // The rig is dirty this time, so only the null parent can explain the missing dialog.
    presets.promptDiscardUnsavedChanges(nullptr, [this] { ++proceeded; }, [this] { ++cancelled; });
    EXPECT_EQ(proceeded, 2);
    EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0);
    presets.promptDiscardUnsavedChanges(&content.asker, {}, {}); // empty callbacks are skipped
    // Neither earlier call saved or dropped the edit, so this one does raise the dialog. DISCARD
    // then has no function to call; invoking an empty std::function would throw.
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    harness.click(*findChildWithText(*dialog, "DISCARD"));
    EXPECT_TRUE(dialogGone());
}

TEST_F(UnsavedChangesPrompt, SaveWritesUserPresetIntoUserThenProceeds)
{
    WindowHarness harness(content);
    makeDirty();
    // The file is looked for inside the callback, which pins the order: a check after the dialog
    // closed would also pass if the save came second.
    presets.promptDiscardUnsavedChanges(&content.asker, [this] {
        ++proceeded;
        EXPECT_TRUE(presetFile("User", "User Preset").existsAsFile()) << "saved before the action";
    }, [this] { ++cancelled; });
    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(proceeded, 0) << "the action waits for the answer";
    EXPECT_EQ(dialog->getParentComponent(), &harness.window()) << "it covers the whole window";
    EXPECT_EQ(dialog->getBounds(), harness.window().getLocalBounds());

    // Pixels mean nothing before the first paint, so the snapshot has to wait for it.
    harness.waitUntilPainted();
    harness.snapshot();
    const auto card = UnsavedChangesModal::cardBounds(dialog->getWidth(), dialog->getHeight());
    // Black at 65% leaves about 35% of the window colour: its red of 90 drops to about 31.
    const auto dimmed = over(juce::Colours::black.withAlpha(0.65f), windowColour);
    harness.expectPixel(*dialog, { "dimmed window", { 5, 5 }, dimmed });
    harness.expectPixel(*dialog, { "card", card.getCentre().translated(0, -20), juce::Colour(0xff121215) });
    // The border is translucent too, so the expected colour is amber at 35% over the card's fill,
    // not amber itself.
    harness.expectPixel(*dialog, { "amber border", { card.getX(), card.getCentreY() },
                                   over(juce::Colour(0xffffb040).withAlpha(0.35f), juce::Colour(0xff121215)), 16 });
    EXPECT_EQ(card.getWidth(), 520);

    harness.click(*findChildWithText(*dialog, "SAVE"));
    EXPECT_TRUE(dialogGone());
    EXPECT_EQ(proceeded, 1);
    EXPECT_EQ(cancelled, 0);
    EXPECT_EQ(presets.getCurrentPresetName(), "User Preset");
    EXPECT_EQ(presets.getCurrentCategory(), "User");
    // Read back from the file, not from the rig. The tolerance covers 0.9f not being exactly 0.9.
    EXPECT_NEAR(static_cast<double>(parse(presetFile("User", "User Preset"))["preampGain"]), 0.9, 1.0e-6);
}

// A rig that is no stored preset (after New) saved from the prompt again: the first "User Preset"
// is the player's and stays; the new one takes the next free name, whatever case the earlier has.
TEST_F(UnsavedChangesPrompt, SaveOfANewRigNeverWritesOverAnEarlierUserPreset)
{
    WindowHarness harness(content);
    const auto earlier = writePreset("User", "user preset", R"({ "preampGain": 0.2 })");
    const auto earlierText = earlier.loadFileAsString();
    // The first pass finds "user preset" and must save as "User Preset 2"; the second finds both
    // and must go on to 3.
    for (const auto* expected : { "User Preset 2", "User Preset 3" })
    {
        // Leaves no current preset, so SAVE has to choose a name instead of writing back to the
        // one saved in the pass before.
        presets.initialiseRig();
        set("preampGain", juce::String(expected).endsWith("2") ? 0.6f : 0.7f);
        ASSERT_TRUE(dirty());
        ask();
        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        harness.click(*findChildWithText(*dialog, "SAVE"));
        EXPECT_TRUE(dialogGone());
        EXPECT_EQ(presets.getCurrentPresetName(), expected);
        EXPECT_TRUE(presetFile("User", expected).existsAsFile());
        EXPECT_EQ(earlier.loadFileAsString(), earlierText) << "the earlier one as it was";
    }
    // Not reset in the loop, so it counts one action for each of the two saves.
    EXPECT_EQ(proceeded, 2);
}

// SAVE that cannot write keeps the player on the edited rig: the action does not follow (the cancel
// callback runs instead, so a list returns to the loaded preset), nothing changes, and listeners
// hear why. Both ways below refuse writes also to root.
TEST_F(UnsavedChangesPrompt, SaveThatWritesNothingIsToldAndTheActionDoesNotFollow)
{
    WindowHarness harness(content);
    const auto userFolder = presetsFolder().getChildFile("User");
    const struct
    {
        const char* blocked;
        const char* current; // the preset loaded before the edit; none: "User Preset" is saved
        const char* reason;
    } cases[] = {
        { "a file where the user folder goes", nullptr, "Could not create the folder " },
        { "a folder where the preset file goes", "Riff", "Could not write the preset file " },
    };
    // Each case edits to another value: the parameter tree passes on only values it does not hold.
    float edited = 0.9f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blocked);
        // 0.8 in the first case, 0.7 in the second.
        edited -= 0.1f;
        userFolder.deleteRecursively();
        // The first case leaves a plain file at this path, the second needs a real folder there,
        // so the path is cleared whichever kind it holds.
        userFolder.deleteFile();
        if (c.current != nullptr)
        {
            writePreset("User", c.current, R"({ "preampGain": 0.2 })");
            // Loaded while the file still exists, so that it becomes the current preset; only then
            // does the folder take the file's place.
            ASSERT_TRUE(presets.loadPreset(c.current, "User"));
            ASSERT_TRUE(presetFile("User", c.current).deleteFile());
            // Not empty: an empty folder would simply be replaced.
            ASSERT_TRUE(presetFile("User", c.current).getChildFile("inside").create().wasOk());
        }
        else
        {
            // With no current preset, SAVE must create the user folder, and the plain file of that
            // name prevents it.
            presets.initialiseRig();
            ASSERT_TRUE(userFolder.replaceWithText("not a folder"));
        }
        set("preampGain", edited);
        ASSERT_TRUE(dirty());
        proceeded = cancelled = 0;
        // Set back after the setup, so the count of one below belongs to this SAVE alone.
        heard.reset();

        ask();
        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        harness.click(*findChildWithText(*dialog, "SAVE"));
        EXPECT_TRUE(dialogGone());
        EXPECT_EQ(proceeded, 0) << "the next step does not follow";
        EXPECT_EQ(cancelled, 1);
        EXPECT_EQ(heard.saveFailed, 1);
        EXPECT_TRUE(heard.lastFailure.startsWith(c.reason)) << heard.lastFailure;
        EXPECT_EQ(presets.getCurrentPresetName(), c.current != nullptr ? juce::String(c.current) : juce::String());
        EXPECT_TRUE(dirty()) << "the edits are still there";
        EXPECT_NEAR(value("preampGain"), edited, 1.0e-4f);
    }
    userFolder.deleteRecursively();
    userFolder.deleteFile();
}

TEST_F(UnsavedChangesPrompt, KeysAnswerOnlyWithoutModifiersExceptD)
{
    WindowHarness harness(content);
    makeDirty();
    const auto shift = juce::ModifierKeys::shiftModifier;
    // The rig is made dirty only once, so each row relies on the earlier answers leaving the edits
    // in place. Plain Return, the one key that saves, therefore comes last.
    const struct
    {
        juce::KeyPress key;
        int proceeded, cancelled; // -1: not handled, the dialog stays open
    } cases[] = {
        { juce::KeyPress(juce::KeyPress::escapeKey), 0, 1 },
        { juce::KeyPress('d'), 1, 0 },
        { juce::KeyPress('D', shift, 'D'), 1, 0 },
        { juce::KeyPress(juce::KeyPress::returnKey, shift, 0), -1, -1 },
        { juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::ctrlModifier, 0), -1, -1 },
        { juce::KeyPress(juce::KeyPress::returnKey, juce::ModifierKeys::altModifier, 0), -1, -1 },
        { juce::KeyPress('x'), -1, -1 },
        { juce::KeyPress(juce::KeyPress::returnKey), 1, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key.getTextDescription());
        proceeded = cancelled = 0;
        ask();
        auto* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        // A key press goes to the focused component; true also accepts focus on a child of the
        // dialog.
        EXPECT_TRUE(dialog->hasKeyboardFocus(true));
        harness.pressKey(c.key);
        if (c.proceeded < 0)
        {
            // openDialog returns at once while something is modal, so this compares the same
            // dialog, still open.
            EXPECT_EQ(openDialog(), dialog) << "left unhandled";
            EXPECT_FALSE(dialog->keyPressed(c.key));
            // Closes the dialog by mouse so that the next row can open its own.
            harness.click(*findChildWithText(*dialog, "CANCEL"));
            EXPECT_TRUE(dialogGone());
            EXPECT_EQ(cancelled, 1);
            continue;
        }
        EXPECT_TRUE(dialogGone());
        EXPECT_EQ(proceeded, c.proceeded);
        EXPECT_EQ(cancelled, c.cancelled);
    }
    EXPECT_TRUE(presetFile("User", "User Preset").existsAsFile()) << "Return saved";
}

TEST_F(UnsavedChangesPrompt, CardAndButtonsFollowTheWindowWidth)
{
    for (const int width : { 552, 900, 400 })
    {
        SCOPED_TRACE(width);
        // Built directly, without window or modal state, since only the layout is tested.
        UnsavedChangesModal dialog("Riff", {});
        dialog.setSize(width, 500);
        const auto card = UnsavedChangesModal::cardBounds(width, 500);
        // Widths 552 and 900 both give 520; 400 gives 368, which leaves 16 on either side.
        EXPECT_EQ(card.getWidth(), juce::jmin(width, 552) - 32);
        EXPECT_EQ(card.getX(), (width - card.getWidth()) / 2);
        EXPECT_EQ(card.getY(), (500 - 176) / 2);
        // Distance from the card's right edge to each button's left: 320, 218, 116. The step of
        // 102 is a 92 wide button and a gap of 10, and CANCEL ends 24 short of the edge. At width
        // 400 the card ends at 384, so SAVE starts at 64.
        int offset = 320;
        for (const auto* text : { "SAVE", "DISCARD", "CANCEL" })
        {
            const auto* button = findChildWithText(dialog, text);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getBounds(), juce::Rectangle<int>(card.getRight() - offset, card.getY() + 128, 92, 32)) << text;
            offset -= 102;
        }
    }
}

TEST_F(UnsavedChangesPrompt, ClosingTheAskingWindowDismissesTheDialogWithoutAnAnswer)
{
    // Owned here and not by the window, so it can be destroyed while the dialog is open.
    auto asker = std::make_unique<juce::Component>();
    content.addAndMakeVisible(*asker);
    WindowHarness harness(content);
    makeDirty();
    presets.promptDiscardUnsavedChanges(asker.get(), [this] { ++proceeded; }, [this] { ++cancelled; });
    ASSERT_NE(openDialog(), nullptr);
    asker.reset();
    EXPECT_TRUE(dialogGone());
    // A vanished asker is neither yes nor no: no callback may run, and the edits stay.
    EXPECT_EQ(proceeded + cancelled, 0);
    EXPECT_TRUE(dirty());
}
} // namespace
} // namespace varn::test
