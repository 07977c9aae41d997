#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace VarnAmp
{
/** Where a save or open dialog starts: the Desktop where the system has one, else the documents
    folder, else the home folder. A fresh Linux home often has no Desktop, and a dialog started in
    a folder that does not exist hands back a path nothing can be written to. */
juce::File existingDialogFolder();

/** Every file dialog the editor opens: the desktop's own where it has one, else the framework's.
    (On Linux the framework finds out by starting a program, once per process.) */
std::unique_ptr<juce::FileChooser> makeFileChooser(const juce::String& title, const juce::File& start,
                                                   const juce::String& patterns);

/** With false, every dialog made after it is the framework's own, and nothing asks the system
    whether it has one. For a process that may not start programs from among its threads (a test
    run under a sanitizer, whose started program can stall before it runs). */
void setSystemFileDialogsAllowed(bool allowed);
} // namespace VarnAmp
