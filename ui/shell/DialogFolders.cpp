#include "ui/shell/DialogFolders.h"

#include <atomic>

namespace VarnAmp
{
namespace
{
std::atomic<bool> systemDialogsAllowed { true };
} // namespace

juce::File existingDialogFolder()
{
    for (const auto location : { juce::File::userDesktopDirectory, juce::File::userDocumentsDirectory })
        if (const auto folder = juce::File::getSpecialLocation(location); folder.isDirectory())
            return folder;
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

std::unique_ptr<juce::FileChooser> makeFileChooser(const juce::String& title, const juce::File& start,
                                                   const juce::String& patterns)
{
    // The framework asks whether the desktop has a dialog only when it may use one.
    return std::make_unique<juce::FileChooser>(title, start, patterns, systemDialogsAllowed.load());
}

void setSystemFileDialogsAllowed(bool allowed) { systemDialogsAllowed.store(allowed); }
} // namespace VarnAmp
