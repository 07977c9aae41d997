/*
 * Builds the path of the settings file without creating the folder or the file.
 */
#include "services/HardwareSettings.h"

namespace VarnAmp
{
juce::File getHardwareSettingsFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("VarnAmp")
        .getChildFile("hardware_settings.xml");
}
} // namespace VarnAmp
