#include "ui/routing/JackComponent.h"

#include "engine/SignalNode.h"
#include "ui/routing/PatchController.h"

namespace Kordo::UI::Backside
{
JackComponent::JackComponent(Kordo::Engine::SignalNode* nodeToShow, int port, bool input, PatchController& owner)
    : node(nodeToShow), portIndex(port), isInput(input), controller(owner)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    controller.registerJack(nodeId(), portIndex, isInput, this);
}

JackComponent::~JackComponent()
{
    controller.unregisterJack(nodeId(), portIndex, isInput, this);
}

juce::String JackComponent::nodeId() const
{
    return node != nullptr ? node->getId() : juce::String();
}
} // namespace Kordo::UI::Backside
