/*
 * Builds the widget that fits a parameter's type and ties it to the parameter through a JUCE
 * attachment. The constructor makes only the chosen widget visible, and resized later reads that
 * visibility to decide what to lay out. Two kinds of control go through a hidden widget that holds
 * the parameter's state: the destination button through the combo box, and a bypass switch through
 * bypassModel. The parameter state must outlive the control, because the attachments are still
 * registered with it until they are destroyed.
 */
#include "ui/shell/ParameterControl.h"

#include "ui/shell/ModulationDestinationMenu.h"
#include "ui/shell/ParameterHelpTexts.h"

namespace Kordo::UI
{
namespace
{
constexpr int captionHeight = 15;
constexpr int widgetInset = 2;
constexpr int toggleHeight = 24;
constexpr int choiceHeight = 32;
constexpr int fullHeightToggleLimit = 25; // a control this short is all button

// True for "modSlot3Dest"; false for "modSlot3Depth" and for "synthLfoDest", which keeps a plain
// combo box.
bool isDestinationId(const juce::String& id) { return id.startsWith("modSlot") && id.endsWith("Dest"); }

void fillWithChoices(juce::ComboBox& box, const juce::AudioParameterChoice& choice)
{
    // Item ids start at 1 because JUCE keeps 0 for "nothing selected".
    box.addItemList(choice.choices, 1);
}

juce::String selectedText(const juce::ComboBox& box)
{
    // The index is -1 while nothing is selected; the first choice's text then stands in.
    const int index = box.getSelectedItemIndex();
    return box.getItemText(index >= 0 ? index : 0);
}

// Rectangle of the given height, centred vertically in `area`, inset at the sides.
juce::Rectangle<int> centredRow(juce::Rectangle<int> area, int height)
{
    // A 32-pixel row in an area 65 high starts 16 pixels down. A row taller than the area keeps
    // its height and extends past it above and below.
    return { area.getX() + widgetInset, area.getY() + (area.getHeight() - height) / 2,
             juce::jmax(0, area.getWidth() - 2 * widgetInset), height };
}
} // namespace

ParameterComboBox::~ParameterComboBox() = default;

ParameterControl::ParameterControl(juce::AudioProcessorValueTreeState& state, const juce::String& id,
                                   const juce::String& caption)
    : parameterId(id), parameterState(state)
{
    label.setText(caption, juce::dontSendNotification);
    label.setFont(juce::Font(10.5f, juce::Font::bold));
    label.setJustificationType(juce::Justification::centredTop);
    addAndMakeVisible(label);
    if (caption.isEmpty())
        label.setVisible(false);

    // An unknown id leaves just the caption: no widget is shown and every attachment stays null.
    auto* parameter = state.getParameter(id);
    if (parameter == nullptr)
        return;

    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(parameter))
    {
        if (isDestinationId(id))
        {
            buildDestinationButton(state, *choice);
        }
        else
        {
            addAndMakeVisible(comboBox);
            // Filled before the attachment is made, which selects the current value at once and
            // works out the item from the number of items.
            fillWithChoices(comboBox, *choice);
            comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(state, id, comboBox);
        }
    }
    else if (dynamic_cast<juce::AudioParameterBool*>(parameter) != nullptr)
    {
        addAndMakeVisible(toggleButton);
        // The button carries the caption as its own text, so the label would show it twice.
        label.setVisible(false);
        toggleButton.setButtonText(caption);
        // On a click the attachment writes the toggle state it finds, so the click itself has to
        // flip it.
        toggleButton.setClickingTogglesState(true);
        buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(state, id, toggleButton);
    }
    else
    {
        addAndMakeVisible(slider);
        slider.setSliderStyle(juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        slider.valueTreeState = &state;
        slider.parameterId = id;
        // The attachment also gives the slider the parameter's range and text conversion, so none
        // is set here.
        sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(state, id, slider);
    }

    // Set on all four candidates, whichever is shown; an id without a help text gives an empty
    // tooltip.
    const auto help = getParameterTooltip(id);
    slider.setTooltip(help);
    comboBox.setTooltip(help);
    toggleButton.setTooltip(help);
    destinationButton.setTooltip(help);
}

ParameterControl::~ParameterControl() = default;

void ParameterControl::lightWhileParameterOff()
{
    // The model's clicking-toggles flag doubles as the mark that the switch is already converted,
    // so a second call changes nothing.
    if (buttonAttachment == nullptr || bypassModel.getClickingTogglesState())
        return;

    // The attachment moves to the hidden model; the shown button mirrors it the other way round.
    bypassModel.setClickingTogglesState(true);
    // Replacing the attachment also takes the old one off the shown button; otherwise a click
    // would write the shown state itself instead of its opposite.
    buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(parameterState, parameterId,
                                                                                             bypassModel);
    // Parameter on: the model turns on and the shown button goes dark. No notification is sent, so
    // the mirroring does not come back as a click.
    bypassModel.onClick = [this] { toggleButton.setToggleState(! bypassModel.getToggleState(), juce::dontSendNotification); };
    toggleButton.onClick = [this] {
        // The notification is what makes the attachment write the parameter: a click that lights
        // the button turns the model, and with it the parameter, off.
        bypassModel.setToggleState(! toggleButton.getToggleState(), juce::sendNotificationSync);
    };
    // The new attachment set the model before onClick was in place, so the first state is mirrored
    // by hand.
    toggleButton.setToggleState(! bypassModel.getToggleState(), juce::dontSendNotification);
}

// The combo box is never shown: it holds the selection and its attachment keeps it in step with
// the parameter, so the button's text follows host automation, presets and other pages.
void ParameterControl::buildDestinationButton(juce::AudioProcessorValueTreeState& state,
                                              const juce::AudioParameterChoice& choice)
{
    fillWithChoices(comboBox, choice);
    comboAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(state, parameterId, comboBox);

    addAndMakeVisible(destinationButton);
    // Read after the attachment has selected the current value; from then on onChange keeps the
    // text up to date.
    destinationButton.setButtonText(selectedText(comboBox));
    comboBox.onChange = [this] { destinationButton.setButtonText(selectedText(comboBox)); };
    destinationButton.onClick = [this] { showDestinationChoices(); };
}

void ParameterControl::showDestinationChoices()
{
    // A host may close the editor while the menu is open: the choice must not reach a dead control.
    showDestinationMenu(comboBox.getSelectedId(), destinationButton,
                        [safeThis = juce::Component::SafePointer<ParameterControl>(this)](int itemId)
                        {
                            // The pointer turns null when the control is deleted. The synchronous
                            // notification writes the parameter and renames the button within this
                            // call.
                            if (safeThis != nullptr)
                                safeThis->comboBox.setSelectedId(itemId, juce::sendNotificationSync);
                        });
}

void ParameterControl::resized()
{
    auto area = getLocalBounds();
    // A hidden caption takes no space, so the widget gets the full height.
    if (label.isVisible())
        label.setBounds(area.removeFromTop(juce::jmin(captionHeight, area.getHeight())));

    // Tested first because a page may restyle the rotary slider as a vertical fader after
    // construction.
    if (slider.isVisible() && slider.getSliderStyle() == juce::Slider::LinearVertical)
    {
        label.setJustificationType(juce::Justification::centredTop);
        slider.setBounds(area.reduced(widgetInset));
    }
    else if (toggleButton.isVisible())
    {
        // Compares the whole control's height: at 25 the button fills it, at 26 it becomes a
        // 24-pixel row one pixel from the top.
        toggleButton.setBounds(getHeight() > fullHeightToggleLimit ? centredRow(area, toggleHeight) : getLocalBounds());
    }
    else if (destinationButton.isVisible())
    {
        destinationButton.setBounds(centredRow(area, choiceHeight));
    }
    else if (comboBox.isVisible())
    {
        comboBox.setBounds(centredRow(area, choiceHeight));
    }
    else if (slider.isVisible())
    {
        slider.setBounds(area.reduced(widgetInset));
    }
}
} // namespace Kordo::UI
