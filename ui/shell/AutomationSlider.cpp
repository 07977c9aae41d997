#include "ui/shell/AutomationSlider.h"

#include "processor/ModulationDestinations.h"
#include "ui/shell/PageViewport.h"

#include <cmath>

namespace Kordo::UI
{
namespace
{
constexpr int numModulationSlots = 8;

// Menu result ids are the slot numbers; the one item of an unmodulatable parameter is never acted on.
constexpr int unsupportedItemId = 1;

juce::String slotParameterId(int slot, const char* field) { return "modSlot" + juce::String(slot) + field; }

juce::AudioParameterChoice* findChoice(juce::AudioProcessorValueTreeState& state, const juce::String& id)
{
    return dynamic_cast<juce::AudioParameterChoice*>(state.getParameter(id));
}

// Hosts see slot edits as ordinary automation writes; no gesture, as nothing is being dragged.
void writePlainValue(juce::RangedAudioParameter& parameter, float plainValue)
{
    parameter.setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter.convertTo0to1(plainValue)));
}
} // namespace

int getModDestinationIndex(const juce::String& parameterId) noexcept
{
    return varn::getModulationDestinationIndex(parameterId);
}

AutomationSlider::~AutomationSlider() = default;

void AutomationSlider::mouseDown(const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
    {
        showAutomationMenu();
        return;
    }
    juce::Slider::mouseDown(event);
}

void AutomationSlider::mouseWheelMove(const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    // A gesture that scrolls the page keeps scrolling it when this knob slides under the pointer,
    // until the wheel rests. A knob that is dimmed, or takes no wheel, hands the wheel on as the
    // framework's slider does: to whatever holds it.
    if (! isEnabled() || ! isScrollWheelEnabled() || WheelGesture::continuesPageScroll(event))
    {
        juce::Component::mouseWheelMove(event, wheel);
        return;
    }
    if (event.mods.isRightButtonDown())
        return;

    const float delta = wheel.deltaY != 0.0f ? wheel.deltaY : -wheel.deltaX;
    if (delta == 0.0f)
        return;

    if (getInterval() <= 0.0)
    {
        juce::Slider::mouseWheelMove(event, wheel);
        return;
    }

    int notches = 0;
    if (wheel.isSmooth)
    {
        // Track pads send many small deltas: collect them so a step needs a deliberate swipe.
        wheelAccumulator += delta * 5.0f;
        if (std::abs(wheelAccumulator) < 1.0f)
            return;
        const float whole = std::trunc(wheelAccumulator);
        wheelAccumulator -= whole;
        notches = static_cast<int>(whole);
    }
    else
    {
        // A notched wheel: one click is one notch, however large the system says the click was.
        notches = delta > 0.0f ? 1 : -1;
    }
    setValue(valueAfterWheelNotches(notches), juce::sendNotificationSync);
}

bool AutomationSlider::isStepped() const
{
    if (valueTreeState == nullptr || parameterId.isEmpty())
        return false;
    auto* parameter = valueTreeState->getParameter(parameterId);
    return parameter != nullptr
           && (parameter->isDiscrete() || dynamic_cast<juce::AudioParameterInt*>(parameter) != nullptr);
}

double AutomationSlider::valueAfterWheelNotches(int notches)
{
    const double value = getValue();
    const double interval = getInterval();
    if (isStepped())
        return value + notches * interval;

    // A share of the travel as the knob turns (its skew included), so a 20 Hz to 20 kHz knob turns
    // as readily as a 0 to 1 one; snapped to the interval, and never less than one interval.
    const double proportion =
        juce::jlimit(0.0, 1.0, valueToProportionOfLength(value) + notches * wheelTravelPerNotch);
    const double target = proportionOfLengthToValue(proportion);
    const double snapped = getMinimum() + interval * std::round((target - getMinimum()) / interval);
    if (std::abs(snapped - value) < interval * 0.5)
        return value + (notches > 0 ? interval : -interval);
    return snapped;
}

juce::PopupMenu AutomationSlider::createAutomationMenu() const
{
    juce::PopupMenu menu;
    if (valueTreeState == nullptr || parameterId.isEmpty())
        return menu;

    const int destination = getModDestinationIndex(parameterId);
    if (destination == 0)
    {
        menu.addItem(unsupportedItemId, "Modulation not supported for this parameter", false, false);
        return menu;
    }

    for (int slot = 1; slot <= numModulationSlots; ++slot)
    {
        const auto* dest = findChoice(*valueTreeState, slotParameterId(slot, "Dest"));
        const bool routedHere = dest != nullptr && dest->getIndex() == destination;
        menu.addItem(slot, "Route to Slot " + juce::String(slot), true, routedHere);
    }
    return menu;
}

void AutomationSlider::showAutomationMenu()
{
    if (valueTreeState == nullptr || parameterId.isEmpty())
        return;

    const bool routable = getModDestinationIndex(parameterId) > 0;
    // A host may close the editor while the menu is open: the answer must not reach a dead slider.
    createAutomationMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this),
                                         [safeThis = juce::Component::SafePointer<AutomationSlider>(this), routable](int result)
                                         {
                                             if (safeThis != nullptr && routable && result >= 1 && result <= numModulationSlots)
                                                 safeThis->routeToSlot(result);
                                         });
}

void AutomationSlider::routeToSlot(int slot)
{
    const int destination = getModDestinationIndex(parameterId);
    if (valueTreeState == nullptr || destination == 0 || slot < 1 || slot > numModulationSlots)
        return;

    auto* dest = findChoice(*valueTreeState, slotParameterId(slot, "Dest"));
    if (dest == nullptr)
        return;
    writePlainValue(*dest, static_cast<float>(destination));

    auto* source = findChoice(*valueTreeState, slotParameterId(slot, "Source"));
    if (source == nullptr || source->getIndex() != 0)
        return; // a slot that already has a source keeps it and its depth

    writePlainValue(*source, 1.0f); // "LFO 1"
    if (auto* depth = dynamic_cast<juce::AudioParameterFloat*>(valueTreeState->getParameter(slotParameterId(slot, "Depth"))))
        writePlainValue(*depth, 0.5f);
}
} // namespace Kordo::UI
