#include "ui/shell/HiddenButtons.h"

namespace Kordo::UI
{
void releaseButtonsOfHidden(juce::Component& hidden)
{
    for (auto* child : hidden.getChildren())
    {
        if (dynamic_cast<juce::Button*>(child) != nullptr)
            child->visibilityChanged(); // public on the component, where the button keeps it protected
        releaseButtonsOfHidden(*child);
    }
}
} // namespace Kordo::UI
