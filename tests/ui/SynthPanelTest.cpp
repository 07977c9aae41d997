// The synth page on the real parameter set and on a small hand-made one: its controls, card grid,
// dimming rules and the whole-hertz filter knobs.
#include "support/WindowHarness.h"
#include "tests/processor/ParamsTestProcessor.h"

#include "ui/pages/SynthPanel.h"
#include "ui/shell/KnobValueText.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

using Kordo::UI::ParameterControl;
using Kordo::UI::SynthPanel;

namespace
{
// The four looks a control can have on the page. A toggle or combo is told by its attachment,
// while knob and fader share the slider and differ only in its style.
enum class Kind { toggle, combo, knob, fader };

// Works out a control's kind from how it is wired, so the tests need no kind stored on the
// control. The order matters: every control has a slider member, so its style means something only
// once the button and combo attachments are ruled out.
Kind kindOf(const ParameterControl& c)
{
    if (c.buttonAttachment != nullptr)
        return Kind::toggle;
    if (c.comboAttachment != nullptr)
        return Kind::combo;
    // Whatever is not a vertical linear slider counts as a knob, so a slider in any other style
    // would pass as one too.
    return c.slider.getSliderStyle() == juce::Slider::LinearVertical ? Kind::fader : Kind::knob;
}

// One expected control: the parameter it must carry, the caption it must show and its kind. Its
// place in the table matters as much as its fields, because the tests match entries to the page's
// controls by running index.
struct Entry
{
    const char* id;
    const char* caption;
    Kind kind;
};

// Short names that keep the table below to a few lines per card.
constexpr auto T = Kind::toggle, C = Kind::combo, K = Kind::knob, F = Kind::fader;

// What a player finds on the page, card by card, left to right.
const std::vector<std::vector<Entry>> expectedCards {
    { { "synthEnabled", "SYNTH", T }, { "synthMode", "CORE MODE", C }, { "synthChordMode", "AUTO-CHORD", C },
      { "synthTrackingRate", "TRACKING", C }, { "synthGlide", "GLIDE", K }, { "synthChaos", "SLOP", K },
      { "synthAnalogDrift", "DRIFT", K }, { "synthGateThreshold", "THRESH", K } },
    { { "synthArpEnabled", "ARP", T }, { "synthArpMode", "PATTERN", C }, { "synthArpOctave", "OCTAVES", C },
      { "synthArpSync", "SYNC", T }, { "synthArpSyncDivision", "DIVISION", C }, { "synthArpRateHz", "RATE", K },
      { "synthArpGate", "GATE", K }, { "synthArpShuffle", "SWING", K } },
    { { "synthOsc1Wave", "WAVEFORM", C }, { "synthOctave", "OCTAVE", C }, { "synthOsc1Interval", "SEMI", K },
      { "synthOsc1Detune", "FINE", K }, { "synthOsc1PWM", "PW", K } },
    { { "synthOsc2Wave", "WAVEFORM", C }, { "synthOsc2Octave", "OCTAVE", C }, { "synthOsc2Interval", "SEMI", K },
      { "synthOsc2Detune", "FINE", K }, { "synthOsc2PWM", "PW", K } },
    { { "synthSubWave", "SUB WAVE", C }, { "synthSubOctave", "SUB OCT", C }, { "synthSubHarmonic", "HARM", K },
      { "synthSubBypassFilter", "DIR OUT", T }, { "synthTransientType", "ATTACK TYPE", C },
      { "synthTransientLevel", "LEVEL", K } },
    { { "synthPolyModSource", "POLY-MOD SRC", C }, { "synthPolyModDest", "POLY-MOD DEST", C },
      { "synthPolyModAmount", "AMT", K }, { "synthOscCrossMod", "X-MOD", K },
      { "synthHardSync", "H-SYNC", T }, { "synthRingMod", "RING", K }, { "synthRingModEnvDepth", "R-ENV", K },
      { "synthFmDepth", "FM", K } },
    { { "synthFilterType", "FILT TYPE", C }, { "synthFilterSlope", "SLOPE 12/24", C },
      { "synthSemFilterMorph", "MORPH", K }, { "synthCutoff", "CUTOFF", K }, { "synthResonance", "RESO", K },
      { "synthResonanceDrive", "SAT", K }, { "synthHpfCutoff", "HPF", K } },
    { { "synthEnvDepth", "ENV DP", K }, { "synthEnvAttack", "ATTACK", K }, { "synthEnvRelease", "REL", K },
      { "synthPitchEnvDepth", "P-ENV", K }, { "synthPitchEnvTime", "P-TIME", K },
      { "synthVelocityToFilter", "V-FILT", K }, { "synthVelocityToWavefold", "V-FOLD", K },
      { "synthFollower", "DYN", K }, { "synthDrive", "DRIVE", K }, { "synthWavefold", "FOLD", K },
      { "synthBitcrush", "CRUSH", K } },
    { { "synthLfoWave", "LFO WAVE", C }, { "synthLfoRate", "RATE", K }, { "synthLfoSync", "SYNC", T },
      { "synthLfoSyncDivision", "DIV", C }, { "synthLfoDepth", "DEPTH", K }, { "synthLfoDest", "DESTINATION", C },
      { "synthLfoQuantize", "LFO QUANT", C }, { "synthLfoDelayTime", "DELAY", K },
      { "synthLfoRetrigger", "RE-TRIG", T }, { "synthVibratoRate", "VIB RT", K },
      { "synthVibratoDepth", "VIB DP", K } },
    { { "synthOsc1Level", "OSC 1", F }, { "synthOsc2Level", "OSC 2", F }, { "synthSubLevel", "SUB", F },
      { "synthNoiseLevel", "NOISE", F }, { "synthDryLevel", "DRY", F }, { "synthMix", "MIX", F },
      { "synthDryEnabled", "DRY", T }, { "synthVoicePanSpread", "SPREAD", K } },
};

// Titles by card index, parallel to expectedCards. The first test reads one for each card in that
// table, so a card added there needs a title here or the read runs past the end of the array.
const char* const cardTitles[] { "SYSTEM MASTER", "ARPEGGIATOR WORKSTATION", "OSC 1", "OSC 2", "SUB & TRANSIENT",
                                 "POLY-MOD & CROSS-MOD", "FILTER & STATE-VARIABLE MORPHING",
                                 "DYNAMIC EXPRESSION & SHAPING", "LFO MODULATION", "STUDIO MIXER & STEREO SPREAD" };

// One page over the real parameter set for the whole suite: building 77 controls per test would
// only slow the run.
struct SynthPanelTest : ::testing::Test
{
    // Runs once before the first test. The processor comes first because the page is built on its
    // parameter state and stays attached to it.
    static void SetUpTestSuite()
    {
        processor = new ParamsTestProcessor();
        page = new SynthPanel(processor->state);
    }
    static void TearDownTestSuite()
    {
        // The page goes first: its attachments must unhook from the parameters while the processor
        // that owns them still exists.
        delete page;
        delete processor;
    }
    // Runs after each test and sends the normalised default to each ranged parameter. It resets
    // values only: the shared page keeps the size the last test gave it, so tests that read bounds
    // set a size first.
    void TearDown() override
    {
        // Back to the defaults, so no test sees another's switches.
        for (auto* parameter : processor->getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter))
                ranged->setValueNotifyingHost(ranged->getDefaultValue());
    }

    // Finds a control on the shared page by parameter id. An id the page does not know throws, so
    // a misspelt name fails that test with the id in the message instead of dereferencing a null
    // pointer.
    static ParameterControl& control(const juce::String& id)
    {
        if (auto* found = page->findControl(id))
            return *found;
        throw std::runtime_error(("no control for " + id).toStdString());
    }

    /** Card index of each control, in table order. */
    static std::vector<size_t> cardOfEachControl()
    {
        std::vector<size_t> owners;
        // Appends the card's index once per entry: eight zeros, eight ones, then five twos, so
        // index 16 (synthOsc1Wave) gives card 2. The result can be indexed like page->controls
        // only because the page keeps the table's order.
        for (size_t s = 0; s < expectedCards.size(); ++s)
            owners.insert(owners.end(), expectedCards[s].size(), s);
        return owners;
    }

    // Plain pointers shared by the suite. They are null until SetUpTestSuite fills them, and
    // TearDownTestSuite is what frees them.
    static inline ParamsTestProcessor* processor = nullptr;
    static inline SynthPanel* page = nullptr;
};
} // namespace

TEST_F(SynthPanelTest, SeventySevenControlsInTableOrderWithTheirCaptionsAndKinds)
{
    // Both counts are asserted, not merely expected, because the loops below index the page's
    // controls and labels by the table's sizes and would read out of range on a shorter page.
    ASSERT_EQ(page->controls.size(), 77u);
    ASSERT_EQ(page->sectionLabels.size(), expectedCards.size());
    std::vector<size_t> cardSizes;
    // Runs on across the cards, since the page holds its controls in one flat list: card 1 starts
    // at control 8, card 2 at control 16.
    size_t next = 0;
    for (size_t s = 0; s < expectedCards.size(); ++s)
    {
        const auto& title = *page->sectionLabels[s];
        EXPECT_EQ(title.getText(), cardTitles[s]);
        EXPECT_EQ(title.findColour(juce::Label::textColourId), juce::Colour(0xffffb040));
        EXPECT_TRUE(title.getFont().isBold());
        EXPECT_FLOAT_EQ(title.getFont().getHeight(), 14.0f);
        cardSizes.push_back(expectedCards[s].size());

        for (const auto& entry : expectedCards[s])
        {
            const auto& c = *page->controls[next++];
            SCOPED_TRACE(entry.id);
            EXPECT_EQ(c.parameterId, entry.id);
            EXPECT_EQ(kindOf(c), entry.kind);
            // A toggle carries its caption on the button itself; the other kinds show it in their
            // label.
            EXPECT_EQ(entry.kind == T ? c.toggleButton.getButtonText() : c.label.getText(), entry.caption);
            // Without one of these three the control would be drawn but move no parameter.
            EXPECT_TRUE(c.sliderAttachment != nullptr || c.buttonAttachment != nullptr || c.comboAttachment != nullptr);
            EXPECT_TRUE(c.isVisible());
            EXPECT_EQ(c.getParentComponent(), page);
        }
    }
    // The layout walks the controls by these counts.
    EXPECT_EQ(cardSizes, (std::vector<size_t> { 8, 8, 5, 5, 6, 8, 7, 11, 11, 8 }));
}

TEST_F(SynthPanelTest, CardGridAndRowsAtTheEditorsStartingWidth)
{
    // A page that has never been given a size: it reports a provisional height of 800 and has no
    // card bounds until the first layout. The shared page will not do here, as another test may
    // already have sized it.
    SynthPanel fresh(processor->state);
    EXPECT_EQ(fresh.contentHeight, 800);
    EXPECT_TRUE(fresh.sectionBounds.empty());

    page->setSize(1070, 1000);
    ASSERT_EQ(page->sectionBounds.size(), 10u);
    const auto& cards = page->sectionBounds;
    // Three cards with 15 px margins and gaps: (1070 - 60) / 3 is 336 rounded down. The next card
    // then starts at 15 + 336 + 15 = 366, the third at 717.
    EXPECT_EQ(cards[2], juce::Rectangle<int>(15, 240, 336, 230)); // a = 336
    EXPECT_EQ(cards[3].getX(), 366);
    EXPECT_EQ(cards[4].getX(), 717);
    // The wider cards stand two to a row: (1070 - 45) / 2 is 512 rounded down, and the right one
    // starts at 15 + 512 + 15 = 542.
    EXPECT_EQ(cards[6], juce::Rectangle<int>(542, 480, 512, 190)); // b = 512
    EXPECT_EQ(cards[9], juce::Rectangle<int>(542, 830, 512, 250));
    // The mixer card ends at 830 + 250 = 1080, and 20 px are left below it.
    EXPECT_EQ(page->contentHeight, 1100);
    // The title band ends where the first row of controls begins.
    EXPECT_EQ(page->sectionLabels[4]->getBounds(), juce::Rectangle<int>(732, 245, 306, 30));

    // Combo widths by card index. Card 7 is absent because it holds only knobs; a combo added
    // there would make the lookup by at() throw.
    const std::map<size_t, int> comboWidths { { 0, 140 }, { 1, 140 }, { 2, 117 }, { 3, 117 }, { 4, 117 },
                                              { 5, 179 }, { 6, 179 }, { 8, 120 }, { 9, 120 } };
    const auto owners = cardOfEachControl();
    for (size_t i = 0; i < page->controls.size(); ++i)
    {
        const auto& c = *page->controls[i];
        SCOPED_TRACE(c.parameterId.toStdString());
        // Width and height packed into a point, so one comparison checks both and a failure prints
        // both.
        const auto size = c.getBounds().getBottomRight() - c.getBounds().getTopLeft();
        switch (kindOf(c))
        {
            case Kind::toggle: EXPECT_EQ(size, juce::Point<int>(60, 44)); break;
            case Kind::combo: EXPECT_EQ(size, juce::Point<int>(comboWidths.at(owners[i]), 52)); break;
            case Kind::knob: EXPECT_EQ(size, juce::Point<int>(45, 64)); break;
            case Kind::fader: EXPECT_EQ(size, juce::Point<int>(45, 180)); break;
        }
    }

    // SUB & TRANSIENT: two boxes and a knob fill the first row, the toggle opens the second.
    EXPECT_EQ(control("synthSubHarmonic").getPosition(), juce::Point<int>(982, 275));
    // The harmonic knob ends at 982 + 45 = 1027, and a 60 px toggle after it would pass the card's
    // right edge at 1053, so the toggle wraps. The second row starts at 275 + 64 + 8 = 347, below
    // the tallest control of the first.
    EXPECT_EQ(control("synthSubBypassFilter").getPosition(), juce::Point<int>(732, 347));
    // Controls follow each other with 8 px between: 732 + 60 + 8 = 800, then 800 + 117 + 8 = 925
    // for the level knob.
    EXPECT_EQ(control("synthTransientType").getPosition(), juce::Point<int>(800, 347));
    EXPECT_EQ(control("synthTransientLevel").getPosition(), juce::Point<int>(925, 347));
    // The sixth control of its card opens the second row: the first five and their gaps take it to
    // x = 460, where a 120 px box would pass the card's edge at 527.
    EXPECT_EQ(control("synthLfoDest").getPosition(), juce::Point<int>(30, 937));
    // The mixer keeps its faders, switch and spread knob on one row.
    for (size_t i = 69; i < 77; ++i)
        EXPECT_EQ(page->controls[i]->getY(), 865) << page->controls[i]->parameterId;
    // From 557, the card's left edge plus 15, six faders take 6 x 53 px and the switch 68, which
    // gives 943.
    EXPECT_EQ(control("synthVoicePanSpread").getX(), 943);
}

TEST_F(SynthPanelTest, EveryControlStaysInsideItsCardFromTheNarrowestWidthThatFits)
{
    const auto owners = cardOfEachControl();
    // 957 is the narrowest width at which the mixer still fits on one row, and 1070 is the
    // editor's starting width.
    for (const int width : { 957, 970, 1070, 1970 })
    {
        SCOPED_TRACE("width " + std::to_string(width));
        page->setSize(width, 1000);
        // Width changes the cards' widths but not their heights, so the page's height stays the
        // same throughout.
        EXPECT_EQ(page->contentHeight, 1100);
        for (size_t i = 0; i < page->controls.size(); ++i)
        {
            const auto& c = *page->controls[i];
            EXPECT_TRUE(page->sectionBounds[owners[i]].contains(c.getBounds())) << c.parameterId;
            for (size_t j = i + 1; j < page->controls.size(); ++j)
                EXPECT_FALSE(c.getBounds().intersects(page->controls[j]->getBounds()))
                    << c.parameterId << " overlaps " << page->controls[j]->parameterId;
        }
        // Written as s + 1 < size because size() - 1 is unsigned and would wrap to a huge number
        // if there were no cards.
        for (size_t s = 0; s + 1 < page->sectionBounds.size(); ++s)
            for (size_t t = s + 1; t < page->sectionBounds.size(); ++t)
                EXPECT_FALSE(page->sectionBounds[s].intersects(page->sectionBounds[t])) << s << " and " << t;
    }

    // One pixel narrower, the mixer's spread knob wraps below its card (as the grid is fixed).
    page->setSize(956, 1000);
    // The knob's right edge lies 15 + 386 + 45 = 446 px into the card, which is 456 px wide at 957
    // but 455 at 956. Wrapped below the 180 px faders it starts at 865 + 180 + 8 = 1053 and ends
    // at 1117, past the card's bottom at 1080.
    EXPECT_FALSE(page->sectionBounds[9].contains(control("synthVoicePanSpread").getBounds()));
}

TEST_F(SynthPanelTest, DimsWhatHasNoEffectWithTheCurrentSwitches)
{
    // From a baseline with the synth on, the cases change a few values and name every control
    // that must then be dimmed; all others must be active.
    const std::map<juce::String, float> baseline { { "synthEnabled", 1 },   { "synthOsc1Wave", 1 },
                                                   { "synthOsc2Wave", 2 },  { "synthLfoSync", 0 },
                                                   { "synthArpEnabled", 1 }, { "synthArpSync", 1 },
                                                   { "synthPolyModSource", 1 }, { "synthDryEnabled", 1 } };
    // Built from the table, so a control added there is covered at once. The master switch is left
    // out because it has to stay usable for the synth to be turned on again.
    const std::set<juce::String> everythingButTheMasterSwitch = [] {
        std::set<juce::String> ids;
        for (const auto& card : expectedCards)
            for (const auto& entry : card)
                if (juce::String(entry.id) != "synthEnabled")
                    ids.insert(entry.id);
        return ids;
    }();
    // The changes are laid over the baseline, and the dimmed set is the complete answer for the
    // case: a control missing from it must be active, so both too much and too little dimming
    // fail.
    struct Case
    {
        const char* what;
        std::map<juce::String, float> changes;
        std::set<juce::String> dimmed;
    };
    // Everything the arpeggiator's switch governs. The switch itself, synthArpEnabled, is not
    // among them, as it must stay active while the arp is off.
    const std::set<juce::String> arpControls { "synthArpMode", "synthArpOctave", "synthArpSync", "synthArpSyncDivision",
                                               "synthArpRateHz", "synthArpGate", "synthArpShuffle" };
    // The baseline already dims two controls: the LFO runs free, so its division has no effect,
    // and the arp is synced, so its rate in hertz has none. Most cases therefore list those two
    // again. The two arp-off cases expect the same set, which shows that the arp switch outranks
    // its sync.
    const Case cases[] {
        { "baseline", {}, { "synthLfoSyncDivision", "synthArpRateHz" } },
        { "synth off, every other switch on",
          { { "synthEnabled", 0 }, { "synthLfoSync", 1 }, { "synthArpSync", 0 }, { "synthPolyModSource", 3 } },
          everythingButTheMasterSwitch },
        { "saw and triangle", { { "synthOsc1Wave", 0 }, { "synthOsc2Wave", 3 } },
          { "synthOsc1PWM", "synthOsc2PWM", "synthLfoSyncDivision", "synthArpRateHz" } },
        { "pulse and square", { { "synthOsc1Wave", 2 }, { "synthOsc2Wave", 1 } }, { "synthLfoSyncDivision", "synthArpRateHz" } },
        { "supersaw on osc 2", { { "synthOsc2Wave", 7 } }, { "synthOsc2PWM", "synthLfoSyncDivision", "synthArpRateHz" } },
        { "lfo synced", { { "synthLfoSync", 1 } }, { "synthLfoRate", "synthArpRateHz" } },
        { "arp off, synced", { { "synthArpEnabled", 0 } }, [&] { auto d = arpControls; d.insert("synthLfoSyncDivision"); return d; }() },
        { "arp off, free", { { "synthArpEnabled", 0 }, { "synthArpSync", 0 } },
          [&] { auto d = arpControls; d.insert("synthLfoSyncDivision"); return d; }() },
        { "arp on, free", { { "synthArpSync", 0 } }, { "synthLfoSyncDivision", "synthArpSyncDivision" } },
        { "poly-mod off", { { "synthPolyModSource", 0 } },
          { "synthPolyModDest", "synthPolyModAmount", "synthLfoSyncDivision", "synthArpRateHz" } },
        { "dry off", { { "synthDryEnabled", 0 } }, { "synthDryLevel", "synthLfoSyncDivision", "synthArpRateHz" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case. Writing all of it undoes the previous case's changes, which
        // works only while every id a case changes also has a baseline value; an id without one
        // would leak into the cases after it.
        auto values = baseline;
        for (const auto& [id, value] : c.changes)
            values[id] = value;
        for (const auto& [id, value] : values)
            processor->set(id, value);
        // Applies the dimming rules directly, so the checks below do not wait for an editor's
        // refresh.
        page->updateControlStates(processor->state);

        for (const auto& control : page->controls)
        {
            // The enabled state and the opacity are checked against the same answer, so a control
            // cannot look dimmed and still react, or the reverse.
            const bool dimmed = c.dimmed.count(control->parameterId) == 1;
            EXPECT_EQ(control->isEnabled(), ! dimmed) << control->parameterId;
            EXPECT_FLOAT_EQ(control->getAlpha(), dimmed ? 0.4f : 1.0f) << control->parameterId;
        }
    }
}

TEST(SynthPanelSwitches, MissingParametersCountAsOff)
{
    // Makes a parameter set with two parameters, or three with the master switch. Each processor
    // gets a layout of its own because a layout hands over ownership of its parameters.
    const auto layoutWith = [](bool withMasterSwitch)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        if (withMasterSwitch)
            layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "synthEnabled", 1 }, "On", true));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "synthOsc1PWM", 1 }, "PWM",
                                                               juce::NormalisableRange<float>(-1.0f, 1.0f), 0.0f));
        layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "synthLfoRate", 1 }, "Rate",
                                                               juce::NormalisableRange<float>(0.05f, 20.0f), 1.0f));
        return layout;
    };
    // Collects the ids of the enabled controls, checking on the way that each control's opacity
    // agrees with its state.
    const auto activeIds = [](const SynthPanel& page)
    {
        std::set<juce::String> ids;
        for (const auto& c : page.controls)
        {
            EXPECT_FLOAT_EQ(c->getAlpha(), c->isEnabled() ? 1.0f : 0.4f) << c->parameterId;
            if (c->isEnabled())
                ids.insert(c->parameterId);
        }
        return ids;
    };

    // Without the master switch the page stays dark but for the switch's own place.
    ParamsTestProcessor bare(layoutWith(false));
    // The page still makes controls for parameters the processor lacks, so the dimming rules have
    // to cope with ids that lead nowhere.
    SynthPanel dark(bare.state);
    dark.updateControlStates(bare.state);
    EXPECT_EQ(activeIds(dark), (std::set<juce::String> { "synthEnabled" }));

    // With the synth on, a missing wave dims the pulse width, a missing sync counts as free
    // running, and every missing arp, poly-mod or dry switch dims what it governs.
    ParamsTestProcessor partial(layoutWith(true));
    // Here synthOsc1PWM does exist, yet it must be dimmed: what counts is the missing wave, not
    // whether the control has a parameter of its own.
    SynthPanel page(partial.state);
    page.updateControlStates(partial.state);
    const auto active = activeIds(page);
    EXPECT_EQ(active.count("synthLfoRate"), 1u);
    for (const juce::String id : { "synthOsc1PWM", "synthOsc2PWM", "synthLfoSyncDivision", "synthArpMode",
                                   "synthArpSyncDivision", "synthArpRateHz", "synthPolyModDest", "synthDryLevel" })
        EXPECT_EQ(active.count(id), 0u) << id;
    // The thirteen are both pulse widths, the LFO division, the seven arp controls behind its
    // switch, the poly-mod destination and amount, and the dry level.
    EXPECT_EQ(active.size(), 77u - 13u);
}

TEST_F(SynthPanelTest, FilterKnobsReadWholeHertzWhileOtherKnobsKeepTheirParameterText)
{
    // One value and its two texts: what the slider's own formatter returns, and what the knob face
    // makes of that.
    struct Case
    {
        const char* id;
        double value;
        const char* text;
        const char* shown; // on the knob face, in its compact form
    };
    // The fractions of .9 show that the text is cut, not rounded: 2000.9 reads 2000, not 2001. The
    // compact form leaves 2000 as it is and turns 15000 into 15k.
    const Case cases[] { { "synthCutoff", 2000.9, "2000", "2000" },  { "synthCutoff", 15000.0, "15000", "15k" },
                         { "synthCutoff", 100.0, "100", "100" },     { "synthHpfCutoff", 1234.9, "1234", "1234" },
                         { "synthHpfCutoff", 2000.0, "2000", "2000" } };
    for (const auto& c : cases)
    {
        auto& slider = control(c.id).slider;
        // Only formats the number passed in; the slider itself does not move, so the cases cannot
        // affect each other.
        EXPECT_EQ(slider.getTextFromValue(c.value), c.text) << c.id << " at " << c.value;
        // The knob face shows the same whole number, in thousands from ten thousand up.
        EXPECT_EQ(makeKnobValueText(slider.getTextFromValue(c.value)).text, c.shown) << c.id;
    }
    // Reading text back keeps the fraction: the whole-hertz rule applies to what is shown, not to
    // what is typed.
    EXPECT_DOUBLE_EQ(control("synthCutoff").slider.getValueFromText("1234.5"), 1234.5);

    // Through the parameter, as the host moves it.
    processor->set("synthCutoff", 2000.9f);
    auto& cutoff = control("synthCutoff").slider;
    // Formats the value the slider really holds, so this also covers the way from the parameter
    // through the attachment to the slider.
    EXPECT_EQ(cutoff.getTextFromValue(cutoff.getValue()), "2000");

    for (const juce::String id : { "synthResonance", "synthEnvAttack", "synthLfoRate", "synthGateThreshold" })
    {
        auto& parameter = processor->parameter(id);
        auto& slider = control(id).slider;
        // The slider formats real values while the parameter's getText takes the normalised one,
        // so the same point, 0.37 of the range, is given to each in its own scale and the texts
        // must match.
        const float value = parameter.convertFrom0to1(0.37f);
        EXPECT_EQ(slider.getTextFromValue(value), parameter.getText(0.37f, 0)) << id;
    }
}

TEST_F(SynthPanelTest, MixerFadersShowTheirValueUnderTheTrack)
{
    // Lays the page out at a known size, as the faders and their text boxes have no useful bounds
    // before that.
    page->setSize(1070, 1000);
    for (const juce::String id : { "synthOsc1Level", "synthOsc2Level", "synthSubLevel", "synthNoiseLevel",
                                   "synthDryLevel", "synthMix" })
    {
        auto& fader = control(id).slider;
        EXPECT_EQ(fader.getTextBoxPosition(), juce::Slider::TextBoxBelow) << id;
        // The box only displays the level; it takes no typing.
        EXPECT_FALSE(fader.isTextBoxEditable()) << id;
        // Set through the parameter, so the text read below proves that the box follows the host's
        // value.
        processor->set(id, 0.75f);
        // The slider creates its text box itself as a child label, so it has to be searched for
        // among the fader's children.
        auto* box = varn::test::findChild<juce::Label>(fader);
        ASSERT_NE(box, nullptr) << id;
        EXPECT_EQ(box->getText(), "0.75") << id;
        EXPECT_TRUE(fader.getLocalBounds().contains(box->getBounds())) << id;
    }
}
