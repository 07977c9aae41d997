#include "ui/pages/RigView.h"

#include "ui/pages/ModulePageKit.h"

#include "ui/pages/SectionWidgets.h"

#include <algorithm>

namespace Kordo::UI
{
namespace
{
constexpr int titleBar = -1; // the row of a module's switch, which sits in its card's title bar

struct Entry
{
    const char* id;
    const char* label;
    int row;
};

struct SectionTable
{
    const char* title;
    std::vector<Entry> entries;
};

// Card by card, top to bottom of each column; the order is also the order of the controls.
// Captions fit a knob's 45 px; the help texts give the full names.
const std::vector<SectionTable>& rigTable()
{
    static const std::vector<SectionTable> table {
        { "PRE-EMPHASIS EQ",
          { { "preEqHpfEnabled", "HPF", titleBar },
            { "preEqHpfFreq", "HPF Hz", 0 }, { "preEqLsFreq", "LS Hz", 0 }, { "preEqLsGain", "LS Gain", 0 },
            { "preEqP1Freq", "P1 Freq", 1 }, { "preEqP1Gain", "P1 Gain", 1 }, { "preEqP1Q", "P1 Q", 1 },
            { "preEqP2Freq", "P2 Freq", 2 }, { "preEqP2Gain", "P2 Gain", 2 }, { "preEqP2Q", "P2 Q", 2 } } },
        { "DYNAMICS",
          { { "gateEnabled", "Gate", titleBar },
            { "gateThreshold", "Thresh", 0 }, { "gateAttack", "Attack", 0 }, { "gateRelease", "Release", 0 },
            { "compEnabled", "Comp", titleBar },
            { "compMode", "Topology", 1 },
            { "compThreshold", "Thresh", 2 }, { "compRatio", "Ratio", 2 },
            { "compAttack", "Attack", 3 }, { "compRelease", "Release", 3 },
            { "compGain", "Makeup", 4 } } },
        { "PITCH & SUB-OCTAVE",
          { { "pitchEnabled", "Pitch Shift", titleBar },
            { "pitchSemitones", "Semis", 0 }, { "pitchMix", "Mix", 0 },
            { "subOctaveEnabled", "Sub-Octave", titleBar },
            { "subOctaveLevel", "-1 Oct", 1 }, { "subOctaveSub2Level", "-2 Oct", 1 },
            { "subOctaveUpperLevel", "+1 Oct", 1 }, { "subOctaveTone", "Tone", 1 } } },
        { "FILTER & FORMANT",
          { { "wahEnabled", "Wah", titleBar },
            { "wahSens", "Sens", 0 }, { "wahRes", "Res", 0 }, { "wahFreq", "Freq", 0 },
            { "wahPosition", "Routing", 1 },
            { "formantEnabled", "Formant", titleBar },
            { "formantVowel", "Vowel Target", 1 },
            { "formantSens", "Sens", 2 }, { "formantLfoRate", "Rate", 2 }, { "formantMix", "Mix", 2 } } },
        { "BOOST & FUZZ",
          { { "boostEnabled", "Boost", titleBar },
            { "boostGain", "Gain", 0 },
            { "fuzzEnabled", "Fuzz", titleBar },
            { "fuzzGain", "Gain", 1 }, { "fuzzTone", "Tone", 1 } } },
        { "DRIVE STUDIO",
          { { "driveEnabled", "Drive", titleBar },
            { "driveType", "Type", 0 },
            { "driveGain", "Gain", 1 }, { "driveTone", "Tone", 1 }, { "driveHpf", "HPF", 1 },
            { "driveMidFreq", "Mid Hz", 2 }, { "driveMidGain", "Mid dB", 2 }, { "driveMidQ", "Mid Q", 2 } } },
        { "PREAMP & TAMER",
          { { "preampBypass", "Bypass", titleBar },
            { "inputGain", "Trim", 0 }, { "masterVol", "Level", 0 },
            { "preampGain", "Gain", 0 }, { "stringGauge", "Gauge", 0 },
            { "nuclearMode", "Engine", 1 }, { "biasAmount", "Bias", 1 },
            { "clipStages", "Stages", 1 }, { "interStageLpf", "LPF", 1 },
            { "tamerDepth", "Tamer", 2 },
            { "tamerHighEnabled", "Mid Tamer", titleBar },
            { "tamerHighSens", "Sens", 2 }, { "tamerHighFreq", "Freq", 2 },
            { "tamerHighDepth", "Depth", 2 }, { "oversampleFactor", "Oversample", 2 } } },
        { "POWER AMP",
          { { "powerAmpBypass", "Bypass", titleBar },
            { "paGain", "Gain", 0 }, { "paSag", "Sag", 0 }, { "paSagAttack", "Attack", 0 },
            { "paSagRelease", "Release", 0 },
            { "paPresenceFreq", "Pres Hz", 1 }, { "paPresenceGain", "Pres dB", 1 },
            { "paDepthFreq", "Dpth Hz", 1 }, { "paDepthGain", "Dpth dB", 1 } } },
        { "TONE STACK",
          { { "tsBass", "Bass", 0 }, { "tsMid", "Mid", 0 }, { "tsTreble", "Treble", 0 },
            { "tsPresence", "Pres", 0 },
            { "tsBassFreq", "Bass Hz", 1 }, { "tsMidFreq", "Mid Hz", 1 }, { "tsMidQ", "Mid Q", 1 },
            { "tsTrebleFreq", "Treb Hz", 1 } } },
        { "DEEP (RESONANCE)",
          { { "deepEnabled", "Enabled", titleBar },
            { "deepFreq", "Hz", 0 }, { "deepGain", "Gain", 0 }, { "deepQ", "Q", 0 } } },
    };
    return table;
}

/** A module switch in its card's title bar: its short text, how far left of the column's right
    edge it starts, and its width. */
struct TitleToggle
{
    const char* id;
    const char* text;
    int distance;
    int width;
};

constexpr TitleToggle titleToggles[] {
    { "preEqHpfEnabled", "HPF", 65, 45 },    { "gateEnabled", "GATE", 135, 50 },
    { "compEnabled", "COMP", 75, 50 },       { "pitchEnabled", "PITCH", 145, 50 },
    { "subOctaveEnabled", "SUB-OCT", 85, 60 }, { "wahEnabled", "WAH", 150, 50 },
    { "formantEnabled", "FORMANT", 85, 65 }, { "boostEnabled", "BOOST", 135, 55 },
    { "fuzzEnabled", "FUZZ", 75, 50 },       { "driveEnabled", "ON", 65, 45 },
    { "preampBypass", "PREAMP", 155, 60 },   { "tamerHighEnabled", "MID TAMER", 90, 65 },
    { "powerAmpBypass", "ON", 65, 45 },      { "deepEnabled", "ON", 65, 45 },
};

const TitleToggle* findTitleToggle(const juce::String& id)
{
    for (const auto& toggle : titleToggles)
        if (id == toggle.id)
            return &toggle;
    return nullptr;
}

int rowOf(const juce::String& id)
{
    for (const auto& section : rigTable())
        for (const auto& entry : section.entries)
            if (id == entry.id)
                return entry.row;
    return 0;
}

/** Each module switch with the controls that only matter while it is on. The preamp and the
    power amp are switched by bypass parameters, on while the parameter is off. A bypassed preamp
    runs none of its clip stages but keeps its input trim, level, string gauge and engine, so only
    the stages' controls rest with it; the tone stack and the tamers have no part in the bypass. */
struct Dependents
{
    const char* moduleSwitch;
    bool onWhileParameterOff;
    std::vector<const char*> controls;
};

const std::vector<Dependents>& dependencies()
{
    static const std::vector<Dependents> table {
        // The pre-EQ's switch is its low cut's alone: the shelf and both peaks always play.
        { "preEqHpfEnabled", false, { "preEqHpfFreq" } },
        { "gateEnabled", false, { "gateThreshold", "gateAttack", "gateRelease" } },
        { "compEnabled", false, { "compMode", "compThreshold", "compRatio", "compAttack", "compRelease", "compGain" } },
        { "pitchEnabled", false, { "pitchSemitones", "pitchMix" } },
        { "subOctaveEnabled", false, { "subOctaveLevel", "subOctaveSub2Level", "subOctaveUpperLevel", "subOctaveTone" } },
        { "wahEnabled", false, { "wahSens", "wahRes", "wahFreq", "wahPosition" } },
        { "formantEnabled", false, { "formantVowel", "formantSens", "formantLfoRate", "formantMix" } },
        { "boostEnabled", false, { "boostGain" } },
        { "fuzzEnabled", false, { "fuzzGain", "fuzzTone" } },
        { "driveEnabled", false,
          { "driveType", "driveGain", "driveTone", "driveHpf", "driveMidFreq", "driveMidGain", "driveMidQ" } },
        { "preampBypass", true, { "preampGain", "biasAmount", "clipStages", "interStageLpf" } },
        { "tamerHighEnabled", false, { "tamerHighSens", "tamerHighFreq", "tamerHighDepth" } },
        { "powerAmpBypass", true,
          { "paGain", "paSag", "paSagAttack", "paSagRelease", "paPresenceFreq", "paPresenceGain", "paDepthFreq",
            "paDepthGain" } },
        { "deepEnabled", false, { "deepFreq", "deepGain", "deepQ" } },
    };
    return table;
}


bool isSwitchedOn(juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue(id);
    return value != nullptr && value->load() > 0.5f;
}

// Layout constants, in pixels.
constexpr int columnTop = 5;
constexpr int inset = 15;         // from the column's edge to titles and the first control of a row
constexpr int firstRowOffset = 35; // below the card's top
constexpr int rowPitch = 70;
constexpr int knobHeight = 64;     // a row's knobs end 6 px above the next row: room for a divider
constexpr int controlGap = 8;
constexpr int cardMargin = 5;
constexpr int cardPadding = 43;    // card height beyond its rows
constexpr int cardSpacing = 15;
constexpr int titleGap = 6;        // between a card's title and the switch right of it
constexpr int dynamicsSection = 1;
constexpr size_t preampSection = 6;
constexpr int bypassNoteHeight = 14; // the preamp card's last line, under its controls
constexpr int firstSectionOfColumn[] { 0, 4, 7 };

juce::Point<int> controlSize(const ParameterControl& control, int columnWidth)
{
    if (control.comboAttachment != nullptr)
    {
        const auto& id = control.parameterId;
        if (id == "compMode" || id == "driveType")
            return { columnWidth - 2 * inset, 52 };
        if (id == "wahPosition" || id == "formantVowel")
            return { (columnWidth - 2 * inset - controlGap) / 2, 52 };
        return { 99, 52 };
    }
    if (control.buttonAttachment != nullptr)
        return { 60, 44 };
    return { 45, knobHeight };
}

int columnOf(size_t section)
{
    int column = 0;
    for (int c = 0; c < 3; ++c)
        if (static_cast<int>(section) >= firstSectionOfColumn[c])
            column = c;
    return column;
}

// The card's fine print, regenerated at every paint: the speckle is seeded by the card's position,
// so it stays put without a cached image.
void paintCard(juce::Graphics& g, juce::Rectangle<int> bounds, size_t index)
{
    const auto card = bounds.toFloat();
    const float x = card.getX(), y = card.getY(), w = card.getWidth(), h = card.getHeight();
    const juce::Colour amber(0xffffb040);

    g.setColour(juce::Colour(0xff18181b));
    g.fillRoundedRectangle(card, 4.0f);

    juce::Random speckle(static_cast<juce::int64>(x + y));
    g.setColour(juce::Colours::white.withAlpha(0.02f));
    for (int i = 0; i < 400; ++i)
    {
        const float sx = x + speckle.nextFloat() * w;
        const float sy = y + speckle.nextFloat() * h;
        g.fillRect(sx, sy, 1.0f, 1.0f);
    }

    g.setColour(juce::Colours::white.withAlpha(0.07f));
    g.fillRect(x, y, w, 1.0f);
    g.setColour(juce::Colours::black.withAlpha(0.4f));
    g.drawRoundedRectangle(x + 0.5f, y + 0.5f, juce::jmax(w - 1.0f, 0.0f), juce::jmax(h - 1.0f, 0.0f), 4.0f, 1.0f);
    g.setColour(amber.withAlpha(0.25f));
    g.drawRoundedRectangle(card, 4.0f, 0.8f);

    for (const float screwX : { x + 8.0f, x + w - 8.0f })
    {
        const auto head = juce::Rectangle<float>(4.0f, 4.0f).withCentre({ screwX, y + 17.0f });
        g.setColour(juce::Colours::black.withAlpha(0.6f));
        g.fillEllipse(head);
        g.setColour(juce::Colours::white.withAlpha(0.1f));
        g.drawEllipse(head, 0.5f);
    }

    // Lines are whole pixel rows between the controls: the title's rule right above the first row,
    // a divider in the room above the first row of a card's next group of controls (the pre-EQ's
    // two peaks, the sub-octave, the fuzz, the preamp's second row). Drawn through a row, or on
    // its edge, a line ran through the knobs or right under them.
    g.setColour(amber.withAlpha(0.15f));
    g.fillRect(x + 10.0f, y + firstRowOffset - 1.0f, juce::jmax(w - 20.0f, 0.0f), 1.0f);

    std::vector<int> dividerRows;
    if (index == 0)
        dividerRows = { 1, 2 };
    else if (index == 2 || index == 4 || index == 6)
        dividerRows = { 1 };
    g.setColour(amber.withAlpha(0.12f));
    for (const int row : dividerRows)
    {
        const float room = static_cast<float>(rowPitch - knobHeight);
        const float top = y + static_cast<float>(firstRowOffset + rowPitch * row) - room / 2.0f - 1.0f;
        g.fillRect(x + 12.0f, top, juce::jmax(w - 24.0f, 0.0f), 1.0f);
    }
}
} // namespace

RigView::RigView(juce::AudioProcessorValueTreeState& state) : parameterChanges(state.processor)
{
    for (const auto& table : rigTable())
    {
        ParameterSection section { table.title, {} };
        for (const auto& entry : table.entries)
            section.params.emplace_back(entry.id, entry.label);
        sections.push_back(std::move(section));
    }

    addSectionWidgets(*this, state, sections, sectionLabels, controls);
    // The preamp and the power amp are switched by bypass parameters; their switches still light
    // while the module sounds, as every other module switch does.
    for (const auto* bypass : { "preampBypass", "powerAmpBypass" })
        if (auto* control = findControl(bypass))
            control->lightWhileParameterOff();

    // A bypassed preamp dims only its clip stages' controls; the card says why the rest stay lit.
    bypassNote.setText("Preamp bypassed: the lit controls still act", juce::dontSendNotification);
    bypassNote.setFont(juce::Font(10.5f, juce::Font::plain));
    bypassNote.setColour(juce::Label::textColourId, juce::Colour(0xffc8c8d0));
    bypassNote.setBorderSize({});
    bypassNote.setJustificationType(juce::Justification::centredLeft);
    addChildComponent(bypassNote);

    compressorGraph = std::make_unique<CompressorGraphComponent>(state);
    addAndMakeVisible(*compressorGraph);
}

RigView::~RigView() = default;

void RigView::resized()
{
    const int columnWidth = getWidth() / 3;
    sectionBounds.clear();

    int columnY[3] { columnTop, columnTop, columnTop };
    size_t next = 0;
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const int column = columnOf(s);
        const int d = column * columnWidth;
        const int y = columnY[column];
        // The title ends where the first of the card's switches starts, so neither covers the other.
        int titleRight = d + columnWidth - inset;
        for (const auto& [id, caption] : sections[s].params)
            if (const auto* toggle = findTitleToggle(id))
                titleRight = std::min(titleRight, d + columnWidth - toggle->distance - titleGap);
        sectionLabels[s]->setBounds(d + inset, y + 5, std::max(0, titleRight - (d + inset)), 20);

        int rows = 0, nextX = d + inset, previousRow = titleBar;
        for (size_t e = 0; e < sections[s].params.size() && next < controls.size(); ++e, ++next)
        {
            auto& control = *controls[next];
            if (const auto* toggle = findTitleToggle(control.parameterId))
            {
                control.setBounds(d + columnWidth - toggle->distance, y + 8, toggle->width, 20);
                control.toggleButton.setButtonText(toggle->text);
                continue;
            }

            const int row = rowOf(control.parameterId);
            auto size = controlSize(control, columnWidth);
            const int x = row == previousRow ? nextX : d + inset;
            // A choice ending a full row (the oversampling) narrows to stay inside its card, which
            // at the narrowest page, beside the scroll bar, is narrower than the row.
            if (control.comboAttachment != nullptr)
                size.x = std::min(size.x, d + columnWidth - inset - x);
            control.setBounds(x, y + firstRowOffset + rowPitch * row, size.x, size.y);
            nextX = x + size.x + controlGap;
            previousRow = row;
            rows = std::max(rows, row + 1);
        }

        if (s == dynamicsSection)
            compressorGraph->setBounds(d + 125, y + 177, columnWidth - 140, 204);

        int height = rowPitch * rows + cardPadding;
        if (s == preampSection)
        {
            bypassNote.setBounds(d + inset, y + firstRowOffset + rowPitch * rows, columnWidth - 2 * inset,
                                 bypassNoteHeight);
            height += bypassNoteHeight;
        }
        sectionBounds.emplace_back(d + cardMargin, y, columnWidth - 2 * cardMargin, height);
        columnY[column] = y + height + cardSpacing;
    }

    contentHeight = *std::max_element(std::begin(columnY), std::end(columnY)) + 20;
    if (sections.empty())
        contentHeight = 20;
}

void RigView::paint(juce::Graphics& g)
{
    for (size_t i = 0; i < sectionBounds.size(); ++i)
        paintCard(g, sectionBounds[i], i);
}

ParameterControl* RigView::findControl(const juce::String& parameterId) const
{
    return findControlById(controls, parameterId);
}

void RigView::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    for (const auto& [moduleSwitch, onWhileParameterOff, dependents] : dependencies())
    {
        const bool on = isSwitchedOn(state, moduleSwitch) != onWhileParameterOff;
        for (const auto* id : dependents)
            if (auto* control = findControl(id))
                setControlActive(*control, on);
    }
    setControlActive(*compressorGraph, isSwitchedOn(state, "compEnabled"));
    bypassNote.setVisible(isSwitchedOn(state, "preampBypass"));

    size_t first = 0;
    for (size_t s = 0; s < sections.size() && s < sectionLabels.size(); ++s)
    {
        const auto count = sections[s].params.size();
        setCardTitleLit(*sectionLabels[s], anySettingActive(controls, first, count));
        first += count;
    }
}
} // namespace Kordo::UI
