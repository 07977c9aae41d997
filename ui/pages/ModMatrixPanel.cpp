/*
 * Builds the modulation page from a table: boxes with the modulation sources on the left, and on
 * the right a matrix of eight slots, each with a source, a destination and a depth. The
 * constructor creates the widgets and ties them to parameters by id, and resized places them and
 * records the box areas that paint fills in. updateControlStates, given the parameter state by its
 * caller, switches each LFO between its free rate and its synced division. Sections and LFO
 * controls are found by their position in the table, so table, layout and dimming have to change
 * together.
 */
#include "ui/pages/ModMatrixPanel.h"

#include "ui/pages/ModulePageKit.h"

#include <algorithm>

namespace Kordo::UI
{
namespace
{
struct SourceControl
{
    const char* id;
    const char* label;
};

struct SourceSection
{
    const char* title;
    std::vector<SourceControl> controls;
};

// An LFO's controls in this order: rate, waveform, sync, division (the layout and the dimming
// rely on it). Captions are short enough for a knob's width; the help texts give the units.
const std::vector<SourceSection>& sourceSections()
{
    // Built once, on the first call. The two LFOs have to stay in front and the three-knob
    // follower third, since resized chooses a section's layout by its index.
    static const std::vector<SourceSection> table {
        { "LFO 1",
          { { "modLfo1Rate", "Rate (Hz)" }, { "modLfo1Wave", "Waveform" }, { "modLfo1Sync", "Sync" },
            { "modLfo1SyncDiv", "Division" } } },
        { "LFO 2",
          { { "modLfo2Rate", "Rate (Hz)" }, { "modLfo2Wave", "Waveform" }, { "modLfo2Sync", "Sync" },
            { "modLfo2SyncDiv", "Division" } } },
        { "ENVELOPE FOLLOWER",
          { { "modEnvThresh", "Thresh" }, { "modEnvAttack", "Attack" }, { "modEnvRelease", "Release" } } },
        { "ADSR ENVELOPE",
          { { "modAdsrAttack", "Attack" }, { "modAdsrDecay", "Decay" }, { "modAdsrSustain", "Sustain" },
            { "modAdsrRelease", "Release" }, { "modAdsrThreshold", "Thresh" } } },
    };
    return table;
}

constexpr int slotCount = 8;
// Doubles as the index of the section right after the LFOs, the envelope follower, which resized
// centres as a row of three knobs.
constexpr size_t lfoSections = 2;
constexpr int rateIndex = 0, waveIndex = 1, syncIndex = 2, divisionIndex = 3;

const juce::Colour amber(0xffffb040);
const juce::Colour lightText(0xffc8c8d0);

std::unique_ptr<juce::Label> makeLabel(const juce::String& text, float height, juce::Colour colour,
                                       juce::Justification justification)
{
    auto label = std::make_unique<juce::Label>();
    label->setText(text, juce::dontSendNotification);
    label->setFont(juce::Font(height, juce::Font::bold));
    label->setColour(juce::Label::textColourId, colour);
    label->setJustificationType(justification);
    return label;
}

// Layout constants, in pixels.
constexpr int pad = 10;
constexpr int columnGap = 15;
constexpr int boxHeight = 95;
// A box of 95 px plus a gap of 10. The fourth box starts at 10 + 3 * 105 = 325 and ends at 420.
constexpr int boxPitch = 105;
constexpr int headingInset = 10;
constexpr int headingHeight = 20;
constexpr int controlRow = 32; // below a box's top
constexpr int knobSize = 55;
constexpr int knobPitch = 70;
constexpr int minimumBoxWidth = 80;
constexpr int matrixHeight = 400;
constexpr int firstSlotY = 50;
// The eighth slot lies at 50 + 7 * 45 = 365 and its depth knob ends at 400, inside the matrix box,
// which reaches to 410. A ninth slot would need a taller box.
constexpr int slotPitch = 45;

// A share of the room left beside fixed-width neighbours, never narrower than a readable box.
int share(float factor, int room)
{
    // With a factor of 0.45, a room of 230 gives 103.5, cut to 103, while a room of 100 gives 45
    // and is raised to 80. A negative room on a very narrow page also comes out as 80.
    return static_cast<int>(std::max(static_cast<float>(minimumBoxWidth), factor * static_cast<float>(room)));
}

// A row of n knobs is 70 * (n - 1) + 55 px wide: 195 for three and 335 for five. Those are the
// widths resized subtracts to centre a row, so they change with the knob size and pitch.
void placeKnobs(std::vector<std::unique_ptr<ParameterControl>>& knobs, int firstX, int y)
{
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds(firstX + knobPitch * static_cast<int>(i), y, knobSize, knobSize);
}

// The modulation page's boxes are fainter than the scrolling pages' cards.
void paintBox(juce::Graphics& g, juce::Rectangle<int> bounds) { paintSectionBox(g, bounds, 0.4f, 0.2f, 30.0f); }
} // namespace

ModMatrixPanel::ModMatrixPanel(juce::AudioProcessorValueTreeState& state) : parameterChanges(state.processor)
{
    for (const auto& table : sourceSections())
    {
        Section section;
        section.title = table.title;
        for (const auto& entry : table.controls)
            section.controls.push_back(std::make_unique<ParameterControl>(state, entry.id, entry.label));
        section.header = makeSectionTitle(section.title);
        addAndMakeVisible(*section.header);
        for (auto& control : section.controls)
            addAndMakeVisible(*control);
        // Moving the section hands over pointers only; the header and controls already added to
        // the panel stay at their addresses.
        sections.push_back(std::move(section));
    }

    matrixTitle = makeSectionTitle("UNIVERSAL MODULATION MATRIX");
    addAndMakeVisible(*matrixTitle);
    // One caption over the depth column: in a row 45 px high a caption on each knob would leave
    // it a button's size.
    depthHeading = makeLabel("Depth", 10.5f, lightText, juce::Justification::centredBottom);
    addAndMakeVisible(*depthHeading);

    // Counts from 1 because the parameter ids do, from "modSlot1Source" to "modSlot8Depth".
    for (int n = 1; n <= slotCount; ++n)
    {
        const juce::String slot = "modSlot" + juce::String(n);
        SlotRow row;
        row.slotLabel = makeLabel("SLOT " + juce::String(n), 10.5f, lightText, juce::Justification::centredLeft);
        row.source = std::make_unique<ParameterControl>(state, slot + "Source", juce::String());
        row.arrow = makeLabel(juce::String::fromUTF8("\xe2\x9e\x94"), 12.0f, amber.withAlpha(0.6f),
                              juce::Justification::centred);
        row.destination = std::make_unique<ParameterControl>(state, slot + "Dest", juce::String());
        row.depth = std::make_unique<ParameterControl>(state, slot + "Depth", juce::String());
        // The casts give the braced list a single element type; the mixed label and control
        // pointers would not compile there.
        for (juce::Component* widget : { static_cast<juce::Component*>(row.slotLabel.get()),
                                         static_cast<juce::Component*>(row.source.get()),
                                         static_cast<juce::Component*>(row.arrow.get()),
                                         static_cast<juce::Component*>(row.destination.get()),
                                         static_cast<juce::Component*>(row.depth.get()) })
            addAndMakeVisible(*widget);
        slotRows.push_back(std::move(row));
    }
}

ModMatrixPanel::~ModMatrixPanel() = default;

// Splits the width into two equal columns of c px. At 835 px, c is (835 - 20 - 15) / 2 = 400: the
// source boxes span 10 to 410 and the matrix 425 to 825.
void ModMatrixPanel::resized()
{
    const int contentWidth = std::max(0, getWidth() - 2 * pad);
    const int c = (contentWidth - columnGap) / 2;

    for (size_t s = 0; s < sections.size(); ++s)
    {
        auto& section = sections[s];
        const int top = pad + boxPitch * static_cast<int>(s);
        section.area = { pad, top, c, boxHeight };
        section.header->setBounds(pad + headingInset, top + 5, c - 20, headingHeight);
        const int row = top + controlRow;

        // The size check guards the four fixed indices below.
        if (s < lfoSections && section.controls.size() == 4)
        {
            // The 150 px cover the rate knob, the sync switch and the gaps; waveform and division
            // share the rest. With c = 400 they get 130 and 120 px, so the waveform ends at 210,
            // sync spans 220 to 275 and the division 280 to 400.
            const int wave = share(0.52f, c - 150);
            const int division = share(0.48f, c - 150);
            section.controls[rateIndex]->setBounds(20, row, knobSize, knobSize);
            section.controls[waveIndex]->setBounds(80, row, wave, 50);
            section.controls[syncIndex]->setBounds(wave + 90, row, 55, 45);
            section.controls[divisionIndex]->setBounds(wave + 150, row, division, 50);
        }
        else if (s == lfoSections)
        {
            placeKnobs(section.controls, (c - 195) / 2 + pad, row);
        }
        else
        {
            // No floor here: on a narrow page the five knobs start left of their box.
            placeKnobs(section.controls, (c - 335) / 2 + pad, row);
        }
    }

    // The offset of 25 is the left pad plus the gap between the columns, 10 + 15.
    matrixArea = { c + 25, pad, c, matrixHeight };
    const int room = c - 170;
    const int s = share(0.45f, room);
    const int t = share(0.55f, room);
    // The same sum as the x of the depth knobs in the loop below, which keeps the heading above
    // its column. With c = 400 the shares are 103 and 126, which gives 754.
    const int depthX = c + s + t + 125;
    // Ends 8 px before the depth heading, and at zero width rather than a negative one when the
    // page is too narrow.
    matrixTitle->setBounds(c + 35, 15, std::max(0, depthX - 8 - (c + 35)), headingHeight);
    depthHeading->setBounds(depthX, 22, knobSize, 16);

    for (size_t i = 0; i < slotRows.size(); ++i)
    {
        auto& row = slotRows[i];
        const int y = firstSlotY + slotPitch * static_cast<int>(i);
        row.slotLabel->setBounds(c + 35, y, 50, 25);
        row.source->setBounds(c + 90, y - 5, s, 40);
        row.arrow->setBounds(c + s + 95, y, 20, 25);
        row.destination->setBounds(c + s + 120, y - 5, t, 40);
        row.depth->setBounds(c + s + t + 125, y - 10, 55, 45);
    }
}

// Draws only the boxes, from the areas resized stored; titles and controls are child components
// that paint themselves on top.
void ModMatrixPanel::paint(juce::Graphics& g)
{
    for (const auto& section : sections)
        paintBox(g, section.area);
    paintBox(g, matrixArea);
}

// The parameter look-ups are skipped unless noteControlStateRefresh, handed the outcome of
// takeChange, answers true, so a caller may come here often at little cost.
void ModMatrixPanel::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    for (size_t s = 0; s < lfoSections && s < sections.size(); ++s)
    {
        auto& controls = sections[s].controls;
        const auto* sync = state.getRawParameterValue(controls[syncIndex]->parameterId);
        // A sync value of 1.0 makes the division live and the rate inactive, and 0.0 the reverse.
        // A parameter missing from the state counts as not synced, which leaves the rate usable.
        const bool synced = sync != nullptr && sync->load() > 0.5f;
        setControlActive(*controls[rateIndex], ! synced);
        setControlActive(*controls[divisionIndex], synced);
    }
}
} // namespace Kordo::UI
