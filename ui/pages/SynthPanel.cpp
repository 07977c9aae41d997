/*
 * Builds the synth page from one table of ten sections, lays its 77 controls out on fixed-height
 * cards and dims those that the current settings leave without effect. The constructor creates
 * titles and controls in table order; resized() and the title refresh then step through that flat
 * list by the per-section counts, so table, counts and creation order must agree. resized() also
 * stores the card rectangles that paint() draws and sets contentHeight. updateControlStates()
 * decides the states first, applies them, and judges the card titles last.
 */
#include "ui/pages/SynthPanel.h"

#include "ui/shell/KnobValueText.h"

#include "ui/pages/ModulePageKit.h"
#include "ui/pages/ParameterSection.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Kordo::UI
{
namespace
{
// Captions fit a knob's 45 px; the help texts give the full names.
std::vector<ParameterSection> synthSections()
{
    // The order here is the order of the cards and of the controls on them. A card's position also
    // picks its rectangle in cardOf() and its combo width in controlSize(), so inserting or moving
    // a card means changing those, controlsPerSection and mixerSection as well.
    return {
        { "SYSTEM MASTER",
          { { "synthEnabled", "SYNTH" }, { "synthMode", "CORE MODE" }, { "synthChordMode", "AUTO-CHORD" },
            { "synthTrackingRate", "TRACKING" }, { "synthGlide", "GLIDE" }, { "synthChaos", "SLOP" },
            { "synthAnalogDrift", "DRIFT" }, { "synthGateThreshold", "THRESH" } } },
        { "ARPEGGIATOR WORKSTATION",
          { { "synthArpEnabled", "ARP" }, { "synthArpMode", "PATTERN" }, { "synthArpOctave", "OCTAVES" },
            { "synthArpSync", "SYNC" }, { "synthArpSyncDivision", "DIVISION" }, { "synthArpRateHz", "RATE" },
            { "synthArpGate", "GATE" }, { "synthArpShuffle", "SWING" } } },
        { "OSC 1",
          { { "synthOsc1Wave", "WAVEFORM" }, { "synthOctave", "OCTAVE" }, { "synthOsc1Interval", "SEMI" },
            { "synthOsc1Detune", "FINE" }, { "synthOsc1PWM", "PW" } } },
        { "OSC 2",
          { { "synthOsc2Wave", "WAVEFORM" }, { "synthOsc2Octave", "OCTAVE" }, { "synthOsc2Interval", "SEMI" },
            { "synthOsc2Detune", "FINE" }, { "synthOsc2PWM", "PW" } } },
        { "SUB & TRANSIENT",
          { { "synthSubWave", "SUB WAVE" }, { "synthSubOctave", "SUB OCT" }, { "synthSubHarmonic", "HARM" },
            { "synthSubBypassFilter", "DIR OUT" }, { "synthTransientType", "ATTACK TYPE" },
            { "synthTransientLevel", "LEVEL" } } },
        { "POLY-MOD & CROSS-MOD",
          { { "synthPolyModSource", "POLY-MOD SRC" }, { "synthPolyModDest", "POLY-MOD DEST" },
            { "synthPolyModAmount", "AMT" }, { "synthOscCrossMod", "X-MOD" }, { "synthHardSync", "H-SYNC" },
            { "synthRingMod", "RING" }, { "synthRingModEnvDepth", "R-ENV" }, { "synthFmDepth", "FM" } } },
        { "FILTER & STATE-VARIABLE MORPHING",
          { { "synthFilterType", "FILT TYPE" }, { "synthFilterSlope", "SLOPE 12/24" },
            { "synthSemFilterMorph", "MORPH" }, { "synthCutoff", "CUTOFF" }, { "synthResonance", "RESO" },
            { "synthResonanceDrive", "SAT" }, { "synthHpfCutoff", "HPF" } } },
        { "DYNAMIC EXPRESSION & SHAPING",
          { { "synthEnvDepth", "ENV DP" }, { "synthEnvAttack", "ATTACK" }, { "synthEnvRelease", "REL" },
            { "synthPitchEnvDepth", "P-ENV" }, { "synthPitchEnvTime", "P-TIME" },
            { "synthVelocityToFilter", "V-FILT" }, { "synthVelocityToWavefold", "V-FOLD" },
            { "synthFollower", "DYN" }, { "synthDrive", "DRIVE" }, { "synthWavefold", "FOLD" },
            { "synthBitcrush", "CRUSH" } } },
        { "LFO MODULATION",
          { { "synthLfoWave", "LFO WAVE" }, { "synthLfoRate", "RATE" }, { "synthLfoSync", "SYNC" },
            { "synthLfoSyncDivision", "DIV" }, { "synthLfoDepth", "DEPTH" }, { "synthLfoDest", "DESTINATION" },
            { "synthLfoQuantize", "LFO QUANT" }, { "synthLfoDelayTime", "DELAY" }, { "synthLfoRetrigger", "RE-TRIG" },
            { "synthVibratoRate", "VIB RT" }, { "synthVibratoDepth", "VIB DP" } } },
        { "STUDIO MIXER & STEREO SPREAD",
          { { "synthOsc1Level", "OSC 1" }, { "synthOsc2Level", "OSC 2" }, { "synthSubLevel", "SUB" },
            { "synthNoiseLevel", "NOISE" }, { "synthDryLevel", "DRY" }, { "synthMix", "MIX" },
            { "synthDryEnabled", "DRY" }, { "synthVoicePanSpread", "SPREAD" } } },
    };
}

// The layout walks the controls with these counts instead of searching the table, so they must
// match the table above section by section.
constexpr std::array<size_t, 10> controlsPerSection { 8, 8, 5, 5, 6, 8, 7, 11, 11, 8 };
// Index of the last card, the one place where level controls become vertical faders.
constexpr size_t mixerSection = 9;

// Matches the mixer's five levels and its mix. "synthTransientLevel" on the sub card ends in
// "Level" too, so the caller must also check the section, or that knob would turn into a fader.
bool isMixerFader(const juce::String& id) { return id.endsWith("Level") || id == "synthMix"; }

constexpr int faderWidth = 41;       // a 45 px control less the control's inset
constexpr int faderValueHeight = 16;

// The filter knobs read whole hertz: "2000" says more on a small knob face than "2.0 kHz".
void showWholeNumbers(juce::Slider& slider)
{
    // The cast drops the fraction instead of rounding: 1999.9 reads "1999".
    slider.textFromValueFunction = [](double value) { return juce::String(static_cast<juce::int64>(value)); };
    // Reads the leading number and ignores what follows, so "2000 Hz" gives 2000.
    slider.valueFromTextFunction = [](const juce::String& text) { return text.getDoubleValue(); };
}

// A fader shows its value under its track, in the compact form the knobs print on their faces.
void showValueBelow(juce::Slider& fader)
{
    // Copied before the slider's function is replaced, because the new one wraps the old; calling
    // through the slider instead would make it call itself without end. With no function
    // installed, the value is printed with two decimals.
    auto parameterText = fader.textFromValueFunction;
    fader.textFromValueFunction = [parameterText](double value) {
        return makeKnobValueText(parameterText ? parameterText(value) : juce::String(value, 2)).text;
    };
    // The box is read-only: it shows the value but takes no typing.
    fader.setTextBoxStyle(juce::Slider::TextBoxBelow, true, faderWidth, faderValueHeight);
    fader.updateText();
}

// Layout constants, in pixels.
constexpr int margin = 15;
constexpr int cardGap = 15;
constexpr int titleHeight = 35;  // the title band, ruled off below
constexpr int titleLabelHeight = titleHeight - 5; // ends where the first row of controls starts
constexpr int rightPadding = 10; // a row wraps before it comes this close to the card's right edge
constexpr int controlGap = 8;

// Only x positions and widths follow the page width; tops and heights are fixed. At width 960, a
// is 300, b is 457 (the half pixel is dropped) and full is 930. The three cards of the oscillator
// row then start at 15, 330 and 645, and the last ends at 945, one margin from the edge.
juce::Rectangle<int> cardOf(size_t section, int width)
{
    // The 60 is four margins around three cards; the 45 below is three margins around two.
    const int a = (width - 60) / 3;
    const int b = (width - 45) / 2;
    const int full = width - 2 * margin;
    switch (section)
    {
        case 0: return { margin, 5, full, 115 };
        case 1: return { margin, 125, full, 105 };
        case 2: return { margin, 240, a, 230 };
        case 3: return { a + 2 * margin, 240, a, 230 };
        case 4: return { 2 * a + 3 * margin, 240, a, 230 };
        case 5: return { margin, 480, b, 190 };
        case 6: return { b + 2 * margin, 480, b, 190 };
        case 7: return { margin, 680, full, 140 };
        case 8: return { margin, 830, b, 250 };
        default: return { b + 2 * margin, 830, b, 250 };
    }
}

// The attachment decides first, then the slider style: a vertical slider is taken for a fader, so
// the constructor must set that style before the first layout. The card width matters only for
// combos in sections 2 to 7; on a 457 px card, 0.35 of it gives 159.
juce::Point<int> controlSize(const ParameterControl& control, size_t section, int cardWidth)
{
    if (control.buttonAttachment != nullptr)
        return { 60, 44 };
    if (control.comboAttachment != nullptr)
    {
        if (section <= 1)
            return { 140, 52 };
        if (section >= 8)
            return { 120, 52 };
        return { static_cast<int>(0.35f * static_cast<float>(cardWidth)), 52 };
    }
    if (control.slider.getSliderStyle() == juce::Slider::LinearVertical)
        return { 45, 180 };
    return { 45, 64 };
}

// An id without a parameter reads as 0, so isOn() answers off and choiceIndex() the first choice,
// with no null dereference.
float rawValue(juce::AudioProcessorValueTreeState& state, const char* id)
{
    const auto* value = state.getRawParameterValue(id);
    return value != nullptr ? value->load() : 0.0f;
}

bool isOn(juce::AudioProcessorValueTreeState& state, const char* id) { return rawValue(state, id) > 0.5f; }
// A choice parameter's raw value is its index held as a float, not a 0 to 1 position, so a cast is
// enough.
int choiceIndex(juce::AudioProcessorValueTreeState& state, const char* id)
{
    return static_cast<int>(rawValue(state, id));
}
} // namespace

SynthPanel::SynthPanel(juce::AudioProcessorValueTreeState& state) : parameterChanges(state.processor)
{
    const auto sections = synthSections();
    for (size_t s = 0; s < sections.size(); ++s)
    {
        const auto& section = sections[s];
        // Checked in debug builds only. A wrong count would shift the controls of the following
        // cards, because the layout counts through one flat list.
        jassert(section.params.size() == controlsPerSection[s]);

        auto label = makeSectionTitle(section.title);
        addAndMakeVisible(*label);
        sectionLabels.push_back(std::move(label));

        for (const auto& [id, caption] : section.params)
        {
            auto control = std::make_unique<ParameterControl>(state, id, caption);
            if (s == mixerSection && isMixerFader(id))
            {
                control->slider.setSliderStyle(juce::Slider::LinearVertical);
                showValueBelow(control->slider);
            }
            if (id == "synthCutoff" || id == "synthHpfCutoff")
                showWholeNumbers(control->slider);
            addAndMakeVisible(*control);
            controls.push_back(std::move(control));
        }
    }
}

SynthPanel::~SynthPanel() = default;

// Flows each card's controls from left to right and wraps them like text. On a 300 px card at x
// 15, `left` is 30 and `wrapAt` 305, so 45 px knobs start at 30, 83, 136, 189 and 242; a sixth at
// 295 would end at 340 and therefore opens a new row. Extra rows do not stretch the card.
void SynthPanel::resized()
{
    sectionBounds.clear();
    // Runs on across the cards without a reset, so each card starts at the control where the one
    // before it stopped.
    size_t next = 0;
    for (size_t s = 0; s < controlsPerSection.size(); ++s)
    {
        const auto card = cardOf(s, getWidth());
        sectionBounds.push_back(card);
        if (s < sectionLabels.size())
            sectionLabels[s]->setBounds(card.getX() + margin, card.getY() + 5, card.getWidth() - 2 * margin,
                                        titleLabelHeight);

        const int left = card.getX() + margin;
        const int wrapAt = card.getRight() - rightPadding;
        int x = left, y = card.getY() + titleHeight, rowHeight = 0;
        for (size_t i = 0; i < controlsPerSection[s] && next < controls.size(); ++i, ++next)
        {
            auto& control = *controls[next];
            const auto size = controlSize(control, s, card.getWidth());
            // An empty row keeps even a control too wide for the card, rather than opening
            // another empty row above it.
            if (x + size.x > wrapAt && x > left)
            {
                // The step follows the tallest control of the finished row: 44 px switches beside
                // 64 px knobs move the next row down by 72.
                y += rowHeight + controlGap;
                x = left;
                rowHeight = 0;
            }
            control.setBounds(x, y, size.x, size.y);
            x += size.x + controlGap;
            rowHeight = std::max(rowHeight, size.y);
        }
    }

    // The lowest cards end at 830 + 250 = 1080, which makes the page 1100 px high at whatever
    // width.
    int bottom = 0;
    for (const auto& card : sectionBounds)
        bottom = std::max(bottom, card.getBottom());
    contentHeight = bottom + 20;
}

// Draws from the rectangles stored by resized(), so no card appears before the first layout.
void SynthPanel::paint(juce::Graphics& g)
{
    for (const auto& card : sectionBounds)
        paintSectionBox(g, card, 0.6f, 0.3f, static_cast<float>(titleHeight));
}

ParameterControl* SynthPanel::findControl(const juce::String& parameterId) const
{
    return findControlById(controls, parameterId);
}

void SynthPanel::updateControlStates(juce::AudioProcessorValueTreeState& state)
{
    if (! noteControlStateRefresh(parameterChanges.takeChange()))
        return;
    decideControlStates(state);
    // Has to come before the titles are judged, since anySettingActive() is given the controls
    // themselves.
    activeStates.apply();

    // A card reads as off while nothing on it acts: all of them with the synth off.
    size_t first = 0;
    for (size_t s = 0; s < controlsPerSection.size() && s < sectionLabels.size(); ++s)
    {
        setCardTitleLit(*sectionLabels[s], anySettingActive(controls, first, controlsPerSection[s]));
        // Moves to the next card's first control: 0, 8, 16, 21 and so on.
        first += controlsPerSection[s];
    }
}

// Starts with everything active and then lets single rules override that, so the order of the
// calls matters and a control that no rule names stays active while the synth is on.
void SynthPanel::decideControlStates(juce::AudioProcessorValueTreeState& state)
{
    const auto setActive = [this](ParameterControl* control, bool active) { activeStates.set(control, active); };

    if (! isOn(state, "synthEnabled"))
    {
        // The main switch stays active so that the synth can be turned on again. The return below
        // keeps the later rules from lighting single controls while it is off.
        for (const auto& control : controls)
            setActive(control.get(), control->parameterId == "synthEnabled");
        return;
    }

    for (const auto& control : controls)
        setActive(control.get(), true);

    const auto pulseWave = [&](const char* waveId)
    {
        const int wave = choiceIndex(state, waveId);
        return wave == 1 || wave == 2; // "Square" or "Pulse": the waves whose width can change
    };
    setActive(findControl("synthOsc1PWM"), pulseWave("synthOsc1Wave"));
    setActive(findControl("synthOsc2PWM"), pulseWave("synthOsc2Wave"));

    // Exactly one of the pair is active: the division with sync on, the free rate with it off.
    const bool lfoSync = isOn(state, "synthLfoSync");
    setActive(findControl("synthLfoRate"), ! lfoSync);
    setActive(findControl("synthLfoSyncDivision"), lfoSync);

    // With the arpeggiator off, neither its division nor its rate is active; with it on, sync
    // picks one of them. The sync switch itself also rests with the arpeggiator.
    const bool arp = isOn(state, "synthArpEnabled");
    const bool arpSync = isOn(state, "synthArpSync");
    for (const auto* id : { "synthArpMode", "synthArpOctave", "synthArpSync", "synthArpGate", "synthArpShuffle" })
        setActive(findControl(id), arp);
    setActive(findControl("synthArpSyncDivision"), arp && arpSync);
    setActive(findControl("synthArpRateHz"), arp && ! arpSync);

    const bool polyMod = choiceIndex(state, "synthPolyModSource") > 0; // above "Off"
    setActive(findControl("synthPolyModDest"), polyMod);
    setActive(findControl("synthPolyModAmount"), polyMod);

    // Only the level follows the dry switch. The switch keeps the active state it got above, so
    // the dry signal can be turned back on.
    setActive(findControl("synthDryLevel"), isOn(state, "synthDryEnabled"));
}
} // namespace Kordo::UI
