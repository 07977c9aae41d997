/*
 * Builds the cabinet page around one table of sections. The constructor creates labels and
 * controls from it, resized places them by walking the same table, and updateControlStates decides
 * which are active. A chosen cabinet file passes through customFileChosen to the callback given at
 * construction, whereas microphone files are written into the state tree. The gallery gets its
 * size from resized and its cabinet type from updateControlStates.
 */
#include "ui/pages/CabinetView.h"

#include "ui/pages/ModulePageKit.h"

#include "ui/pages/CabinetGallery.h"
#include "ui/pages/SectionBox.h"
#include "ui/pages/SectionWidgets.h"
#include "ui/shell/DialogFolders.h"

#include <algorithm>
#include <utility>

namespace Kordo::UI
{
namespace
{

// The order matters. resized gives the first section a special layout with room for one control,
// and updateControlStates leaves control 0 active, so the cabinet choice must stay first and alone
// in its section.
std::vector<ParameterSection> cabinetSections()
{
    return { { "IR ENGINE / LOADER", { { "cabType", "Cabinet Model / User IR" } } },
             { "MIC STUDIO", { { "cabTilt", "Mic Tilt" }, { "cabDistance", "Mic Distance" } } },
             { "SPECTRAL SHAPING",
               { { "cabModernShaping", "Modern" },
                 { "cabThump", "Thump" },
                 { "cabLowCut", "Low Cut (Hz)" },
                 { "cabHighCut", "High Cut (Hz)" },
                 { "binauralEnabled", "Binaural" } } } };
}

// Layout constants, in pixels.
constexpr int columnMax = 490;     // widest control column
constexpr int left = 30;           // controls' left edge
// The pitches leave gaps of 10 pixels between knobs and 5 between rows.
constexpr int knobWidth = 75, knobHeight = 64, knobPitch = 85, rowPitch = 69;
constexpr int sectionGap = 12;
constexpr int pictureMax = 400;
constexpr int pictureMinRoom = 196; // right of the column, below this the picture is left out
} // namespace

CabinetView::CabinetView(juce::AudioProcessorValueTreeState& state, KordoAudioProcessor& processor,
                         const juce::String& customFilePath, std::function<void(const juce::String&)> loadCustomIr)
    : onLoadCustomIr(std::move(loadCustomIr)), sections(cabinetSections()), parameterChanges(state.processor)
{
    gallery = std::make_unique<CabinetGallery>(state, processor);
    addAndMakeVisible(*gallery);

    addSectionWidgets(*this, state, sections, sectionLabels, controls);

    addAndMakeVisible(loadIrButton);
    loadIrButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff555555));
    loadIrButton.setTooltip("Click to load a custom .wav cabinet impulse response.");
    loadIrButton.onClick = [this] { launchCustomIrPicker(); };

    addAndMakeVisible(irNameLabel);
    irNameLabel.setFont(juce::Font(13.0f, juce::Font::italic));
    irNameLabel.setColour(juce::Label::textColourId, juce::Colour(0xff808080));
    // Shows only what follows the last slash, so "/irs/room.wav" reads "room.wav"; a path without
    // a slash is shown whole.
    irNameLabel.setText(customFilePath.isEmpty() ? juce::String("No custom IR loaded")
                                                 : customFilePath.fromLastOccurrenceOf("/", false, false),
                        juce::dontSendNotification);

    // The microphone files go straight into the state tree; the processor loads them from there.
    const auto storeMicFile = [&state](int mic, const juce::String& path)
    { state.state.setProperty(mic == 0 ? "dualMicIrA" : "dualMicIrB", path, nullptr); };
    // The lambda holds the state by reference, so the state must still exist whenever the panel
    // calls it. The null undo manager in setProperty keeps file choices out of any undo history.
    dualMicPanel = std::make_unique<DualMicPanel>(state, storeMicFile);
    addAndMakeVisible(*dualMicPanel);
}

// Defined here because the header only declares CabinetGallery, and destroying the unique_ptr to
// it needs the full type.
CabinetView::~CabinetView() = default;

void CabinetView::launchCustomIrPicker()
{
    // The dialog runs asynchronously, so the chooser is kept in a member to outlive this call.
    // Choosing again replaces the earlier chooser.
    irChooser = VarnAmp::makeFileChooser("Select Cabinet IR...", juce::File(), "*.wav;*.aif;*.aiff");
    irChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                           [page = juce::Component::SafePointer<CabinetView>(this)](const juce::FileChooser& chooser)
                           {
                               // The page may be deleted while the dialog is open; the SafePointer
                               // is null by then and the answer is dropped.
                               if (page != nullptr)
                                   page->customFileChosen(chooser.getResult());
                           });
}

void CabinetView::customFileChosen(const juce::File& file)
{
    // A cancelled dialog yields an empty File and ends here, leaving the current file and label
    // untouched.
    if (file == juce::File() || ! file.existsAsFile())
        return;
    if (onLoadCustomIr)
        onLoadCustomIr(file.getFullPathName());
    irNameLabel.setText(file.getFileName(), juce::dontSendNotification);
}

ParameterControl* CabinetView::findControl(const juce::String& parameterId) const
{
    return findControlById(controls, parameterId);
}

void CabinetView::resized()
{
    const int width = getWidth(), height = getHeight();
    const int column = std::min(width, columnMax);
    sectionBounds.clear();

    int y = 15;
    // Runs on across the sections, so it relies on the controls being in table order. The checks
    // against controls.size() stop the layout if there are fewer controls than table entries.
    size_t next = 0;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        sectionLabels[s]->setBounds(left, y + 5, column - 70, 20);
        int bottom = 0;
        if (s == 0)
        {
            if (next < controls.size())
                controls[next++]->setBounds(left, y + 35, column - 70, 52);
            loadIrButton.setBounds(left, y + 95, 150, 24);
            irNameLabel.setBounds(190, y + 95, column - 230, 24);
            bottom = y + 130;
        }
        else
        {
            // Knobs and switches alike take one box each, wrapping before the column's right margin.
            int x = left, rowTop = y + (column < 145 ? 40 : 35);
            // The 145 above is the left edge, one knob and the 40 pixel margin together, so a
            // narrower column cannot fit even one knob.
            for (size_t i = 0; i < sections[s].params.size() && next < controls.size(); ++i, ++next)
            {
                if (i > 0)
                {
                    x += knobPitch;
                    // At the full column of 490 the limit is 450, so five knobs fit, the last
                    // ending at 445. A column of 400 fits four and wraps the fifth. The first knob
                    // is placed without this test, so each section starts at the left edge.
                    if (x + knobWidth > column - 40)
                    {
                        x = left;
                        rowTop += rowPitch;
                    }
                }
                controls[next]->setBounds(x, rowTop, knobWidth, knobHeight);
            }
            bottom = rowTop + rowPitch;
        }
        // The first section starts at 15 and has its bottom at 145, giving a box 134 high. The
        // next starts at 157, which leaves 8 pixels between the boxes.
        sectionBounds.emplace_back(15, y, column - 50, bottom - y + 4);
        y = bottom + sectionGap;
    }
    dualMicPanel->setBounds(15, y, column - 50, 248 + dualMicPanel->headerHeight);
    contentHeight = dualMicPanel->getBottom() + 15;

    // With the full column the picture appears from a page width of 646.
    const int room = width - (column - 40);
    gallery->setVisible(room >= pictureMinRoom);
    if (room >= pictureMinRoom)
    {
        // The picture is a square limited by the height, the width beside the column and
        // pictureMax. A page of 1000 by 700 gives a side of 400 at (532, 150).
        const int side = std::max(0, std::min({ height - 60, width - column - 5, pictureMax }));
        gallery->setBounds(column + (width - column - 5 - side) / 2 - 10, (height - side) / 2, side, side);
    }
}

void CabinetView::paint(juce::Graphics& g)
{
    for (const auto& box : sectionBounds)
        paintSectionBox(g, box.toFloat(), 35.0f);
}

void CabinetView::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    // When this returns early the controls keep their last state, so anything their state comes to
    // depend on must also be counted as a change here.
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    const auto* type = state.getRawParameterValue("cabType");
    // A missing parameter counts as 0, the Bypass type, which dims everything after the first
    // control but leaves the gallery's type as it was.
    const int cabType = type != nullptr ? static_cast<int>(type->load()) : 0;
    const bool active = cabType != 0;
    const auto* dualSwitch = state.getRawParameterValue("dualMicEnabled");
    const bool dual = dualSwitch != nullptr && dualSwitch->load() > 0.5f;

    // The first control, the cabinet choice, stays live: it is the way out of Bypass.
    for (size_t i = 1; i < controls.size(); ++i)
    {
        auto& control = *controls[i];
        // The dual-microphone cabinet places its own microphones, so the single one is moot.
        const bool singleMic = control.parameterId == "cabTilt" || control.parameterId == "cabDistance";
        setControlActive(control, active && ! (dual && singleMic));
    }
    setControlActive(loadIrButton, active);
    setControlActive(irNameLabel, active);

    // The picture's own timer repaints it once the type it draws has changed.
    if (type != nullptr)
        gallery->cabType = cabType;
    dualMicPanel->updateEnablement(active);
}
} // namespace Kordo::UI
