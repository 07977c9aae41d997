#include "ui/shell/NavigationComponent.h"

#include "ui/shell/KelvarisLookAndFeel.h"

namespace Kordo::UI
{
namespace
{
const juce::Colour inactiveButton(0xff2e2e36);
// The look-and-feel draws a toggled button in its on-colour, so this tint shows only while the
// button is pressed; it is kept so a look without an on-colour still marks the active tab.
const juce::Colour activeButton = juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.3f);
constexpr int buttonInset = 2;
} // namespace

NavigationComponent::NavigationComponent()
{
    addButton("AI / GLOBAL", aiGlobal);
    addButton("PROFILER", profiler);
    addButton("SYNTH", synth);
    addButton("RIG", rig);
    addButton("FX", fx);
    addButton("CABINET", cabinet);
    addButton("MOD", mod);
    addButton("ROUTING", routing);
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
    const int columnWidth = getWidth() / static_cast<int>(buttons.size());
    for (auto& button : buttons)
        button->setBounds(area.removeFromLeft(columnWidth).reduced(buttonInset));
}
} // namespace Kordo::UI
