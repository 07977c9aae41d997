#pragma once

#include "ui/pages/PageControls.h"
#include "ui/shell/ParameterControl.h"

#include <memory>
#include <utility>
#include <vector>

namespace Kordo::UI
{
/** What the module pages build alike: the amber section titles, the dark rounded boxes behind a
    section's controls, and the enable-or-dim rule of their refresh. */

/** A section title: bold 14 points in the accent colour. */
std::unique_ptr<juce::Label> makeSectionTitle(const juce::String& text);

/** A section's box: a rounded rectangle (corner 6) filled dark, outlined in the accent colour at
    `outlineAlpha`, with a rule at `ruleAlpha` `ruleOffset` pixels below its top, under the title. */
void paintSectionBox(juce::Graphics& g, juce::Rectangle<int> bounds, float outlineAlpha, float ruleAlpha,
                     float ruleOffset);

/** Enabled at full strength, or disabled and faded so the player sees it has no effect now. */
void setControlActive(juce::Component& control, bool active);

/** The active states one refresh of a page decides, applied together at its end. A refresh may
    decide a control more than once (active with its module's switch, then inactive for its sync,
    type or wave); only the last decision reaches the control, so a control changes, and repaints,
    only when its state really changes, and a page at rest draws nothing at its refresh. */
class ActiveStates
{
public:
    /** Room for more controls than any page holds is taken here, when the page is built, so a
        refresh never touches the heap (the editor refreshes its pages while the host plays). */
    ActiveStates() { decided.reserve(512); }

    /** Decides `control` (null is ignored); a later decision for the same control replaces this one. */
    void set(juce::Component* control, bool active);
    /** Gives each decided control its last decision (setControlActive) and starts afresh. */
    void apply();

private:
    std::vector<std::pair<juce::Component*, bool>> decided; // keeps its room from refresh to refresh
};

/** A card's title lit while something on the card acts, faded while everything on it rests, so
    the card reads as off exactly when its module does. */
void setCardTitleLit(juce::Component& title, bool lit);

/** Whether any of `count` controls from `first` that sets a value (a knob, a fader or a choice;
    not a switch) is active: the test of setCardTitleLit's `lit` for a card holding them. */
bool anySettingActive(const std::vector<std::unique_ptr<ParameterControl>>& controls, size_t first, size_t count);
} // namespace Kordo::UI
