#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Kordo::UI
{
/** The modulation destination index of a parameter (1 to 176), or 0 when no modulation slot can
    reach it. The same numbering as the modSlotNDest choices and the modulation matrix, so a slot
    routed from a knob and one chosen on the modulation page mean the same thing. */
int getModDestinationIndex(const juce::String& parameterId) noexcept;

/** The slider of every continuous parameter in the editor. A right click offers to route the
    parameter into one of the eight modulation slots. A wheel notch moves a knob by a hundredth of
    its travel, and a stepped one (an integer or a choice) by one step. The owner binds the value
    with a SliderAttachment and sets the two members below once. */
class AutomationSlider : public juce::Slider
{
public:
    AutomationSlider() = default;
    ~AutomationSlider() override;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    /** Opens the routing menu at the slider; a choice arrives later on the message thread. */
    void showAutomationMenu();

    /** The routing menu as it would open now: "Route to Slot N" items ticked where slot N already
        points at this parameter, or one disabled explanation. Empty without state or ID. */
    juce::PopupMenu createAutomationMenu() const;

    /** Points slot 1..8 at this parameter; a slot without a source also gets LFO 1 at depth 0.5
        so the routing is audible at once. */
    void routeToSlot(int slot);

    /** Where `notches` wheel notches (negative: down) take the value from where it stands. */
    double valueAfterWheelNotches(int notches);

    static constexpr double wheelTravelPerNotch = 0.01;

    juce::AudioProcessorValueTreeState* valueTreeState = nullptr;
    juce::String parameterId;
    float wheelAccumulator = 0.0f;

private:
    /** Bound to an integer or choice parameter, whose values are whole steps. */
    bool isStepped() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutomationSlider)
};
} // namespace Kordo::UI
