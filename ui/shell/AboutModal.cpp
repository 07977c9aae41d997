/*
 * Fills, lays out and runs the about overlay. The constructor builds the widgets and then reads
 * the checker's stored result; a manual check brings in a later one, through a callback or, if a
 * check was already running, through a polling timer. These routes meet in showUpdateResult(),
 * which picks the status text and decides whether an update is offered. It also stores the offered
 * version and links, which the offer buttons read when clicked. updateSectionVisible ties the rest
 * together: panel height, layout and painting depend on it, so a change must be followed by
 * resized() and repaint().
 */
#include "ui/shell/AboutModal.h"

#include "processor/PluginProcessor.h"
#include "ui/shell/DiagnosticReport.h"
#include "ui/shell/DialogFolders.h"
#include "ui/shell/LinkOpener.h"
#include "ui/shell/HiddenButtons.h"
#include "ui/shell/OverlayPanel.h"

namespace VarnAmp
{
namespace
{
const juce::Colour accent(0xffffb040);
const juce::Colour cyan(0xff00f0ff);
const juce::Colour lightGrey(0xffd3d3d3);

constexpr int panelWidth = 620;
constexpr int panelHeightPlain = 420;
// 60 pixels taller than the plain panel, to make room for the 58 pixels by which resized() moves
// the links box and the rows under it down when an offer shows.
constexpr int panelHeightWithOffer = 480;
// How often timerCallback() looks whether a check started elsewhere has ended, so its result shows
// at most about a tenth of a second late.
constexpr int checkWatchIntervalMs = 100;

void setUpLabel(juce::Label& label, const juce::String& text, juce::Font font, juce::Justification justification)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(font);
    label.setJustificationType(justification);
}

void setUpButton(juce::TextButton& button, const juce::String& text, juce::Colour fill, juce::Colour textColour,
                 const juce::String& tooltip)
{
    button.setButtonText(text);
    button.setColour(juce::TextButton::buttonColourId, fill);
    button.setColour(juce::TextButton::textColourOffId, textColour);
    button.setTooltip(tooltip);
}

/** Only secure web links leave the program; anything else in the feed gets our own page. */
juce::String secureOr(const juce::String& url, const char* fallback)
{
    return url.startsWithIgnoreCase("https://") ? url : juce::String(fallback);
}
} // namespace

// The format starts as VST3 and changes just for the two wrapper types tested, so a null processor
// and other wrappers read "VST3". The "64-bit" part is fixed text and is not measured.
juce::String aboutVersionLine(const KordoAudioProcessor* processor)
{
    juce::String format = "VST3";
    if (processor != nullptr)
    {
        if (processor->wrapperType == juce::AudioProcessor::wrapperType_AudioUnit)
            format = "AU";
        else if (processor->wrapperType == juce::AudioProcessor::wrapperType_Standalone)
            format = "Standalone";
    }
    return "Version " + juce::String(updateCurrentVersion) + " (64-bit " + format + ")";
}

// Works with a null owner: the widgets are still built, but the switch stays off, the status stays
// blank and a check does nothing. The refresh comes last because it sets texts, colours and
// visibility on widgets that must be set up and added by then.
AboutModal::AboutModal(KordoAudioProcessor* owner) : processor(owner)
{
    setUpLabel(titleLabel, "VARN AMP", juce::Font(22.0f, juce::Font::bold), juce::Justification::centred);
    titleLabel.setColour(juce::Label::textColourId, accent);
    setUpLabel(versionLabel, aboutVersionLine(processor), juce::Font(13.0f, juce::Font::plain),
               juce::Justification::centredLeft);
    versionLabel.setColour(juce::Label::textColourId, lightGrey);
    setUpLabel(taglineLabel, "Professional AI Guitar Amp & Virtual Rig Workstation", juce::Font(12.0f, juce::Font::italic),
               juce::Justification::centred);
    taglineLabel.setColour(juce::Label::textColourId, juce::Colour(0xffa0a0aa));
    setUpLabel(updateStatusLabel, {}, juce::Font(12.0f, juce::Font::bold), juce::Justification::centredRight);
    setUpLabel(updateHeadlineLabel, {}, juce::Font(12.0f, juce::Font::bold), juce::Justification::centredLeft);
    updateHeadlineLabel.setColour(juce::Label::textColourId, accent);
    setUpLabel(updateSummaryLabel, {}, juce::Font(11.0f, juce::Font::plain), juce::Justification::topLeft);
    updateSummaryLabel.setColour(juce::Label::textColourId, lightGrey);

    setUpButton(checkUpdatesButton, "Check for Updates", juce::Colour(0xff2a2a32), cyan,
                "Check online for the latest Varn Amp updates");
    setUpButton(downloadButton, "Download Update", accent, juce::Colours::black, "Download the latest Varn Amp installer");
    setUpButton(changelogButton, "Changelog", juce::Colour(0xff2a2a32), juce::Colours::white,
                "View full release notes on the website");
    setUpButton(skipButton, "Skip", juce::Colour(0xff222228), juce::Colour(0xff808080),
                "Ignore notifications for this specific update version");
    setUpButton(supportEmailButton, "Support Email", juce::Colour(0xff24242a), accent,
                "Click to email Varn Amp Support (" + juce::String(supportEmailAddress) + ")");
    setUpButton(reportBugButton, "Export & Report Bug", juce::Colour(0xff24242a), cyan,
                "Export diagnostic system report file and open bug submission portal");
    setUpButton(websiteButton, "Website", juce::Colour(0xff24242a), juce::Colours::white,
                "Click to visit " + juce::String(vendorWebsiteUrl));
    closeButton.setButtonText("Close");

    autoCheckToggle.setButtonText("Automatically check for updates on startup");
    autoCheckToggle.setColour(juce::ToggleButton::textColourId, lightGrey);
    autoCheckToggle.setColour(juce::ToggleButton::tickColourId, accent);
    // Set without notification, so taking over the stored choice does not run the switch's click
    // handler and save the cache again.
    if (processor != nullptr)
        autoCheckToggle.setToggleState(processor->updateChecker.autoCheckEnabled.load(), juce::dontSendNotification);

    for (auto* visible : std::initializer_list<juce::Component*> { &titleLabel, &versionLabel, &taglineLabel,
                                                                   &checkUpdatesButton, &updateStatusLabel,
                                                                   &supportEmailButton, &reportBugButton,
                                                                   &websiteButton, &autoCheckToggle, &closeButton })
        addAndMakeVisible(visible);
    // Added as children but left hidden, so setOfferVisible() has just their visibility to flip
    // when an offer comes or goes.
    for (auto* hidden : std::initializer_list<juce::Component*> { &updateHeadlineLabel, &updateSummaryLabel,
                                                                  &downloadButton, &changelogButton, &skipButton })
        addChildComponent(hidden);

    checkUpdatesButton.onClick = [this] { triggerUpdateCheck(); };
    // The address is read at the click and not copied here, so the button follows the latest offer
    // that showUpdateResult() stored.
    downloadButton.onClick = [this] { openLink(secureOr(offeredDownloadUrl, fallbackDownloadUrl)); };
    changelogButton.onClick = [this] { openLink(secureOr(offeredChangelogUrl, fallbackChangelogUrl)); };
    skipButton.onClick = [this] { skipOfferedVersion(); };
    supportEmailButton.onClick = [] { openLink("mailto:" + juce::String(supportEmailAddress)); };
    reportBugButton.onClick = [this] { exportDiagnosticLogAndOpenPortal(); };
    websiteButton.onClick = [] { openLink(vendorWebsiteUrl); };
    autoCheckToggle.onClick = [this] {
        if (processor == nullptr)
            return;
        // The button has already flipped its state when onClick runs, so this reads the new
        // choice. It is stored in the checker before the save that follows.
        processor->updateChecker.autoCheckEnabled.store(autoCheckToggle.getToggleState());
        processor->updateChecker.saveCache();
    };
    // Closing just hides the box. The object lives on, and the next show refreshes it through
    // visibilityChanged().
    closeButton.onClick = [this] { setVisible(false); };

    refreshUpdateSection();
}

// Nothing to stop by hand: the timer base ends its own ticking, and the check and file chooser
// callbacks hold safe pointers that read null once the box is gone.
AboutModal::~AboutModal() = default;

// Pulls the checker's stored result instead of starting a check, so it is cheap enough to run
// whenever the box is shown. Without a processor the labels keep what they had.
void AboutModal::refreshUpdateSection()
{
    if (processor != nullptr)
        showUpdateResult(processor->updateChecker.getUpdateInfo());
}

// The cases are tested in order and the first match wins, so a failed check hides the offer even
// if updateAvailable is set too. With latestVersion "1.1.0", updateAvailable set gives "Update
// Available: v1.1.0" and unset gives the up-to-date text. An empty latestVersion means no result
// is known yet, and the status goes blank.
void AboutModal::showUpdateResult(const UpdateInfo& info)
{
    const juce::String current(updateCurrentVersion);
    if (info.checkFailed)
    {
        updateStatusLabel.setText("Offline / Check Failed", juce::dontSendNotification);
        updateStatusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
        setOfferVisible(false);
    }
    else if (info.updateAvailable)
    {
        // Kept for clicks that come after this call has returned. The other branches leave the old
        // values in place, which does not show because they hide the buttons that use them.
        offeredVersion = info.latestVersion;
        offeredDownloadUrl = info.downloadUrl;
        offeredChangelogUrl = info.changelogUrl;
        updateStatusLabel.setText("Update Available: v" + info.latestVersion, juce::dontSendNotification);
        updateStatusLabel.setColour(juce::Label::textColourId, accent);
        updateHeadlineLabel.setText("Version " + info.latestVersion + " is available! (Current: v" + current + ")",
                                    juce::dontSendNotification);
        updateSummaryLabel.setText(info.summary.isNotEmpty() ? info.summary
                                                             : "New features and performance enhancements are available.",
                                   juce::dontSendNotification);
        setOfferVisible(true);
    }
    else if (info.latestVersion.isNotEmpty())
    {
        updateStatusLabel.setText("You're up to date! (v" + current + ")", juce::dontSendNotification);
        updateStatusLabel.setColour(juce::Label::textColourId, juce::Colour(0xff90ee90));
        setOfferVisible(false);
    }
    else
    {
        updateStatusLabel.setText({}, juce::dontSendNotification);
        setOfferVisible(false);
    }
    // The component's own size has not changed, so the framework would not call this by itself;
    // yet the offer changes the panel's height and the position of the rows below it.
    resized();
    repaint();
}

// Flips the flag and the five widgets together, so that layout, painting and children agree. It
// does not lay out again; the caller has to do that afterwards.
void AboutModal::setOfferVisible(bool shown)
{
    updateSectionVisible = shown;
    for (auto* widget : std::initializer_list<juce::Component*> { &updateHeadlineLabel, &updateSummaryLabel,
                                                                  &downloadButton, &changelogButton, &skipButton })
        widget->setVisible(shown);
}

void AboutModal::triggerUpdateCheck()
{
    if (processor == nullptr)
        return;
    updateStatusLabel.setText("Checking for updates...", juce::dontSendNotification);
    updateStatusLabel.setColour(juce::Label::textColourId, cyan);
    // Blocks a second click while a check runs. Both ways a result can come back, the callback
    // below and timerCallback(), enable the button again.
    checkUpdatesButton.setEnabled(false);

    auto& checker = processor->updateChecker;
    if (checker.isThreadRunning())
    {
        // The running check was started by someone else and will not call back here, so the timer
        // waits for its thread to end.
        startTimer(checkWatchIntervalMs);
        return;
    }
    // The result may arrive after the editor (and this box) has gone: the safe pointer drops it.
    checker.checkForUpdatesAsync(true, [safeThis = juce::Component::SafePointer<AboutModal>(this)](const UpdateInfo& info) {
        if (safeThis == nullptr)
            return;
        safeThis->checkUpdatesButton.setEnabled(true);
        safeThis->showUpdateResult(info);
    });
}

// Ticks on while the checker's thread runs. The first tick that finds it finished stops the timer,
// frees the button and reads the stored result, since no callback brings it here.
void AboutModal::timerCallback()
{
    if (processor == nullptr || processor->updateChecker.isThreadRunning())
        return;
    stopTimer();
    checkUpdatesButton.setEnabled(true);
    refreshUpdateSection();
}

void AboutModal::skipOfferedVersion()
{
    if (processor == nullptr || offeredVersion.isEmpty())
        return;
    auto& checker = processor->updateChecker;
    {
        // Held over both the write and the comparison, so the checker's result cannot be swapped
        // between them by code that takes the same lock.
        const juce::ScopedLock sl(checker.lock);
        checker.skippedVersion = offeredVersion;
        // The checker may hold a newer result than the one on screen. If 1.1.0 was offered and
        // currentInfo now says 1.2.0, skipping 1.1.0 leaves the flag for 1.2.0 alone.
        if (checker.currentInfo.latestVersion == offeredVersion)
            checker.updateAvailableFlag.store(false);
    }
    // Called after the inner block has released the lock, so saving does not happen while this
    // method holds it. The refresh then shows what the checker reports after the skip.
    checker.saveCache();
    refreshUpdateSection();
}

void AboutModal::exportDiagnosticLogAndOpenPortal()
{
    if (processor == nullptr)
    {
        openLink(bugReportUrl);
        return;
    }
    // Held in a member because launchAsync() returns at once: a local chooser would be destroyed,
    // and its dialog with it, before the player could pick a file.
    fileChooser = makeFileChooser("Save Varn Amp Diagnostic Report",
                                  existingDialogFolder().getChildFile("VarnAmp_Diagnostic_Report.txt"), "*.txt");
    // Replacing an earlier report asks first: a slip of the mouse should not lose a saved file.
    const int chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                      | juce::FileBrowserComponent::warnAboutOverwriting;
    fileChooser->launchAsync(chooserFlags, [safeThis = juce::Component::SafePointer<AboutModal>(this)](const juce::FileChooser& chooser) {
        if (safeThis == nullptr)
            return;
        const auto chosen = chooser.getResult();
        // A cancelled dialog gives an empty File. The tests run left to right, so no report is
        // written then, and the warning appears just when a file was chosen and writing it failed.
        if (chosen != juce::File() && safeThis->processor != nullptr && ! writeDiagnosticReport(*safeThis->processor, chosen))
            // Said before the page opens: a player must not attach a report that was never written.
            juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon, "REPORT NOT SAVED",
                                                   "The diagnostic report could not be written to " + chosen.getFullPathName()
                                                       + ". Choose a folder you can write to and export it again.",
                                                   "OK", safeThis.getComponent());
        // Reached after a cancel, a written report and a failed one alike, so the player can still
        // describe the problem without a file.
        openLink(bugReportUrl);
    });
}

// Centres a panel of fixed size inside a 20 pixel margin. In an area 1000 wide, left is 20 + (960
// - 620) / 2 = 190. The panel does not shrink: at 600 wide, left is 20 + (560 - 620) / 2 = -10,
// and it overhangs both sides equally. With an area 700 high, top is 140 plain and 110 with an
// offer.
juce::Rectangle<int> AboutModal::getPanelBounds() const
{
    const auto area = getLocalBounds();
    const int height = updateSectionVisible ? panelHeightWithOffer : panelHeightPlain;
    const int left = area.getX() + 20 + (juce::jmax(0, area.getWidth() - 40) - panelWidth) / 2;
    const int top = area.getY() + 20 + (juce::jmax(0, area.getHeight() - 40) - height) / 2;
    return { left, top, panelWidth, height };
}

void AboutModal::paint(juce::Graphics& g)
{
    paintOverlayPanel(g, 0.82f, getPanelBounds().toFloat(), juce::Colour(0xff18181c), accent.withAlpha(0.65f));

    // The boxes come from the last resized(). They are empty rectangles before the first layout,
    // and the width test keeps those from being drawn.
    if (updateSectionVisible && updateBox.getWidth() > 10)
    {
        g.setColour(juce::Colour(0xff22222a));
        g.fillRoundedRectangle(updateBox.toFloat(), 8.0f);
        g.setColour(accent.withAlpha(0.4f));
        g.drawRoundedRectangle(updateBox.toFloat(), 8.0f, 1.0f);
    }
    if (linksBox.getWidth() > 10)
    {
        g.setColour(juce::Colour(0xff222228));
        g.fillRoundedRectangle(linksBox.toFloat(), 8.0f);
        g.setColour(juce::Colour(0xff33333e));
        g.drawRoundedRectangle(linksBox.toFloat(), 8.0f, 1.0f);
    }
}

// Places everything at fixed offsets from the panel's corner, so the widgets move with the panel
// and keep their sizes. The two boxes are stored for paint().
void AboutModal::resized()
{
    const auto panel = getPanelBounds();
    const int px = panel.getX();
    const int py = panel.getY();

    titleLabel.setBounds(px + 20, py + 20, 580, 28);
    taglineLabel.setBounds(px + 20, py + 52, 580, 20);
    versionLabel.setBounds(px + 20, py + 82, 200, 28);
    checkUpdatesButton.setBounds(px + 220, py + 82, 130, 28);
    updateStatusLabel.setBounds(px + 360, py + 82, 240, 28);

    // Top of the links box; the switch and Close hang from it too. With an offer it becomes 196,
    // ten pixels below the update box, which ends at 118 + 68 = 186. Close then ends at 196 + 130
    // + 36 = 362, well inside the 480 panel.
    int b = py + 138;
    if (updateSectionVisible)
    {
        updateBox = { px + 20, py + 118, 580, 68 };
        updateHeadlineLabel.setBounds(px + 28, py + 124, 330, 20);
        downloadButton.setBounds(px + 358, py + 124, 105, 20);
        changelogButton.setBounds(px + 469, py + 124, 80, 20);
        skipButton.setBounds(px + 555, py + 124, 37, 20);
        updateSummaryLabel.setBounds(px + 28, py + 148, 564, 32);
        b = py + 196;
    }
    else
    {
        updateBox = {};
    }

    linksBox = { px + 20, b, 580, 56 };
    supportEmailButton.setBounds(px + 28, b + 10, 133, 36);
    reportBugButton.setBounds(px + 171, b + 10, 133, 36);
    websiteButton.setBounds(px + 314, b + 10, 133, 36);
    autoCheckToggle.setBounds(px + 20, b + 96, 580, 22);
    closeButton.setBounds(px + 317, b + 130, 283, 36);
}

// The box starts out invisible, as components do, so its first show already comes through here and
// picks up results that arrived since construction.
void AboutModal::visibilityChanged()
{
    if (isVisible())
        refreshUpdateSection();
    else
        Kordo::UI::releaseButtonsOfHidden(*this);
}
} // namespace VarnAmp
