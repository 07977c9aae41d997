#pragma once

#include <juce_core/juce_core.h>

namespace VarnAmp
{
/** The control-room gain's range in dB; the start-up read takes nothing above the top either. */
inline constexpr double controlRoomGainMinDb = -48.0;
inline constexpr double controlRoomGainMaxDb = 6.0;

/** The standalone application's "hardware_settings.xml" in the "VarnAmp" folder under the
    user's application data: the control-room level that the audio settings overlay writes and
    the processor reads when it starts. */
juce::File getHardwareSettingsFile();
} // namespace VarnAmp
