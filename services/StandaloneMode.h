#pragma once

#include <optional>

namespace juce
{
class AudioDeviceManager;
class StandalonePluginHolder;
class Value;
} // namespace juce

namespace Kordo::UI
{
/** True when this build runs as the standalone application rather than inside a plug-in host.
    The header asks this one function (SETTINGS and the tempo control exist only there), so a
    window test can lay the header out both ways in one test binary. */
bool runsAsStandaloneApp();

/** Replaces the answer of runsAsStandaloneApp until reset with std::nullopt. Message thread. */
void setStandaloneAppOverride(std::optional<bool> answer);

/** The standalone application's audio device manager, or null in a plug-in host (and while the
    standalone holder does not exist). Message thread. */
juce::AudioDeviceManager* standaloneDeviceManager();

/** The standalone application's input mute, the framework's own value that its holder keeps with
    the device settings (true: the input is muted to avoid a feedback loop), or null in a plug-in
    host and where the holder guards no loop (no input or no output). Message thread. */
juce::Value* standaloneInputMute();

/** The holder of the standalone application, made by its window: the one the two functions above
    answer from. Null when the window goes. Message thread. */
void registerStandaloneHolder(juce::StandalonePluginHolder* holder);

/** Replaces the answer of standaloneInputMute until reset with std::nullopt. Message thread. */
void setStandaloneInputMuteOverride(std::optional<juce::Value*> mute);

/** Replaces the answer of standaloneDeviceManager until reset with std::nullopt; a test hands in
    a device manager of its own. Message thread. */
void setStandaloneDeviceManagerOverride(std::optional<juce::AudioDeviceManager*> manager);
} // namespace Kordo::UI
