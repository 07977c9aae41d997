/*
 * Lays out the provider hub over its parent and moves settings between the file, the four cards
 * and the controller. Opening reads the file into the cards and the slider; choosing a card stores
 * and applies that provider straight away; leaving writes everything, applies the active card and
 * then calls the owner back. The cards' isActive flags are the shared record of the choice, and a
 * timer animates the cards that are busy.
 */
#include "assistant/ModelSelectionOverlay.h"

#include "assistant/ProviderDefaults.h"
#include "assistant/SettingsFile.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <cmath>

namespace Kordo::UI
{
namespace
{
using Kordo::AI::NetworkClient;
using Kordo::AI::SettingsFile;

constexpr int panelWidth = 800;
constexpr int panelHeight = 610;
using Palette = KelvarisLookAndFeel;
constexpr int pulseHz = 20;
} // namespace

ModelSelectionOverlay::ModelSelectionOverlay(Kordo::AI::AiController& aiController, std::function<void()> closeCallback)
    : controller(aiController),
      onClose(std::move(closeCallback)),
      geminiCard(NetworkClient::Gemini, aiController, [this](Provider p) { setActiveProvider(p); }),
      anthropicCard(NetworkClient::Anthropic, aiController, [this](Provider p) { setActiveProvider(p); }),
      openAiCard(NetworkClient::OpenAI, aiController, [this](Provider p) { setActiveProvider(p); }),
      localCard(NetworkClient::Local, aiController, [this](Provider p) { setActiveProvider(p); })
{
    for (auto* card : cards())
        addAndMakeVisible(*card);

    closeButton.setColour(juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setColour(juce::TextButton::textColourOffId, juce::Colour(Palette::secondaryText));
    closeButton.onClick = [this] { leave(); };
    addAndMakeVisible(closeButton);

    saveButton.setColour(juce::TextButton::buttonColourId, juce::Colour(Palette::buttonBody));
    saveButton.setColour(juce::TextButton::buttonOnColourId, juce::Colour(Palette::accent));
    saveButton.onClick = [this] { leave(); };
    addAndMakeVisible(saveButton);

    timeoutSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    // The range must be set before loadFromSettings fills in the value, which is fitted to it: a
    // stored 42 shows as 40, and 400 as 300.
    timeoutSlider.setRange(10.0, 300.0, 5.0);
    timeoutSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 50, 20);
    timeoutSlider.setColour(juce::Slider::thumbColourId, juce::Colour(Palette::accent));
    timeoutSlider.setColour(juce::Slider::trackColourId, juce::Colour(Palette::accent).withAlpha(0.3f));
    addAndMakeVisible(timeoutSlider);

    timeoutLabel.setText("Timeout (Seconds):", juce::dontSendNotification);
    timeoutLabel.setFont(juce::Font(14.0f));
    timeoutLabel.setColour(juce::Label::textColourId, juce::Colour(Palette::mainText));
    addAndMakeVisible(timeoutLabel);

    loadFromSettings();
    // Lets the overlay take the keyboard focus, so that Escape can reach keyPressed.
    setWantsKeyboardFocus(true);
    startTimerHz(pulseHz);
}

ModelSelectionOverlay::~ModelSelectionOverlay()
{
    stopTimer();
}

//==============================================================================
void ModelSelectionOverlay::loadFromSettings()
{
    int active = NetworkClient::Gemini;
    int timeout = Kordo::AI::ProviderDefaults::timeoutSeconds;
    // The cards load their own fields in the same read that fetches the active provider; the flags
    // and the slider are set afterwards from the locals.
    SettingsFile::read([&](juce::PropertiesFile& file) {
        for (auto* card : cards())
            card->loadSettings(file);
        active = file.getIntValue("activeProvider", NetworkClient::Gemini);
        timeout = file.getIntValue("aiTimeoutSec", Kordo::AI::ProviderDefaults::timeoutSeconds);
    });

    for (auto* card : cards())
    {
        card->isActive = card->provider == active; // none for a number outside 0 to 3
        card->repaint();
    }
    // The slider shows the stored time-out limited to its range and on its step.
    timeoutSlider.setValue(timeout, juce::dontSendNotification);
}

// Saves and applies but closes nothing itself; leave() calls the owner's callback afterwards.
void ModelSelectionOverlay::saveAndClose()
{
    ProviderCard* active = nullptr;
    const int timeout = static_cast<int>(timeoutSlider.getValue());
    SettingsFile::write([&](juce::PropertiesFile& file) {
        int activeIndex = 0;
        for (auto* card : cards())
        {
            card->saveSettings(file);
            // The first active card wins. With none active, 0 is stored as the provider and no
            // card is applied to the controller.
            if (card->isActive && active == nullptr)
            {
                active = card;
                activeIndex = card->provider;
            }
        }
        file.setValue("activeProvider", activeIndex);
        file.setValue("aiTimeoutSec", timeout);
    });
    // The controller gets the same whole number of seconds that was stored, whether or not a card
    // is active.
    controller.setTimeoutSeconds(timeout);
    if (active != nullptr)
        active->applyToController();
}

// Sets the flag on each card by comparison, so the previous choice is cleared in the same pass.
// Only the provider number is written here; the cards' own fields reach the file in saveAndClose.
void ModelSelectionOverlay::setActiveProvider(Provider provider)
{
    for (auto* card : cards())
    {
        card->isActive = card->provider == provider;
        card->repaint();
    }
    SettingsFile::write(
        [provider](juce::PropertiesFile& file) { file.setValue("activeProvider", juce::jmin(static_cast<int>(provider), 3)); });
    for (auto* card : cards())
        if (card->provider == provider)
            card->applyToController();
}

void ModelSelectionOverlay::leave()
{
    saveAndClose();
    // The owner may destroy this overlay inside the callback: it runs from a copy, and nothing
    // of this object is touched after it.
    if (auto close = onClose)
        close();
}

//==============================================================================
bool ModelSelectionOverlay::keyPressed(const juce::KeyPress& key)
{
    if (key.getKeyCode() != juce::KeyPress::escapeKey)
        return false;
    // Escape with a modifier held is consumed without closing the hub, so it is not passed on to
    // the parent components.
    if (key.getModifiers().isAnyModifierKeyDown())
        return true;
    leave();
    return true;
}

void ModelSelectionOverlay::timerCallback()
{
    // At 20 ticks a second the phase grows by 4 radians a second, so one pulse takes about 1.6
    // seconds. The phase is shared and runs on while nothing is busy, so cards tested together
    // pulse in step.
    pulsePhase += 0.2f;
    // Moves the sine from -1..1 to 0..1: a phase of 0 gives 0.5.
    const float brightness = (std::sin(pulsePhase) + 1.0f) * 0.5f;
    for (auto* card : cards())
    {
        // Idle cards are skipped, so the running timer causes no repaints when no card is busy.
        if (card->statusState != ProviderCard::busy)
            continue;
        card->testPulse = brightness;
        card->repaint();
    }
}

juce::Rectangle<int> ModelSelectionOverlay::panelBounds() const
{
    // Centres a panel of fixed size: an overlay of 1000 by 700 puts it at (100, 45). In a smaller
    // overlay the origin turns negative and the panel is cut off on both sides.
    return { (getWidth() - panelWidth) / 2, (getHeight() - panelHeight) / 2, panelWidth, panelHeight };
}

void ModelSelectionOverlay::resized()
{
    // Offsets count from the panel's corner, so the controls move with it. The second row starts
    // at 300, which is 70 + 215 for the first row plus a gap of 15.
    const auto panel = panelBounds();
    const int px = panel.getX();
    const int py = panel.getY();
    closeButton.setBounds(px + 755, py + 15, 30, 30);
    geminiCard.setBounds(px + 20, py + 70, 370, 215);
    anthropicCard.setBounds(px + 405, py + 70, 370, 215);
    openAiCard.setBounds(px + 20, py + 300, 370, 215);
    localCard.setBounds(px + 405, py + 300, 370, 215);
    timeoutLabel.setBounds(px + 30, py + 520, 140, 24);
    timeoutSlider.setBounds(px + 180, py + 520, 200, 24);
    saveButton.setBounds(px + 325, py + 560, 150, 32);
}

void ModelSelectionOverlay::paint(juce::Graphics& g)
{
    // Translucent, so the page beneath stays visible but dimmed around the panel.
    g.fillAll(juce::Colours::black.withAlpha(0.65f));

    // Uses the same rectangle as resized(), which keeps the drawn panel and titles aligned with
    // the child components.
    const auto panel = panelBounds();
    g.setColour(juce::Colour(Palette::windowBackground));
    g.fillRoundedRectangle(panel.toFloat(), 10.0f);
    g.setColour(juce::Colour(Palette::accent).withAlpha(0.5f));
    g.drawRoundedRectangle(panel.toFloat(), 10.0f, 1.5f);

    g.setColour(juce::Colour(Palette::mainText));
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText("AI CONNECTION HUB", panel.getX() + 30, panel.getY() + 20, 500, 30, juce::Justification::centredLeft);
    g.setColour(juce::Colour(Palette::secondaryText));
    g.setFont(juce::Font(12.0f));
    g.drawText("Select and configure your active AI engine. Dynamic listing is active online & offline.",
               panel.getX() + 30, panel.getY() + 45, 600, 20, juce::Justification::centredLeft);
}
} // namespace Kordo::UI
