// What a player meets each time the browser opens, and changes of the library while it is open.
#include "PresetBrowserTestRig.h"

#include "presets/PresetBar.h"

namespace varn::test
{
namespace
{
const juce::String welcome = "Varn Amp RigVault Preset Browser | Select category, edit metadata, or drag & drop expansion packs.";
} // namespace

class PresetBrowserOpeningWindow : public PresetBrowserFreshLibrary
{
protected:
    /** Opens the browser as a player does: a click on the preset's name, nothing more. */
    void openFromTheBar()
    {
        if (browser().isVisible())
            harness->click(button("CLOSE"));
        harness->click(*rig->child<Kordo::UI::PresetBar>().getChildComponent(0));
        ASSERT_TRUE(browser().isVisible());
    }

    int libraryCount(const juce::String& id)
    {
        for (const auto& row : part<Kordo::UI::ExpansionsListPane>().getRows())
            if (row.id == id)
                return row.count;
        return -1;
    }
};

// The list has the keyboard from the moment the browser opens: the arrow keys step through it
// without a click first.
TEST_F(PresetBrowserOpeningWindow, ArrowKeysStepThroughTheListRightAfterOpening)
{
    for (const auto* name : { "Key A", "Key B", "Key C" })
        writePreset("User", name, R"({ "preampGain": 0.3 })");
    openBrowser(false);
    ASSERT_TRUE(search("Key", "Key A, Key B, Key C"));
    harness->click(button("CLOSE"));
    ASSERT_TRUE(presets().loadPreset("Key A", "User"));

    openFromTheBar();
    EXPECT_TRUE(results().hasKeyboardFocus(true));
    ASSERT_EQ(results().getSelectedRow(), 0) << "the current preset is selected";
    harness->pressKey(juce::KeyPress(juce::KeyPress::downKey));
    EXPECT_EQ(results().getSelectedRow(), 1);
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Key B (User)");
    harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(browser().isVisible());
}

// A name typed while the list has the keys searches: the first key moves to the search box with
// the key in it, the rest follow it there, and the list shows what matches. Arrows still step.
TEST_F(PresetBrowserOpeningWindow, TypingWhileTheListHasTheKeysSearches)
{
    for (const auto* name : { "Typed Alpha", "Typed Beta 2", "Other" })
        writePreset("User", name, "{}");
    openBrowser(false);
    harness->click(button("CLOSE"));
    openFromTheBar();
    ASSERT_TRUE(results().hasKeyboardFocus(true));
    for (const auto character : juce::String("typed B"))
        harness->pressKey(juce::KeyPress(0, {}, character));
    EXPECT_TRUE(searchBox().hasKeyboardFocus(false));
    EXPECT_EQ(searchBox().getText(), "typed B");
    EXPECT_TRUE(WindowHarness::pumpUntil([this] { return resultNames().joinIntoString(", ") == "Typed Beta 2"; }, 5000))
        << resultNames().joinIntoString(", ");

    // A key with Ctrl (a shortcut) is not a letter of a name; Escape still closes.
    harness->click(button("CLEAR FILTERS"));
    ASSERT_TRUE(results().hasKeyboardFocus(true));
    harness->pressKey(juce::KeyPress('a', juce::ModifierKeys::ctrlModifier, 'a'));
    EXPECT_EQ(searchBox().getText(), "");
    harness->pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(browser().isVisible());
}

// Each opening starts with the browser's own greeting, not with what an earlier visit said or what
// was said while it was hidden.
TEST_F(PresetBrowserOpeningWindow, OpeningAgainShowsNoEarlierNotice)
{
    writePreset("User", "Noted", "{}");
    openBrowser(false);
    ASSERT_TRUE(search("Noted", "Noted"));
    clickResultRow(0);
    harness->click(button("COPY"));
    ASSERT_TRUE(status().startsWith("Copied preset 'Noted'"));
    harness->click(button("CLOSE"));
    openFromTheBar();
    EXPECT_EQ(status(), welcome);

    // A save onto a factory preset from the bar, with the browser hidden, is said in the bar.
    harness->click(button("CLOSE"));
    ASSERT_TRUE(presets().loadPreset("Default Crunch", "Crunch"));
    ASSERT_TRUE(presets().savePreset("Default Crunch", "Crunch"));
    openFromTheBar();
    EXPECT_EQ(status(), welcome);
}

// SAVE in the prompt while browsing: the copy it makes of a factory preset is in the list and the
// counts at once, without opening the browser again.
TEST_F(PresetBrowserOpeningWindow, APromptSaveShowsTheNewCopyAndItsCountAtOnce)
{
    openBrowser(true);
    ASSERT_TRUE(search("Default Cl", [this] { return resultNames().contains("Default Clean") && resultNames().size() < 5; }));
    clickResultRow(rowOf("Default Clean"));
    ASSERT_EQ(presets().getCurrentPresetName(), "Default Clean");
    const auto usersBefore = libraryCount("USER");
    const auto shownBefore = resultNames().size();

    setParameterValue(processor(), "preampGain", 0.93f);
    processor().apvts.copyState();
    ASSERT_TRUE(presets().hasUnsavedChanges());
    clickResultRow(rowOf("Bass Default Clean"));
    auto* prompt = waitForModal<VarnAmp::UnsavedChangesModal>();
    ASSERT_NE(prompt, nullptr);
    harness->click(*findChildWithText(*prompt, "SAVE"));
    ASSERT_TRUE(WindowHarness::pumpUntil([this] { return resultNames().contains("Default Clean_Copy"); }))
        << resultNames().joinIntoString(", ");
    EXPECT_EQ(resultNames().size(), shownBefore + 1);
    EXPECT_EQ(resultCount(), juce::String(shownBefore + 1) + " Presets");
    EXPECT_EQ(libraryCount("USER"), usersBefore + 1);
    EXPECT_EQ(presets().getCurrentPresetName(), "Bass Default Clean") << "the step the player asked for still follows";
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Bass Default Clean (Bass)");
    harness->waitUntilPainted();
    harness->snapshot();
}

// A file another program rewrote in place is found by the check the opening starts; the open
// browser shows it when the check is done, still inspecting what it inspected.
TEST_F(PresetBrowserOpeningWindow, WhatTheOpeningsCheckFindsShowsWhileOpen)
{
    const auto file = writePreset("User", "Outside", R"({ "_metadata_author": "Ann" })");
    writePreset("User", "Other", "{}");
    openBrowser(false);
    ASSERT_TRUE(search("Outside", "Outside"));
    clickResultRow(0);
    const auto authorShown = [this] { return metadataEditor("Author Name").getText(); };
    ASSERT_EQ(authorShown(), "Ann");

    // Between sessions: an old folder, whose file an editor then rewrites where it stands.
    ASSERT_TRUE(file.getParentDirectory().setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::hours(1)));
    presets().refreshPresetList();
    {
        juce::FileOutputStream out(file);
        out.setPosition(0);
        out.truncate();
        out.writeText(R"({ "_metadata_author": "Bob" })", false, false, nullptr);
    }
    harness->click(button("CLOSE"));
    openFromTheBar();
    clickResultRow(0);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return authorShown() == "Bob"; }, libraryCheckTimeoutMs)) << authorShown();
    EXPECT_EQ(inspector(), "Rig Inspector & Visual Topology Snapshot  *  INSPECTING: Outside (User)");
    EXPECT_EQ(resultNames().joinIntoString(", "), "Outside") << "the search stays";
}

namespace
{
/** Counts its paints and draws nothing: a stand-in for the editor's controls at one place. */
struct PaintProbe final : juce::Component
{
    int paints = 0;
    PaintProbe() { setInterceptsMouseClicks(false, false); }
    void paint(juce::Graphics&) override { ++paints; }
};
} // namespace

// The browser's panel hides the editor under it: the opening paints the editor only around the
// panel, where it shows dimmed, and the window shows exactly what painting all of it shows.
TEST_F(PresetBrowserOpeningWindow, OpeningPaintsTheEditorOnlyAroundThePanelAndShowsTheSame)
{
    openBrowser(false);
    harness->click(button("CLOSE"));

    auto& editor = *rig->editor;
    const auto panel = PresetBrowserModal::panelBounds(browser().getBounds());
    PaintProbe underPanel, aroundPanel;
    // Among the editor's own controls, below the browser.
    editor.addAndMakeVisible(underPanel, 0);
    editor.addAndMakeVisible(aroundPanel, 0);
    underPanel.setBounds(juce::Rectangle<int>(40, 40).withCentre(panel.getCentre()));
    aroundPanel.setBounds(panel.getX(), juce::jmax(0, panel.getY() - 12), 40, 8);
    ASSERT_FALSE(panel.intersects(aroundPanel.getBounds()));
    harness->waitUntilPainted();
    ASSERT_GT(underPanel.paints, 0);

    underPanel.paints = aroundPanel.paints = 0;
    openFromTheBar();
    harness->waitUntilPainted(); // all of the window again, browser and all
    EXPECT_EQ(underPanel.paints, 0) << "painted under the panel, only to be painted over";
    EXPECT_GT(aroundPanel.paints, 0) << "the dimmed editor around the panel";

    // What the window shows with the editor left out under the panel, and with all of it painted.
    const auto shown = harness->capture();
    auto* underlay = findChild<Kordo::UI::OpaqueUnderlay>(editor);
    ASSERT_NE(underlay, nullptr);
    underlay->setVisible(false);
    harness->waitUntilPainted();
    EXPECT_GT(underPanel.paints, 0);
    const auto everything = harness->lastCapture();
    ASSERT_EQ(shown.getBounds(), everything.getBounds());
    int differing = 0;
    for (int y = 0; y < shown.getHeight(); ++y)
        for (int x = 0; x < shown.getWidth(); ++x)
            differing += shown.getPixelAt(x, y) == everything.getPixelAt(x, y) ? 0 : 1;
    EXPECT_EQ(differing, 0);

    // It follows the browser: back behind it at the next opening, gone with it.
    harness->click(button("CLOSE"));
    EXPECT_FALSE(underlay->isVisible());
    openFromTheBar();
    EXPECT_TRUE(underlay->isVisible());
    EXPECT_EQ(editor.getIndexOfChildComponent(underlay) + 1, editor.getIndexOfChildComponent(&browser()));
    harness->click(button("CLOSE"));
    EXPECT_FALSE(underlay->isVisible());
    underPanel.paints = 0;
    harness->waitUntilPainted();
    EXPECT_GT(underPanel.paints, 0) << "the editor is painted whole again once the browser is closed";

    editor.removeChildComponent(&underPanel);
    editor.removeChildComponent(&aroundPanel);
}
} // namespace varn::test
