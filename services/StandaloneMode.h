#pragma once

#include <optional>

namespace juce
{
class AudioDeviceManager;
}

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

/** Replaces the answer of standaloneDeviceManager until reset with std::nullopt; a test hands in
    a device manager of its own. Message thread. */
void setStandaloneDeviceManagerOverride(std::optional<juce::AudioDeviceManager*> manager);
} // namespace Kordo::UI
