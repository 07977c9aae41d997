#pragma once

#include "assistant/AiController.h"
#include "assistant/LazyComboBox.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace Kordo::UI
{
/** One provider's card in the provider hub: its key or server address, the model chooser (the
    provider's own list, fetched on first use, or a built-in one), a connection test with a
    status line and dot, and the badge that marks the active provider. The card reads and writes
    its provider's keys of the settings file; it pushes its values into the controller only when
    the hub applies it. Message thread only. */
class ProviderCard : public juce::Component, public juce::ComboBox::Listener, public juce::TextEditor::Listener
{
public:
    using Provider = Kordo::AI::NetworkClient::Provider;

    enum StatusState
    {
        disconnected = 0,
        busy = 1,
        connected = 2,
        failed = 3
    };

    ProviderCard(Provider provider, Kordo::AI::AiController& controller, std::function<void(Provider)> onSelect);
    ~ProviderCard() override;

    void setConnectionStatus(int state, const juce::String& text);
    void saveSettings(juce::PropertiesFile& file);
    void loadSettings(juce::PropertiesFile& file);
    juce::String getSelectedModelId() const;
    void applyToController();
    /** Fetches the provider's models into `modelBox`, then calls `done` (not when the card is gone). */
    void refreshModelList(std::function<void()> done);
    static juce::PropertiesFile::Options makeSettingsOptions();

    juce::Colour accentColour() const;
    /** The status dot's colour for the current state and latency (without the busy pulse's alpha). */
    juce::Colour statusDotColour() const;
    juce::Rectangle<float> statusDotBounds() const;

    void mouseUp(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged(juce::ComboBox* box) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorFocusLost(juce::TextEditor& editor) override;

    const Provider provider;
    Kordo::AI::AiController& controller;
    std::function<void(Provider)> onSelect;
    bool isActive = false;

    juce::Label titleLabel;
    juce::ComboBox serverTypeBox;
    LazyComboBox modelBox;
    juce::TextEditor customModelEditor;
    juce::Label keyLabel;
    juce::TextEditor apiKeyEditor;
    juce::TextEditor localUrlEditor;
    juce::TextButton showKeyButton { "Show" };
    juce::Label openAiUrlLabel;
    juce::TextEditor openAiUrlEditor;
    juce::Label tokenLabel;
    juce::TextEditor tokenEditor;
    juce::TextButton showTokenButton { "Show" };
    juce::TextButton testButton { "Test Connection" };
    juce::Label statusLabel;
    juce::String statusText;
    int statusState = disconnected;
    float testPulse = 1.0f;
    int latencyMs = -1;

    static constexpr const char* customModelItem = "Custom Model...";

private:
    bool isLocal() const noexcept { return provider == Kordo::AI::NetworkClient::Local; }
    bool lmStudioSelected() const { return isLocal() && serverTypeBox.getSelectedId() == 2; }
    bool showsCustomModel() const { return modelBox.getText() == customModelItem; }
    juce::String key(const char* name) const;
    /** The model chooser and custom editor as the server type and chosen item want them. */
    bool updateModelRowVisibility();
    void fillModelBox(const juce::StringArray& models, const juce::String& storedModel);
    void showModelList(const juce::StringArray& models, bool success, const juce::String& problem);
    void saveToSettingsFile();
    void testConnection();
    void addEditor(juce::TextEditor& editor, bool masked);
    static void toggleMask(juce::TextEditor& editor, juce::TextButton& button);
    void addLabel(juce::Label& label, const juce::String& text, juce::Font font, juce::uint32 colour);
    void addButton(juce::TextButton& button, std::function<void()> onClick);

    std::pair<int, juce::String> statusBeforeListing;
};
} // namespace Kordo::UI
