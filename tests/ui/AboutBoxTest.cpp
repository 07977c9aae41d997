// The about box as a player meets it: opened from the logo in a real editor window, its update
// state fed by a feed on 127.0.0.1, its links recorded instead of opened.
#include "EditorTestRig.h"
#include "OverlayTestSupport.h"

#include "support/LoopbackHttpServer.h"
#include "support/MessageLoop.h"
#include "ui/shell/AboutModal.h"

#include <gtest/gtest.h>

using varn::test::EditorTestRig;
using varn::test::over;
using varn::test::pumpUntil;
using varn::test::RecordedLinks;
using varn::test::UserFilesScope;
using varn::test::WindowHarness;
using VarnAmp::AboutModal;
using VarnAmp::UpdateInfo;

namespace
{
using Reply = VarnTest::LoopbackHttpServer::Reply;

// Clicks the logo as a player would, so the harness must already hold the rig's editor in a
// window. The box is a child of that editor: the reference stays usable while the editor lives,
// also after the box is closed and opened again, and dies with it.
AboutModal& openAboutBox(EditorTestRig& rig, WindowHarness& harness)
{
    harness.click(rig.child<Kordo::UI::HeaderComponent>().getLogo());
    auto& box = rig.child<AboutModal>();
    EXPECT_TRUE(box.isVisible());
    return box;
}

/** The checker's result as a finished check would leave it. */
void setCheckerResult(KordoAudioProcessor& processor, const UpdateInfo& info)
{
    auto& checker = processor.updateChecker;
    // The checker has a thread of its own, so the result is replaced under its lock. The flag is a
    // separate atomic and has to be set from the same result, or it would disagree with the stored
    // one.
    const juce::ScopedLock sl(checker.lock);
    checker.currentInfo = info;
    checker.updateAvailableFlag.store(info.updateAvailable);
}

/** An editor over a processor whose checker asks a feed on 127.0.0.1 with one scripted reply. */
struct FeedRig
{
    explicit FeedRig(Reply reply)
    {
        // The reply is scripted before the checker learns the address, so no check can reach the
        // feed while it has nothing to answer.
        feed.script("/version.json", std::move(reply));
        rig.processor->updateChecker.setFeedAddress(feed.root());
    }

    // The order of these members matters: they are destroyed from the bottom up, so the editor and
    // processor go first, the feed outlives any check the processor still has running, and the
    // files scope covers both.
    UserFilesScope files;
    VarnTest::LoopbackHttpServer feed;
    EditorTestRig rig;
};

// Marks the version as an offer by hand; nothing here compares it with the running one. The
// addresses and the failure mark keep their defaults for the caller to change.
UpdateInfo offerOf(const juce::String& version, const juce::String& summary = {})
{
    UpdateInfo info;
    info.latestVersion = version;
    info.updateAvailable = true;
    info.summary = summary;
    return info;
}
} // namespace

TEST(AboutBox, VersionLineNamesTheFormatTheProcessorWasMadeFor)
{
    // Without a processor to ask, the line falls back to the plugin wording.
    EXPECT_EQ(VarnAmp::aboutVersionLine(nullptr), "Version 1.0.5 (64-bit VST3)");
    auto plugin = varn::test::makeProcessor();
    EXPECT_EQ(AboutModal(plugin.get()).versionLabel.getText(), "Version 1.0.5 (64-bit VST3)");
    plugin.reset();

    // JUCE's processor constructor picks this type up, so it is set before the processor is made
    // and put back right after. Left as it is, processors made later on this thread would count as
    // standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Standalone);
    auto standalone = varn::test::makeProcessor();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    EXPECT_EQ(AboutModal(standalone.get()).versionLabel.getText(), "Version 1.0.5 (64-bit Standalone)");
}

TEST(AboutBox, ResultDecidesStatusLineAndOffer)
{
    // This result has failed and offers a newer version at once, which shows that the failure
    // wins: no offer, only the failure line.
    UpdateInfo failedButNewer = offerOf("1.2.0");
    failedButNewer.checkFailed = true;
    UpdateInfo upToDate;
    upToDate.latestVersion = "1.0.5";

    // Headline and summary are compared only in rows with an offer; the empty strings in the
    // others are never read.
    const struct
    {
        const char* name;
        UpdateInfo info;
        const char* status;
        bool offer;
        const char* headline;
        const char* summary;
    } cases[] {
        { "failed", failedButNewer, "Offline / Check Failed", false, "", "" },
        { "newer, no summary", offerOf("1.2.0"), "Update Available: v1.2.0", true,
          "Version 1.2.0 is available! (Current: v1.0.5)", "New features and performance enhancements are available." },
        { "newer with summary", offerOf("1.3.0", "New amps"), "Update Available: v1.3.0", true,
          "Version 1.3.0 is available! (Current: v1.0.5)", "New amps" },
        { "same version", upToDate, "You're up to date! (v1.0.5)", false, "", "" },
        { "never checked", UpdateInfo {}, "", false, "", "" },
    };

    // One box takes the results in turn, so the order of the rows counts: "same version" follows
    // two offers and thereby also shows that an offer is taken down again.
    AboutModal box(nullptr);
    box.setBounds(0, 0, 1100, 880);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        box.showUpdateResult(c.info);
        EXPECT_EQ(box.updateStatusLabel.getText(), c.status);
        EXPECT_EQ(box.isUpdateSectionVisible(), c.offer);
        for (auto* part : std::initializer_list<juce::Component*> { &box.updateHeadlineLabel, &box.updateSummaryLabel,
                                                                    &box.downloadButton, &box.changelogButton,
                                                                    &box.skipButton })
            EXPECT_EQ(part->isVisible(), c.offer);
        if (c.offer)
        {
            EXPECT_EQ(box.updateHeadlineLabel.getText(), c.headline);
            EXPECT_EQ(box.updateSummaryLabel.getText(), c.summary);
        }
        // The offer section makes the panel 60 pixels taller, and the height must fall back once
        // the offer is gone.
        EXPECT_EQ(box.getPanelBounds().getHeight(), c.offer ? 480 : 420);
    }
}

TEST(AboutBox, LogoOpensTheBoxCentredOverTheDimmedEditorAndCloseHidesIt)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    harness.waitUntilPainted();
    // Taken before the box opens, because the dimmed pixel is worked out below from the editor's
    // own colour at the same place.
    const auto before = harness.capture();

    auto& box = openAboutBox(rig, harness);
    EXPECT_EQ(box.getBounds(), rig.editor->getLocalBounds());
    // Centred in an editor of 1100 by 880: (1100 - 620) / 2 = 240 and (880 - 420) / 2 = 230.
    EXPECT_EQ(box.getPanelBounds(), juce::Rectangle<int>(240, 230, 620, 420));
    EXPECT_EQ(box.closeButton.getBounds(), juce::Rectangle<int>(557, 498, 283, 36));
    EXPECT_EQ(box.supportEmailButton.getBounds(), juce::Rectangle<int>(268, 378, 133, 36));
    harness.waitUntilPainted();
    harness.snapshot("plain");

    // At x = 120 the point lies left of the panel, which starts at 240, so only the dimming covers
    // it. Black at 0.82 leaves 18% of the editor's colour: a channel of 200 ends near 36.
    const juce::Point<int> outside { 120, 600 };
    harness.expectPixels({ { "outside the panel", outside, over(juce::Colours::black.withAlpha(0.82f),
                                                                before.getPixelAt(outside.x, outside.y)), 4 },
                           { "panel", { 260, 560 }, juce::Colour(0xff18181c), 3 } });

    harness.click(box.closeButton);
    EXPECT_FALSE(box.isVisible());

    // A known newer release grows the panel and moves the support row down.
    setCheckerResult(*rig.processor, offerOf("1.2.0"));
    // Opening again is enough to show the result stored meanwhile; no check runs here. The first
    // reference still names the same box.
    openAboutBox(rig, harness);
    EXPECT_TRUE(box.skipButton.isVisible());
    // Still centred, the taller panel starts 30 pixels higher, at (880 - 480) / 2 = 200, while the
    // support and close buttons move 28 pixels down to make room for the offer.
    EXPECT_EQ(box.getPanelBounds(), juce::Rectangle<int>(240, 200, 620, 480));
    EXPECT_EQ(box.supportEmailButton.getBounds(), juce::Rectangle<int>(268, 406, 133, 36));
    EXPECT_EQ(box.closeButton.getBounds(), juce::Rectangle<int>(557, 526, 283, 36));
    harness.waitUntilPainted();
    harness.snapshot("offer");
    for (auto* button : { &box.downloadButton, &box.changelogButton, &box.skipButton })
        EXPECT_TRUE(box.getPanelBounds().contains(button->getBounds())) << button->getButtonText();
}

TEST(AboutBox, CheckForUpdatesAsksTheFeedAndShowsTheAnswer)
{
    // The reply carries only a version, so the offer expected below has to come from the checker
    // comparing 1.2.0 with the running 1.0.5.
    FeedRig setup(Reply::json(200, R"({"latestVersion":"1.2.0"})"));
    auto& rig = setup.rig;
    WindowHarness harness(*rig.editor);
    auto& box = openAboutBox(rig, harness);

    harness.click(box.checkUpdatesButton);
    EXPECT_EQ(box.updateStatusLabel.getText(), "Checking for updates...");
    EXPECT_FALSE(box.checkUpdatesButton.isEnabled());

    // The button coming back on is the sign that the answer has reached the box. The result
    // arrives as a message, so the loop has to run while the test waits.
    ASSERT_TRUE(pumpUntil([&] { return box.checkUpdatesButton.isEnabled(); }));
    EXPECT_EQ(box.updateStatusLabel.getText(), "Update Available: v1.2.0");
    EXPECT_TRUE(box.isUpdateSectionVisible());
    // Exactly one request: opening the box asks nothing by itself, and one click asks once.
    EXPECT_EQ(setup.feed.requests().size(), 1u);
}

TEST(AboutBox, ClickDuringARunningCheckWaitsForThatCheck)
{
    // The feed holds its answer back until the click has landed, so the start-up check is still
    // under way when the player clicks however the threads run.
    FeedRig setup(Reply::closeUnanswered().heldBack());
    auto& rig = setup.rig;
    auto& checker = rig.processor->updateChecker;
    WindowHarness harness(*rig.editor);
    auto& box = openAboutBox(rig, harness);

    // Started without a callback, so this check has nobody to report to. The box can only learn
    // the outcome if its later click attaches to the running check.
    checker.checkForUpdatesAsync(true, nullptr);
    // If the check had already ended, the click would start a fresh one and the test would prove
    // nothing about waiting.
    ASSERT_TRUE(checker.isThreadRunning());
    harness.click(box.checkUpdatesButton);
    EXPECT_FALSE(box.checkUpdatesButton.isEnabled());
    setup.feed.releaseHeld();

    ASSERT_TRUE(pumpUntil([&] { return box.checkUpdatesButton.isEnabled(); }));
    // A connection closed without an answer counts as a failed check, and the box that joined late
    // is told so as well.
    EXPECT_EQ(box.updateStatusLabel.getText(), "Offline / Check Failed");
}

TEST(AboutBox, ResultArrivingAfterTheEditorClosedIsDropped)
{
    FeedRig setup(Reply::json(200, R"({"latestVersion":"1.2.0"})"));
    auto& rig = setup.rig;
    {
        // The harness is built on the first editor, so this scope ends it together with that
        // editor; the reopened editor gets a harness of its own.
        WindowHarness harness(*rig.editor);
        harness.click(openAboutBox(rig, harness).checkUpdatesButton);
        // Takes the box away after its click has asked for a check, while the processor and its
        // checker live on.
        rig.editor.reset();
    }
    auto& checker = rig.processor->updateChecker;
    // Two waits, in this order: the thread must end before everything it posted is certain to be
    // in the queue, and only then does emptying the queue run the delivery whose box has gone.
    ASSERT_TRUE(pumpUntil([&] { return ! checker.isThreadRunning(); }));
    ASSERT_TRUE(varn::test::deliverWhatWasPosted()); // delivers the posted result to nobody
    EXPECT_EQ(checker.getUpdateInfo().latestVersion, "1.2.0");

    rig.open();
    WindowHarness harness(*rig.editor);
    // A new editor's box shows the result from the checker, which kept it although no box was
    // there to receive it.
    EXPECT_EQ(openAboutBox(rig, harness).updateStatusLabel.getText(), "Update Available: v1.2.0");
}

TEST(AboutBox, SkipSilencesTheIndicatorButKeepsTheOfferUntilTheNextCheck)
{
    // Declared before the rig so that it is still in force when the processor is destroyed.
    UserFilesScope files;
    EditorTestRig rig;
    setCheckerResult(*rig.processor, offerOf("1.2.0"));
    WindowHarness harness(*rig.editor);
    auto& logo = rig.child<Kordo::UI::HeaderComponent>().getLogo();
    // The logo takes over the checker's state only as the message loop runs, so both its lighting
    // up and its going out are waited for.
    ASSERT_TRUE(pumpUntil([&] { return logo.isUpdateAvailable(); }));

    auto& box = openAboutBox(rig, harness);
    harness.click(box.skipButton);
    // Skipping clears the flag but leaves the stored result alone. That is why the logo goes dark
    // while the box, even when reopened, still shows the offer.
    EXPECT_FALSE(rig.processor->updateChecker.updateAvailableFlag.load());
    EXPECT_TRUE(pumpUntil([&] { return ! logo.isUpdateAvailable(); }));
    EXPECT_TRUE(box.isUpdateSectionVisible());

    harness.click(box.closeButton);
    openAboutBox(rig, harness);
    EXPECT_TRUE(box.isUpdateSectionVisible());
    const auto cache = juce::JSON::parse(VarnAmp::UpdateChecker::getCacheFile());
    // The skip is also written to the cache file, as the version it applies to.
    EXPECT_EQ(cache.getProperty("skippedVersion", {}).toString(), "1.2.0");
}

TEST(AboutBox, LinksOpenOnlySecurePagesAndTheSupportAddress)
{
    // Has to be in place before the first click, or the links would really be opened.
    RecordedLinks links;
    AboutModal box(nullptr);
    UpdateInfo secure = offerOf("1.2.0");
    secure.downloadUrl = "https://example.test/setup.exe";
    secure.changelogUrl = "https://example.test/notes";
    // The same offer with addresses that are not https: one plain http, one a local file. Each
    // must be replaced by its fallback page.
    UpdateInfo plain = offerOf("1.2.0");
    plain.downloadUrl = "http://example.test/setup.exe";
    plain.changelogUrl = "file:///etc/passwd";

    const auto click = [](juce::Button& button) {
        // triggerClick only posts the click, so the loop must run briefly before the next step, or
        // the second result could be in place before the first one's buttons act.
        button.triggerClick();
        WindowHarness::pump(20);
    };
    box.showUpdateResult(secure);
    click(box.downloadButton);
    click(box.changelogButton);
    box.showUpdateResult(plain);
    click(box.downloadButton);
    click(box.changelogButton);
    click(box.supportEmailButton);
    click(box.websiteButton);
    click(box.reportBugButton); // without a processor: straight to the page

    // Compared as one string, so order and number count too: two secure links as given, the two
    // fallbacks in place of the plain ones, then mail, website and bug page.
    EXPECT_EQ(links.opened.joinIntoString(" "), juce::StringArray({ "https://example.test/setup.exe", "https://example.test/notes",
                                                VarnAmp::fallbackDownloadUrl, VarnAmp::fallbackChangelogUrl,
                                                "mailto:support@varnrivivur.com", "https://www.varnrivivur.com",
                                                "https://www.varnrivivur.com/report-bug.html" }).joinIntoString(" "));
}

TEST(AboutBox, CancelledExportWritesNothingAndStillOpensTheBugPage)
{
    RecordedLinks links;
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& box = openAboutBox(rig, harness);
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    const auto filesBefore = desktop.findChildFiles(juce::File::findFiles, false).size();

    box.reportBugButton.triggerClick();
    juce::FileChooserDialogBox* dialog = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        // The file dialog is a top-level window and not a child of the box, and it appears only
        // once the posted click has run, so the list of windows is searched again on each pass.
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && dialog == nullptr; ++i)
            dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i));
        return dialog != nullptr;
    }));
    EXPECT_EQ(dialog->getName(), "Save Varn Amp Diagnostic Report");
    auto* cancel = dynamic_cast<juce::Button*>(varn::test::findChildWithText(*dialog, TRANS("Cancel")));
    ASSERT_NE(cancel, nullptr);
    cancel->triggerClick();

    // The bug page opens after the dialog has been answered, so its link marks the end of the
    // whole path; only then does counting the files mean anything.
    ASSERT_TRUE(pumpUntil([&] { return links.opened.size() == 1; }));
    EXPECT_EQ(links.opened[0], VarnAmp::bugReportUrl);
    EXPECT_EQ(desktop.findChildFiles(juce::File::findFiles, false).size(), filesBefore);
}

// A fresh Linux home has no Desktop: the report's dialog starts in a folder that exists, a save
// there writes the report, and a save into a folder that is not there says so before the page opens.
TEST(AboutBox, TheReportDialogStartsInAnExistingFolderAndAFailedWriteIsSaid)
{
    RecordedLinks links;
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    const auto desktop = juce::File::getSpecialLocation(juce::File::userDesktopDirectory);
    // This removes the real desktop folder of the home the test runs in, so that home must be a
    // disposable one. The second save below relies on the folder staying away.
    ASSERT_TRUE(desktop.deleteRecursively());
    auto& box = openAboutBox(rig, harness);

    // Returns null if no dialog turns up in time. GoogleTest's ASSERT macros need a function
    // returning void, so the callers check the pointer themselves.
    const auto openDialog = [&box]() -> juce::FileChooserDialogBox* {
        box.reportBugButton.triggerClick();
        juce::FileChooserDialogBox* dialog = nullptr;
        pumpUntil([&] {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows() && dialog == nullptr; ++i)
                dialog = dynamic_cast<juce::FileChooserDialogBox*>(juce::TopLevelWindow::getTopLevelWindow(i));
            return dialog != nullptr;
        });
        return dialog;
    };
    const auto save = [](juce::FileChooserDialogBox& dialog, const juce::String& fileName) {
        auto* files = varn::test::findChild<juce::FileBrowserComponent>(dialog);
        ASSERT_NE(files, nullptr);
        // Takes a bare name, which lands in the folder shown, or a full path, which leads out of
        // it; the second save uses the latter.
        files->setFileName(fileName);
        auto* saveButton = dynamic_cast<juce::Button*>(varn::test::findChildWithText(dialog, TRANS("Save")));
        ASSERT_NE(saveButton, nullptr);
        saveButton->triggerClick();
    };

    auto* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Read before saving, since the dialog and its browser are gone afterwards.
    const auto start = varn::test::findChild<juce::FileBrowserComponent>(*dialog)->getRoot();
    EXPECT_TRUE(start.isDirectory()) << start.getFullPathName();
    // The expected start is the documents folder if it exists, otherwise the home folder.
    EXPECT_EQ(start, juce::File::getSpecialLocation(juce::File::userDocumentsDirectory).isDirectory()
                         ? juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
                         : juce::File::getSpecialLocation(juce::File::userHomeDirectory));
    save(*dialog, "VarnAmp_Diagnostic_Report.txt");
    ASSERT_TRUE(pumpUntil([&] { return links.opened.size() == 1; }));
    EXPECT_TRUE(start.getChildFile("VarnAmp_Diagnostic_Report.txt").loadFileAsString().contains("VARN AMP DIAGNOSTIC REPORT"));
    start.getChildFile("VarnAmp_Diagnostic_Report.txt").deleteFile();

    dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // Its parent is the folder deleted above, so writing the report there has to fail.
    const auto nowhere = desktop.getChildFile("VarnAmp_Diagnostic_Report.txt");
    save(*dialog, nowhere.getFullPathName());
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE(pumpUntil([&] {
        alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
        return alert != nullptr;
    }));
    EXPECT_EQ(alert->getName(), "REPORT NOT SAVED");
    EXPECT_FALSE(nowhere.exists());
    // The page opens while the alert is still up: nothing has dismissed it yet, so a failed save
    // does not hold the page back.
    ASSERT_TRUE(pumpUntil([&] { return links.opened.size() == 2; }));
    alert->exitModalState(1);
    // Leaving the modal state finishes through the message loop; without this wait the alert could
    // still be modal when the next test starts.
    pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; });
}
