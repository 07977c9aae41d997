/*
 * Builds the controls for a pair of microphones, ties them to the plugin's parameters and lays
 * them out around a central blend column. The cabinet state given by the page and the
 * "dualMicEnabled" parameter meet in updateEnablement, whose result, dualActive, decides which
 * widgets are live and whether paint darkens the panel. A click on a load button opens a file
 * dialog, and its answer passes through irFileChosen to the owner's callback and the file label.
 * The order in which the constructor fills controls is the order resized counts on, and paint
 * takes its dividers from the slotWidth that resized computes.
 */
#include "ui/pages/DualMicPanel.h"

#include "ui/pages/ModulePageKit.h"

#include "ui/pages/SectionBox.h"
#include "ui/pages/SectionWidgets.h"
#include "ui/shell/DialogFolders.h"

#include <algorithm>
#include <utility>

namespace Kordo::UI
{
namespace
{
const juce::Colour amber(0xffffb040);
const juce::Colour micBColour(0xff00d4ff);
// The stride resized uses to find a microphone's first control: 0 * 5 = 0 for A and 1 * 5 = 5 for
// B. A control added to one microphone has to be added to the other as well, with this number
// raised.
constexpr int controlsPerMic = 5; // type, tilt, distance, level, pan
constexpr const char* noFile = "No IR loaded";

void styleHeading(juce::Label& label, const juce::String& text, juce::Colour colour)
{
    label.setText(text, juce::dontSendNotification);
    label.setFont(juce::Font(14.0f, juce::Font::bold));
    label.setColour(juce::Label::textColourId, colour);
}

void styleFileLabel(juce::Label& label)
{
    label.setText(noFile, juce::dontSendNotification);
    label.setFont(juce::Font(11.0f, juce::Font::italic));
    label.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
}

void styleLoadButton(juce::TextButton& button, juce::Colour colour)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff252532));
    button.setColour(juce::TextButton::textColourOffId, colour.withAlpha(0.8f));
}
} // namespace

// The order of construction matters. Attaching the switch brings it to the parameter's value, and
// if that turns it on, buttonClicked runs at once and reaches into the controls and both phase
// buttons. These therefore have to exist before the attachments are made near the end.
DualMicPanel::DualMicPanel(juce::AudioProcessorValueTreeState& state,
                           std::function<void(int, const juce::String&)> irLoaded)
    : onIrLoaded(std::move(irLoaded)), parameterState(state)
{
    dualMicToggle.setClickingTogglesState(true);
    dualMicToggle.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1a1a22));
    dualMicToggle.setColour(juce::TextButton::buttonOnColourId, amber);
    dualMicToggle.setColour(juce::TextButton::textColourOnId, juce::Colours::black);
    dualMicToggle.setColour(juce::TextButton::textColourOffId, amber.withAlpha(0.5f));
    // Registered ahead of the switch's attachment so that the attachment, as the newer listener,
    // is called first on a click and updateEnablement reads the new parameter value.
    dualMicToggle.addListener(this);
    addAndMakeVisible(dualMicToggle);

    styleHeading(micALabel, "MIC A", amber);
    styleHeading(micBLabel, "MIC B", micBColour);
    styleHeading(blendLabel, "BLEND", juce::Colour(0xffd3d3d3));
    blendLabel.setJustificationType(juce::Justification::centred);
    for (auto* label : { &micALabel, &micBLabel, &blendLabel })
        addAndMakeVisible(*label);

    // Five entries for A, the same five for B, then the blend. resized finds the controls by
    // position, so a reordered entry would land in another control's place.
    const std::pair<const char*, const char*> table[] {
        { "micAType", "Mic A Type" }, { "micATilt", "Tilt" }, { "micADist", "Distance" }, { "micALevel", "Level" },
        { "micAPan", "Pan" },         { "micBType", "Mic B Type" }, { "micBTilt", "Tilt" }, { "micBDist", "Distance" },
        { "micBLevel", "Level" },     { "micBPan", "Pan" },   { "dualMicBlend", "A ◄──► B" },
    };
    for (const auto& [id, caption] : table)
    {
        // The blend caption holds arrows outside ASCII, so the text is handed over explicitly as
        // UTF-8.
        auto control = std::make_unique<ParameterControl>(state, id, juce::CharPointer_UTF8(caption));
        addAndMakeVisible(*control);
        controls.push_back(std::move(control));
    }

    phaseAButton = makePhaseButton();
    phaseBButton = makePhaseButton();

    styleLoadButton(loadIrAButton, amber);
    styleLoadButton(loadIrBButton, micBColour);
    loadIrAButton.onClick = [this] { launchIrPicker(0); };
    loadIrBButton.onClick = [this] { launchIrPicker(1); };
    addAndMakeVisible(loadIrAButton);
    addAndMakeVisible(loadIrBButton);

    styleFileLabel(irALabel);
    styleFileLabel(irBLabel);
    addAndMakeVisible(irALabel);
    addAndMakeVisible(irBLabel);

    dualMicAttachment = attach("dualMicEnabled", dualMicToggle);
    phaseAAttachment = attach("micAPhase", *phaseAButton);
    phaseBAttachment = attach("micBPhase", *phaseBButton);

    // With the switch off, attaching it changes nothing and triggers no click, so this call is
    // what first sets the controls inactive. The cabinet counts as active until the page says
    // otherwise.
    updateEnablement(true);
}

DualMicPanel::~DualMicPanel()
{
    dualMicToggle.removeListener(this);
}

// Adds the button to the panel but hands ownership to the caller: a JUCE parent does not own its
// children, so the result has to be kept for the button to stay on screen.
std::unique_ptr<juce::TextButton> DualMicPanel::makePhaseButton()
{
    auto button = std::make_unique<juce::TextButton>(juce::CharPointer_UTF8("Ø Phase"));
    button->setClickingTogglesState(true);
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff1a1a22));
    button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffdd3333));
    button->setColour(juce::TextButton::textColourOffId, juce::Colour(0xff808080));
    button->setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    addAndMakeVisible(*button);
    return button;
}

// Gives null for an id the state does not know. The button then still toggles on a click but moves
// no parameter.
std::unique_ptr<juce::ButtonParameterAttachment> DualMicPanel::attach(const char* parameterId, juce::Button& button)
{
    auto* parameter = parameterState.getParameter(parameterId);
    if (parameter == nullptr)
        return nullptr;
    return std::make_unique<juce::ButtonParameterAttachment>(*parameter, button);
}

ParameterControl* DualMicPanel::findControl(const juce::String& parameterId) const
{
    return findControlById(controls, parameterId);
}

// Stores the cabinet state for later clicks, then works out dualActive from the parameter rather
// than from the button. A switch value of 1.0 with the cabinet active gives true; an inactive
// cabinet or an unknown parameter gives false.
void DualMicPanel::updateEnablement(bool cabinetActive)
{
    cabinetIsActive = cabinetActive;
    const auto* dualSwitch = parameterState.getRawParameterValue("dualMicEnabled");
    const bool wasActive = dualActive;
    dualActive = cabinetActive && dualSwitch != nullptr && dualSwitch->load() > 0.5f;

    // The switch follows the cabinet alone. Tied to dualActive like the rest, it could not be used
    // to turn the pair on again.
    setControlActive(dualMicToggle, cabinetActive);
    for (auto& control : controls)
        setControlActive(*control, dualActive);
    juce::Component* perMicWidgets[] { phaseAButton.get(), phaseBButton.get(), &loadIrAButton,
                                       &loadIrBButton,       &irALabel,           &irBLabel };
    for (auto* widget : perMicWidgets)
        setControlActive(*widget, dualActive);
    // Only the panel's darkening depends on this; the page refreshes it 15 times a second.
    if (dualActive != wasActive)
        repaint();
}

void DualMicPanel::buttonClicked(juce::Button* button)
{
    // The switch's attachment has already written the parameter (listeners run newest first). The
    // attachment also calls here when a host or preset moves the switch, bypassed cabinet or not.
    if (button == &dualMicToggle)
        updateEnablement(cabinetIsActive);
}

// launchAsync returns at once, so the chooser is held in a member to stay alive until the user
// answers. Opening another dialog replaces the earlier chooser.
void DualMicPanel::launchIrPicker(int mic)
{
    const juce::String title = juce::String("Select IR for Mic ") + (mic == 0 ? "A" : "B") + "...";
    irChooser = VarnAmp::makeFileChooser(title, juce::File(), "*.wav;*.aif;*.aiff");
    irChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           [panel = juce::Component::SafePointer<DualMicPanel>(this), mic](const juce::FileChooser& chooser)
                           {
                               // The panel may have been deleted while the dialog was open; the
                               // SafePointer is null then and the answer is dropped.
                               if (panel != nullptr)
                                   panel->irFileChosen(mic, chooser.getResult());
                           });
}

void DualMicPanel::irFileChosen(int mic, const juce::File& file)
{
    // A cancelled dialog answers with an empty File, which stops here, so the earlier file name
    // stays on the label.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    if (onIrLoaded)
        onIrLoaded(mic, file.getFullPathName());
    (mic == 0 ? irALabel : irBLabel).setText(file.getFileName(), juce::dontSendNotification);
}

// Splits the width into two equal microphone slots around the fixed blend column. At 430 px,
// slotWidth is (430 - 110) / 2 = 160 and the B column starts at 160 + 110 + 8 = 278.
void DualMicPanel::resized()
{
    const int x = 0, y = 0, w = getWidth();
    slotWidth = (w - blendWidth) / 2;
    const int columnB = x + slotWidth + blendWidth + 8;
    const int t = y + headerHeight;

    // The switch claims the right end of the header and the MIC B label gets what remains before
    // it: at 430 px that is 330 - 6 - 278 = 46 px instead of 80.
    dualMicToggle.setBounds(x + w - 100, y + 4, 90, 22);
    micALabel.setBounds(x + 8, y + 5, 80, 22);
    // On a narrow panel the "DUAL MIC" switch comes before the label's usual end.
    micBLabel.setBounds(columnB, y + 5, std::max(0, std::min(80, x + w - 100 - 6 - columnB)), 22);
    blendLabel.setBounds(x + slotWidth, y + 5, blendWidth, 22);

    juce::TextButton* phaseButtons[] { phaseAButton.get(), phaseBButton.get() };
    juce::TextButton* loadButtons[] { &loadIrAButton, &loadIrBButton };
    juce::Label* fileLabels[] { &irALabel, &irBLabel };
    for (int mic = 0; mic < 2; ++mic)
    {
        const int left = mic == 0 ? x + 8 : columnB;
        const auto first = static_cast<size_t>(mic * controlsPerMic);
        controls[first]->setBounds(left, t + 6, slotWidth - 20, 52);
        // Places the four knobs two by two: the remainder picks the column, 59 px apart, and the
        // first two take the upper row. Pan, knob 3, lands at left + 59, t + 130.
        for (size_t knob = 0; knob < 4; ++knob) // tilt, distance; level, pan
            controls[first + 1 + knob]->setBounds(left + static_cast<int>(knob % 2) * 59, t + (knob < 2 ? 62 : 130), 55,
                                                  64);
        phaseButtons[mic]->setBounds(left, t + 198, 60, 22);
        loadButtons[mic]->setBounds(left + 66, t + 198, slotWidth - 86, 22);
        fileLabels[mic]->setBounds(left, t + 226, slotWidth - 20, 16);
    }
    // The blend is the last entry of controls, whatever the number of controls per microphone.
    controls.back()->setBounds(x + slotWidth + 8, t + 130, blendWidth - 16, 64);
}

void DualMicPanel::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    paintSectionBox(g, bounds, static_cast<float>(headerHeight));

    g.setColour(juce::Colours::white.withAlpha(0.05f));
    const float top = static_cast<float>(headerHeight), bottom = bounds.getBottom();
    for (const int divider : { slotWidth, slotWidth + blendWidth })
        g.drawLine(static_cast<float>(divider), top, static_cast<float>(divider), bottom, 1.0f);

    if (! dualActive)
    {
        // A component paints before its children, so this veil darkens the box and the dividers
        // but does not cover the controls.
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRoundedRectangle(bounds, 6.0f);
    }
}
} // namespace Kordo::UI
