#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** Tells every button inside `hidden`, an overlay that has just been hidden, that it is no longer
    shown.

    A button clicked by the keys (Return on the focused button) or by an accessibility client
    flashes: it shows itself pressed and starts a 100 ms timer of its own that keeps running until
    the button has been painted pressed. A CLOSE button that hides its own overlay is never painted
    again, and the framework tells of a hidden overlay only the overlay itself, not its children:
    the button's timer then woke the program ten times a second for the rest of the session, and
    the button showed itself pressed when the overlay opened again. A button that hears of its
    visibility drops the flash, takes its normal state, and its timer stops at the next tick. */
void releaseButtonsOfHidden(juce::Component& hidden);
} // namespace Kordo::UI
