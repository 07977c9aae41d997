#pragma once

#include "assistant/AiController.h"
#include "assistant/ProviderCard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace Kordo::UI
{
/** The provider hub: a dimmed overlay with one card per provider, the request time-out and
    "Save & Close". Exactly one card is active; a click on another activates it at once. Leaving
    the hub (Escape, "X", "Save & Close") always saves every card and applies the active one,
    then calls `onClose` as its very last action, so the owner may destroy the overlay there.
    Message thread only. */
class ModelSelectionOverlay : public juce::Component, private juce::Timer
{
public:
    using Provider = Kordo::AI::NetworkClient::Provider;

    ModelSelectionOverlay(Kordo::AI::AiController& controller, std::function<void()> onClose);
    ~ModelSelectionOverlay() override;

    void loadFromSettings();
    void saveAndClose();
    void setActiveProvider(Provider provider);

    /** The cards in provider order: Gemini, Anthropic, OpenAI, local. */
    std::array<ProviderCard*, 4> cards() noexcept { return { &geminiCard, &anthropicCard, &openAiCard, &localCard }; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;

    Kordo::AI::AiController& controller;
    std::function<void()> onClose;
    juce::TextButton closeButton { "X" };
    juce::TextButton saveButton { "Save & Close" };
    juce::Slider timeoutSlider;
    juce::Label timeoutLabel;
    ProviderCard geminiCard;
    ProviderCard anthropicCard;
    ProviderCard openAiCard;
    ProviderCard localCard;
    float pulsePhase = 0.0f;

private:
    void timerCallback() override;
    /** Saves, then hands control to the owner's close callback; touches nothing afterwards. */
    void leave();
    juce::Rectangle<int> panelBounds() const;
};
} // namespace Kordo::UI
