/*
 * Answers whether the program runs standalone and hands out the device manager and input mute of
 * its holder. Each of these questions looks first in an override slot, then asks the framework or
 * the holder. The slots are plain statics without a lock, so calls belong on one thread.
 */
#include "services/StandaloneMode.h"

// The holder class is header-only; the standalone wrapper makes the one instance it reports.
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace Kordo::UI
{
namespace
{
// Returns a reference, so the same function serves for reading and setting.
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

std::optional<juce::Value*>& inputMuteSlot()
{
    static std::optional<juce::Value*> mute;
    return mute;
}

juce::StandalonePluginHolder*& registeredHolder()
{
    static juce::StandalonePluginHolder* holder = nullptr;
    return holder;
}

/** The app's own window registers its holder; the framework's window is found by type. */
juce::StandalonePluginHolder* standaloneHolder()
{
    // A registered holder wins even where the framework would find another.
    if (auto* registered = registeredHolder())
        return registered;
    return juce::JUCEApplicationBase::isStandaloneApp() ? juce::StandalonePluginHolder::getInstance() : nullptr;
}
} // namespace

bool runsAsStandaloneApp()
{
    // Tests whether an answer is set, not its value: an override of false is returned as false.
    if (const auto& answer = overrideSlot())
        return *answer;
    return juce::JUCEApplicationBase::isStandaloneApp();
}

void setStandaloneAppOverride(std::optional<bool> answer) { overrideSlot() = answer; }

juce::AudioDeviceManager* standaloneDeviceManager()
{
    // A null pointer set as the override counts as an answer and is returned, without falling
    // through to the holder.
    if (const auto& manager = deviceManagerSlot())
        return *manager;
    auto* app = standaloneHolder();
    return app != nullptr ? &app->deviceManager : nullptr;
}

juce::Value* standaloneInputMute()
{
    if (const auto& mute = inputMuteSlot())
        return *mute;
    auto* app = standaloneHolder();
    return app != nullptr && app->getProcessorHasPotentialFeedbackLoop() ? &app->getMuteInputValue() : nullptr;
}

void registerStandaloneHolder(juce::StandalonePluginHolder* holderOfApp) { registeredHolder() = holderOfApp; }

void setStandaloneInputMuteOverride(std::optional<juce::Value*> mute) { inputMuteSlot() = mute; }

void setStandaloneDeviceManagerOverride(std::optional<juce::AudioDeviceManager*> manager)
{
    deviceManagerSlot() = manager;
}
} // namespace Kordo::UI
