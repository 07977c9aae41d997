/*
 * Forwards pointer enter and exit events as status texts through one callback, for as long as both
 * listener and control exist.
 */
#include "presets/browser/HoverListener.h"

#include <utility>

namespace Kordo::UI
{
const juce::String HoverListener::idleText { "Varn Amp RigVault Preset Browser | Select category or search presets." };

HoverListener::HoverListener(juce::Component& targetComponent, juce::String hoverText,
                             std::function<void(const juce::String&)> hoverCallback)
    : text(std::move(hoverText)), onHover(std::move(hoverCallback)), target(&targetComponent)
{
    targetComponent.addMouseListener(this, true);
}

HoverListener::~HoverListener()
{
    // The pointer turns null if the control was deleted first.
    if (target != nullptr)
        target->removeMouseListener(this);
}

void HoverListener::mouseEnter(const juce::MouseEvent&)
{
    if (onHover)
        onHover(text);
}

void HoverListener::mouseExit(const juce::MouseEvent&)
{
    // Moving onto a child also lands here; the mouseEnter that follows restores the help text.
    if (onHover)
        onHover(idleText);
}
} // namespace Kordo::UI
