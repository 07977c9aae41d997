#pragma once

#include "services/UpdateChecker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KordoAudioProcessor;

namespace VarnAmp
{
inline constexpr const char* vendorWebsiteUrl = "https://www.varnrivivur.com";
inline constexpr const char* bugReportUrl = "https://www.varnrivivur.com/report-bug.html";
inline constexpr const char* supportEmailAddress = "support@varnrivivur.com";

/** The editor's about box: a dimmed overlay with a centred panel showing the version and format,
    the update status with a manual check, an update offer when the checker knows a newer
    release, the support links with the diagnostic report export, and the automatic-check switch.
    Hidden by Close; refreshed from the checker every time it is shown. Message thread only. */
class AboutModal : public juce::Component, private juce::Timer
{
public:
    /** `owner` may be null: the box then shows no update state and Export only opens the
        bug-report page. */
    explicit AboutModal(KordoAudioProcessor* owner);
    ~AboutModal() override;

    void refreshUpdateSection();
    void showUpdateResult(const UpdateInfo& info);
    void triggerUpdateCheck();
    void exportDiagnosticLogAndOpenPortal();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    bool isUpdateSectionVisible() const noexcept { return updateSectionVisible; }
    juce::Rectangle<int> getPanelBounds() const;

    juce::Label titleLabel, versionLabel, taglineLabel;
    juce::TextButton checkUpdatesButton;
    juce::Label updateStatusLabel, updateHeadlineLabel, updateSummaryLabel;
    juce::TextButton downloadButton, changelogButton, skipButton;
    juce::TextButton supportEmailButton, reportBugButton, websiteButton;
    juce::ToggleButton autoCheckToggle;
    juce::TextButton closeButton;

private:
    /** Watches a check that was already running when Check for Updates was clicked (the
        checker takes no second receiver then) and shows its result once it ends. */
    void timerCallback() override;
    void skipOfferedVersion();
    void setOfferVisible(bool shown);

    KordoAudioProcessor* processor;
    bool updateSectionVisible = false;
    juce::String offeredVersion, offeredDownloadUrl, offeredChangelogUrl;
    juce::Rectangle<int> updateBox, linksBox;
    std::unique_ptr<juce::FileChooser> fileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AboutModal)
};

/** "Version 1.0.5 (64-bit VST3)", with the format the processor's wrapper reports. */
juce::String aboutVersionLine(const KordoAudioProcessor* processor);
} // namespace VarnAmp
