#pragma once

#include "assistant/ChatInputComponent.h"
#include "ui/shell/PagePlaceholder.h"

namespace Kordo::AI
{
class AiController;
}

namespace Kordo::UI
{
/** The assistant chat page on the AI / GLOBAL tab. Until the conversation view arrives it is a
    titled placeholder with the message input row at the bottom, which takes the keyboard focus
    whenever the tab is chosen. */
class ExpertView : public PagePlaceholder
{
public:
    ExpertView(juce::AudioProcessorValueTreeState& parameterState, Kordo::AI::AiController& controller);
    ~ExpertView() override;

    void resized() override;

    ChatInputComponent chatInput;

private:
    juce::AudioProcessorValueTreeState& parameterState;
    Kordo::AI::AiController& controller;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpertView)
};
} // namespace Kordo::UI
