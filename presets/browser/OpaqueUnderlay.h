#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** For a see-through overlay that covers part of itself with an opaque panel: an empty, opaque
    sibling kept just behind the overlay under that part, shown exactly while the overlay is. The
    framework then skips everything beneath it (the whole editor under a full-window browser),
    which would be painted only to be painted over; the overlay paints every pixel of that part
    itself, opaquely, so what the window shows is the same. */
class OpaqueUnderlay : public juce::Component, private juce::ComponentListener
{
public:
    /** `coveredArea` gives the opaque part of the overlay from its local bounds. */
    OpaqueUnderlay(juce::Component& overlay, std::function<juce::Rectangle<int>(juce::Rectangle<int>)> coveredArea);
    ~OpaqueUnderlay() override;

    /** The part it covers, in the overlay's own coordinates. */
    juce::Rectangle<int> coveredArea() const;

    // Nothing: the overlay paints over all of it.
    void paint(juce::Graphics&) override {}

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { follow(); }
    void componentVisibilityChanged(juce::Component&) override { follow(); }
    void componentParentHierarchyChanged(juce::Component&) override { follow(); }
    void componentBroughtToFront(juce::Component&) override { follow(); }
    void follow();

    juce::Component& overlay;
    const std::function<juce::Rectangle<int>(juce::Rectangle<int>)> covered;
};
} // namespace Kordo::UI
