/*
 * Builds the complete parameter set for an AudioProcessorValueTreeState. createParameterLayout
 * collects everything in one list, first the fixed controls section by section and then three
 * parameters for each modulation slot, and moves the list into the layout. The add helpers turn an
 * ID, a name, a range and a default into one framework parameter and append it, so the order of
 * the calls is the order of the layout. Choice parameters store an index, which ties the order of
 * several lists here to enums in the modulation code and to saved rigs.
 */
#include "processor/ParameterLayout.h"

#include "dsp/amp/FactoryCabinetCatalogue.h"
#include "processor/ModulationDestinations.h"
#include "core/SyncDivisions.h"

namespace varn
{
namespace
{
// All the add helpers, including the single-choice path, build their ID here, so every parameter
// of the layout carries the same version hint. The framework uses that hint when it orders Audio
// Unit parameters.
juce::ParameterID makeId(const juce::String& id)
{
    return { id, parameterVersionHint };
}

/** A choice with a single entry. The framework's choice parameter maps its index range to 0 .. 1
    by dividing by the range's width, which is 0 here, so hosts would see a NaN value and default;
    this one keeps the index 0 and its text with a normalised value of 0. */
class SingleChoiceParameter final : public juce::RangedAudioParameter
{
public:
    SingleChoiceParameter(const juce::ParameterID& parameterId, const juce::String& parameterName,
                          const juce::String& onlyChoice)
        : juce::RangedAudioParameter(parameterId, parameterName), choice(onlyChoice)
    {
    }

    float getValue() const override { return 0.0f; }
    // Writes from the host or a restored state are dropped: index 0 is the only state, so there is
    // nothing to keep and getValue stays at 0 whatever arrives.
    void setValue(float) override {}
    float getDefaultValue() const override { return 0.0f; }
    int getNumSteps() const override { return 1; }
    bool isDiscrete() const override { return true; }
    juce::String getText(float, int) const override { return choice; }
    float getValueForText(const juce::String&) const override { return 0.0f; }
    // The framework's own version spaces the entries by dividing by the number of steps minus one,
    // again 0 here, so the list is given directly.
    juce::StringArray getAllValueStrings() const override { return { choice }; }
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

private:
    juce::String choice;
    // The three functions convert from 0 .. 1, convert to 0 .. 1 and snap; all answer 0, so a
    // value of 0.7 from a host still reads as index 0. The bounds are 0 and 1 because a range must
    // have a width above 0. It is a member because getNormalisableRange returns a reference to it.
    juce::NormalisableRange<float> range { 0.0f, 1.0f, [](float, float, float) { return 0.0f; },
                                           [](float, float, float) { return 0.0f; },
                                           [](float, float, float) { return 0.0f; } };
};

void addChoiceParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                        const juce::StringArray& choices, int defaultIndex)
{
    // The length of the list picks the class. pitchType, with one entry, takes the first branch,
    // where defaultIndex goes unused because 0 is the only index; a second entry would move it to
    // the framework's class without a change here. The cabinet list has at least two entries even
    // with an empty catalogue and so takes the other branch.
    if (choices.size() == 1)
        params.push_back(std::make_unique<SingleChoiceParameter>(makeId(id), name, choices[0]));
    else
        params.push_back(std::make_unique<juce::AudioParameterChoice>(makeId(id), name, choices, defaultIndex));
}

// A 0 .. 1 blend shown as a whole percentage ("75 %").
void addPercentParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                         float defaultValue)
{
    // Only the displayed text changes; the parameter still holds 0 .. 1, so code reading
    // acousticPiezoMicBlend gets 0.75 where the host shows 75. Rounding rather than cutting off
    // keeps a float that sits just below a whole percentage from showing one less.
    const auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction(
        [](float value, int) { return juce::String(juce::roundToInt(value * 100.0f)) + " %"; });

    params.push_back(std::make_unique<juce::AudioParameterFloat>(
        makeId(id), name, juce::NormalisableRange<float>(0.0f, 1.0f, 0.01f), defaultValue, attributes));
}

// The choice lists several parameters share. Their order is stored in every saved rig.
juce::StringArray syncDivisions() { return getSyncDivisionChoices(); }
// Index 0 is before the amplifier and 1 after it. modPosition starts at 1 and wahPosition at 0, so
// the two share the list but not the default.
juce::StringArray routingPositions() { return { "Pre-Amp", "Post-Amp" }; }
// The shift is the index minus 1: index 0 reads as -1 and index 2 as +1. Both oscillators
// therefore pass 1, not 0, as the default for no shift.
juce::StringArray octaveSteps() { return { "-1", "0", "+1" }; }
juce::StringArray cabinetChoices() { return buildCabinetChoices(); }

// srcProfile and targetProfile both index this list, so one number names the same pickup on either
// side. They start at 0 and 4, two different entries. acousticPickupType has a list of its own,
// and its indices do not match these.
juce::StringArray pickupProfiles()
{
    return { "Humbucker", "Single Coil", "P90", "Active", "Strat", "Tele", "PAF", "Acoustic Sim" };
}

// Both delays read this one list, so a type index means the same for delayType and delay2Type. A
// new type belongs at the end: put in the middle, it would shift the later indices and a saved 5
// would no longer mean Reverse.
juce::StringArray delayTypes()
{
    return { "Digital", "Analog", "Tape", "Ping-Pong", "Crystal", "Reverse", "Lo-Fi", "Multi-Tap" };
}

juce::StringArray reverbTypes()
{
    return { "Spring", "Plate", "Room", "Hall", "Crystal (Shimmer)", "Cloud Pad", "Non-Linear" };
}

juce::StringArray microphoneTypes()
{
    return { "SM57", "MD421", "R-121", "Royer R-10", "C414", "Flat" };
}

juce::StringArray synthWaveforms()
{
    return { "Saw", "Square", "Pulse", "Triangle", "Sine", "Ramp", "DoubleSaw", "Supersaw", "Trapezoid" };
}

// The order has to match ModulationLfo::Shape, since shapeValue switches on the same numbers: 0
// sine, 3 saw down, 5 random. A label added without a case there would be selectable but give 0.
// The synthesizer's own LFO list has one saw instead of two, so from index 3 on the same number
// names another shape.
juce::StringArray modulationLfoShapes()
{
    return { "Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random S&H" };
}

// Positions equal ModulationMatrix::Source: 0 none, 1 and 2 the LFOs, 3 the envelope follower, 4
// the ADSR. modulationSlotJoins accepts 1 .. 4 only, so a further entry would leave its slot
// without effect until the matrix's enum and range test grow too.
juce::StringArray modulationSources()
{
    return { "None", "LFO 1", "LFO 2", "Envelope Follower", "ADSR Env" };
}

// Registers every parameter outside the modulation slots. In the float and integer calls the three
// numbers are minimum, maximum and default; in the choice calls the last number is a default
// index, not a value. Adding or removing a line changes the count that createParameterLayout
// checks against numParameters.
void addFixedParameters(ParameterList& params)
{
    // Global input, amplifier switches and oversampling
    addFloatParameter(params, "masterInputGain", "Master Input", -18.0f, 18.0f, 0.0f);
    // Like masterInputGain, this ID is also listed in presetExcludedParameterIds, so renaming it
    // means changing both places.
    addFloatParameter(params, "inputGain", "Input Trim", -18.0f, 18.0f, 0.0f);
    addFloatParameter(params, "standaloneBpm", "Standalone BPM", 20.0f, 300.0f, 120.0f);
    addBoolParameter(params, "ampBypass", "Amp Bypass", false);
    addBoolParameter(params, "preampBypass", "Preamp Bypass", false);
    addBoolParameter(params, "powerAmpBypass", "PowerAmp Bypass", false);
    addFloatParameter(params, "preampGain", "Preamp Gain", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "stringGauge", "String Gauge", 0.0f, 1.0f, 0.5f);
    // The stored number is the index, not the factor: the default 2 selects 4x, and 3 selects 8x.
    addChoiceParameter(params, "oversampleFactor", "Oversampling", { "1x", "2x", "4x", "8x" }, 2);

    // Noise gate
    addBoolParameter(params, "gateEnabled", "Gate Enabled", true);
    addFloatParameter(params, "gateThreshold", "Gate Thresh (dB)", -100.0f, 0.0f, -60.0f);
    // The range begins one 0.01 step above 0, so an attack of exactly 0 ms cannot be set.
    addFloatParameter(params, "gateAttack", "Gate Attack (ms)", 0.01f, 100.0f, 1.0f);
    addFloatParameter(params, "gateRelease", "Gate Release (ms)", 1.0f, 500.0f, 50.0f);

    // Pickup profiler and acoustic simulator
    addChoiceParameter(params, "srcProfile", "Source Pickup", pickupProfiles(), 0);
    addChoiceParameter(params, "targetProfile", "Target Character", pickupProfiles(), 4);
    addFloatParameter(params, "profileDepth", "Profile Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "cableCapacitance", "Cable Capacitance", 0.0f, 1.0f, 0.0f);
    addChoiceParameter(params, "acousticPickupType", "Electric Pickup Type",
                       { "Bridge Humbucker", "Neck Humbucker", "Bridge Single-Coil", "Neck Single-Coil" },
                       0);
    addFloatParameter(params, "acousticDeColoration", "Pickup De-Coloration", 0.0f, 1.0f, 0.8f);
    addFloatParameter(params, "acousticPickSnap", "Pick Attack Snap", 0.0f, 1.0f, 0.6f);
    addFloatParameter(params, "acousticBodyPump", "Helmholtz Body Pump", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "acousticWoodResonance", "Soundboard Wood Resonance", 0.0f, 1.0f, 0.7f);
    addFloatParameter(params, "acousticEq31Hz", "Acoustic EQ 31Hz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq62Hz", "Acoustic EQ 62Hz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq125Hz", "Acoustic EQ 125Hz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq250Hz", "Acoustic EQ 250Hz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq500Hz", "Acoustic EQ 500Hz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq1kHz", "Acoustic EQ 1kHz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq2kHz", "Acoustic EQ 2kHz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq4kHz", "Acoustic EQ 4kHz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq8kHz", "Acoustic EQ 8kHz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticEq16kHz", "Acoustic EQ 16kHz", -12.0f, 12.0f, 0.0f);
    addFloatParameter(params, "acousticNotchFreq", "Notch Filter Freq", 60.0f, 400.0f, 98.0f);
    addBoolParameter(params, "acousticNotchEnabled", "Anti-Feedback Notch", false);
    addBoolParameter(params, "acousticPhaseInvert", "Phase Invert", false);
    addPercentParameter(params, "acousticPiezoMicBlend", "Body / Neck Blend", 0.75f);
    addFloatParameter(params, "acousticBoostDb", "Acoustic Output Boost (dB)", -6.0f, 18.0f, 0.0f);

    // Compressor
    addBoolParameter(params, "compEnabled", "Comp Enabled", false);
    addChoiceParameter(params, "compMode", "Comp Mode",
                       { "Opto Vintage", "FET Studio 1176", "VCA Snappy SSL", "Tape Smooth" },
                       0);
    addFloatParameter(params, "compThreshold", "Comp Thresh (dB)", -60.0f, 0.0f, -20.0f);
    addFloatParameter(params, "compRatio", "Comp Ratio", 1.0f, 20.0f, 4.0f);
    addFloatParameter(params, "compAttack", "Comp Attack (ms)", 0.1f, 100.0f, 10.0f);
    addFloatParameter(params, "compRelease", "Comp Release (ms)", 1.0f, 500.0f, 100.0f);
    addFloatParameter(params, "compGain", "Comp Makeup (dB)", 0.0f, 24.0f, 0.0f);

    // Sub-octave
    addBoolParameter(params, "subOctaveEnabled", "Sub-Octave Enabled", false);
    addFloatParameter(params, "subOctaveLevel", "Sub -1 Octave", 0.0f, 1.0f, 0.7f);
    addFloatParameter(params, "subOctaveSub2Level", "Sub -2 Octave", 0.0f, 1.0f, 0.4f);
    addFloatParameter(params, "subOctaveUpperLevel", "Sub +1 Upper", 0.0f, 1.0f, 0.2f);
    addFloatParameter(params, "subOctaveTone", "Sub Tone Cutoff", 100.0f, 2500.0f, 800.0f);

    // Vocal formant filter
    addBoolParameter(params, "formantEnabled", "Formant Enabled", false);
    addChoiceParameter(params, "formantVowel", "Formant Vowel", { "A", "E", "I", "O", "U" }, 0);
    addFloatParameter(params, "formantSens", "Formant Sensitivity", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "formantLfoRate", "Formant LFO Rate (Hz)", 0.1f, 10.0f, 1.0f);
    addFloatParameter(params, "formantMix", "Formant Mix", 0.0f, 1.0f, 0.5f);

    // Resonance tamer
    addBoolParameter(params, "tamerHighEnabled", "Resonance Tamer Enabled", false);
    addFloatParameter(params, "tamerHighSens", "Tamer Sensitivity", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tamerHighFreq", "Tamer Target Freq (Hz)", 2000.0f, 5000.0f, 3500.0f);
    // The tamerHigh IDs belong to this section; tamerDepth, among the preamp parameters, is
    // another control with a 0 .. 1 range. Here the depth is in dB and starts at 0.
    addFloatParameter(params, "tamerHighDepth", "Tamer Depth (dB)", 0.0f, 18.0f, 0.0f);

    // Micro-pitch doubler
    addBoolParameter(params, "microPitchEnabled", "Micro-Pitch Enabled", false);
    // The spread cannot be brought down to 0: 1 cent is the least. For scale, 100 cents are one
    // semitone, so the default 7 is 7 % of one.
    addFloatParameter(params, "microPitchCents", "Micro-Pitch Spread (cents)", 1.0f, 15.0f, 7.0f);
    addFloatParameter(params, "microPitchDecorrelation", "Micro-Pitch Jitter", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "microPitchMix", "Micro-Pitch Mix", 0.0f, 1.0f, 0.5f);

    // Boost, fuzz and overdrive
    addBoolParameter(params, "boostEnabled", "Boost Enabled", false);
    addFloatParameter(params, "boostGain", "Boost Gain (dB)", 0.0f, 20.0f, 0.0f);
    addBoolParameter(params, "fuzzEnabled", "Fuzz Enabled", false);
    addFloatParameter(params, "fuzzGain", "Fuzz Gain", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "fuzzTone", "Fuzz Tone", 0.0f, 1.0f, 0.5f);
    addBoolParameter(params, "driveEnabled", "Drive Enabled", false);
    addChoiceParameter(params, "driveType", "Drive Type",
                       { "Standard", "Green (Screamer)", "Hard (OCD)" },
                       0);
    addFloatParameter(params, "driveGain", "Drive Gain", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "driveTone", "Drive Tone", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "driveHpf", "Drive HPF (Hz)", 100.0f, 2000.0f, 720.0f);
    addFloatParameter(params, "driveMidFreq", "Drive Mid Freq", 400.0f, 3000.0f, 1600.0f);
    addFloatParameter(params, "driveMidGain", "Drive Mid Gain (dB)", -12.0f, 24.0f, 6.0f);
    // 0.707 is about 1 / sqrt(2) and lies between two of the 0.01 steps counted from 0.1. The
    // default is passed on unrounded, while a value written later lands on a step such as 0.70 or
    // 0.71.
    addFloatParameter(params, "driveMidQ", "Drive Mid Q", 0.1f, 4.0f, 0.707f);

    // Chorus, flanger, phaser and tremolo
    addBoolParameter(params, "chorusEnabled", "Chorus Enabled", false);
    addChoiceParameter(params, "chorusType", "Chorus Type", { "Modern", "Vintage", "Dimension" }, 0);
    addFloatParameter(params, "chorusRate", "Chorus Rate (Hz)", 0.1f, 10.0f, 1.0f);
    addBoolParameter(params, "chorusSync", "Chorus Sync", false);
    // The default 4 is a position in getSyncDivisionChoices. All the tempo-synced sections use
    // that list, with defaults of 4, 8 and 10, so it needs at least eleven entries and must keep
    // its order.
    addChoiceParameter(params, "chorusSyncDivision", "Chorus Division", syncDivisions(), 4);
    addFloatParameter(params, "chorusDepth", "Chorus Depth", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "chorusMix", "Chorus Mix", 0.0f, 1.0f, 0.5f);
    addBoolParameter(params, "flangerEnabled", "Flanger Enabled", false);
    addFloatParameter(params, "flangerRate", "Flanger Rate (Hz)", 0.05f, 5.0f, 0.5f);
    addBoolParameter(params, "flangerSync", "Flanger Sync", false);
    addChoiceParameter(params, "flangerSyncDivision", "Flanger Division", syncDivisions(), 4);
    addFloatParameter(params, "flangerDepth", "Flanger Depth", 0.0f, 1.0f, 0.5f);
    // The limit of 0.95 stays below 1, the gain at which a feedback loop stops dying away. The
    // delay feedback ranges further down do include 1.0.
    addFloatParameter(params, "flangerFeedback", "Flanger Feedback", 0.0f, 0.95f, 0.3f);
    addFloatParameter(params, "flangerMix", "Flanger Mix", 0.0f, 1.0f, 0.5f);
    addBoolParameter(params, "phaserEnabled", "Phaser Enabled", false);
    addFloatParameter(params, "phaserRate", "Phaser Rate (Hz)", 0.1f, 10.0f, 1.0f);
    addBoolParameter(params, "phaserSync", "Phaser Sync", false);
    addChoiceParameter(params, "phaserSyncDivision", "Phaser Division", syncDivisions(), 4);
    addFloatParameter(params, "phaserDepth", "Phaser Depth", 0.0f, 1.0f, 0.5f);
    addBoolParameter(params, "tremoloEnabled", "Tremolo Enabled", false);
    addFloatParameter(params, "tremoloRate", "Tremolo Rate (Hz)", 0.5f, 20.0f, 5.0f);
    addBoolParameter(params, "tremoloSync", "Tremolo Sync", false);
    addChoiceParameter(params, "tremoloSyncDivision", "Tremolo Division", syncDivisions(), 4);
    addFloatParameter(params, "tremoloDepth", "Tremolo Depth", 0.0f, 1.0f, 0.5f);

    // Routing positions and wah
    addChoiceParameter(params, "modPosition", "Mod Routing", routingPositions(), 1);
    addChoiceParameter(params, "wahPosition", "Wah Routing", routingPositions(), 0);
    addBoolParameter(params, "wahEnabled", "Wah Enabled", false);
    addFloatParameter(params, "wahSens", "Wah Sensitivity", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "wahRes", "Wah Resonance", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "wahFreq", "Wah Base Freq", 100.0f, 3000.0f, 1000.0f);

    // Pitch shifter
    addBoolParameter(params, "pitchEnabled", "Pitch Enabled", false);
    // The one list with a single entry, so it becomes a SingleChoiceParameter; it still counts
    // toward numParameters.
    addChoiceParameter(params, "pitchType", "Pitch Mode", { "Auto-Adaptive (Drop & Poly)" }, 0);
    addIntParameter(params, "pitchSemitones", "Pitch Semitones", -24, 24, 0);
    addFloatParameter(params, "pitchMix", "Pitch Mix", 0.0f, 1.0f, 1.0f);

    // Preamp (pre-EQ, clipping stages, tone stack, deep filter)
    addBoolParameter(params, "preEqHpfEnabled", "Pre-EQ HPF On", true);
    addFloatParameter(params, "preEqHpfFreq", "Pre-EQ HPF (Hz)", 20.0f, 500.0f, 150.0f);
    addFloatParameter(params, "preEqP1Freq", "Pre-EQ P1 Freq", 100.0f, 2000.0f, 700.0f);
    addFloatParameter(params, "preEqP1Gain", "Pre-EQ P1 Gain", -15.0f, 15.0f, 3.0f);
    addFloatParameter(params, "preEqP1Q", "Pre-EQ P1 Q", 0.1f, 5.0f, 0.707f);
    addFloatParameter(params, "preEqP2Freq", "Pre-EQ P2 Freq", 500.0f, 5000.0f, 2500.0f);
    addFloatParameter(params, "preEqP2Gain", "Pre-EQ P2 Gain", -15.0f, 15.0f, 6.0f);
    addFloatParameter(params, "preEqP2Q", "Pre-EQ P2 Q", 0.1f, 5.0f, 0.707f);
    addFloatParameter(params, "preEqLsFreq", "Pre-EQ LowShelf Freq", 20.0f, 400.0f, 100.0f);
    addFloatParameter(params, "preEqLsGain", "Pre-EQ LowShelf Gain", -15.0f, 15.0f, 0.0f);
    addIntParameter(params, "clipStages", "Clip Stages", 1, 8, 3);
    addFloatParameter(params, "interStageLpf", "Inter-stage LPF", 1000.0f, 20000.0f, 16000.0f);
    // Despite the ID this is a three-way choice, not a switch for one mode; index 0 is Boutique
    // and only 2 is Nuclear.
    addChoiceParameter(params, "nuclearMode", "Distortion Engine", { "Boutique", "Hot-Rod", "Nuclear" }, 0);
    addFloatParameter(params, "biasAmount", "Bias Tracking", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tamerDepth", "Mute Tamer (Reactive)", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "tsBass", "Bass", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tsMid", "Mid", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tsTreble", "Treble", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tsPresence", "Presence (TS)", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "tsBassFreq", "Bass Corner", 20.0f, 500.0f, 100.0f);
    addFloatParameter(params, "tsMidFreq", "Mid Freq", 200.0f, 2000.0f, 750.0f);
    addFloatParameter(params, "tsMidQ", "Mid Q", 0.1f, 2.0f, 0.5f);
    addFloatParameter(params, "tsTrebleFreq", "Treble Corner", 500.0f, 5000.0f, 2000.0f);
    addBoolParameter(params, "deepEnabled", "Deep Enabled", false);
    addFloatParameter(params, "deepFreq", "Deep Freq", 20.0f, 200.0f, 80.0f);
    addFloatParameter(params, "deepGain", "Deep Gain", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "deepQ", "Deep Q", 0.1f, 2.0f, 0.707f);

    // Post EQ
    addBoolParameter(params, "postEqEnabled", "Post-EQ Enabled", false);
    // IDs and labels need not agree: postEq31Hz shows 31.25 Hz. The label can change without harm
    // to saved states, but the ID is what their values are matched by.
    addFloatParameter(params, "postEq31Hz", "31.25 Hz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq62Hz", "62.5 Hz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq125Hz", "125 Hz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq250Hz", "250 Hz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq500Hz", "500 Hz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq1kHz", "1 kHz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq2kHz", "2 kHz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq4kHz", "4 kHz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq8kHz", "8 kHz", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "postEq16kHz", "16 kHz", -15.0f, 15.0f, 0.0f);

    // Power amp
    addFloatParameter(params, "paGain", "PowerAmp Gain", 0.0f, 2.0f, 1.0f);
    addFloatParameter(params, "paSag", "PowerAmp Sag", 0.0f, 1.0f, 0.2f);
    addFloatParameter(params, "paSagAttack", "Sag Attack", 0.1f, 50.0f, 2.0f);
    addFloatParameter(params, "paSagRelease", "Sag Release", 1.0f, 1000.0f, 100.0f);
    addFloatParameter(params, "paPresenceFreq", "PA Presence Freq", 1000.0f, 10000.0f, 3000.0f);
    addFloatParameter(params, "paPresenceGain", "PA Presence Gain", -15.0f, 15.0f, 0.0f);
    addFloatParameter(params, "paDepthFreq", "PA Depth Freq", 20.0f, 500.0f, 150.0f);
    addFloatParameter(params, "paDepthGain", "PA Depth Gain", -15.0f, 15.0f, 0.0f);

    // Delay 1 and delay 2
    addBoolParameter(params, "delayEnabled", "Delay 1 Enabled", false);
    addChoiceParameter(params, "delayType", "Delay Type", delayTypes(), 0);
    // 500 ms is one beat at 120 BPM, the default of standaloneBpm: 60000 / 120 = 500. delay2Time
    // starts at 375, three quarters of it.
    addFloatParameter(params, "delayTime", "Delay Time (ms)", 1.0f, 2000.0f, 500.0f);
    addBoolParameter(params, "delaySync", "Delay Sync", false);
    addChoiceParameter(params, "delaySyncDivision", "Delay Division", syncDivisions(), 4);
    addFloatParameter(params, "delayFeedback", "Delay Feedback", 0.0f, 1.0f, 0.5f);
    // The mix starts at 0 for both delays and both reverbs, while chorus, flanger and formant
    // start at 0.5; a delay switched on from the defaults still has a mix of 0.
    addFloatParameter(params, "delayMix", "Delay Mix", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "delayShimmer", "Delay Shimmer", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "delayDiffusion", "Delay Diffusion", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "delayModDepth", "Delay Mod Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "delayModRate", "Delay Mod Rate", 0.1f, 10.0f, 1.0f);
    addFloatParameter(params, "delayLowCut", "Delay Low Cut (Hz)", 20.0f, 1000.0f, 200.0f);
    addFloatParameter(params, "delayHighCut", "Delay High Cut (Hz)", 1000.0f, 20000.0f, 12000.0f);
    addFloatParameter(params, "delayDucking", "Delay Ducking", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "delayCrystalOffset", "Crystal Stagger", true);
    // Delay 2 repeats the parameters of delay 1 under the prefix delay2, with the same ranges.
    // Three defaults differ: time 375, division 8 and feedback 0.4.
    addBoolParameter(params, "delay2Enabled", "Delay 2 Enabled", false);
    addChoiceParameter(params, "delay2Type", "Delay 2 Type", delayTypes(), 0);
    addFloatParameter(params, "delay2Time", "Delay 2 Time (ms)", 1.0f, 2000.0f, 375.0f);
    addBoolParameter(params, "delay2Sync", "Delay 2 Sync", false);
    addChoiceParameter(params, "delay2SyncDivision", "Delay 2 Division", syncDivisions(), 8);
    addFloatParameter(params, "delay2Feedback", "Delay 2 Feedback", 0.0f, 1.0f, 0.4f);
    addFloatParameter(params, "delay2Mix", "Delay 2 Mix", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "delay2Shimmer", "Delay 2 Shimmer", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "delay2Diffusion", "Delay 2 Diffusion", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "delay2ModDepth", "Delay 2 Mod Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "delay2ModRate", "Delay 2 Mod Rate", 0.1f, 10.0f, 1.0f);
    addFloatParameter(params, "delay2LowCut", "Delay 2 Low Cut (Hz)", 20.0f, 1000.0f, 200.0f);
    addFloatParameter(params, "delay2HighCut", "Delay 2 High Cut (Hz)", 1000.0f, 20000.0f, 12000.0f);
    addFloatParameter(params, "delay2Ducking", "Delay 2 Ducking", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "delay2CrystalOffset", "Delay 2 Crystal Stagger", true);

    // Reverb 1 and reverb 2
    addBoolParameter(params, "reverbEnabled", "Reverb 1 Enabled", false);
    addChoiceParameter(params, "reverbType", "Reverb Type", reverbTypes(), 1);
    addFloatParameter(params, "reverbMix", "Reverb Mix", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverbSize", "Reverb Size", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverbDamp", "Reverb Damp", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverbShimmer", "Reverb Shimmer", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverbPreDelay", "Pre-Delay (ms)", 0.0f, 200.0f, 0.0f);
    addBoolParameter(params, "reverbPreDelaySync", "Pre-Delay Sync", false);
    addChoiceParameter(params, "reverbPreDelaySyncDivision", "Pre-Delay Division", syncDivisions(), 10);
    addFloatParameter(params, "reverbLowCut", "Reverb Low Cut (Hz)", 20.0f, 1000.0f, 200.0f);
    addFloatParameter(params, "reverbHighCut", "Reverb High Cut (Hz)", 1000.0f, 20000.0f, 12000.0f);
    addFloatParameter(params, "reverbDucking", "Reverb Ducking", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverbModDepth", "Reverb Mod Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverbModRate", "Reverb Mod Rate", 0.1f, 10.0f, 1.0f);
    // The second reverb has the same ranges and defaults as the first, apart from its type: Room
    // instead of Plate.
    addBoolParameter(params, "reverb2Enabled", "Reverb 2 Enabled", false);
    addChoiceParameter(params, "reverb2Type", "Reverb 2 Type", reverbTypes(), 2);
    addFloatParameter(params, "reverb2Mix", "Reverb 2 Mix", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverb2Size", "Reverb 2 Size", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverb2Damp", "Reverb 2 Damp", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverb2Shimmer", "Reverb 2 Shimmer", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "reverb2PreDelay", "Reverb 2 Pre-Delay (ms)", 0.0f, 200.0f, 0.0f);
    addBoolParameter(params, "reverb2PreDelaySync", "Reverb 2 Pre-Delay Sync", false);
    addChoiceParameter(params, "reverb2PreDelaySyncDivision", "Reverb 2 Pre-Delay Division", syncDivisions(), 10);
    addFloatParameter(params, "reverb2LowCut", "Reverb 2 Low Cut (Hz)", 20.0f, 1000.0f, 200.0f);
    addFloatParameter(params, "reverb2HighCut", "Reverb 2 High Cut (Hz)", 1000.0f, 20000.0f, 12000.0f);
    addFloatParameter(params, "reverb2Ducking", "Reverb 2 Ducking", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverb2ModDepth", "Reverb 2 Mod Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "reverb2ModRate", "Reverb 2 Mod Rate", 0.1f, 10.0f, 1.0f);

    // Cabinet and dual microphones
    addFloatParameter(params, "cabTilt", "Cabinet Tilt", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "cabDistance", "Mic Distance", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "cabModernShaping", "Spectral Shaping", 0.0f, 1.0f, 0.0f);
    // By default the two cuts sit at the outer ends of their ranges, 20 Hz and 20 kHz, which
    // leaves the widest band; the delays and reverbs start at 200 Hz and 12 kHz.
    addFloatParameter(params, "cabLowCut", "Cab Low Cut (Hz)", 20.0f, 1000.0f, 20.0f);
    addFloatParameter(params, "cabHighCut", "Cab High Cut (Hz)", 1000.0f, 20000.0f, 20000.0f);
    addFloatParameter(params, "cabThump", "Cabinet Thump", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "binauralEnabled", "Binaural Studio", false);
    addBoolParameter(params, "dualMicEnabled", "Dual Mic Enabled", false);
    addChoiceParameter(params, "micAType", "Mic A Type", microphoneTypes(), 0);
    addFloatParameter(params, "micATilt", "Mic A Tilt", 0.0f, 1.0f, 0.35f);
    addFloatParameter(params, "micADist", "Mic A Dist", 0.0f, 1.0f, 0.15f);
    addFloatParameter(params, "micALevel", "Mic A Level", 0.0f, 2.0f, 1.0f);
    addFloatParameter(params, "micAPan", "Mic A Pan", -1.0f, 1.0f, -0.2f);
    addBoolParameter(params, "micAPhase", "Mic A Phase", false);
    addChoiceParameter(params, "micBType", "Mic B Type", microphoneTypes(), 2);
    addFloatParameter(params, "micBTilt", "Mic B Tilt", 0.0f, 1.0f, 0.25f);
    addFloatParameter(params, "micBDist", "Mic B Dist", 0.0f, 1.0f, 0.25f);
    addFloatParameter(params, "micBLevel", "Mic B Level", 0.0f, 2.0f, 0.8f);
    addFloatParameter(params, "micBPan", "Mic B Pan", -1.0f, 1.0f, 0.2f);
    addBoolParameter(params, "micBPhase", "Mic B Phase", false);
    addFloatParameter(params, "dualMicBlend", "Dual Mic Blend", 0.0f, 1.0f, 0.4f);
    // Index 1 is the first cabinet of the catalogue, since buildCabinetChoices puts Bypass at 0.
    // With an empty catalogue the same index would name the custom entry.
    addChoiceParameter(params, "cabType", "Cabinet Type", cabinetChoices(), 1);

    // Master, tuner and stereo
    addFloatParameter(params, "masterVol", "Master Volume", 0.0f, 1.0f, 0.8f);
    addFloatParameter(params, "masterPan", "Master Pan", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "outGain", "Master Out (dB)", -24.0f, 12.0f, 0.0f);
    // On by default, and listed in presetExcludedParameterIds like outGain and masterPan;
    // masterVol is not in that list.
    addBoolParameter(params, "masterLimiter", "Output Limiter", true);
    addBoolParameter(params, "masterBypass", "Master Bypass", false);
    addBoolParameter(params, "tunerEnabled", "Tuner Active", false);
    addFloatParameter(params, "msBalance", "M/S Balance", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "msSideAir", "Side Air", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "widthSpread", "Stereo Widener", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "widthHaas", "Mono-Safe Haas", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "widenerEnabled", "Widener Enabled", false);
    addBoolParameter(params, "stereoEnabled", "Stereo/Imaging Enabled", false);

    // Synthesizer
    addBoolParameter(params, "synthEnabled", "Synth Active", false);
    addChoiceParameter(params, "synthMode", "Synth Mode", { "Dynamic", "Static" }, 0);
    addChoiceParameter(params, "synthOsc1Wave", "Osc 1 Waveform", synthWaveforms(), 0);
    addChoiceParameter(params, "synthOsc2Wave", "Osc 2 Waveform", synthWaveforms(), 0);
    addChoiceParameter(params, "synthSubWave", "Sub Waveform", synthWaveforms(), 4);
    addFloatParameter(params, "synthMix", "Synth Master Mix", 0.0f, 1.0f, 1.0f);
    addFloatParameter(params, "synthDrive", "Synth Drive", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "synthCutoff", "Synth Cutoff (Hz)", 100.0f, 15000.0f, 2000.0f);
    addFloatParameter(params, "synthResonance", "Synth Resonance", 0.0f, 0.99f, 0.5f);
    addFloatParameter(params, "synthEnvDepth", "Synth Env Depth", 0.0f, 1.0f, 0.5f);
    addFloatParameter(params, "synthEnvAttack", "Synth Env Attack (ms)", 0.1f, 500.0f, 10.0f);
    addFloatParameter(params, "synthEnvRelease", "Synth Env Release (ms)", 1.0f, 1000.0f, 100.0f);
    addFloatParameter(params, "synthLfoRate", "Synth LFO Rate (Hz)", 0.05f, 20.0f, 1.0f);
    addBoolParameter(params, "synthLfoSync", "Synth LFO Sync", false);
    addChoiceParameter(params, "synthLfoSyncDivision", "Synth LFO Division", syncDivisions(), 4);
    addFloatParameter(params, "synthLfoDepth", "Synth LFO Depth", 0.0f, 1.0f, 0.0f);
    addChoiceParameter(params, "synthLfoDest", "LFO Destination",
                       { "Cutoff", "PWM", "Pitch/Vibrato", "Volume/Tremolo", "Resonance" },
                       0);
    addChoiceParameter(params, "synthTrackingRate", "Tracking Accuracy",
                       { "Fast", "Balanced", "Steady", "Stable" },
                       1);
    addChoiceParameter(params, "synthOctave", "Osc 1 Octave", octaveSteps(), 1);
    addBoolParameter(params, "synthHardSync", "Hard Sync", false);
    addFloatParameter(params, "synthGateThreshold", "Track Gate Threshold", -100.0f, 0.0f, -45.0f);
    addFloatParameter(params, "synthOsc1Level", "Osc 1 Level", 0.0f, 1.0f, 1.0f);
    // Oscillator 2 and the sub start at level 0 and oscillator 1 at 1.0, so the default synth
    // setting holds one oscillator, plus the dry guitar at 0.5.
    addFloatParameter(params, "synthOsc2Level", "Osc 2 Level", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthSubLevel", "Sub-Bass Level", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthDryLevel", "Dry Guitar Level", 0.0f, 1.0f, 0.5f);
    addBoolParameter(params, "synthDryEnabled", "Dry Guitar Enable", true);
    addChoiceParameter(params, "synthPolyMode", "Polyphony Mode", { "Mono (Lead)", "Poly (Chords)" }, 1);
    addChoiceParameter(params, "synthChordMode", "Auto-Chord Voicing",
                       { "Off (Single Note)", "Power Chord (1-5-8)", "Major Triad (1-3-5)",
                         "Minor Triad (1-b3-5)", "Dominant 7th (1-3-5-b7)", "Major 7th (1-3-5-7)",
                         "Minor 7th (1-b3-5-b7)", "Octave Stack (1-8-15)" },
                       0);
    addIntParameter(params, "synthOsc1Interval", "Osc 1 Interval", 0, 12, 0);
    addFloatParameter(params, "synthOsc1Detune", "Osc 1 Detune", -1.0f, 1.0f, 0.0f);
    addChoiceParameter(params, "synthOsc2Octave", "Osc 2 Octave", octaveSteps(), 1);
    addIntParameter(params, "synthOsc2Interval", "Osc 2 Interval", 0, 12, 0);
    addFloatParameter(params, "synthOsc2Detune", "Osc 2 Detune", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthOsc1PWM", "Osc 1 Pulse Width", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthOsc2PWM", "Osc 2 Pulse Width", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthGlide", "Portamento/Glide", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthAttackSwell", "Auto-Swell", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthChaos", "Analog Slop/Chaos", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthFollower", "Envelope Follower", 0.0f, 1.0f, 0.0f);
    // Not the octaveSteps list: index 0 already means -1 and index 1 means -2, so the shift is
    // -(index + 1) and no entry means 0.
    addChoiceParameter(params, "synthSubOctave", "Sub Octave", { "-1", "-2" }, 0);
    addChoiceParameter(params, "synthLfoWave", "LFO Waveform",
                       { "Sine", "Triangle", "Saw", "Square", "Random S&H" },
                       0);
    addChoiceParameter(params, "synthFilterType", "Filter Type",
                       { "Lowpass 24dB", "Lowpass 12dB", "Bandpass 12dB", "Highpass 12dB", "Vocal Formant",
                         "SVF Morph", "Comb Resonator" },
                       0);
    addFloatParameter(params, "synthRingMod", "Ring Mod Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthFmDepth", "FM Modulation Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthNoiseLevel", "White Noise Level", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "synthLfoRetrigger", "LFO Retrigger", false);
    addFloatParameter(params, "synthWavefold", "Wavefolder Intensity", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthVibratoRate", "Vibrato Rate (Hz)", 0.1f, 12.0f, 6.0f);
    addFloatParameter(params, "synthVibratoDepth", "Vibrato Depth", 0.0f, 1.0f, 0.0f);
    addBoolParameter(params, "synthSubBypassFilter", "Sub Direct Out", false);
    addBoolParameter(params, "synthArpEnabled", "Arp Active", false);
    addChoiceParameter(params, "synthArpMode", "Arp Pattern",
                       { "Up", "Down", "Up/Down", "Random", "As Played", "Chord Burst" },
                       0);
    addChoiceParameter(params, "synthArpOctave", "Arp Octave Range",
                       { "1 Octave", "2 Octaves", "3 Octaves" },
                       0);
    // The one tempo sync that is on from the start; the other tempo sync switches default to
    // false. synthArpRateHz is kept beside it as a separate value.
    addBoolParameter(params, "synthArpSync", "Arp Tempo Sync", true);
    addChoiceParameter(params, "synthArpSyncDivision", "Arp Division", syncDivisions(), 10);
    addFloatParameter(params, "synthArpRateHz", "Arp Manual Rate (Hz)", 0.5f, 30.0f, 6.0f);
    addFloatParameter(params, "synthArpGate", "Arp Gate Duration", 0.1f, 1.0f, 0.75f);
    addFloatParameter(params, "synthArpShuffle", "Arp Swing Shuffle", 0.0f, 0.75f, 0.0f);
    addFloatParameter(params, "synthPitchEnvDepth", "Pitch Env Depth", -24.0f, 24.0f, 0.0f);
    addFloatParameter(params, "synthPitchEnvTime", "Pitch Env Time (ms)", 1.0f, 500.0f, 50.0f);
    addChoiceParameter(params, "synthFilterSlope", "Filter Slope",
                       { "12dB (2-Pole SVF)", "24dB (4-Pole Ladder)" },
                       1);
    addFloatParameter(params, "synthSemFilterMorph", "SVF Morph (LP-Notch-HP)", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthOscCrossMod", "Osc Cross-Modulation", 0.0f, 1.0f, 0.0f);
    addChoiceParameter(params, "synthLfoQuantize", "LFO Quantizer",
                       { "Smooth", "4-Step", "8-Step", "16-Step" },
                       0);
    // Index 0 is Off here, but synthPolyModDest has no such entry: its default 0 already names a
    // target, Osc 1 Freq. Off is therefore expressed through the source, not the destination.
    addChoiceParameter(params, "synthPolyModSource", "Poly-Mod Source",
                       { "Off", "Osc 2", "Filter Env", "Dual" },
                       0);
    addChoiceParameter(params, "synthPolyModDest", "Poly-Mod Destination",
                       { "Osc 1 Freq", "Osc 1 PWM", "Filter Cutoff", "Freq + Cutoff" },
                       0);
    addFloatParameter(params, "synthPolyModAmount", "Poly-Mod Amount", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthAnalogDrift", "Vintage Component Slop", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthHpfCutoff", "Dual Filter HPF (Hz)", 20.0f, 2000.0f, 20.0f);
    addFloatParameter(params, "synthLfoDelayTime", "LFO Fade Delay (ms)", 0.0f, 2000.0f, 0.0f);
    addFloatParameter(params, "synthRingModEnvDepth", "Ring Mod Env Depth", -1.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthResonanceDrive", "Resonance Saturation Drive", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthTransientLevel", "Transient Attack Level", 0.0f, 1.0f, 0.0f);
    addChoiceParameter(params, "synthTransientType", "Transient Type",
                       { "Off", "Sub-Thump", "Analog Click", "Noise Burst", "Metal Strike" },
                       0);
    addFloatParameter(params, "synthVelocityToFilter", "Velocity -> Cutoff", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthVelocityToWavefold", "Velocity -> Wavefold", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthVelocityToFM", "Velocity -> FM Depth", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthVoicePanSpread", "Voice Pan Spread", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthBitcrush", "Bitcrusher Downsampler", 0.0f, 1.0f, 0.0f);
    addFloatParameter(params, "synthSubHarmonic", "Sub-Harmonic Level", 0.0f, 1.0f, 0.0f);

    // Tone assistant
    addFloatParameter(params, "aiTemperature", "AI Randomness", 0.0f, 1.0f, 0.0f);

    // Modulation sources
    addFloatParameter(params, "modLfo1Rate", "Mod LFO 1 Rate (Hz)", 0.05f, 30.0f, 1.0f);
    addChoiceParameter(params, "modLfo1Wave", "Mod LFO 1 Wave", modulationLfoShapes(), 0);
    // With sync on, advancePhase ignores the rate in Hz. While the song plays, the phase comes
    // from the song position; stopped, the rate follows from the tempo: at 120 BPM a division of 1
    // beat gives 120 / (60 x 1) = 2 Hz.
    addBoolParameter(params, "modLfo1Sync", "Mod LFO 1 Sync", false);
    addChoiceParameter(params, "modLfo1SyncDiv", "Mod LFO 1 Sync Division", syncDivisions(), 4);
    addFloatParameter(params, "modLfo2Rate", "Mod LFO 2 Rate (Hz)", 0.05f, 30.0f, 1.0f);
    addChoiceParameter(params, "modLfo2Wave", "Mod LFO 2 Wave", modulationLfoShapes(), 0);
    addBoolParameter(params, "modLfo2Sync", "Mod LFO 2 Sync", false);
    addChoiceParameter(params, "modLfo2SyncDiv", "Mod LFO 2 Sync Division", syncDivisions(), 4);
    // The follower scales the level by the threshold's distance from 0 dB: at -60, an input of -30
    // dB gives (-30 + 60) / 60 = 0.5. At the lowest setting, -100, quiet input reads exactly -100
    // dB and is still not above the threshold, so the target stays 0.
    addFloatParameter(params, "modEnvThresh", "Mod Env Follower Threshold (dB)", -100.0f, 0.0f, -60.0f);
    addFloatParameter(params, "modEnvAttack", "Mod Env Follower Attack (ms)", 0.1f, 1000.0f, 10.0f);
    addFloatParameter(params, "modEnvRelease", "Mod Env Follower Release (ms)", 1.0f, 5000.0f, 100.0f);
    addFloatParameter(params, "modAdsrAttack", "Mod ADSR Attack (ms)", 0.1f, 1000.0f, 10.0f);
    // Decay covers the distance 1 - sustain in the set time. At 48 kHz a block of 480 samples is
    // 10 ms, a tenth of the default 100 ms, so with a sustain of 0.5 each such block takes off 0.5
    // x 0.1 = 0.05.
    addFloatParameter(params, "modAdsrDecay", "Mod ADSR Decay (ms)", 1.0f, 3000.0f, 100.0f);
    addFloatParameter(params, "modAdsrSustain", "Mod ADSR Sustain Level", 0.0f, 1.0f, 0.5f);
    // The time counts from the sustain level, so a release from a higher value takes longer: the
    // defaults fall by 0.5 in 200 ms and would need 400 ms from 1.0.
    addFloatParameter(params, "modAdsrRelease", "Mod ADSR Release (ms)", 1.0f, 5000.0f, 200.0f);
    // The gate opens above -36 dB, about 0.016 as a linear level: 10^(-36 / 20). The follower's
    // default of -60 is lower, so quiet input can move the follower while the ADSR stays idle.
    addFloatParameter(params, "modAdsrThreshold", "Mod ADSR Threshold (dB)", -100.0f, 0.0f, -36.0f);
}

// Adds source, destination and depth for each of the eight slots, 24 parameters, with IDs such as
// modSlot1Source. Both choices default to 0 and modulationSlotJoins needs both to be at least 1,
// so by default no slot is active and applyToSnapshot returns early.
void addModulationSlotParameters(ParameterList& params)
{
    const auto sources = modulationSources();
    const auto destinations = getModulationDestinationLabels();

    // Counts from 1 because the number goes into the IDs and names; starting at 0 would rename the
    // slot parameters, and saved settings would no longer find theirs.
    for (int slot = 1; slot <= 8; ++slot)
    {
        const auto id = "modSlot" + juce::String(slot);
        const auto name = "Mod Slot " + juce::String(slot);
        addChoiceParameter(params, id + "Source", name + " Source", sources, 0);
        addChoiceParameter(params, id + "Dest", name + " Destination", destinations, 0);
        // The depth multiplies the source value, so a negative one turns the movement over: an LFO
        // at 0.8 with a depth of -0.5 adds -0.4 to the destination's sum, which is then scaled.
        // Slots on the same destination add up before the result is limited.
        addFloatParameter(params, id + "Depth", name + " Depth", -1.0f, 1.0f, 0.0f);
    }
}
} // namespace

// Values move in steps of 0.01 counted from the minimum, whatever the width: a range of 0 .. 1 has
// 101 positions, delayTime with 1 .. 2000 has 199901. The scale is linear, so a frequency range
// gives each Hz the same travel at the top as at the bottom.
void addFloatParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                       float minimum, float maximum, float defaultValue)
{
    params.push_back(std::make_unique<juce::AudioParameterFloat>(
        makeId(id), name, juce::NormalisableRange<float>(minimum, maximum, 0.01f), defaultValue));
}

void addBoolParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                      bool defaultValue)
{
    params.push_back(std::make_unique<juce::AudioParameterBool>(makeId(id), name, defaultValue));
}

// Both bounds can be reached, so 0 .. 12 offers thirteen values. No step is passed, because the
// framework's integer parameter moves by 1.
void addIntParameter(ParameterList& params, const juce::String& id, const juce::String& name,
                     int minimum, int maximum, int defaultValue)
{
    params.push_back(
        std::make_unique<juce::AudioParameterInt>(makeId(id), name, minimum, maximum, defaultValue));
}

// Cabinet n of the catalogue, counted from 0, gets index n + 1, behind Bypass, and the custom
// entry comes last. With three cabinets the indices are 0 for Bypass, 1 .. 3 for the cabinets and
// 4 for custom. This is the choice list of cabType, so the catalogue's order is part of what a
// saved index means.
juce::StringArray buildCabinetChoices()
{
    juce::StringArray choices { "Bypass" };
    for (const auto& cabinet : getFactoryCabinetCatalogue())
        choices.add(cabinet.name);
    // Its index follows the size of the catalogue, so code that looks for this entry needs the
    // last index, not a fixed number.
    choices.add("Custom...");
    return choices;
}

// The IDs are plain strings and nothing here checks them against the registered ones, so a renamed
// parameter must be renamed in this list too. Parameters of one section can fall on different
// sides: srcProfile is listed, targetProfile and profileDepth are not.
juce::StringArray presetExcludedParameterIds()
{
    return { "srcProfile",      "cableCapacitance", "outGain",          "masterPan",    "masterLimiter",
             "masterInputGain", "inputGain",        "oversampleFactor", "tunerEnabled", "aiTemperature" };
}

// Builds a new set on each call; the returned layout owns the parameters. The fixed ones go first,
// so the slot parameters take the last 24 places.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    ParameterList params;
    params.reserve((size_t) numParameters);
    addFixedParameters(params);
    addModulationSlotParameters(params);
    // Checks, in debug builds only, that the calls above and numParameters agree. Adding a
    // parameter means raising that constant too; a further slot adds three.
    jassert((int) params.size() == numParameters);
    // The layout takes the parameters over by moving them out of the list, which afterwards holds
    // empty pointers and is dropped.
    return { params.begin(), params.end() };
}
} // namespace varn
