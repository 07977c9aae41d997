#include "ui/shell/DialogFolders.h"

namespace VarnAmp
{
juce::File existingDialogFolder()
{
    for (const auto location : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory })
        if (const auto folder = juce::File::getSpecialLocation(location); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}
} // namespace VarnAmp
