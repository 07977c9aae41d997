/*
 * Joins the stored instruction texts under fixed headings into a system prompt, then, on request,
 * appends the rig's current summary and parameter JSON, so the instructions come first.
 */
#include "assistant/RigStateTranslator.h"

namespace Kordo::AI
{
juce::String RigStateTranslator::buildSystemPrompt()
{
    // juce::String's plain char constructor expects ASCII, so stored text is decoded explicitly as
    // UTF-8.
    const auto text = [](const char* stored) { return juce::String::fromUTF8(stored); };
    return text(mainPromptText) + "\n\n=== [RESTORED] THE CABINET MANIFEST ===\n" + text(cabinetDefinitionsText) + "\n"
           + text(cabinetAxiomsText) + "\n\n=== STABILITY & SAFETY AXIOMS ===\n" + text(stabilityAxiomsText)
           + "\n\n=== FINAL OUTPUT PROTOCOL (COMPLETELY MANDATORY) ===\n" + text(outputProtocolText);
}

juce::String RigStateTranslator::buildContextPrompt(bool includeRigState) const
{
    auto prompt = buildSystemPrompt();
    if (includeRigState)
        prompt << "\n=== STRUCTURAL GRAPH SUMMARY ===\n" << getRigSummary() << "\n"
               << "\n=== DETAILED PARAMETERS (JSON) ===\n" << getRigStateJson() << "\n";
    return prompt;
}
} // namespace Kordo::AI
