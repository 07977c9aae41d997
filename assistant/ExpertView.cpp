#include "assistant/ExpertView.h"

#include "assistant/AiController.h"
#include "assistant/ChatPalette.h"
#include "assistant/TextExcerpt.h"

#include <utility>

namespace Kordo::UI
{
namespace
{
constexpr int pageMargin = 20;
constexpr int titleHeight = 40;
constexpr int engineRowHeight = 44;
constexpr int configureWidth = 160;
constexpr int toolsWidth = 220;
constexpr int temperatureRowHeight = 40;
constexpr int temperatureLabelWidth = 180;
constexpr int thoughtHeight = 80;
constexpr int inputHeight = 100;

void styleLabel(juce::Label& label, const juce::String& text, float height, juce::Colour colour)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(height, juce::Font::bold));
    label.setColour(juce::Label::textColourId, colour);
}
} // namespace

ExpertView::ExpertView(juce::AudioProcessorValueTreeState& state, Kordo::AI::AiController& aiController)
    : parameterState(state), controller(aiController)
{
    styleLabel(titleLabel, "Varn Amp Tone Strategist & Global Control", 24.0f, ChatPalette::orange);
    addAndMakeVisible(titleLabel);
    styleLabel(engineLabel, {}, 13.0f, ChatPalette::lightText);
    addAndMakeVisible(engineLabel);
    configureButton.setColour(juce::TextButton::buttonColourId, ChatPalette::darkButton);
    configureButton.setColour(juce::TextButton::buttonOnColourId, ChatPalette::orange);
    addAndMakeVisible(configureButton);
    addAndMakeVisible(historyView);
    addAndMakeVisible(chatInput);

    temperatureSlider.setSliderStyle(juce::Slider::LinearHorizontal);
    temperatureSlider.setTextBoxStyle(juce::Slider::TextBoxRight, false, 50, 20);
    temperatureSlider.valueTreeState = &parameterState;
    temperatureSlider.parameterId = "aiTemperature";
    addAndMakeVisible(temperatureSlider);
    temperatureAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(
        parameterState, "aiTemperature", temperatureSlider);
    styleLabel(temperatureLabel, "Temperature", 12.0f, ChatPalette::dimText);
    addAndMakeVisible(temperatureLabel);

    thoughtPanel = std::make_unique<juce::CodeEditorComponent>(thoughtDocument, &thoughtTokeniser);
    thoughtPanel->setReadOnly(true);
    thoughtPanel->setColour(juce::CodeEditorComponent::backgroundColourId, juce::Colours::black);
    addAndMakeVisible(*thoughtPanel);
    setThought(standingBy);

    setUpTools();
    refreshChatHistory();

    configureButton.onClick = [this] { openConnectionHub(); };
    chatInput.sendButton.onClick = [this] { sendMessage(); };
    chatInput.stopButton.onClick = [this] { stopRequest(); };
    chatInput.copyButton.onClick = [this] {
        controller.copyPromptToClipboard(chatInput.messageEditor.getText());
        showNote("Full Context & Parameters copied to clipboard! You can now paste this into ChatGPT/Gemini web app.");
    };

    applyStoredSettings();
    updateEngineLabel();
}

ExpertView::~ExpertView()
{
    stopTimer();
    if (connectionHub != nullptr)
    {
        removeChildComponent(connectionHub.get());
        connectionHub.reset();
    }
    // Any dialog still open goes with the page; its completion finds no page.
    resetDialog.reset();
    fileChooser.reset();
}

//==============================================================================
void ExpertView::refreshChatHistory()
{
    historyView.clearMessages();
    historyView.addMessage(welcomeText, false, false);
    // Each bubble reads as it did when it was first shown, the page's own notes among them.
    for (const auto& bubble : controller.getShownBubbles())
        historyView.addMessage(bubble.text, bubble.isUser, false);
}

void ExpertView::showNote(const juce::String& text)
{
    controller.addPageNote(text);
    historyView.addMessage(text, false, false);
}

void ExpertView::showIfAny(const juce::String& text)
{
    if (text.isNotEmpty())
        showNote(text);
}

void ExpertView::sendMessage()
{
    const auto text = chatInput.messageEditor.getText();
    if (text.isEmpty() || chatInput.isAwaitingAnswer())
        return;

    // A message longer than what reaches the model says so before it goes.
    historyView.addMessage(Kordo::AI::AiController::textAsSent(text), true, false);
    historyView.addMessage("Thinking...", false, true);
    chatInput.setAwaitingAnswer(true);
    chatInput.messageEditor.clear();
    awaitedText = text;

    const int serial = ++requestSerial;
    controller.sendUserRequest(text, [page = juce::Component::SafePointer<ExpertView>(this), text, serial](
                                         const juce::String& reply, bool success) {
        // Posted once more so the reply is shown after whatever the controller still does with it.
        juce::MessageManager::callAsync([page, reply, success, text, serial] {
            if (page != nullptr)
                page->showReply(reply, success, text, serial);
        });
    });
}

void ExpertView::showReply(const juce::String& reply, bool success, const juce::String& sentText, int serial)
{
    if (serial != requestSerial)
        return; // the chat was cleared or the request stopped since
    chatInput.setAwaitingAnswer(false);
    awaitedText.clear();
    // A note added while the reply was on its way (an A/B switch) may stand after it.
    historyView.removeNewestThinkingBubble();
    if (success)
    {
        historyView.addMessage(reply, false, false);
        setThought((reply.startsWith("Error") ? "PARSING ERROR:\n" : "LOGIC SNAPSHOT:\n") + reply);
        return;
    }

    // The controller keeps this bubble in the conversation itself.
    historyView.addMessage(Kordo::AI::AiController::failureNote(reply), false, false);
    setThought("AI ERROR:\n" + reply);
    // The request failed, not the user: the words come back, ready to send again.
    chatInput.messageEditor.setText(sentText, false);
    chatInput.messageEditor.grabKeyboardFocus();
}

void ExpertView::setThought(const juce::String& text)
{
    thoughtDocument.replaceAllContent(Kordo::AI::excerptOf(text, maxThoughtCharacters));
}

void ExpertView::stopRequest()
{
    // An answer that has arrived is applied already and its bubble is on its way: it stands.
    if (! chatInput.isAwaitingAnswer() || ! controller.stopRequest())
        return;
    ++requestSerial;
    chatInput.setAwaitingAnswer(false);
    // The message left the conversation: the column shows it without the message and the wait.
    refreshChatHistory();
    showNote(stoppedNote);
    chatInput.messageEditor.setText(std::exchange(awaitedText, {}), false);
    chatInput.messageEditor.moveCaretToEnd();
    chatInput.messageEditor.grabKeyboardFocus();
}

void ExpertView::clearChat()
{
    // Clearing also stops the request on its way: its answer is never applied or shown, and the
    // input takes words again.
    ++requestSerial;
    controller.clearHistory();
    refreshChatHistory();
    setThought(standingBy);
    chatInput.setAwaitingAnswer(false);
    awaitedText.clear();
}

void ExpertView::parentHierarchyChanged()
{
    // The thought panel made its caret when it was built, before this page was in the window and
    // had the window's look; that caret keeps a timer of its own running for the panel's life.
    // Made again through the window's look, it ticks only while the panel is on screen. The
    // framework takes the caret off a read-only panel when the panel is switched to read-only,
    // not when the caret is made, so the switch is made again.
    if (thoughtPanel == nullptr || &thoughtPanel->getLookAndFeel() == thoughtCaretLook)
        return;
    thoughtCaretLook = &thoughtPanel->getLookAndFeel();
    thoughtPanel->sendLookAndFeelChange();
    thoughtPanel->setReadOnly(false);
    thoughtPanel->setReadOnly(true);
}

//==============================================================================
void ExpertView::timerCallback()
{
    const bool showingReference = controller.isShowingReference();
    if (showingReference == lastReferenceState)
        return;

    lastReferenceState = showingReference;
    abSwapButton.setButtonText(showingReference ? "[B] REF" : "[A] LIVE");
    abSwapButton.setColour(juce::TextButton::buttonColourId,
                           showingReference ? ChatPalette::cyan.withAlpha(0.2f) : ChatPalette::darkButton.withAlpha(0.8f));
    abSwapButton.setColour(juce::TextButton::buttonOnColourId,
                           showingReference ? ChatPalette::cyan.withAlpha(0.8f) : ChatPalette::orange.withAlpha(0.9f));
    abSwapButton.setToggleState(showingReference, juce::dontSendNotification);
    abSwapButton.repaint();
}

//==============================================================================
void ExpertView::paint(juce::Graphics& g)
{
    g.fillAll(ChatPalette::background);
    g.setColour(juce::Colours::black);
    g.fillRect(thoughtPanel->getBounds());
}

void ExpertView::resized()
{
    auto area = getLocalBounds().reduced(pageMargin);
    titleLabel.setBounds(area.removeFromTop(titleHeight));

    auto engineRow = area.removeFromTop(engineRowHeight);
    configureButton.setBounds(engineRow.removeFromRight(configureWidth).withTrimmedTop(7).withTrimmedBottom(7).withTrimmedRight(4));
    engineLabel.setBounds(engineRow.reduced(4, 7));

    if (connectionHub != nullptr)
        connectionHub->setBounds(getLocalBounds());

    auto tools = area.removeFromLeft(toolsWidth).reduced(5);
    toolsLabel.setBounds(tools.removeFromTop(30));
    const auto pair = [&tools](juce::Button& left, juce::Button& right, int gapAfter) {
        auto row = tools.removeFromTop(38);
        left.setBounds(row.removeFromLeft(row.getWidth() / 2).reduced(2));
        right.setBounds(row.reduced(2));
        tools.removeFromTop(gapAfter);
    };
    tools.removeFromTop(10);
    pair(copyJsonButton, pasteJsonButton, 5);
    pair(exportJsonButton, importJsonButton, 10);
    pair(resetRigButton, abSwapButton, 10);
    copyPromptButton.setBounds(tools.removeFromTop(38).reduced(2));
    tools.removeFromTop(10);
    clearChatButton.setBounds(tools.removeFromTop(38).reduced(2));

    auto main = area.reduced(5);
    auto temperatureRow = main.removeFromTop(temperatureRowHeight);
    temperatureLabel.setBounds(temperatureRow.removeFromLeft(temperatureLabelWidth));
    temperatureSlider.setBounds(temperatureRow);
    thoughtPanel->setBounds(main.removeFromTop(thoughtHeight).reduced(5));
    chatInput.setBounds(main.removeFromBottom(inputHeight).reduced(2));
    main.removeFromBottom(5);
    historyView.setBounds(main.reduced(2));
}
} // namespace Kordo::UI
