#pragma once

#include <juce_core/juce_core.h>

namespace VarnAmp
{
/** Where a save or open dialog starts: the Desktop where the system has one, else the documents
    folder, else the home folder. A fresh Linux home often has no Desktop, and a dialog started in
    a folder that does not exist hands back a path nothing can be written to. */
juce::File existingDialogFolder();
} // namespace VarnAmp
