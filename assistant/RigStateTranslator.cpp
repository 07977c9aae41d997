#include "assistant/RigStateTranslator.h"

#include "assistant/RigParameterAccess.h"
#include "engine/RoutingListFormat.h"
#include "processor/RoutingWrites.h"

#include <array>
#include <cmath>

namespace Kordo::AI
{
namespace
{
const juce::Identifier signalGraphId { "signal_graph" };
const juce::Identifier utilityNodesId { "utility_nodes" };

// Effects a reset switches off instead of returning to their defaults, so a fresh rig starts
// dry. The delay and reverb switches keep their defaults; their mixes going to 0 silences them.
constexpr std::array<const char*, 30> switchedOffByReset { {
    "chorusEnabled", "flangerEnabled", "phaserEnabled", "tremoloEnabled", "wahEnabled",
    "delayMix", "delay2Mix", "reverbMix", "reverb2Mix", "delay2Enabled",
    "reverb2Enabled", "driveEnabled", "fuzzEnabled", "boostEnabled", "pitchEnabled",
    "compEnabled", "synthEnabled", "postEqEnabled", "widenerEnabled", "stereoEnabled",
    "gateEnabled", "tamerDepth", "flangerMix", "chorusMix", "synthMix",
    "dualMicEnabled", "microPitchEnabled", "subOctaveEnabled", "formantEnabled", "tamerHighEnabled",
} };

constexpr std::array<const char*, 10> protectedFromReset { {
    "srcProfile", "cableCapacitance", "outGain", "masterPan", "masterLimiter",
    "masterInputGain", "inputGain", "oversampleFactor", "tunerEnabled", "aiTemperature",
} };

/** The cable list as the model reads and writes it: the routing's format marker is the plug-in's
    own bookkeeping, not a cable. */
juce::var withoutFormatMarker(const juce::var& list)
{
    const auto* elements = list.getArray();
    if (elements == nullptr)
        return list;
    juce::Array<juce::var> kept;
    for (const auto& element : *elements)
        if (! Kordo::Engine::isRoutingFormatMarker(element))
            kept.add(element);
    return juce::var(kept);
}

/** The normalised default; a choice with a single entry has an empty range and reports NaN. */
float defaultValueOf(const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.getDefaultValue();
    return std::isnan(value) ? 0.0f : value;
}
} // namespace

RigStateTranslator::RigStateTranslator(juce::AudioProcessorValueTreeState& parameterState)
    : state(parameterState)
{
    addDefaultRules();
}

void RigStateTranslator::addDefaultRules()
{
    // Power-amp sag already compresses; a compressor in front of it pumps.
    rules.push_back({ "paSag", "compEnabled", 0.2f, 0.0f, true });
    // nuclearMode has three choices (index 0 to 2), so this rule never fires; it is kept so the
    // rule list stays what answers and saved rigs were tuned against.
    rules.push_back({ "nuclearMode", "clipStages", 2.5f, 3.0f, true });
}

bool RigStateTranslator::isProtectedParameter(const juce::String& parameterId)
{
    return isAnyOf(parameterId, protectedFromReset);
}

void RigStateTranslator::enforceParameterRules()
{
    for (const auto& rule : rules)
    {
        auto* source = state.getParameter(rule.sourceId);
        if (source == nullptr)
            continue;
        const float value = plainValue(*source);
        const bool fires = rule.whenAbove ? value > rule.threshold : value < rule.threshold;
        if (! fires)
            continue;
        if (auto* target = state.getParameter(rule.targetId))
            setPlainValue(*target, rule.targetValue);
    }

    auto* synthEnabled = state.getParameter("synthEnabled");
    if (synthEnabled == nullptr || plainValue(*synthEnabled) < 0.5f)
        return;

    // A synthesizer switched on but mixed or levelled to nothing sounds broken, not subtle.
    if (auto* mix = state.getParameter("synthMix"); mix != nullptr && plainValue(*mix) < 0.2f)
        setPlainValue(*mix, 0.5f);

    const auto isNearlySilent = [this](const char* id) {
        const auto* parameter = state.getParameter(id);
        return parameter == nullptr || parameter->getValue() < 0.05f;
    };
    if (auto* osc1 = state.getParameter("synthOsc1Level"))
        if (isNearlySilent("synthOsc1Level") && isNearlySilent("synthOsc2Level") && isNearlySilent("synthSubLevel"))
            osc1->setValueNotifyingHost(1.0f);

    if (auto* gate = state.getParameter("synthArpGate"))
    {
        const float value = plainValue(*gate);
        if (value < 0.1f || value > 1.0f)
            setPlainValue(*gate, juce::jlimit(0.1f, 1.0f, value));
    }
}

void RigStateTranslator::resetRigToDefaults()
{
    for (auto* base : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (parameter == nullptr || parameter->paramID.isEmpty() || isProtectedParameter(parameter->paramID))
            continue;
        if (isAnyOf(parameter->paramID, switchedOffByReset))
            setPlainValue(*parameter, 0.0f);
        else
            parameter->setValueNotifyingHost(defaultValueOf(*parameter));
    }

    // Removing signal_graph makes the processor build the default chain. module_order is the
    // routing page's rack order, a view preference, so it stays.
    const varn::RoutingWrites together(state);
    state.state.removeProperty(signalGraphId, nullptr);
    state.state.setProperty(utilityNodesId, "[]", nullptr);
    state.state.removeProperty("cabFilePath", nullptr);
    state.state.removeProperty("dualMicIrA", nullptr);
    state.state.removeProperty("dualMicIrB", nullptr);
}

juce::String RigStateTranslator::getRigStateJson() const
{
    const RigModuleStates modules(state);

    auto* object = new juce::DynamicObject();
    const juce::var rig(object);

    for (auto* base : state.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(base);
        if (parameter == nullptr || ! modules.includes(parameter->paramID))
            continue;
        object->setProperty(parameter->paramID, static_cast<double>(plainValue(*parameter)));
    }

    for (const auto& id : { signalGraphId, utilityNodesId })
    {
        if (! state.state.hasProperty(id))
            continue;
        const auto& value = state.state.getProperty(id);
        object->setProperty(id, withoutFormatMarker(value.isString() ? juce::JSON::parse(value.toString()) : value));
    }

    return juce::JSON::toString(rig, false, 15);
}

juce::String RigStateTranslator::getRigSummary() const
{
    const auto text = [this](const char* id) -> juce::String {
        if (const auto* parameter = state.getParameter(id))
            return parameter->getCurrentValueAsText();
        return "Unknown";
    };
    const auto on = [this](const char* id) { return isOn(state, id); };

    juce::String summary = "Rig Configuration:\n";
    summary << "- Source: " << text("srcProfile") << " -> " << text("targetProfile") << "\n";
    summary << "- Preamp: Mode " << text("nuclearMode") << " (" << text("clipStages") << " stages)\n";
    summary << "- FX Chain: ";
    if (on("gateEnabled"))
        summary << "Gate, ";
    if (on("wahEnabled"))
        summary << "Wah, ";
    if (on("pitchEnabled"))
        summary << "Pitch, ";
    if (on("synthEnabled"))
        summary << "Synth, ";
    if (on("chorusEnabled") || on("flangerEnabled") || on("phaserEnabled") || on("tremoloEnabled"))
        summary << "Modulation, ";
    summary << "Cabinet\n";

    if (state.state.hasProperty(signalGraphId))
    {
        const auto graph = withoutFormatMarker(juce::JSON::parse(state.state.getProperty(signalGraphId).toString()));
        if (graph.isArray())
            summary << "- Modular Patching: " << graph.size() << " active node(s)\n";
    }

    return summary.trim();
}
} // namespace Kordo::AI
