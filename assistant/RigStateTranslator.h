#pragma once

#include "assistant/ApplyResult.h"
#include "assistant/ParameterRule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

namespace Kordo::AI
{
/** Turns the rig into text a language model can read (a flat JSON object of parameter values
    and routing, and a short summary) and turns the model's answer back into rig changes. It
    changes the rig only through the parameter state: parameters with host notification and
    the routing and impulse-response properties of the state tree, whose listener (the
    processor) rebuilds the graph. Message thread only. */
class RigStateTranslator
{
public:
    explicit RigStateTranslator(juce::AudioProcessorValueTreeState& parameterState);

    void addDefaultRules();

    /** Parameters of the modules in use, in layout order, then signal_graph and utility_nodes
        embedded as JSON (each only when the state has it). Multi-line, CR LF. */
    juce::String getRigStateJson() const;

    /** A few plain lines: pickups, preamp mode, effects in use, patch cable count. */
    juce::String getRigSummary() const;

    /** Applies an answer, a rig file, a clipboard text or a stored snapshot. Never throws;
        every failure is reported in the result and leaves the rig as it was. */
    ApplyResult applyJsonResponse(const juce::String& responseText);

    /** The result applying the text would report, without changing anything (a restored
        conversation shows each reply as it read when it arrived). */
    ApplyResult describeJsonResponse(const juce::String& responseText) const;

    /** Closes a JSON text that was cut off: cuts back to the last complete member, then closes
        the open arrays and objects. */
    static juce::String repairTruncatedJson(const juce::String& text);

    /** The dependency rules and the synthesizer sanity fixes. */
    void enforceParameterRules();

    /** Every parameter but the protected ones back to its default (effects switched off), the
        routing back to the default chain, the user's impulse responses removed. */
    void resetRigToDefaults();

    /** The settings that belong to the user's set-up rather than to a sound. */
    static bool isProtectedParameter(const juce::String& parameterId);

    /** The fixed prompt that teaches the model the rig's vocabulary and the answer it must
        give: the five stored texts below, joined with their headings. */
    static juce::String buildSystemPrompt();

    /** The system prompt, and with includeRigState the rig summary and the rig JSON after it. */
    juce::String buildContextPrompt(bool includeRigState) const;

    // The five stored texts, in the order the prompt joins them.
    static const char* const mainPromptText;
    static const char* const cabinetDefinitionsText;
    static const char* const cabinetAxiomsText;
    static const char* const stabilityAxiomsText;
    static const char* const outputProtocolText;

    /** Removes // and block comments outside JSON strings. */
    static juce::String stripJsonComments(const juce::String& text);

    const std::vector<ParameterRule>& getRules() const noexcept { return rules; }

private:
    struct AnswerPlan;
    AnswerPlan readAnswer(const juce::String& responseText) const;

    std::vector<ParameterRule> rules;
    juce::AudioProcessorValueTreeState& state;
};
} // namespace Kordo::AI
