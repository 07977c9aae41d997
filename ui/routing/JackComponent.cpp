#include "ui/routing/JackComponent.h"

#include "engine/SignalNode.h"
#include "ui/routing/PatchController.h"

namespace Kordo::UI::Backside
{
JackComponent::JackComponent(Kordo::Engine::SignalNode* nodeToShow, int port, bool input, PatchController& owner)
    : node(nodeToShow), portIndex(port), isInput(input), controller(owner),
      registeredNodeId(nodeToShow != nullptr ? nodeToShow->getId() : juce::String())
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    controller.registerJack(registeredNodeId, portIndex, isInput, this);
}

JackComponent::~JackComponent()
{
    controller.unregisterJack(registeredNodeId, portIndex, isInput, this);
}
} // namespace Kordo::UI::Backside
