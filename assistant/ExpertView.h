#pragma once

#include "assistant/ChatHistoryView.h"
#include "assistant/ChatInputComponent.h"
#include "assistant/ModelSelectionOverlay.h"
#include "ui/shell/AutomationSlider.h"
#include "ui/shell/TimerWhileShowing.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

namespace Kordo::AI
{
class AiController;
}

namespace Kordo::UI
{
/** The assistant's page on the AI / GLOBAL tab: the conversation with the tone model, a thought
    panel with the raw outcome of the latest exchange, the request temperature, the active engine
    with the button that opens the provider hub, and a column of global rig tools (JSON through
    the clipboard and files, an A/B reference, reset, clear chat). Every request and rig operation
    goes through the controller. Message thread only. */
class ExpertView : public juce::Component, private juce::Timer
{
public:
    /** Colours the thought panel: the verdict words red, "Labels:" orange, numbers grey. */
    class KelvarisTokeniser : public juce::CodeTokeniser
    {
    public:
        enum Token
        {
            plain = 0,
            marker = 1,
            label = 2,
            number = 3
        };

        int readNextToken(juce::CodeDocument::Iterator& source) override;
        juce::CodeEditorComponent::ColourScheme getDefaultColourScheme() override;
    };

    static constexpr const char* welcomeText =
        "Welcome to the Varn Amp Tone Strategist. Describe the sound you're looking for, or request a "
        "specific artist/song tone.";
    static constexpr const char* standingBy = "AI THOUGHT PROCESS: Standing by...";
    static constexpr const char* stoppedNote =
        "Request stopped: its answer will be ignored, and your message is back in the box.";

    ExpertView(juce::AudioProcessorValueTreeState& parameterState, Kordo::AI::AiController& controller);
    ~ExpertView() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void parentHierarchyChanged() override;

    /** Rebuilds the bubbles: the welcome, then the stored conversation. */
    void refreshChatHistory();
    /** Names the active provider and model from the controller (and the stored local server type). */
    void updateEngineLabel();

    juce::AudioProcessorValueTreeState& parameterState;
    Kordo::AI::AiController& controller;

    juce::Label titleLabel;
    juce::Label engineLabel;
    juce::TextButton configureButton { "Configure AI Engine..." };
    std::unique_ptr<ModelSelectionOverlay> connectionHub;
    ChatHistoryView historyView;
    ChatInputComponent chatInput;
    AutomationSlider temperatureSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> temperatureAttachment;
    juce::Label temperatureLabel;
    juce::CodeDocument thoughtDocument;
    KelvarisTokeniser thoughtTokeniser;
    std::unique_ptr<juce::CodeEditorComponent> thoughtPanel;
    juce::TextButton copyPromptButton { "Copy Prompt" };
    juce::TextButton copyJsonButton { "Copy JSON" };
    juce::TextButton pasteJsonButton { "Paste JSON" };
    juce::TextButton resetRigButton { "Reset Rig" };
    juce::TextButton abSwapButton { "A/B Swap" };
    juce::TextButton exportJsonButton { "Export JSON" };
    juce::TextButton importJsonButton { "Import JSON" };
    juce::TextButton clearChatButton { "Clear Chat" };
    juce::Label toolsLabel;
    std::unique_ptr<juce::FileChooser> fileChooser;
    std::unique_ptr<juce::AlertWindow> resetDialog; // the reset confirmation while it is open
    bool lastReferenceState = false;
    const juce::LookAndFeel* thoughtCaretLook = nullptr; // the look the thought panel's caret was made with

    // The most of a text the thought panel shows. Its code editor tokenises each line on the
    // message thread, at a cost that grows with the square of the line's length; an answer can
    // be megabytes long. The rest is cut with a note.
    static constexpr int maxThoughtCharacters = 20000;

private:
    void timerCallback() override;

    void setUpTools();
    /** Hands the stored provider settings to the controller; reads the file, never writes it. */
    void applyStoredSettings();
    void sendMessage();
    /** Shows a bubble of the page's own and keeps it in the conversation, so a restored chat
        shows it in its place. */
    void showNote(const juce::String& text);
    /** showNote for a text that may be empty: an action with nothing to say shows nothing. */
    void showIfAny(const juce::String& text);
    void showReply(const juce::String& reply, bool success, const juce::String& sentText, int serial);
    /** STOP: the request on its way is stopped, its message comes back into the box. */
    void stopRequest();
    void clearChat();
    void openConnectionHub();
    void closeConnectionHub();
    void confirmRigReset();
    void chooseFile(bool saving);
    void setThought(const juce::String& text);

    int requestSerial = 0; // counts sends, stops and clears; a reply for an older serial is not shown
    juce::String awaitedText; // the words of the request whose answer is awaited, as typed

    // The A/B button follows the controller only while the page is on screen; coming back it
    // catches up at once.
    TimerWhileShowing referenceWatch { *this, *this, 100, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpertView)
};
} // namespace Kordo::UI
