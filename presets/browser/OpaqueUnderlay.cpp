/*
 * Keeps an opaque sibling lined up behind an overlay: the constructor and the listener callbacks
 * all run follow(), which works out parent, bounds, stacking order and visibility again from the
 * overlay's present state.
 */
#include "presets/browser/OpaqueUnderlay.h"

namespace Kordo::UI
{
OpaqueUnderlay::OpaqueUnderlay(juce::Component& overlayToFollow, std::function<juce::Rectangle<int>(juce::Rectangle<int>)> coveredArea)
    : overlay(overlayToFollow), covered(std::move(coveredArea))
{
    setOpaque(true);
    setInterceptsMouseClicks(false, false);
    setWantsKeyboardFocus(false);
    setAccessible(false);
    overlay.addComponentListener(this);
    follow();
}

// The overlay is held by reference and used here, so it must outlive this object.
OpaqueUnderlay::~OpaqueUnderlay() { overlay.removeComponentListener(this); }

juce::Rectangle<int> OpaqueUnderlay::coveredArea() const { return covered(overlay.getLocalBounds()); }

void OpaqueUnderlay::follow()
{
    auto* parent = overlay.getParentComponent();
    if (parent == nullptr)
    {
        if (auto* old = getParentComponent())
            old->removeChildComponent(this);
        return;
    }
    if (getParentComponent() != parent)
        parent->addChildComponent(*this);
    const auto area = coveredArea();
    // From the overlay's coordinates to its parent's: an area at (10, 20) in an overlay at (100,
    // 50) lands at (110, 70).
    setBounds(area + overlay.getPosition());
    // Only right behind a shown overlay: an opaque sibling anywhere else would hide what it must not.
    const bool show = overlay.isVisible() && ! area.isEmpty();
    if (show)
        toBehind(&overlay);
    setVisible(show);
}
} // namespace Kordo::UI
