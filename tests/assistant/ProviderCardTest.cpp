// The hub without a window: a card's status line and dot, and the time-out it shows and saves.
#include "ProviderHubTestRig.h"

using namespace varn::test;
using Kordo::AI::NetworkClient;
using Kordo::UI::ProviderCard;

// One card runs through all rows, so each row also shows that nothing is left of the one before:
// "Connected" must bring the latency back to -1 after 1001.
TEST_F(ProviderHubTest, StatusLineCutsLongTextsAndColoursTheDotByLatency)
{
    ProviderCard card(NetworkClient::Gemini, controller, {});
    card.setBounds(0, 0, 370, 215);
    EXPECT_EQ(card.statusLabel.getText(), "Disconnected");

    struct Case
    {
        int state;
        const char* text;
        const char* shown;
        int latency;
        juce::uint32 dot;
    };
    // Up to 24 characters are shown whole; the 25 of the second row become the first 22 and three
    // dots. For state 2 the dot changes colour above 250 ms and again above 1000 ms, and an
    // unknown latency counts as the fastest group.
    const Case cases[] = {
        { 0, "Twenty-four characters!!", "Twenty-four characters!!", -1, 0xff55555d },
        { 0, "Offline / using fallbacks", "Offline / using fallba...", -1, 0xff55555d },
        { 1, "", "Testing Connection...", -1, 0xffffaa00 },
        { 2, "OK (250 ms)", "OK (250 ms)", 250, 0xff44ffaa },
        { 2, "OK (251 ms)", "OK (251 ms)", 251, 0xffffaa00 },
        { 2, "OK (1000 ms)", "OK (1000 ms)", 1000, 0xffffaa00 },
        { 2, "OK (1001 ms)", "OK (1001 ms)", 1001, 0xff00d0ff },
        { 2, "Connected", "Connected", -1, 0xff44ffaa },
        { 3, "Network error. Verify connection / URL / API Key.", "Network error. Verify ...", -1, 0xffff3333 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        card.setConnectionStatus(c.state, c.text);
        EXPECT_EQ(card.statusLabel.getText(), c.shown);
        // The tooltip keeps the full text that the label may have cut.
        EXPECT_EQ(card.statusLabel.getTooltip(), card.statusText);
        EXPECT_EQ(card.latencyMs, c.latency);
        EXPECT_EQ(card.statusDotColour(), juce::Colour(c.dot));
    }
}

TEST_F(ProviderHubTest, TimeoutShowsTheStoredValueOnTheSliderStepAndSavesWhatItShows)
{
    // 183 goes to the nearest step of five, 185. 7 and 900 lie outside the slider's range and end
    // at its limits, 10 and 300.
    for (const auto& [stored, shown] : { std::pair { 7, 10 }, std::pair { 183, 185 }, std::pair { 900, 300 } })
    {
        SCOPED_TRACE(stored);
        // Stored before the hub is built, since the slider takes its value on construction.
        storeSettings({ { "aiTimeoutSec", stored } });
        Kordo::UI::ModelSelectionOverlay shownHub(controller, {});
        EXPECT_EQ(shownHub.timeoutSlider.getValue(), shown);
        shownHub.saveAndClose();
        EXPECT_EQ(storedSetting("aiTimeoutSec"), juce::String(shown));
        EXPECT_EQ(controller.getTimeoutSeconds(), shown);
    }
}
