#pragma once

// What the overlay tests share: links recorded instead of opened, the standalone answer and the
// device manager set for one test, the update cache and hardware file put back afterwards, and
// a message loop run until something has happened.

#include "support/MessageLoop.h"
#include "support/NoProgramStarts.h"
#include "ui/shell/AudioSettingsModal.h"
#include "ui/shell/LinkOpener.h"
#include "services/StandaloneMode.h"
#include "services/UpdateChecker.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace varn::test
{
/** Every link the editor opens while this lives, in order (none starts a browser). */
struct RecordedLinks
{
    RecordedLinks()
    {
        VarnAmp::setLinkOpenerOverride([this](const juce::String& url) { opened.add(url); });
    }
    ~RecordedLinks() { refuseLinks(); }

    juce::StringArray opened;
};

/** Runs as the standalone application (or not) with the given device manager while it lives; as
    the standalone app, with an input mute of its own (muted, as the app starts). */
struct StandaloneScope
{
    explicit StandaloneScope(bool standalone, juce::AudioDeviceManager* devices = nullptr)
    {
        Kordo::UI::setStandaloneAppOverride(standalone);
        Kordo::UI::setStandaloneDeviceManagerOverride(devices);
        Kordo::UI::setStandaloneInputMuteOverride(standalone ? &inputMuted : nullptr);
    }
    ~StandaloneScope()
    {
        Kordo::UI::setStandaloneAppOverride(std::nullopt);
        Kordo::UI::setStandaloneDeviceManagerOverride(std::nullopt);
        Kordo::UI::setStandaloneInputMuteOverride(std::nullopt);
    }

    juce::Value inputMuted { true };
};

/** Puts the update cache back and removes the hardware file when the test ends. */
struct UserFilesScope
{
    UserFilesScope() : savedCache(VarnAmp::UpdateChecker::getCacheFile().loadFileAsString()) {}
    ~UserFilesScope()
    {
        VarnAmp::UpdateChecker::getCacheFile().replaceWithText(savedCache);
        VarnAmp::getHardwareSettingsFile().deleteFile();
    }

    juce::String savedCache;
};
} // namespace varn::test
