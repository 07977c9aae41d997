/*
 * Checks the parameter layout as a host sees it, through a fresh ParamsTestProcessor for each
 * test. It pins the number, order and IDs of the parameters, then their names, ranges, defaults,
 * choice lists and texts. Other tests tie the layout to the tables it must agree with: the cabinet
 * catalogue, the modulation destinations and the IDs excluded from presets. Parameters are reached
 * by position through getParameters or by ID through the processor and its state, and values are
 * either normalised from 0 to 1 or in the parameter's own units, so each check has to use the
 * right form.
 */
#include "ParamsTestProcessor.h"

#include "dsp/amp/FactoryCabinetCatalogue.h"
#include "processor/ModulationDestinations.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace
{
// The parameter must carry an ID, because the cast result is used at once without a null check.
// The order test asserts this same cast for the whole list before it calls this helper.
juce::String idOf(juce::AudioProcessorParameter* p)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*>(p)->paramID;
}

// GoogleTest builds a new fixture for each test, so values moved in one test do not reach the
// next.
class ParamsParameterLayout : public ::testing::Test
{
protected:
    std::unique_ptr<ParamsTestProcessor> processor = std::make_unique<ParamsTestProcessor>();

    // Gives null when the parameter exists but is not a choice, which lets a test assert the kind
    // and the lookup together.
    juce::AudioParameterChoice* choice(const juce::String& id)
    {
        return dynamic_cast<juce::AudioParameterChoice*>(&processor->parameter(id));
    }
};
} // namespace

TEST_F(ParamsParameterLayout, HostSees368DistinctIdsInTableOrderWithVersionHintOne)
{
    const auto& params = processor->getParameters();
    // A fatal assertion, because the fixed positions used below, up to 367, would otherwise read
    // past the end of a shorter list.
    ASSERT_EQ(params.size(), 368);

    std::set<juce::String> ids;
    for (auto* p : params)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p);
        ASSERT_NE(withId, nullptr);
        EXPECT_EQ(withId->getVersionHint(), 1) << withId->paramID;
        ids.insert(withId->paramID);
    }
    // A repeated ID would be stored once and leave the set smaller than the list.
    EXPECT_EQ(ids.size(), 368u);

    // The first parameter of every group, plus a few inside groups whose order is easy to get wrong.
    struct Anchor { int index; const char* id; };
    // These positions count from zero. Adding a parameter shifts every anchor after it, so a
    // failure that starts at one anchor points to the group just before it.
    const Anchor anchors[] = {
        { 0, "masterInputGain" }, { 8, "oversampleFactor" }, { 9, "gateEnabled" }, { 13, "srcProfile" },
        { 37, "compEnabled" }, { 44, "subOctaveEnabled" }, { 49, "formantEnabled" }, { 54, "tamerHighEnabled" },
        { 58, "microPitchEnabled" }, { 62, "boostEnabled" }, { 75, "chorusEnabled" }, { 99, "modPosition" },
        { 105, "pitchEnabled" }, { 109, "preEqHpfEnabled" }, { 136, "postEqEnabled" }, { 147, "paGain" },
        { 155, "delayEnabled" }, { 185, "reverbEnabled" }, { 190, "reverbShimmer" }, { 213, "cabTilt" },
        { 234, "cabType" }, { 235, "masterVol" }, { 247, "synthEnabled" }, { 273, "synthPolyMode" },
        { 326, "synthSubHarmonic" }, { 327, "aiTemperature" }, { 328, "modLfo1Rate" }, { 343, "modAdsrThreshold" },
    };
    for (const auto& anchor : anchors)
        EXPECT_EQ(idOf(params[anchor.index]), anchor.id) << "at " << anchor.index;

    // The 24 slot parameters come last, slot by slot.
    int index = 344;
    // Each slot takes three positions in the order source, destination, depth. Slot 3's depth is
    // at 344 + 2 * 3 + 2 = 352, and slot 8's depth ends the list at 367.
    for (int slot = 1; slot <= 8; ++slot)
        for (const char* suffix : { "Source", "Dest", "Depth" })
            EXPECT_EQ(idOf(params[index++]), "modSlot" + juce::String(slot) + suffix);
}

TEST_F(ParamsParameterLayout, KindsRangesDefaultsAndNames)
{
    enum class Kind { floatKind, boolKind, intKind };
    struct Row { const char* id; const char* name; Kind kind; float min, max, def; };
    // Minimum, maximum and default are in the parameter's own units, not normalised. Switches are
    // listed as 0 to 1, so one row type serves all three kinds.
    const Row rows[] = {
        { "masterInputGain", "Master Input", Kind::floatKind, -18.0f, 18.0f, 0.0f },
        { "standaloneBpm", "Standalone BPM", Kind::floatKind, 20.0f, 300.0f, 120.0f },
        { "powerAmpBypass", "PowerAmp Bypass", Kind::boolKind, 0.0f, 1.0f, 0.0f },
        { "gateEnabled", "Gate Enabled", Kind::boolKind, 0.0f, 1.0f, 1.0f },
        { "gateThreshold", "Gate Thresh (dB)", Kind::floatKind, -100.0f, 0.0f, -60.0f },
        { "acousticNotchFreq", "Notch Filter Freq", Kind::floatKind, 60.0f, 400.0f, 98.0f },
        { "subOctaveLevel", "Sub -1 Octave", Kind::floatKind, 0.0f, 1.0f, 0.7f },
        { "driveMidGain", "Drive Mid Gain (dB)", Kind::floatKind, -12.0f, 24.0f, 6.0f },
        { "flangerFeedback", "Flanger Feedback", Kind::floatKind, 0.0f, 0.95f, 0.3f },
        { "pitchSemitones", "Pitch Semitones", Kind::intKind, -24.0f, 24.0f, 0.0f },
        { "clipStages", "Clip Stages", Kind::intKind, 1.0f, 8.0f, 3.0f },
        { "synthOsc1Interval", "Osc 1 Interval", Kind::intKind, 0.0f, 12.0f, 0.0f },
        { "synthOsc2Interval", "Osc 2 Interval", Kind::intKind, 0.0f, 12.0f, 0.0f },
        { "delay2Time", "Delay 2 Time (ms)", Kind::floatKind, 1.0f, 2000.0f, 375.0f },
        { "delayCrystalOffset", "Crystal Stagger", Kind::boolKind, 0.0f, 1.0f, 1.0f },
        { "reverbPreDelay", "Pre-Delay (ms)", Kind::floatKind, 0.0f, 200.0f, 0.0f },
        { "micAPan", "Mic A Pan", Kind::floatKind, -1.0f, 1.0f, -0.2f },
        { "outGain", "Master Out (dB)", Kind::floatKind, -24.0f, 12.0f, 0.0f },
        { "synthCutoff", "Synth Cutoff (Hz)", Kind::floatKind, 100.0f, 15000.0f, 2000.0f },
        { "synthArpSync", "Arp Tempo Sync", Kind::boolKind, 0.0f, 1.0f, 1.0f },
        { "synthArpShuffle", "Arp Swing Shuffle", Kind::floatKind, 0.0f, 0.75f, 0.0f },
        { "synthVelocityToFilter", "Velocity -> Cutoff", Kind::floatKind, 0.0f, 1.0f, 0.0f },
        { "synthSemFilterMorph", "SVF Morph (LP-Notch-HP)", Kind::floatKind, 0.0f, 1.0f, 0.0f },
        { "aiTemperature", "AI Randomness", Kind::floatKind, 0.0f, 1.0f, 0.0f },
        { "modAdsrThreshold", "Mod ADSR Threshold (dB)", Kind::floatKind, -100.0f, 0.0f, -36.0f },
        { "modSlot3Depth", "Mod Slot 3 Depth", Kind::floatKind, -1.0f, 1.0f, 0.0f },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto& p = processor->parameter(row.id);
        // The 100 is the longest name length accepted, large enough that none of these names is
        // cut.
        EXPECT_EQ(p.getName(100), row.name);

        const auto& range = p.getNormalisableRange();
        EXPECT_FLOAT_EQ(range.start, row.min);
        EXPECT_FLOAT_EQ(range.end, row.max);
        // The raw value is in real units, but it has passed through the normalised form and the
        // 0.01 grid. A default such as -0.2 may therefore come back with a small rounding error,
        // hence the tolerance.
        EXPECT_NEAR(*processor->state.getRawParameterValue(row.id), row.def, 1.0e-5f);

        switch (row.kind)
        {
            case Kind::floatKind:
                ASSERT_NE(dynamic_cast<juce::AudioParameterFloat*>(&p), nullptr);
                // A skew of 1 makes the mapping linear, so the normalised middle is the middle of
                // the range. The label stays empty because units, where given, are part of the
                // name, as in "Delay 2 Time (ms)".
                EXPECT_FLOAT_EQ(range.interval, 0.01f);
                EXPECT_FLOAT_EQ(range.skew, 1.0f);
                EXPECT_TRUE(p.getLabel().isEmpty());
                break;
            case Kind::boolKind: EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(&p), nullptr); break;
            case Kind::intKind: EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(&p), nullptr); break;
        }
    }

    EXPECT_EQ(processor->parameter("modSlot8Source").getName(100), "Mod Slot 8 Source");
    EXPECT_EQ(processor->parameter("modSlot8Dest").getName(100), "Mod Slot 8 Destination");
}

TEST_F(ParamsParameterLayout, ChoiceListsAndDefaultIndices)
{
    struct Row { const char* id; int numChoices; int defaultIndex; const char* defaultLabel; };
    // Default indices count from zero, so oversampleFactor starts on its third choice, "4x".
    // Checking the label beside the index catches a list that was reordered without changing its
    // length.
    const Row rows[] = {
        { "oversampleFactor", 4, 2, "4x" },
        { "targetProfile", 8, 4, "Strat" },
        { "srcProfile", 8, 0, "Humbucker" },
        { "reverbType", 7, 1, "Plate" },
        { "reverb2Type", 7, 2, "Room" },
        { "delay2SyncDivision", 14, 8, "1/8 D" },
        { "reverbPreDelaySyncDivision", 14, 10, "1/16" },
        { "micBType", 6, 2, "R-121" },
        { "modPosition", 2, 1, "Post-Amp" },
        { "wahPosition", 2, 0, "Pre-Amp" },
        { "synthSubWave", 9, 4, "Sine" },
        { "synthOctave", 3, 1, "0" },
        { "synthTrackingRate", 4, 1, "Balanced" },
        { "synthPolyMode", 2, 1, "Poly (Chords)" },
        { "synthChordMode", 8, 0, "Off (Single Note)" },
        { "synthFilterSlope", 2, 1, "24dB (4-Pole Ladder)" },
        { "modLfo2Wave", 6, 0, "Sine" },
        { "modSlot5Source", 5, 0, "None" },
        { "cabType", 32, 1, "Stadium Base" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto* p = choice(row.id);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->choices.size(), row.numChoices);
        EXPECT_EQ(p->getIndex(), row.defaultIndex);
        // The text comes from the current value, so it shows that the index and the list entry
        // belong together.
        EXPECT_EQ(p->getCurrentValueAsText(), row.defaultLabel);
    }

    EXPECT_EQ(choice("synthChordMode")->choices[7], "Octave Stack (1-8-15)");
    EXPECT_EQ(choice("modSlot1Source")->choices[4], "ADSR Env");
    EXPECT_EQ(choice("delayType")->choices[7], "Multi-Tap");
}

TEST_F(ParamsParameterLayout, CabinetChoicesWrapTheCatalogue)
{
    const auto catalogue = getFactoryCabinetCatalogue();
    // A reference into the parameter itself, valid for the whole test because the fixture keeps
    // the processor alive.
    const auto& choices = choice("cabType")->choices;
    ASSERT_EQ(choices.size(), 32);
    EXPECT_EQ(choices[0], "Bypass");
    // "Bypass" takes index 0 and pushes each cabinet up by one: catalogue entry 0 is choice 1 and
    // entry 29 is choice 30. That leaves 31 for "Custom...", so a longer catalogue would move that
    // choice too.
    for (size_t i = 0; i < catalogue.size(); ++i)
        EXPECT_EQ(choices[(int) i + 1], catalogue[i].name);
    EXPECT_EQ(choices[31], "Custom...");
    EXPECT_EQ(varn::buildCabinetChoices(), choices);
}

TEST_F(ParamsParameterLayout, EverySlotDestinationOffersTheWholeDestinationTable)
{
    const auto labels = varn::getModulationDestinationLabels();
    for (int slot = 1; slot <= 8; ++slot)
    {
        auto* dest = choice("modSlot" + juce::String(slot) + "Dest");
        ASSERT_NE(dest, nullptr);
        EXPECT_EQ(dest->choices.size(), 177);
        EXPECT_EQ(dest->choices[0], "None");
        EXPECT_EQ(dest->choices[176], "AI Temperature");
        // The lists must match in full, since a slot's chosen index is used as an index into the
        // destination table. A choice missing from the middle would make later choices name the
        // wrong destination.
        EXPECT_EQ(dest->choices, labels);
        EXPECT_EQ(dest->getIndex(), 0);
    }
}

TEST_F(ParamsParameterLayout, DestinationsNameLayoutParametersOfTheMatchingKind)
{
    const auto& table = varn::getModulationDestinations();
    for (int index = 1; index < varn::numModulationDestinations; ++index)
    {
        const auto& d = table[(size_t) index];
        SCOPED_TRACE(d.parameterId);
        // Looked up through the state, which returns null for an unknown ID, so the one
        // destination without a parameter can be tested for.
        auto* p = processor->state.getParameter(d.parameterId);

        if (juce::String(d.parameterId) == "paCrossover")
        {
            EXPECT_EQ(p, nullptr); // a snapshot field only the matrix moves
            continue;
        }

        ASSERT_NE(p, nullptr);
        using Rule = varn::ModulationDestination::Rule;
        // The last branch is for Rule::noEffect, whose two destinations, delayCrystalOffset and
        // delay2CrystalOffset, are switches. An entry with Rule::none would land there too, but
        // the destination tests rule that out from index 1 on.
        if (d.rule == Rule::continuous)
            EXPECT_NE(dynamic_cast<juce::AudioParameterFloat*>(p), nullptr);
        else if (d.rule == Rule::wholeNumbers)
            EXPECT_NE(dynamic_cast<juce::AudioParameterInt*>(p), nullptr);
        else
            EXPECT_NE(dynamic_cast<juce::AudioParameterBool*>(p), nullptr);
    }
}

TEST_F(ParamsParameterLayout, FloatsSnapToHundredthsFromTheirMinimum)
{
    struct Row { const char* id; float min; };
    const Row rows[] = { { "gateAttack", 0.01f }, { "standaloneBpm", 20.0f }, { "flangerRate", 0.05f } };

    // A fixed seed gives the same values on each run, so a failure can be repeated.
    juce::Random random(1234);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.id);
        auto& p = processor->parameter(row.id);
        for (int i = 0; i < 50; ++i)
        {
            // Takes a normalised value, so the random number covers the parameter's range whatever
            // its units.
            p.setValueNotifyingHost(random.nextFloat());
            const float raw = *processor->state.getRawParameterValue(row.id);
            // Counts steps from the minimum, which must come out whole: a flangerRate of 0.07 is
            // (0.07 - 0.05) / 0.01 = 2 steps. Near 300, the top of standaloneBpm, neighbouring
            // floats are about 0.00003 apart, or 0.003 of a step, so the comparison allows 0.01 of
            // a step.
            const float steps = (raw - row.min) / 0.01f;
            EXPECT_NEAR(steps, std::round(steps), 1.0e-2f) << raw;
        }
    }

    auto& gateAttack = processor->parameter("gateAttack");
    // convertFrom0to1 snaps without setting the parameter. The first position falls back to the
    // minimum of 0.01 and the second lands one step above it.
    EXPECT_NEAR(gateAttack.convertFrom0to1(0.00005f), 0.01f, 1.0e-6f);
    EXPECT_NEAR(gateAttack.convertFrom0to1(0.00015f), 0.02f, 1.0e-6f);
}

TEST_F(ParamsParameterLayout, ParameterTexts)
{
    auto& blend = processor->parameter("acousticPiezoMicBlend");
    EXPECT_EQ(blend.getName(100), "Body / Neck Blend");
    EXPECT_TRUE(blend.getLabel().isEmpty());
    EXPECT_EQ(blend.getCurrentValueAsText(), "75 %");
    EXPECT_EQ(blend.getText(0.0f, 100), "0 %");
    EXPECT_EQ(blend.getText(1.0f, 100), "100 %");
    // getText expects a normalised value, so 0.33 is converted first. The percentage is the blend
    // times 100, as the default of 0.75 shows with "75 %".
    EXPECT_EQ(blend.getText(blend.convertTo0to1(0.33f), 100), "33 %");

    // A plain float shows two decimals, in keeping with its step of 0.01.
    EXPECT_EQ(processor->parameter("gateThreshold").getCurrentValueAsText(), "-60.00");
    EXPECT_EQ(processor->parameter("compMode").getText(processor->parameter("compMode").convertTo0to1(1.0f), 100),
              "FET Studio 1176");
}

TEST(ParamsPresetExclusions, TenIdsInOrderAllInTheLayout)
{
    // Comparing string arrays covers order as well as content, so moving an ID fails just as
    // dropping one does.
    const juce::StringArray expected { "srcProfile", "cableCapacitance", "outGain", "masterPan",
                                       "masterLimiter", "masterInputGain", "inputGain", "oversampleFactor",
                                       "tunerEnabled", "aiTemperature" };
    const auto ids = varn::presetExcludedParameterIds();
    EXPECT_EQ(ids, expected);

    auto processor = std::make_unique<ParamsTestProcessor>();
    // An ID that was renamed in the layout but not in this list would give null here.
    for (const auto& id : ids)
        EXPECT_NE(processor->state.getParameter(id), nullptr) << id;
}
