#include "services/StandaloneMode.h"

// The holder class is header-only; the standalone wrapper makes the one instance it reports.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace Kordo::UI
{
namespace
{
std::optional<bool>& overrideSlot()
{
    static std::optional<bool> answer;
    return answer;
}

std::optional<juce::AudioDeviceManager*>& deviceManagerSlot()
{
    static std::optional<juce::AudioDeviceManager*> manager;
    return manager;
}
} // namespace

bool runsAsStandaloneApp()
{
    if (const auto& answer = overrideSlot())
        return *answer;
    return juce::JUCEApplicationBase::isStandaloneApp();
}

void setStandaloneAppOverride(std::optional<bool> answer) { overrideSlot() = answer; }

juce::AudioDeviceManager* standaloneDeviceManager()
{
    if (const auto& manager = deviceManagerSlot())
        return *manager;
    if (! juce::JUCEApplicationBase::isStandaloneApp())
        return nullptr;
    auto* holder = juce::StandalonePluginHolder::getInstance();
    return holder != nullptr ? &holder->deviceManager : nullptr;
}

void setStandaloneDeviceManagerOverride(std::optional<juce::AudioDeviceManager*> manager)
{
    deviceManagerSlot() = manager;
}
} // namespace Kordo::UI
