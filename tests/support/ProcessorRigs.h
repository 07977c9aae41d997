#pragma once

// Rigs for the real-time guard and the benchmark, set through the parameters as a host or the
// editor would set them. The heavy rig is the worst case a player can dial in: every module node
// switched on with its costliest choice, the dual-microphone cabinet, 8x oversampling and all
// eight modulation slots moving the rig while it plays.

#include "processor/ModulationDestinations.h"
#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace varn::test
{
struct RigSetting
{
    const char* id;
    float plainValue;
};

/** Sets a parameter from its plain value and tells the host, as automation would. Returns false
    when the rig no longer has a parameter of that name. */
inline bool setRigParameter(KordoAudioProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.apvts.getParameter(id);
    if (parameter == nullptr)
        return false;
    parameter->setValueNotifyingHost(parameter->convertTo0to1(plainValue));
    return true;
}

inline const std::vector<RigSetting>& heavyRigSettings()
{
    static const std::vector<RigSetting> settings {
        { "gateEnabled", 1.0f },      { "pitchEnabled", 1.0f },      { "synthEnabled", 1.0f },
        { "compEnabled", 1.0f },      { "wahEnabled", 1.0f },        { "boostEnabled", 1.0f },
        { "fuzzEnabled", 1.0f },      { "driveEnabled", 1.0f },      { "chorusEnabled", 1.0f },
        { "phaserEnabled", 1.0f },    { "flangerEnabled", 1.0f },    { "tremoloEnabled", 1.0f },
        { "delayEnabled", 1.0f },     { "delayMix", 0.3f },          { "delay2Enabled", 1.0f },
        { "delay2Mix", 0.25f },       { "reverbEnabled", 1.0f },     { "reverbMix", 0.3f },
        { "reverb2Enabled", 1.0f },   { "reverb2Mix", 0.2f },        { "cabType", 1.0f },
        { "dualMicEnabled", 1.0f },   { "postEqEnabled", 1.0f },     { "stereoEnabled", 1.0f },
        { "widenerEnabled", 1.0f },   { "tamerDepth", 0.5f },        { "masterLimiter", 1.0f },
        { "profileDepth", 0.8f },     { "subOctaveEnabled", 1.0f },  { "formantEnabled", 1.0f },
        { "tamerHighEnabled", 1.0f }, { "microPitchEnabled", 1.0f }, { "deepEnabled", 1.0f },
        { "oversampleFactor", 3.0f }, // "8x"
        // The costliest choice of each effect: an octave down, a four-voice chord of supersaws
        // on the fastest tracking, the delays and reverbs that run grain shifters and reversed
        // or diffused lines.
        { "pitchSemitones", -12.0f },   { "synthTrackingRate", 0.0f }, // "Fast"
        { "synthChordMode", 4.0f },     // "Dominant 7th (1-3-5-b7)"
        { "synthOsc1Wave", 7.0f },      { "synthOsc2Wave", 7.0f },     // "Supersaw"
        { "synthOsc2Level", 0.5f },     { "delayType", 4.0f },         // "Crystal"
        { "delay2Type", 5.0f },         // "Reverse"
        { "reverbType", 4.0f },         // "Crystal (Shimmer)"
        { "reverb2Type", 5.0f },        // "Cloud Pad"
    };
    return settings;
}

struct RigModulation
{
    int source; // 1 LFO 1, 2 LFO 2, 3 envelope follower, 4 ADSR
    const char* destination;
    float depth;
};

/** Every source, into destinations spread over the chain. The profiler and the resonance tamer
    are left out: their updates on the audio thread may make new filter coefficients. */
inline const std::vector<RigModulation>& heavyRigModulations()
{
    static const std::vector<RigModulation> slots {
        { 1, "preampGain", 0.3f }, { 2, "delayMix", 0.4f }, { 3, "wahFreq", 0.5f }, { 4, "micATilt", -0.5f },
        { 1, "chorusMix", 0.6f },  { 2, "driveGain", 0.2f }, { 3, "reverbMix", -0.3f }, { 4, "paSag", 0.7f },
    };
    return slots;
}

/** Puts the processor into the heavy rig. Returns the names it could not set (empty when all
    were found), so a renamed parameter cannot quietly lighten the rig. */
inline juce::StringArray applyHeavyRig(KordoAudioProcessor& processor)
{
    juce::StringArray missing;
    for (const auto& setting : heavyRigSettings())
        if (! setRigParameter(processor, setting.id, setting.plainValue))
            missing.add(setting.id);

    int slot = 1;
    for (const auto& modulation : heavyRigModulations())
    {
        const auto prefix = "modSlot" + juce::String(slot++);
        const int destination = varn::getModulationDestinationIndex(modulation.destination);
        if (destination == 0)
            missing.add(modulation.destination);
        setRigParameter(processor, prefix + "Source", static_cast<float>(modulation.source));
        setRigParameter(processor, prefix + "Dest", static_cast<float>(destination));
        setRigParameter(processor, prefix + "Depth", modulation.depth);
    }
    return missing;
}

/** The heavy rig with every remaining switch a page shows on as well (the arpeggiator, the pre-EQ's
    high-pass, the acoustic character the profiler page opens its acoustic card for): every module
    acts, and each page shows its most controls acting beside the few its choices leave idle (the
    pulse widths of supersaws, the tempo divisions of free-running rates). Returns the names it
    could not set. */
inline juce::StringArray applyEveryModuleOn(KordoAudioProcessor& processor)
{
    auto missing = applyHeavyRig(processor);
    for (const auto& setting : { RigSetting { "synthArpEnabled", 1.0f }, RigSetting { "preEqHpfEnabled", 1.0f },
                                 RigSetting { "targetProfile", 7.0f } }) // "Acoustic Sim"
        if (! setRigParameter(processor, setting.id, setting.plainValue))
            missing.add(setting.id);
    return missing;
}
} // namespace varn::test
