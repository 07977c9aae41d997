// The factory presets whose every value is fixed: their lists entry by entry, what the writer
// derives for the entries they leave out, and what a load makes of values at their range ends.
#include "presets/PresetManager.h"
#include "presets/factory/FactoryPresetSet.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
using Kordo::AI::factoryPresetSet;
using ValueMap = std::map<juce::String, float>;

// One row of the expected table. The rows are compared with factoryPresetSet() in memory and with
// the JSON files on disk, so name and category must match the writer's spelling character for
// character: they serve as lookup keys and as path parts.
struct FixedPreset
{
    // Serves three lookups: the match against write.name, the file name with ".json" appended, and
    // the key into the switch table of the file test.
    const char* name;
    // Also the name of the folder below the presets folder in which the file is looked for.
    const char* category;
    // Holds only the ids the preset's list names, in plain parameter units rather than 0 to 1.
    // Switches the writer derives don't belong here: the map is compared whole with the written
    // list, so an extra id fails just as a missing one does.
    ValueMap values;
};

// The 37 amplifier, gate, EQ, drive and cabinet entries both Virtuoso leads share.
ValueMap withVirtuosoCore(ValueMap effects)
{
    // Choices and switches are floats like everything else: 1.0f in gateEnabled means on, and
    // cabType holds a choice index.
    const ValueMap core {
        { "preampGain", 0.85f }, { "clipStages", 6.0f }, { "biasAmount", 0.5f }, { "interStageLpf", 12000.0f },
        { "nuclearMode", 1.0f }, { "tsBass", 0.5f }, { "tsMid", 0.55f }, { "tsTreble", 0.6f },
        { "tsPresence", 0.55f }, { "tsMidFreq", 750.0f }, { "tsMidQ", 0.5f }, { "preEqP1Freq", 700.0f },
        { "preEqP1Gain", 3.0f }, { "preEqP1Q", 0.71f }, { "preEqP2Freq", 2500.0f }, { "preEqP2Gain", 6.0f },
        { "preEqP2Q", 0.71f }, { "gateEnabled", 1.0f }, { "gateThreshold", -45.0f }, { "gateAttack", 1.0f },
        { "gateRelease", 50.0f }, { "driveEnabled", 1.0f }, { "driveType", 1.0f }, { "driveGain", 0.55f },
        { "driveHpf", 150.0f }, { "driveMidFreq", 1200.0f }, { "driveMidGain", 4.0f }, { "driveMidQ", 0.71f },
        { "cabType", 2.0f }, { "cabTilt", 0.5f }, { "cabDistance", 0.2f }, { "cabLowCut", 20.0f },
        { "cabHighCut", 10000.0f }, { "paGain", 0.8f }, { "paSag", 0.45f }, { "paSagAttack", 5.0f },
        { "paSagRelease", 100.0f }
    };
    // A range insert skips keys that are already present, so an id given in effects would win over
    // the same id in core. The two callers pass only delay, reverb, stereo and width ids, none of
    // which is in core, so nothing is skipped: "Virtuoso Stadium Lead" ends with 14 + 37 = 51
    // entries and "Virtuoso Precision Lead" with 4 + 37 = 41.
    effects.insert(core.begin(), core.end());
    return effects;
}

// "Acoustic Hall" names every parameter of the acoustic path; "Acoustic Ambassador" is the same
// rig without its delay and width, with its own voicing and a smaller plate.
ValueMap acousticHall()
{
    // These 53 entries are also the starting point of acousticAmbassador(), so a value changed
    // here changes the expectation for that preset too, unless it is erased or overwritten there.
    // Zeros are listed on purpose as well: a list that names an id with 0 is not equal to one that
    // leaves it out.
    return ValueMap { { "targetProfile", 7.0f }, { "profileDepth", 1.0f }, { "ampBypass", 1.0f },
        { "preampBypass", 1.0f }, { "powerAmpBypass", 1.0f }, { "gateEnabled", 0.0f },
        { "compEnabled", 0.0f }, { "preEqHpfEnabled", 1.0f }, { "preEqHpfFreq", 82.4f },
        { "preampGain", 0.2f }, { "clipStages", 1.0f }, { "tsBass", 0.58f }, { "tsMid", 0.5f },
        { "tsTreble", 0.52f }, { "tsPresence", 0.5f }, { "acousticPickupType", 0.0f },
        { "acousticDeColoration", 0.85f }, { "acousticPickSnap", 0.65f }, { "acousticBodyPump", 0.18f },
        { "acousticWoodResonance", 0.25f }, { "acousticEq31Hz", 0.0f }, { "acousticEq62Hz", 0.0f },
        { "acousticEq125Hz", 0.0f }, { "acousticEq250Hz", 0.0f }, { "acousticEq500Hz", 0.0f },
        { "acousticEq1kHz", 0.0f }, { "acousticEq2kHz", 0.0f }, { "acousticEq4kHz", 12.0f },
        { "acousticEq8kHz", 12.0f }, { "acousticEq16kHz", 0.0f }, { "acousticNotchEnabled", 0.0f },
        { "acousticNotchFreq", 98.0f }, { "acousticPhaseInvert", 0.0f },
        { "acousticPiezoMicBlend", 0.75f }, { "acousticBoostDb", 5.0f }, { "cabType", 0.0f },
        { "paGain", 1.0f }, { "paSag", 0.0f }, { "paPresenceGain", 0.0f }, { "paDepthGain", 0.0f },
        { "delayEnabled", 1.0f }, { "delayMix", 0.15f }, { "delayTime", 375.0f },
        { "delayFeedback", 0.3f }, { "reverbType", 3.0f }, { "reverbMix", 0.35f }, { "reverbSize", 0.9f },
        { "reverbDamp", 0.35f }, { "reverbPreDelay", 22.0f }, { "stereoEnabled", 1.0f },
        { "widthHaas", 0.35f }, { "msSideAir", 0.35f }, { "postEqEnabled", 0.0f } };
}

// Builds its list from a copy of acousticHall() in two steps, erasing seven ids and then laying
// ten over the rest. That makes 53 - 7 + 2 = 48 entries, since eight of the ten replace a value
// and only biasAmount and nuclearMode are new.
ValueMap acousticAmbassador()
{
    auto values = acousticHall();
    // The ids have to be absent, not zero, because the comparison with the written list looks at
    // which ids exist. With delayEnabled and delayMix both gone nothing asks for a delay, which is
    // why the switch table expects 0 for this preset's delay. Erasing an id that isn't there does
    // nothing, so a misspelled one would show up only as a failed comparison.
    for (const auto* id : { "delayEnabled", "delayMix", "delayTime", "delayFeedback", "stereoEnabled", "widthHaas",
                            "msSideAir" })
        values.erase(id);
    // Only the differences from the hall voicing stand here; whatever is missing, such as tsBass
    // 0.58 or acousticBoostDb 5, comes from acousticHall().
    const ValueMap ownVoice { { "acousticDeColoration", 0.75f }, { "acousticPickSnap", 0.55f },
                              { "acousticBodyPump", 0.25f },     { "biasAmount", 0.4f },
                              { "nuclearMode", 0.0f },           { "reverbType", 1.0f },
                              { "reverbMix", 0.18f },            { "reverbSize", 0.55f },
                              { "reverbDamp", 0.45f },           { "reverbPreDelay", 12.0f } };
    // Assignment through operator[] is needed because it replaces as well as adds: reverbMix goes
    // from 0.35 to 0.18. The insert used in withVirtuosoCore() would leave the hall's value in
    // place.
    for (const auto& [id, value] : ownVoice)
        values[id] = value;
    return values;
}

// Every entry of each list; the order within a list carries no meaning.
const std::vector<FixedPreset>& fixedPresets()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid for the tests that loop over it. A new row also needs a row in
    // delayAndReverbSwitches, where the file test looks each name up. Within one row an id may
    // stand only once: a map built from a braced list keeps the first of two equal keys and drops
    // the second without a message.
    static const std::vector<FixedPreset> presets {
        { "Atmospheric Crystal Clean", "Clean",
          { { "preampGain", 0.32f }, { "clipStages", 1.0f }, { "biasAmount", 0.35f }, { "tsBass", 0.45f },
            { "tsMid", 0.48f }, { "tsTreble", 0.68f }, { "tsPresence", 0.65f }, { "compEnabled", 1.0f },
            { "compThreshold", -16.0f }, { "compRatio", 2.5f }, { "compAttack", 6.0f }, { "compRelease", 75.0f },
            { "chorusEnabled", 1.0f }, { "chorusMix", 0.22f }, { "chorusRate", 0.8f }, { "chorusDepth", 0.35f },
            { "cabType", 14.0f }, { "cabTilt", 0.35f }, { "cabDistance", 0.25f }, { "cabLowCut", 85.0f },
            { "cabHighCut", 13500.0f }, { "paSag", 0.05f }, { "paGain", 1.75f }, { "paPresenceGain", 1.5f },
            { "paDepthGain", 0.5f }, { "delayMix", 0.25f }, { "delayTime", 440.0f }, { "delayFeedback", 0.45f },
            { "delayHighCut", 9000.0f }, { "reverbMix", 0.32f }, { "reverbType", 3.0f }, { "reverbSize", 0.8f },
            { "reverbDamp", 0.3f }, { "reverbShimmer", 0.35f }, { "stereoEnabled", 1.0f }, { "widthHaas", 0.65f },
            { "msSideAir", 0.25f }, { "postEqEnabled", 1.0f }, { "postEq4kHz", 2.0f }, { "postEq8kHz", 2.5f } } },
        { "Silky Studio Clean", "Clean",
          { { "preampGain", 0.2f }, { "clipStages", 2.0f }, { "compEnabled", 1.0f }, { "compMode", 0.0f },
            { "compThreshold", -22.0f }, { "compRatio", 3.0f }, { "compGain", 3.0f }, { "tsBass", 0.55f },
            { "tsMid", 0.48f }, { "tsTreble", 0.65f }, { "tsPresence", 0.45f }, { "cabType", 10.0f },
            { "cabTilt", 0.25f }, { "cabDistance", 0.2f }, { "cabLowCut", 80.0f }, { "cabHighCut", 12000.0f },
            { "paGain", 1.0f }, { "reverbMix", 0.25f }, { "reverbType", 0.0f }, { "reverbSize", 0.7f } } },
        { "Default Crunch", "Crunch",
          { { "preampGain", 0.52f }, { "clipStages", 4.0f }, { "biasAmount", 0.6f }, { "tsBass", 0.5f },
            { "tsMid", 0.48f }, { "tsTreble", 0.52f }, { "tsPresence", 0.55f }, { "driveEnabled", 1.0f },
            { "driveType", 1.0f }, { "driveGain", 0.15f }, { "driveTone", 0.5f }, { "cabType", 5.0f },
            { "cabTilt", 0.32f }, { "cabDistance", 0.2f }, { "cabLowCut", 90.0f }, { "cabHighCut", 9500.0f },
            { "paSag", 0.4f }, { "paGain", 0.8f }, { "paPresenceGain", 1.5f }, { "paDepthGain", 1.0f },
            { "reverbMix", 0.12f }, { "reverbType", 0.0f }, { "reverbSize", 0.45f }, { "reverbDamp", 0.55f },
            { "postEqEnabled", 1.0f }, { "postEq500Hz", -2.0f }, { "postEq2kHz", 1.0f } } },
        { "90s Wall Fuzz Crunch", "Crunch",
          { { "preampGain", 0.65f }, { "clipStages", 5.0f }, { "biasAmount", 0.75f }, { "fuzzEnabled", 1.0f },
            { "fuzzGain", 0.45f }, { "fuzzTone", 0.55f }, { "tsBass", 0.75f }, { "tsMid", 0.4f },
            { "tsTreble", 0.55f }, { "tsPresence", 0.5f }, { "cabType", 6.0f }, { "cabTilt", 0.2f },
            { "cabDistance", 0.22f }, { "cabLowCut", 75.0f }, { "cabHighCut", 8200.0f }, { "paSag", 0.6f },
            { "paGain", 0.95f }, { "paDepthGain", 3.0f }, { "postEqEnabled", 1.0f }, { "postEq250Hz", 3.0f },
            { "postEq1kHz", -2.5f } } },
        { "Default Vintage", "Vintage",
          { { "preampGain", 0.42f }, { "clipStages", 3.0f }, { "biasAmount", 0.7f }, { "tsBass", 0.55f },
            { "tsMid", 0.5f }, { "tsTreble", 0.5f }, { "tsPresence", 0.45f }, { "cabType", 7.0f },
            { "cabTilt", 0.3f }, { "cabDistance", 0.22f }, { "cabLowCut", 80.0f }, { "cabHighCut", 10000.0f },
            { "paSag", 0.55f }, { "paGain", 1.5f }, { "paPresenceGain", -1.0f }, { "paDepthGain", 2.0f },
            { "delayMix", 0.15f }, { "delayType", 1.0f }, { "delayTime", 280.0f }, { "delayFeedback", 0.25f },
            { "reverbMix", 0.18f }, { "reverbType", 2.0f }, { "reverbSize", 0.55f }, { "reverbDamp", 0.6f },
            { "postEqEnabled", 1.0f }, { "postEq250Hz", 1.5f }, { "postEq500Hz", -1.0f }, { "postEq4kHz", -1.5f } } },
        { "Underwater Carousel", "Vintage",
          { { "wahEnabled", 1.0f }, { "wahSens", 0.1f }, { "wahRes", 0.05f }, { "wahFreq", 400.0f },
            { "tremoloEnabled", 1.0f }, { "tremoloRate", 3.5f }, { "tremoloDepth", 0.7f }, { "chorusEnabled", 1.0f },
            { "chorusMix", 0.5f }, { "chorusRate", 1.0f }, { "chorusDepth", 0.6f }, { "preampGain", 0.2f },
            { "clipStages", 2.0f }, { "biasAmount", 0.6f }, { "cabType", 17.0f }, { "cabTilt", 0.3f },
            { "cabDistance", 0.25f }, { "cabLowCut", 80.0f }, { "cabHighCut", 9500.0f }, { "stereoEnabled", 1.0f },
            { "msSideAir", 0.3f }, { "delayMix", 0.3f }, { "delayTime", 400.0f }, { "delayLowCut", 300.0f },
            { "delayHighCut", 6000.0f }, { "delayFeedback", 0.4f }, { "reverbMix", 0.25f }, { "reverbType", 2.0f } } },
        { "Default Heavy", "Heavy",
          { { "preampGain", 0.88f }, { "clipStages", 8.0f }, { "biasAmount", 0.45f }, { "interStageLpf", 9500.0f },
            { "nuclearMode", 1.0f }, { "tsBass", 0.6f }, { "tsMid", 0.35f }, { "tsTreble", 0.55f },
            { "tsPresence", 0.65f }, { "preEqHpfEnabled", 1.0f }, { "preEqHpfFreq", 120.0f }, { "gateEnabled", 1.0f },
            { "gateThreshold", -50.0f }, { "gateAttack", 0.5f }, { "gateRelease", 70.0f }, { "boostEnabled", 1.0f },
            { "boostGain", 6.0f }, { "driveEnabled", 1.0f }, { "driveType", 2.0f }, { "driveGain", 0.55f },
            { "driveHpf", 180.0f }, { "cabType", 1.0f }, { "cabTilt", 0.32f }, { "cabDistance", 0.2f },
            { "cabLowCut", 90.0f }, { "cabHighCut", 8500.0f }, { "paGain", 0.55f }, { "paSag", 0.05f },
            { "paPresenceGain", 2.0f }, { "paDepthGain", 3.5f }, { "postEqEnabled", 1.0f }, { "postEq500Hz", -3.5f },
            { "postEq4kHz", 1.5f } } },
        { "Drop Pitch Heavy Chug", "Heavy",
          { { "preampGain", 0.85f }, { "clipStages", 7.0f }, { "biasAmount", 0.5f }, { "interStageLpf", 10000.0f },
            { "nuclearMode", 2.0f }, { "tsBass", 0.5f }, { "tsMid", 0.5f }, { "tsTreble", 0.5f },
            { "tsPresence", 0.5f }, { "tsBassFreq", 100.0f }, { "tsMidFreq", 750.0f }, { "tsMidQ", 0.5f },
            { "tsTrebleFreq", 2000.0f }, { "preEqP1Freq", 700.0f }, { "preEqP1Gain", 3.0f }, { "preEqP1Q", 0.71f },
            { "preEqP2Freq", 2500.0f }, { "preEqP2Gain", 6.0f }, { "preEqP2Q", 0.71f }, { "gateEnabled", 1.0f },
            { "gateThreshold", -40.0f }, { "gateAttack", 0.01f }, { "gateRelease", 100.0f }, { "driveEnabled", 1.0f },
            { "driveType", 2.0f }, { "driveGain", 0.8f }, { "driveTone", 0.5f }, { "driveHpf", 150.0f },
            { "driveMidFreq", 1600.0f }, { "driveMidGain", 6.0f }, { "driveMidQ", 0.71f }, { "pitchEnabled", 1.0f },
            { "pitchType", 0.0f }, { "pitchSemitones", -5.0f }, { "pitchMix", 1.0f }, { "cabType", 4.0f },
            { "cabTilt", 0.4f }, { "cabDistance", 0.0f }, { "cabLowCut", 20.0f }, { "cabHighCut", 9000.0f },
            { "cabThump", 1.0f }, { "paGain", 1.0f }, { "paSag", 0.1f }, { "paSagAttack", 5.0f },
            { "paSagRelease", 60.0f }, { "paDepthFreq", 100.0f }, { "paDepthGain", 4.0f }, { "postEqEnabled", 1.0f },
            { "postEq500Hz", -4.0f }, { "postEq4kHz", 3.0f } } },
        { "Default Lead", "Lead",
          { { "preampGain", 0.75f }, { "driveEnabled", 1.0f }, { "driveType", 1.0f }, { "driveGain", 0.15f },
            { "cabType", 2.0f }, { "cabTilt", 0.34f }, { "cabDistance", 0.24f }, { "cabLowCut", 90.0f },
            { "cabHighCut", 9000.0f }, { "paGain", 0.7f }, { "postEqEnabled", 1.0f }, { "postEq500Hz", -2.0f },
            { "postEq4kHz", 2.0f }, { "delayTime", 450.0f }, { "delayMix", 0.28f }, { "reverbMix", 0.22f },
            { "reverbSize", 0.72f }, { "stereoEnabled", 1.0f }, { "widthHaas", 0.6f } } },
        { "Virtuoso Stadium Lead", "Lead",
          withVirtuosoCore({ { "delayEnabled", 1.0f }, { "delayType", 1.0f }, { "delayTime", 420.0f },
                             { "delayFeedback", 0.42f }, { "delayMix", 0.28f }, { "delayDucking", 0.35f },
                             { "reverbEnabled", 1.0f }, { "reverbType", 3.0f }, { "reverbMix", 0.25f },
                             { "reverbSize", 0.75f }, { "reverbDamp", 0.4f }, { "reverbPreDelay", 15.0f },
                             { "stereoEnabled", 1.0f }, { "widthHaas", 0.55f } }) },
        { "Virtuoso Precision Lead", "Lead",
          withVirtuosoCore({ { "delayEnabled", 0.0f }, { "delayMix", 0.0f }, { "reverbEnabled", 0.0f },
                             { "reverbMix", 0.0f } }) },
        { "Cyberpunk Kelvaris", "Synth",
          { { "synthEnabled", 1.0f }, { "synthMode", 0.0f }, { "synthDryEnabled", 0.0f }, { "synthDryLevel", 0.0f },
            { "synthMix", 0.8f }, { "synthOsc1Wave", 6.0f }, { "synthOsc1Level", 0.75f }, { "synthOsc2Wave", 7.0f },
            { "synthOsc2Level", 0.7f }, { "synthCutoff", 4800.0f }, { "synthResonance", 0.32f },
            { "synthResonanceDrive", 0.0f }, { "synthEnvDepth", 0.6f }, { "synthEnvAttack", 5.0f },
            { "synthEnvRelease", 1.0f }, { "synthLfoRate", 0.05f }, { "synthLfoDepth", 0.49f },
            { "synthWavefold", 0.65f }, { "synthFollower", 1.0f }, { "driveEnabled", 1.0f }, { "driveType", 1.0f },
            { "driveGain", 0.3f }, { "driveTone", 0.6f }, { "driveHpf", 720.0f }, { "driveMidFreq", 1600.0f },
            { "driveMidGain", 6.0f }, { "preampGain", 0.55f }, { "clipStages", 4.0f }, { "nuclearMode", 1.0f },
            { "biasAmount", 0.5f }, { "preEqHpfEnabled", 1.0f }, { "preEqHpfFreq", 150.0f },
            { "preEqP1Freq", 700.0f }, { "preEqP1Gain", 3.0f }, { "preEqP2Freq", 2500.0f }, { "preEqP2Gain", 6.0f },
            { "gateEnabled", 1.0f }, { "gateThreshold", -59.08f }, { "paGain", 0.85f }, { "paSag", 0.45f },
            { "cabType", 8.0f }, { "delayType", 3.0f }, { "delayTime", 400.0f }, { "delayFeedback", 0.4f },
            { "delayMix", 0.32f }, { "delayShimmer", 0.5f }, { "reverbType", 5.0f }, { "reverbMix", 0.35f },
            { "reverbSize", 0.8f }, { "reverbShimmer", 0.5f }, { "targetProfile", 5.0f } } },
        { "80s Synthwave Chaser", "Synth",
          { { "synthEnabled", 1.0f }, { "synthMode", 0.0f }, { "synthDryEnabled", 0.0f }, { "synthDryLevel", 0.0f },
            { "synthArpEnabled", 1.0f }, { "synthArpMode", 0.0f }, { "synthArpSync", 1.0f },
            { "synthArpSyncDivision", 10.0f }, { "synthArpGate", 0.55f }, { "synthOsc1Wave", 0.0f },
            { "synthOsc1Level", 0.8f }, { "synthSubLevel", 0.6f }, { "synthSubOctave", 0.0f },
            { "synthSubHarmonic", 0.35f }, { "stereoEnabled", 1.0f }, { "widthHaas", 0.7f }, { "synthMix", 0.75f },
            { "cabType", 14.0f } } },
        { "Tornado Warning", "Experimental",
          { { "pitchEnabled", 1.0f }, { "pitchType", 0.0f }, { "pitchSemitones", 12.0f }, { "pitchMix", 1.0f },
            { "synthEnabled", 1.0f }, { "synthMix", 0.5f }, { "synthGlide", 0.7f }, { "tremoloEnabled", 1.0f },
            { "tremoloRate", 12.0f }, { "tremoloDepth", 0.95f }, { "cabType", 1.0f }, { "cabTilt", 0.3f },
            { "cabDistance", 0.25f }, { "cabLowCut", 90.0f }, { "cabHighCut", 10000.0f }, { "delayMix", 0.4f },
            { "delayTime", 440.0f }, { "delayFeedback", 0.6f }, { "delayShimmer", 0.5f }, { "reverbMix", 0.3f },
            { "reverbSize", 0.85f } } },
        { "Bitcrushed Radio", "Experimental",
          { { "fuzzEnabled", 1.0f }, { "fuzzGain", 0.85f }, { "fuzzTone", 0.15f }, { "preEqHpfEnabled", 1.0f },
            { "preEqHpfFreq", 500.0f }, { "preEqP2Freq", 3000.0f }, { "preEqP2Gain", -12.0f }, { "preEqP2Q", 2.0f },
            { "compEnabled", 1.0f }, { "compThreshold", -10.0f }, { "compRatio", 10.0f }, { "compGain", 5.0f },
            { "cabType", 24.0f }, { "cabTilt", 0.4f }, { "cabDistance", 0.15f }, { "cabLowCut", 120.0f },
            { "cabHighCut", 6500.0f }, { "chorusEnabled", 1.0f }, { "chorusRate", 8.0f }, { "chorusDepth", 0.25f },
            { "chorusMix", 0.45f } } },
        { "Default Ambient", "Ambient",
          { { "gateEnabled", 0.0f }, { "preampGain", 0.26f }, { "clipStages", 1.0f }, { "biasAmount", 0.35f },
            { "tsBass", 0.42f }, { "tsMid", 0.45f }, { "tsTreble", 0.58f }, { "tsPresence", 0.55f },
            { "cabType", 14.0f }, { "cabTilt", 0.35f }, { "cabDistance", 0.32f }, { "cabLowCut", 100.0f },
            { "cabHighCut", 14000.0f }, { "paGain", 1.1f }, { "paSag", 0.05f }, { "paPresenceGain", 1.0f },
            { "paDepthGain", 0.5f }, { "stereoEnabled", 1.0f }, { "delayMix", 0.45f },
            { "delayFeedback", 0.72f }, { "delayShimmer", 0.48f }, { "delayModDepth", 0.2f },
            { "delayHighCut", 8000.0f }, { "reverbType", 3.0f }, { "reverbMix", 0.5f },
            { "reverbSize", 0.88f }, { "reverbDamp", 0.22f }, { "reverbShimmer", 0.58f },
            { "reverbPreDelay", 15.0f }, { "reverbModDepth", 0.3f }, { "widenerEnabled", 1.0f },
            { "widthSpread", 0.82f }, { "widthHaas", 0.72f }, { "msSideAir", 0.28f },
            { "postEqEnabled", 1.0f }, { "postEq500Hz", -1.5f }, { "postEq8kHz", 2.0f } } },
        { "Crystal Echo", "Ambient",
          { { "gateEnabled", 0.0f }, { "compEnabled", 1.0f }, { "compThreshold", -20.0f },
            { "compRatio", 3.0f }, { "compAttack", 15.0f }, { "compRelease", 200.0f }, { "preampGain", 0.2f },
            { "clipStages", 1.0f }, { "biasAmount", 0.28f }, { "tsBass", 0.38f }, { "tsMid", 0.42f },
            { "tsTreble", 0.68f }, { "tsPresence", 0.72f }, { "cabType", 14.0f }, { "cabTilt", 0.3f },
            { "cabDistance", 0.4f }, { "cabLowCut", 110.0f }, { "cabHighCut", 16000.0f }, { "paGain", 1.15f },
            { "paSag", 0.02f }, { "paPresenceGain", 2.5f }, { "paDepthGain", -1.5f }, { "delayEnabled", 1.0f },
            { "delayType", 4.0f }, { "delayMix", 0.55f }, { "delayTime", 420.0f }, { "delayFeedback", 0.8f },
            { "delayShimmer", 0.18f }, { "delayModDepth", 0.18f }, { "delayModRate", 0.35f },
            { "delayLowCut", 120.0f }, { "delayHighCut", 14500.0f }, { "delayCrystalOffset", 1.0f },
            { "reverbEnabled", 0.0f }, { "stereoEnabled", 1.0f }, { "widthHaas", 0.85f },
            { "msSideAir", 0.35f }, { "postEqEnabled", 1.0f }, { "postEq8kHz", 2.5f } } },
        { "Default Fuzz", "Fuzz",
          { { "fuzzEnabled", 1.0f }, { "fuzzGain", 0.7f }, { "fuzzTone", 0.4f }, { "tsBass", 0.62f },
            { "tsMid", 0.42f }, { "tsTreble", 0.38f }, { "tsPresence", 0.32f }, { "cabType", 13.0f },
            { "cabTilt", 0.32f }, { "cabDistance", 0.24f }, { "cabLowCut", 70.0f }, { "cabHighCut", 8000.0f },
            { "paGain", 1.6f }, { "paSag", 0.72f }, { "paPresenceGain", -2.0f }, { "paDepthGain", 3.5f },
            { "reverbType", 2.0f }, { "reverbMix", 0.1f }, { "reverbSize", 0.4f }, { "reverbDamp", 0.65f },
            { "postEqEnabled", 1.0f }, { "postEq500Hz", -2.0f }, { "postEq4kHz", 1.5f } } },
        { "Sub-Octave Doom Fuzz", "Fuzz",
          { { "pitchEnabled", 1.0f }, { "pitchType", 0.0f }, { "pitchSemitones", -24.0f },
            { "pitchMix", 0.5f }, { "fuzzEnabled", 1.0f }, { "fuzzGain", 0.82f }, { "fuzzTone", 0.28f },
            { "tsBass", 0.85f }, { "tsMid", 0.35f }, { "tsTreble", 0.4f }, { "cabType", 6.0f },
            { "cabTilt", 0.18f }, { "cabDistance", 0.25f }, { "cabLowCut", 40.0f }, { "cabHighCut", 7200.0f },
            { "paGain", 0.98f }, { "paSag", 0.85f }, { "paDepthGain", 6.0f }, { "postEqEnabled", 1.0f },
            { "postEq62Hz", 6.0f } } },
        { "Acoustic Hall", "Acoustic", acousticHall() },
        { "Bass Default Clean", "Bass",
          { { "compEnabled", 1.0f }, { "compThreshold", -18.0f }, { "compRatio", 3.5f },
            { "compAttack", 12.0f }, { "compRelease", 150.0f }, { "preEqHpfFreq", 40.0f },
            { "preampGain", 0.25f }, { "clipStages", 2.0f }, { "biasAmount", 0.5f }, { "tsBass", 0.72f },
            { "tsMid", 0.5f }, { "tsTreble", 0.45f }, { "tsPresence", 0.4f }, { "cabType", 15.0f },
            { "cabTilt", 0.25f }, { "cabDistance", 0.2f }, { "cabLowCut", 35.0f }, { "cabHighCut", 9000.0f },
            { "paGain", 1.0f }, { "paSag", 0.15f }, { "paDepthGain", 3.0f }, { "postEqEnabled", 1.0f },
            { "postEq62Hz", 2.5f }, { "postEq2kHz", 1.5f } } },
        { "Modern Metal Bass Drive", "Bass",
          { { "gateEnabled", 1.0f }, { "gateThreshold", -45.0f }, { "gateAttack", 2.0f },
            { "gateRelease", 30.0f }, { "driveEnabled", 1.0f }, { "driveGain", 0.55f }, { "driveHpf", 140.0f },
            { "driveMidGain", 3.0f }, { "preEqHpfFreq", 45.0f }, { "preampGain", 0.75f },
            { "clipStages", 6.0f }, { "biasAmount", 0.45f }, { "interStageLpf", 8500.0f }, { "tsBass", 0.78f },
            { "tsMid", 0.45f }, { "tsTreble", 0.55f }, { "tsPresence", 0.6f }, { "cabType", 15.0f },
            { "cabTilt", 0.22f }, { "cabDistance", 0.18f }, { "cabLowCut", 38.0f }, { "cabHighCut", 7500.0f },
            { "paGain", 0.95f }, { "paSag", 0.2f }, { "paDepthGain", 4.0f }, { "postEqEnabled", 1.0f },
            { "postEq500Hz", -3.5f }, { "postEq1kHz", 2.5f } } },
        { "Cassette Tape Warble", "Lo-Fi",
          { { "preEqHpfFreq", 85.0f }, { "preampGain", 0.38f }, { "clipStages", 3.0f },
            { "biasAmount", 0.65f }, { "tsBass", 0.62f }, { "tsMid", 0.58f }, { "tsTreble", 0.38f },
            { "tsPresence", 0.3f }, { "cabType", 13.0f }, { "cabTilt", 0.2f }, { "cabDistance", 0.25f },
            { "cabLowCut", 85.0f }, { "cabHighCut", 5800.0f }, { "paGain", 1.05f }, { "paSag", 0.35f },
            { "chorusEnabled", 1.0f }, { "chorusMix", 0.4f }, { "chorusRate", 0.55f }, { "chorusDepth", 0.5f },
            { "delayType", 2.0f }, { "delayMix", 0.22f }, { "delayTime", 280.0f }, { "delayFeedback", 0.3f },
            { "postEqEnabled", 1.0f }, { "postEq250Hz", 1.5f }, { "postEq4kHz", -2.0f },
            { "postEq8kHz", -4.0f } } },
        { "Acoustic Ambassador", "Acoustic", acousticAmbassador() },
    };
    return presets;
}

// The last write of a name is the preset that stays on disk.
ValueMap writtenValues(const juce::String& name)
{
    // Stays empty when no write has the name, so a preset that is not written at all shows up as a
    // mismatch against its non-empty list.
    ValueMap values;
    // The loop deliberately runs to the end instead of stopping at the first match. Each further
    // match replaces the whole map rather than merging into it, so an id that only an earlier
    // write named is gone from the result, just as it is from the file.
    for (const auto& write : factoryPresetSet())
        if (write.name == name)
            values = ValueMap(write.values.begin(), write.values.end());
    return values;
}

// Gives a parameter's default in the units the preset lists use. JUCE's getDefaultValue() returns
// the normalised position between 0 and 1, so it has to go back through the parameter's own range;
// for gateThreshold the result is -60, not a fraction.
float defaultOf(const juce::RangedAudioParameter& parameter)
{
    // Without the conversion the file test would compare a fraction with a plain value and fail
    // for parameters whose range isn't 0 to 1.
    return parameter.convertFrom0to1(parameter.getDefaultValue());
}
} // namespace

// Works on the list in memory only; no processor is made and no file is read. It runs from the
// expected table to the written set, so a factory preset without a row in fixedPresets() is not
// looked at here.
TEST(FactoryPresetContent, FixedPresetsHoldExactlyTheirLists)
{
    for (const auto& preset : fixedPresets())
    {
        // Adds the preset's name to every failure message in this pass of the loop; otherwise a
        // failure would not say which row it belongs to.
        SCOPED_TRACE(preset.name);
        // Looks the name up and returns from inside the loop at the first match. Both return
        // statements must yield the same type for the lambda's return type to be deduced, hence
        // the explicit juce::String around the fallback text. That text matches no category, so a
        // missing preset fails with a readable message.
        const auto categoryOf = [&] {
            for (const auto& write : factoryPresetSet())
                if (write.name == preset.name)
                    return write.category;
            return juce::String("<not written>");
        };
        // Non-fatal on purpose, as is the next check: a wrong category still lets the values be
        // compared, and the loop goes on to the remaining presets.
        EXPECT_EQ(categoryOf(), preset.category);
        // Map equality demands the same ids and exactly equal floats, with no tolerance. This
        // holds because a literal such as 0.85f has the same bits wherever it is written, as long
        // as no arithmetic is done on it. The order of entries in the written list has no effect,
        // since both sides are sorted by id.
        EXPECT_EQ(writtenValues(preset.name), preset.values);
    }
}

// Gives each test a freshly installed set of preset files and a processor of its own. The order
// matters: the old folder goes first, then the processor is built and writes the files, and at the
// end the processor goes before the folder does.
class FactoryPresetFiles : public ::testing::Test
{
protected:
    // GoogleTest makes a new fixture object for each test and calls this before the body, so
    // presets loaded or files changed by one test don't reach the next.
    void SetUp() override
    {
        // Must come before the processor is made. Files left from an earlier run could otherwise
        // be taken for files this run has installed. The parent of the presets folder is removed,
        // so whatever else is stored beside the presets goes with it.
        Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
        processor = varn::test::makeProcessor(); // the installer runs in the constructor
    }
    // Runs even when an ASSERT has ended the test body early, so a failed test leaves no preset
    // files for the next one.
    void TearDown() override
    {
        // Destroys the processor, and with it the preset manager reached through it, while the
        // folder still exists; the other way round, its destruction would run after its files had
        // gone.
        processor.reset();
        Kordo::AI::PresetManager::getPresetsFolder().getParentDirectory().deleteRecursively();
    }

    // Reads a parameter's current value in plain units: a switch gives 0 or 1, a choice gives its
    // index. The id must belong to an existing parameter, because the returned pointer is
    // dereferenced directly.
    float loaded(const char* id) const { return processor->apvts.getRawParameterValue(id)->load(); }
    // Returns the text of the selected choice, so a check written with it also notices when an
    // index has come to mean another entry. The id must name a choice parameter; for other kinds
    // the cast yields null, and the result is used without a test.
    juce::String loadedChoice(const char* id) const
    {
        return dynamic_cast<juce::AudioParameterChoice*>(processor->apvts.getParameter(id))->getCurrentChoiceName();
    }

    // Owned by the fixture and set only between SetUp() and TearDown(). The tests load through its
    // presetManager and read the outcome from its apvts.
    std::unique_ptr<KordoAudioProcessor> processor;
};

// Reads each file back as JSON and goes through the processor's whole parameter list, so ids the
// preset never names are checked too. The expected value comes from the list, then from the
// switches laid over it, and failing both from the parameter's default.
TEST_F(FactoryPresetFiles, FilesHoldTheListTheDerivedSwitchesAndDefaultsForTheRest)
{
    // The effect switches each file gets: from the mixes where the list names no switch, as the
    // list says where it does; the second delay and reverb stay off everywhere.
    const std::map<juce::String, std::pair<float, float>> delayAndReverbSwitches {
        { "Atmospheric Crystal Clean", { 1.0f, 1.0f } }, { "Silky Studio Clean", { 0.0f, 1.0f } },
        { "Default Crunch", { 0.0f, 1.0f } },            { "90s Wall Fuzz Crunch", { 0.0f, 0.0f } },
        { "Default Vintage", { 1.0f, 1.0f } },           { "Underwater Carousel", { 1.0f, 1.0f } },
        { "Default Heavy", { 0.0f, 0.0f } },             { "Drop Pitch Heavy Chug", { 0.0f, 0.0f } },
        { "Default Lead", { 1.0f, 1.0f } },              { "Virtuoso Stadium Lead", { 1.0f, 1.0f } },
        { "Virtuoso Precision Lead", { 0.0f, 0.0f } },   { "Cyberpunk Kelvaris", { 1.0f, 1.0f } },
        { "80s Synthwave Chaser", { 0.0f, 0.0f } },      { "Tornado Warning", { 1.0f, 1.0f } },
        { "Bitcrushed Radio", { 0.0f, 0.0f } },          { "Default Ambient", { 1.0f, 1.0f } },
        { "Crystal Echo", { 1.0f, 0.0f } },              { "Default Fuzz", { 0.0f, 1.0f } },
        { "Sub-Octave Doom Fuzz", { 0.0f, 0.0f } },      { "Acoustic Hall", { 1.0f, 1.0f } },
        { "Acoustic Ambassador", { 0.0f, 1.0f } },       { "Bass Default Clean", { 0.0f, 0.0f } },
        { "Modern Metal Bass Drive", { 0.0f, 0.0f } },   { "Cassette Tape Warble", { 1.0f, 0.0f } },
    };
    // These parameters are kept out of preset files altogether, so for them the test asks for
    // absence instead of a value.
    const auto excluded = KordoAudioProcessor::presetExcludedParameterIds();
    for (const auto& preset : fixedPresets())
    {
        SCOPED_TRACE(preset.name);
        // Rebuilds the path from the row, for example Clean/Silky Studio Clean.json below the
        // presets folder. The name goes in unchanged, spaces included.
        const auto file = Kordo::AI::PresetManager::getPresetsFolder().getChildFile(preset.category)
                              .getChildFile(juce::String(preset.name) + ".json");
        // A file that doesn't exist reads as an empty string, which parses to something other than
        // an object. One check therefore covers a missing file and an unreadable one.
        const auto stored = juce::JSON::parse(file.loadFileAsString());
        // Fatal, unlike the checks further down: without an object there are no properties to
        // compare. It ends the whole test, so the presets after this one are not examined in that
        // run.
        ASSERT_TRUE(stored.isObject()) << file.getFullPathName();

        // A copy, because the four switches are added to it while the shared table must keep the
        // bare list.
        auto expected = preset.values;
        // Uses at(), which throws for a name without a row, so a preset added to fixedPresets()
        // can't slip through with made-up switches.
        const auto switches = delayAndReverbSwitches.at(preset.name);
        // Adds the switch or replaces the list's own. "Silky Studio Clean" names reverbMix 0.25
        // but no delayMix and no switch, so 0 and 1 are expected; "Crystal Echo" names
        // delayEnabled 1 and reverbEnabled 0 itself, and the same two values stand in the table.
        expected["delayEnabled"] = switches.first;
        expected["reverbEnabled"] = switches.second;
        expected["delay2Enabled"] = 0.0f;
        expected["reverb2Enabled"] = 0.0f;
        for (auto* parameter : processor->getParameters())
        {
            // The cast is to a reference, so a parameter that isn't a RangedAudioParameter throws
            // instead of being skipped. The ranged type is needed for the id and for the
            // conversion in defaultOf().
            const auto& ranged = dynamic_cast<juce::RangedAudioParameter&>(*parameter);
            const juce::Identifier id(ranged.paramID);
            if (excluded.contains(ranged.paramID))
            {
                EXPECT_FALSE(stored.hasProperty(id)) << ranged.paramID;
                continue;
            }
            const auto found = expected.find(ranged.paramID);
            // JSON numbers come back as doubles, and narrowing to float restores the original bits
            // whether the file holds 0.85 or the longer digits of 0.85f. That is what allows an
            // exact comparison. An id in neither the list nor the switches falls back to the
            // default: "Default Lead" names no clipStages, so its file must hold that parameter's
            // default.
            EXPECT_EQ(static_cast<float>(static_cast<double>(stored[id])),
                      found != expected.end() ? found->second : defaultOf(ranged))
                << ranged.paramID;
        }
    }
}

// Loads three presets one after the other into the same processor. Each load must therefore also
// undo what the one before has set, not merely apply the entries its own list names.
TEST_F(FactoryPresetFiles, LoadingAppliesWhatTheListsLeaveToTheDefaults)
{
    // No list of these categories names the gate: it stays on at its defaults.
    ASSERT_TRUE(processor->presetManager->loadPreset("Default Crunch", "Crunch"))
        << processor->presetManager->getLastError();
    // The gate values come from the defaults alone, while the two effect switches below follow
    // from the mixes: the list has reverbMix 0.12, which turns the reverb on, and no delayMix,
    // which leaves the delay off.
    EXPECT_EQ(loaded("gateEnabled"), 1.0f);
    EXPECT_EQ(loaded("gateThreshold"), -60.0f);
    EXPECT_EQ(loaded("reverbEnabled"), 1.0f);
    EXPECT_EQ(loaded("delayEnabled"), 0.0f);

    // Follows directly on "Default Crunch", which had set clipStages to 4, tsMid to 0.48 and
    // tsPresence to 0.55. The 3 and the 0.5 expected below show that ids this list leaves out go
    // back to their defaults instead of keeping those values.
    ASSERT_TRUE(processor->presetManager->loadPreset("Default Lead", "Lead"));
    EXPECT_EQ(loaded("delayEnabled"), 1.0f);
    EXPECT_EQ(loaded("reverbEnabled"), 1.0f);
    EXPECT_EQ(loadedChoice("delayType"), "Digital");
    // Compared with a tolerance of a few rounding steps, because a loaded value may pass through
    // the normalised range and back. Switches and whole steps are compared exactly.
    EXPECT_FLOAT_EQ(loaded("delayFeedback"), 0.5f);
    EXPECT_EQ(loadedChoice("reverbType"), "Plate");
    EXPECT_EQ(loaded("clipStages"), 3.0f);
    for (const auto* control : { "tsBass", "tsMid", "tsTreble", "tsPresence" })
        EXPECT_FLOAT_EQ(loaded(control), 0.5f) << control;
    EXPECT_EQ(loaded("gateEnabled"), 1.0f);
    EXPECT_EQ(loaded("gateThreshold"), -60.0f);

    // The preset before this one had delay and reverb on. This list names neither mix nor switch,
    // so both must now be turned off rather than left as they were.
    ASSERT_TRUE(processor->presetManager->loadPreset("Default Heavy", "Heavy"));
    EXPECT_EQ(loaded("delayEnabled"), 0.0f);
    EXPECT_EQ(loaded("reverbEnabled"), 0.0f);
}

// An end value is where a changed range shows first: if a parameter's limit moved inwards, the
// load would bring back the new limit instead of the stored number.
TEST_F(FactoryPresetFiles, ValuesAtTheEndsOfTheirRangesLoadUnchanged)
{
    ASSERT_TRUE(processor->presetManager->loadPreset("Drop Pitch Heavy Chug", "Heavy"))
        << processor->presetManager->getLastError();
    // Taken from the "Drop Pitch Heavy Chug" row in fixedPresets(), so a change to one of these
    // four values there has to be repeated here.
    const std::vector<std::pair<const char*, float>> ends {
        { "gateAttack", 0.01f }, { "cabLowCut", 20.0f }, { "cabDistance", 0.0f }, { "cabThump", 1.0f },
    };
    for (const auto& [id, value] : ends)
        EXPECT_FLOAT_EQ(loaded(id), value) << id;
}

// Covers what the fixed table can't: a preset whose name is written twice, the text behind a
// choice index, and settings that must not carry over from one load to the next.
TEST_F(FactoryPresetFiles, SynthAndExperimentalFilesKeepTheLaterWriteAndTheirDefaults)
{
    // A name written twice keeps its later write; what only the earlier one set is back at its default.
    ASSERT_TRUE(processor->presetManager->loadPreset("Alien Spaceship", "Synth"))
        << processor->presetManager->getLastError();
    // "Alien Spaceship" has no row in fixedPresets(), so these six values are spelled out here.
    // They are read from the processor after the load, not from the file.
    const std::vector<std::pair<const char*, float>> alien {
        { "synthLfoRate", 4.5f }, { "synthLfoDepth", 0.8f }, { "synthDryEnabled", 1.0f },
        { "synthDryLevel", 0.5f }, { "synthMode", 0.0f },     { "cabType", 1.0f },
    };
    for (const auto& [id, value] : alien)
        EXPECT_FLOAT_EQ(loaded(id), value) << id;

    // Checked by its text, since this is the one preset that is meant to differ from the index 0
    // the loop at the end asks of the others.
    ASSERT_TRUE(processor->presetManager->loadPreset("Fat Bass Synth", "Synth"));
    EXPECT_EQ(loadedChoice("synthSubOctave"), "-2");

    // Values on their range ends load unchanged.
    ASSERT_TRUE(processor->presetManager->loadPreset("Cyberpunk Kelvaris", "Synth"));
    // Both values stand in the preset's row above. The same load also sets synthEnabled to 1 and
    // gateThreshold to -59.08, which gives the checks after the next load something to reset.
    EXPECT_FLOAT_EQ(loaded("synthLfoRate"), 0.05f);
    EXPECT_FLOAT_EQ(loaded("synthEnvRelease"), 1.0f);
    ASSERT_TRUE(processor->presetManager->loadPreset("Bitcrushed Radio", "Experimental"));
    EXPECT_FLOAT_EQ(loaded("preEqHpfFreq"), 500.0f);
    // "Cyberpunk Kelvaris" had just switched the synth on and this list doesn't mention it, so 0
    // can only come from the default being put back.
    EXPECT_EQ(loaded("synthEnabled"), 0.0f);
    // The gate, never named by these presets, stays on at its default threshold.
    EXPECT_EQ(loaded("gateEnabled"), 1.0f);
    // Tells a real reset from a leftover, as the preset loaded before had set -59.08.
    EXPECT_EQ(loaded("gateThreshold"), -60.0f);

    // Every preset that sets the sub octave but "Fat Bass Synth" takes "-1".
    for (const auto& write : factoryPresetSet())
    {
        // Skipped by name because its "-2" was checked above through the loaded parameter.
        if (write.name == "Fat Bass Synth")
            continue;
        // Goes through writtenValues() instead of using write.values directly, so for a name
        // written twice both passes look at the list that stays on disk, and an earlier list that
        // was replaced is not held to the rule.
        const auto values = writtenValues(write.name);
        // Presets that don't name the sub octave are passed over; they take the parameter's
        // default, which this loop makes no claim about.
        if (const auto octave = values.find("synthSubOctave"); octave != values.end())
        {
            // The lists store the choice index, not its text, so "-1" appears here as 0. "80s
            // Synthwave Chaser" is one such preset, with synthSubOctave 0 in its row.
            EXPECT_EQ(octave->second, 0.0f) << write.name;
        }
    }
}

