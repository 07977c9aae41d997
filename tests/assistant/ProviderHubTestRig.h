#pragma once

// The provider hub over a 1100 x 880 page in a real window, on a controller whose public
// services (and every card's address) point at a loopback provider. One processor serves the
// whole suite for its parameter state; each test starts from a fresh settings file.
#include "AiControllerTestRig.h"
#include "assistant/ModelSelectionOverlay.h"
#include "support/WindowHarness.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <gtest/gtest.h>

#include <memory>

namespace varn::test
{
/** Counts the settings file's writes by anyone else (a writer is never told of its own). */
struct SettingsWriteCounter : Kordo::AI::SettingsFile::Listener
{
    SettingsWriteCounter() { Kordo::AI::SettingsFile::addListener(this); }
    ~SettingsWriteCounter() override { Kordo::AI::SettingsFile::removeListener(this); }
    void settingsFileChanged() override { ++writes; }
    int writes = 0;
};

/** The page the hub covers, as the chat page would be; it owns the overlay and may drop it. */
struct HubTestPage : juce::Component
{
    HubTestPage() { setSize(1100, 880); setLookAndFeel(&lookAndFeel); }
    ~HubTestPage() override
    {
        overlay.reset();
        setLookAndFeel(nullptr);
    }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colour(0xff1a1a1e)); }

    KelvarisLookAndFeel lookAndFeel;
    std::unique_ptr<Kordo::UI::ModelSelectionOverlay> overlay;
};

class ProviderHubTest : public ::testing::Test
{
protected:
    using Provider = Kordo::AI::NetworkClient::Provider;

    /** A connection test or a listing may take the real limit, unless a suite reads lists of
        megabytes. */
    explicit ProviderHubTest(int listingTimeoutMs = Kordo::AI::NetworkClient::Endpoints {}.listingTimeoutMs)
        : controller(sharedProcessor->apvts, VarnTest::endpointsAt(provider, listingTimeoutMs))
    {
    }

    static void SetUpTestSuite() { sharedProcessor = makeProcessor().release(); }
    static void TearDownTestSuite()
    {
        delete sharedProcessor;
        sharedProcessor = nullptr;
    }

    static bool removeSettingsFile()
    {
        Kordo::AI::SettingsFile::location().deleteFile();
        return true;
    }

    /** Opens the hub over the page from what the settings file holds now; the page is shown in
        a window the first time (a hub opened again later needs no new paint to take input). */
    void openHub()
    {
        page.overlay = std::make_unique<Kordo::UI::ModelSelectionOverlay>(controller, [this] { ++closeCalls; });
        page.overlay->setBounds(page.getLocalBounds());
        page.addAndMakeVisible(*page.overlay);
        if (harness == nullptr)
            harness = std::make_unique<WindowHarness>(page);
    }

    Kordo::UI::ModelSelectionOverlay& hub() { return *page.overlay; }
    Kordo::UI::ProviderCard& card(Provider which) { return *hub().cards()[(size_t) which]; }

    /** Types into a card's editor and ends the edit with Return, as a user would. */
    void typeInto(juce::TextEditor& editor, const juce::String& text)
    {
        harness->click(editor);
        editor.setText(text, true);
        harness->pressKey(juce::KeyPress(juce::KeyPress::returnKey));
    }

    static inline KordoAudioProcessor* sharedProcessor = nullptr;
    bool freshSettings = removeSettingsFile();
    VarnTest::LoopbackHttpServer provider;
    Kordo::AI::AiController controller;
    HubTestPage page;
    std::unique_ptr<WindowHarness> harness;
    int closeCalls = 0;
};

inline juce::String storedSetting(const juce::String& key)
{
    return storedSettings()[key];
}
} // namespace varn::test
