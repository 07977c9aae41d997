#include "assistant/RigStateTranslator.h"

#include "assistant/RigParameterAccess.h"
#include "assistant/RoutingCheck.h"
#include "processor/RigWrites.h"

#include <nlohmann/json.hpp>

#include <cfloat>
#include <cmath>
#include <iomanip>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>

namespace Kordo::AI
{
namespace
{
using Json = nlohmann::json;

const juce::Identifier signalGraphId { "signal_graph" };
const juce::Identifier utilityNodesId { "utility_nodes" };

/** The user's own settings: an answer never changes them, even when it names them. */
bool isNeverApplied(const juce::String& id)
{
    return isAnyOf(id, { "srcProfile", "masterInputGain", "outGain", "standaloneBpm" });
}

/** Loose names models use for parameters, in lower case. */
const std::unordered_map<std::string, std::string>& parameterAliases()
{
    static const std::unordered_map<std::string, std::string> aliases {
        { "reverbdamping", "reverbDamp" },       { "posteq1k", "postEq1kHz" },
        { "reverb2damping", "reverb2Damp" },     { "posteq2k", "postEq2kHz" },
        { "delaydamping", "delayFeedback" },     { "posteq4k", "postEq4kHz" },
        { "noisegatethreshold", "gateThreshold" }, { "posteq8k", "postEq8kHz" },
        { "noisegateenabled", "gateEnabled" },   { "posteq16k", "postEq16kHz" },
        { "noisegateattack", "gateAttack" },     { "posteq62", "postEq62Hz" },
        { "noisegaterelease", "gateRelease" },   { "posteq125", "postEq125Hz" },
        { "gatethresh", "gateThreshold" },       { "posteq250", "postEq250Hz" },
        { "compthresh", "compThreshold" },       { "posteq500", "postEq500Hz" },
        { "compratio", "compRatio" },            { "synthsub", "synthSubLevel" },
        { "micadistance", "micADist" },          { "synthdry", "synthDryLevel" },
        { "micbdistance", "micBDist" },          { "cabmicdistance", "cabDistance" },
        { "micaposition", "micATilt" },          { "cbmica_type", "micAType" },
        { "micbposition", "micBTilt" },          { "cbmicb_type", "micBType" },
    };
    return aliases;
}

juce::String lowerFirst(const juce::String& text)
{
    return text.substring(0, 1).toLowerCase() + text.substring(1);
}

/** Models often file the effects under the synthesizer ("synthReverbMix"); the effects have
    their own IDs. */
juce::String normaliseKey(juce::AudioProcessorValueTreeState& state, const juce::String& key)
{
    if (state.getParameter(key) != nullptr)
        return key;

    const auto exists = [&state](const juce::String& id) { return state.getParameter(id) != nullptr; };
    const auto t = key.trim();

    if (t.startsWithIgnoreCase("synthReverb") || t.startsWithIgnoreCase("synth_reverb"))
    {
        const auto c = lowerFirst(t.substring(t.startsWithIgnoreCase("synth_reverb") ? 12 : 5));
        if (exists(c))
            return c;
        static const std::pair<const char*, const char*> reverbRenames[] {
            { "reverbDamping", "reverbDamp" },         { "reverb2Damping", "reverb2Damp" },
            { "reverbCrystalOffset", "reverbShimmer" }, { "reverbCloud", "reverbType" },
            { "reverbNonLinear", "reverbType" },       { "reverb2CrystalOffset", "reverb2Shimmer" },
            { "reverb2Cloud", "reverb2Type" },         { "reverb2NonLinear", "reverb2Type" },
        };
        for (const auto& [from, to] : reverbRenames)
            if (c.equalsIgnoreCase(from))
                return to;
    }

    if (t.startsWithIgnoreCase("synthDelay") || t.startsWithIgnoreCase("synth_delay"))
    {
        const auto c = lowerFirst(t.substring(t.startsWithIgnoreCase("synth_delay") ? 11 : 5));
        if (exists(c))
            return c;
    }

    for (const auto* prefix : { "synthChorus", "synthFlanger", "synthPhaser", "synthTremolo", "synthWah" })
    {
        if (! t.startsWithIgnoreCase(prefix))
            continue;
        const auto c = lowerFirst(t.substring(5));
        if (exists(c))
            return c;
        break;
    }

    const auto& aliases = parameterAliases();
    const auto alias = aliases.find(t.toLowerCase().toStdString());
    if (alias != aliases.end() && exists(alias->second))
        return alias->second;
    return t;
}

juce::String fromUtf8(const std::string& text)
{
    return juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
}

/** Whether a text begins with a number ("0.6", "-3 dB", ".5"), as the framework's reading of
    a number needs to give a value rather than 0. */
bool startsWithNumber(const juce::String& text)
{
    auto p = text.getCharPointer();
    if (*p == '+' || *p == '-')
        ++p;
    if (*p == '.')
        ++p;
    return juce::CharacterFunctions::isDigit(*p);
}

/** Why a value cannot set its parameter, worded for the chat. */
const char* unusableValueReason(const juce::RangedAudioParameter& parameter)
{
    if (dynamic_cast<const juce::AudioParameterChoice*>(&parameter) != nullptr)
        return "not one of its choices";
    if (dynamic_cast<const juce::AudioParameterBool*>(&parameter) != nullptr)
        return "not on or off";
    return "not a number";
}

/** An answer value in the parameter's own units; nothing when the value names no value of the
    parameter (a word that is not one of its choices, a text without a number, null, an object
    or a list): setting 0 for it would change the sound while the chat reported success. */
std::optional<double> plainValueOf(const juce::RangedAudioParameter& parameter, const Json& value)
{
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*>(&parameter); choice && value.is_string())
    {
        const auto name = fromUtf8(value.get_ref<const std::string&>()).trim();
        const int index = choice->choices.indexOf(name, true);
        if (index >= 0)
            return index;
    }
    if (value.is_boolean())
        return value.get<bool>() ? 1.0 : 0.0;
    if (value.is_number_unsigned())
        return static_cast<double>(value.get<std::uint64_t>());
    if (value.is_number_integer())
        return static_cast<double>(value.get<std::int64_t>());
    if (value.is_string())
    {
        const auto text = fromUtf8(value.get_ref<const std::string&>()).trim().toLowerCase();
        if (text == "true" || text == "on")
            return 1.0;
        if (text == "false" || text == "off")
            return 0.0;
        if (! startsWithNumber(text))
            return std::nullopt;
        return text.getDoubleValue(); // "1e999" reads as infinity, which no parameter holds
    }
    if (value.is_number_float())
        return value.get<double>();
    return std::nullopt; // null, object, array
}

/** A number no parameter value can be made from: beyond what a float holds. Taking it as 0 would
    change the sound while the chat counted it applied. */
bool isBeyondFloatRange(double plain)
{
    return ! std::isfinite(plain) || std::abs(plain) > static_cast<double>(FLT_MAX);
}

/** A value in a parameter's own units as the chat shows it: a number with a decimal point for a
    continuous parameter ("1.0"), a whole number for a choice, switch or integer. */
juce::String ownUnitsText(const juce::RangedAudioParameter& parameter, float value)
{
    const bool continuous = dynamic_cast<const juce::AudioParameterFloat*>(&parameter) != nullptr;
    if (! continuous)
        return juce::String(juce::roundToInt(value));
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::setprecision(6) << value;
    auto shown = text.str();
    if (shown.find_first_of(".e") == std::string::npos)
        shown += ".0";
    return shown;
}

/** A value beyond the parameter's range lands on the nearer end; the chat says which, and from
    what the answer wrote ("reverbMix 30 -> 1.0 (its highest)"). Empty for a value in range. */
juce::String clampNote(const juce::RangedAudioParameter& parameter, const juce::String& id, const Json& written, float plain)
{
    const auto& range = parameter.getNormalisableRange();
    const bool above = plain > range.end;
    if (! above && ! (plain < range.start))
        return {};
    constexpr int longestShown = 24;
    auto asWritten = written.is_string() ? fromUtf8(written.get_ref<const std::string&>()).trim() : fromUtf8(written.dump());
    if (asWritten.length() > longestShown)
        asWritten = asWritten.substring(0, longestShown) + "...";
    return id + " " + asWritten + " " + juce::String::fromUTF8("\xe2\x86\x92") + " "
           + ownUnitsText(parameter, above ? range.end : range.start) + (above ? " (its highest)" : " (its lowest)");
}

/** Members of the answer that carry its schema rather than a parameter value. */
bool isAnswerSchemaKey(const std::string& key)
{
    return key == "explanation" || key == "resetRig" || key == "parameters";
}

bool isRoutingKey(const std::string& key)
{
    return key == "signal_graph" || key == "utility_nodes";
}

/** A key as the answer wrote it, for the skipped list: no parameter ID is this long, and a
    hostile key of megabytes must not become the chat's message. */
juce::String keyForChat(const std::string& key)
{
    constexpr int longestShown = 60;
    const auto text = fromUtf8(key);
    return text.length() <= longestShown ? text : text.substring(0, longestShown) + "...";
}

/** Drops the lines of Markdown code fences ("```json", "```") that models put around the
    object, so the commentary holds only what the model said. */
juce::String withoutCodeFences(const juce::String& text)
{
    juce::StringArray kept;
    for (const auto& line : juce::StringArray::fromLines(text))
        if (! line.trim().startsWith("```"))
            kept.add(line);
    return kept.joinIntoString("\n").trim();
}

std::optional<Json> parseLeniently(const std::string& text, juce::String& failure)
{
    // Every exception counts: a number too large for a double is a range error, not a syntax one.
    try
    {
        return Json::parse(text, nullptr, true, true);
    }
    catch (const std::exception& e)
    {
        // The parser quotes the token it stopped at, which can be the whole answer.
        constexpr int maxDetailCharacters = 200;
        failure = juce::String(e.what());
        if (failure.length() > maxDetailCharacters)
            failure = failure.substring(0, maxDetailCharacters) + "...";
    }
    catch (...)
    {
        failure = "unknown error";
    }
    return std::nullopt;
}

/** Why a text that asked for something applied nothing, saying what it held: a routing that was
    refused and why, values that named parameters but could not set them. */
juce::String nothingAppliedText(const ApplyResult& result)
{
    juce::String text;
    const bool anyParameterNamed = ! result.skipped.isEmpty();
    if (result.routingLeftOut.isNotEmpty())
        text << "Error: Found a routing and no " << (anyParameterNamed ? "usable " : "")
             << "parameter values; the routing was not applied, because " << result.routingLeftOut << ".";
    else if (anyParameterNamed)
        text << "Error: No usable parameter values found.";
    else
        return "Error: No matching Varn Amp parameters found in JSON.";
    if (anyParameterNamed)
        text << " Skipped: " << result.skipped.joinIntoString(", ") << ".";
    return text;
}

bool asksForReset(const Json& answer)
{
    const auto found = answer.find("resetRig");
    if (found == answer.end())
        return false;
    if (found->is_boolean())
        return found->get<bool>();
    return found->is_number() && std::trunc(found->get<double>()) == 1.0;
}
} // namespace

/** What an answer asks for, read without changing anything: the values to set, whether to
    reset first, the routing texts to write, and the result that applying it reports. */
struct RigStateTranslator::AnswerPlan
{
    ApplyResult result;
    bool readable = false; // false: result holds the error and nothing is to be applied
    std::vector<std::pair<juce::RangedAudioParameter*, float>> values;
    std::optional<std::string> utilityNodesText, signalGraphText;
};

RigStateTranslator::AnswerPlan RigStateTranslator::readAnswer(const juce::String& responseText) const
{
    AnswerPlan plan;
    auto& result = plan.result;
    const auto trimmed = responseText.trim();
    const int firstBrace = trimmed.indexOfChar('{');
    const int lastBrace = trimmed.lastIndexOfChar('}');

    if (firstBrace < 0)
    {
        // Plain conversation: the model asked a question or talked about tone.
        result.success = trimmed.isNotEmpty();
        result.explanation = trimmed;
        if (! result.success)
            result.errorMessage = "Error: No valid JSON block found in AI response.";
        return plan;
    }

    // The words around the object, kept where the model put them.
    const auto before = firstBrace > 0 ? withoutCodeFences(trimmed.substring(0, firstBrace)) : juce::String();
    const auto after = lastBrace >= 0 && lastBrace < trimmed.length() - 1
                           ? withoutCodeFences(trimmed.substring(lastBrace + 1))
                           : juce::String();

    const auto block = lastBrace > firstBrace ? trimmed.substring(firstBrace, lastBrace + 1)
                                              : trimmed.substring(firstBrace);
    const auto snippet = trimmed.substring(0, 60) + "...";

    juce::String failure;
    auto parsed = parseLeniently(block.toStdString(), failure);
    if (! parsed)
        parsed = parseLeniently(repairTruncatedJson(trimmed).toStdString(), failure);
    if (! parsed)
    {
        result.errorMessage = "Error: Failed to parse JSON. Details: " + failure + " | Snippet: " + snippet;
        return plan;
    }
    if (! parsed->is_object())
    {
        result.errorMessage = "Error: Failed to parse JSON. JSON is not an object. Snippet: " + snippet;
        return plan;
    }

    const auto& answer = *parsed;
    const auto parametersMember = answer.find("parameters");
    const auto& parameterSet = parametersMember != answer.end() && parametersMember->is_object() ? *parametersMember
                                                                                                 : answer;

    juce::StringArray explanationParts { before };
    if (const auto explanation = answer.find("explanation"); explanation != answer.end() && explanation->is_string())
        explanationParts.add(fromUtf8(explanation->get_ref<const std::string&>()));
    explanationParts.add(after);
    explanationParts.removeEmptyStrings(false);
    result.explanation = explanationParts.joinIntoString("\n\n");

    const bool resetFirst = asksForReset(answer) && ! parameterSet.empty();
    // The routing is judged as it would play: after the reset (the default chain, no utility
    // nodes), when the answer asks for one.
    const auto current = resetFirst ? RoutingCheck::Routing {}
                                    : RoutingCheck::Routing { state.state.getProperty(signalGraphId),
                                                              state.state.getProperty(utilityNodesId) };
    const RoutingCheck routing(parameterSet, current);
    if (routing.problem.isNotEmpty())
    {
        result.errorMessage = "Error: Invalid routing: " + routing.problem;
        return plan;
    }
    plan.readable = true;
    plan.utilityNodesText = routing.utilityNodesText;
    plan.signalGraphText = routing.signalGraphText;
    result.routingLeftOut = routing.leftOut;
    result.rigReset = resetFirst;

    // The parsed object iterates its keys in byte order; a repeated key holds its last value.
    // Every value that names something and is not applied is named, so a partial success never
    // reads as a whole one.
    const bool wholeAnswerIsTheSet = &parameterSet == &answer;
    for (auto member = parameterSet.begin(); member != parameterSet.end(); ++member)
    {
        const auto& key = member.key();
        if (isRoutingKey(key) || (wholeAnswerIsTheSet && isAnswerSchemaKey(key)))
            continue;
        const auto id = normaliseKey(state, fromUtf8(key));
        auto* parameter = state.getParameter(id);
        if (parameter == nullptr)
            result.skipped.add(keyForChat(key) + " (unknown)");
        else if (isNeverApplied(id))
        {
            result.skipped.add(id + " (kept as you set it)");
            result.keptAsSet.add(result.skipped[result.skipped.size() - 1]);
        }
        else if (const auto plain = plainValueOf(*parameter, member.value()); ! plain)
            result.skipped.add(id + " (" + unusableValueReason(*parameter) + ")");
        else if (isBeyondFloatRange(*plain))
            result.skipped.add(id + " (out of range)");
        else
        {
            if (const auto note = clampNote(*parameter, id, member.value(), static_cast<float>(*plain)); note.isNotEmpty())
                result.clamped.add(note);
            plan.values.emplace_back(parameter, normalisedClamped(*parameter, static_cast<float>(*plain)));
        }
    }

    // Values placed beside "parameters" instead of inside it are read nowhere.
    if (! wholeAnswerIsTheSet)
        for (auto member = answer.begin(); member != answer.end(); ++member)
            if (const auto& key = member.key(); ! isAnswerSchemaKey(key)
                && (isRoutingKey(key) || state.getParameter(normaliseKey(state, fromUtf8(key))) != nullptr))
                result.skipped.add(keyForChat(key) + " (outside parameters)");

    result.routingWrites = (plan.utilityNodesText ? 1 : 0) + (plan.signalGraphText ? 1 : 0);
    result.parametersApplied = static_cast<int>(plan.values.size()) + result.routingWrites;
    result.success = result.parametersApplied > 0 || result.rigReset || result.explanation.isNotEmpty();
    if (! result.success)
        result.errorMessage = nothingAppliedText(result);
    return plan;
}

ApplyResult RigStateTranslator::describeJsonResponse(const juce::String& responseText) const
{
    return readAnswer(responseText).result;
}

ApplyResult RigStateTranslator::applyJsonResponse(const juce::String& responseText)
{
    const auto plan = readAnswer(responseText);
    if (! plan.readable || ! plan.result.success)
        return plan.result;

    // The reset, the values and the routing reach the blocks together, as one change: faded
    // through silence when the blocks could not glide through it.
    varn::RigWrites together(state);
    if (plan.result.rigReset)
    {
        together.startsAfresh();
        resetRigToDefaults();
    }
    for (const auto& [parameter, value] : plan.values)
        parameter->setValueNotifyingHost(value);

    enforceParameterRules();

    // Utility nodes first: the graph skips links to nodes that do not exist yet.
    if (plan.utilityNodesText)
        state.state.setProperty(utilityNodesId, fromUtf8(*plan.utilityNodesText), nullptr);
    if (plan.signalGraphText)
        state.state.setProperty(signalGraphId, fromUtf8(*plan.signalGraphText), nullptr);
    return plan.result;
}
} // namespace Kordo::AI
