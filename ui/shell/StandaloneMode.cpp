/*
 * Answers whether the program runs as the standalone app: a set override wins, even one holding
 * false; otherwise the framework's own check decides.
 */
#include "ui/shell/StandaloneMode.h"

#include <juce_events/juce_events.h>

namespace Kordo::UI
{
namespace
{
std::optional<bool>& overrideSlot()
{
    static std::optional<bool> answer;
    return answer;
}
} // namespace

bool runsAsStandaloneApp()
{
    if (const auto& answer = overrideSlot())
        return *answer;
    return juce::JUCEApplicationBase::isStandaloneApp();
}

void setStandaloneAppOverride(std::optional<bool> answer) { overrideSlot() = answer; }
} // namespace Kordo::UI
