/*
 * Builds the tab row and keeps one button lit. A click and a call from outside both go through
 * setActiveTab, which recolours the row before it runs the callback. A button's place in the
 * vector is its tab's number, so the two orders have to agree.
 */
#include "ui/shell/NavigationComponent.h"

#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI
{
namespace
{
const juce::Colour inactiveButton(0xff2e2e36);
// A toggled button is drawn in the look-and-feel's on-colour, so this tint never shows in the
// editor; the active button still carries it as its own colour.
const juce::Colour activeButton = juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.3f);
constexpr int buttonInset = 2;
} // namespace

NavigationComponent::NavigationComponent()
{
    // Added in the order of the Tab enum, since setActiveTab compares the vector index with the
    // tab.
    addButton("AI / GLOBAL", aiGlobal);
    addButton("PROFILER", profiler);
    addButton("SYNTH", synth);
    addButton("RIG", rig);
    addButton("FX", fx);
    addButton("CABINET", cabinet);
    addButton("MOD", mod);
    addButton("ROUTING", routing);
    // No callback can be set yet, so this first choice only lights the button.
    setActiveTab(aiGlobal);
}

NavigationComponent::~NavigationComponent() = default;

void NavigationComponent::addButton(const juce::String& text, Tab tab)
{
    auto button = std::make_unique<juce::TextButton>(text);
    button->setButtonText(text);
    button->setConnectedEdges(juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button->onClick = [this, tab] { setActiveTab(tab); };
    addAndMakeVisible(*button);
    buttons.push_back(std::move(button));
}

void NavigationComponent::setActiveTab(int tab)
{
    for (size_t i = 0; i < buttons.size(); ++i)
    {
        const bool active = static_cast<int>(i) == tab;
        // A notification here would count as a click and run onClick, and so this method, again.
        buttons[i]->setToggleState(active, juce::dontSendNotification);
        buttons[i]->setColour(juce::TextButton::buttonColourId, active ? activeButton : inactiveButton);
    }

    if (onTabChanged)
        onTabChanged(static_cast<Tab>(tab));
}

void NavigationComponent::resized()
{
    if (buttons.empty())
        return;

    auto area = getLocalBounds();
    // Whole pixels: a width of 803 gives eight columns of 100 and leaves 3 pixels free at the
    // right.
    const int columnWidth = getWidth() / static_cast<int>(buttons.size());
    for (auto& button : buttons)
        button->setBounds(area.removeFromLeft(columnWidth).reduced(buttonInset));
}
} // namespace Kordo::UI
