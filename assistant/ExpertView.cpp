#include "assistant/ExpertView.h"

namespace Kordo::UI
{
namespace
{
constexpr int inputRowHeight = 36;
constexpr int margin = 20;
} // namespace

ExpertView::ExpertView(juce::AudioProcessorValueTreeState& state, Kordo::AI::AiController& aiController)
    : PagePlaceholder("Varn Amp Tone Strategist & Global Control"), parameterState(state), controller(aiController)
{
    addAndMakeVisible(chatInput);
}

ExpertView::~ExpertView() = default;

void ExpertView::resized()
{
    chatInput.setBounds(getLocalBounds().reduced(margin).removeFromBottom(inputRowHeight));
}
} // namespace Kordo::UI
