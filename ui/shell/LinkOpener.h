#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace VarnAmp
{
/** Hands a web or mail link to the system's browser or mail handler. Every link the editor opens
    goes through here, so a test can record them instead of starting a browser. Message thread. */
void openLink(const juce::String& url);

/** Replaces what openLink does until reset with an empty function. Message thread. */
void setLinkOpenerOverride(std::function<void(const juce::String&)> opener);
} // namespace VarnAmp
