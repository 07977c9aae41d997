#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::UI::FolderOpener
{
/** The program that shows a folder in the desktop's file manager: on Linux the first "xdg-open"
    on the PATH; empty where there is none (a bare server, a minimal desktop). Elsewhere the
    system itself opens folders, and this is empty. */
juce::File findOpener();

/** Shows a folder in the system's file manager; false when nothing could. On Linux the path goes
    to the opener as one argument of its own, never through a shell, so no character of it is
    read as a command; the opener runs detached and leaves nothing behind to wait for. */
bool open(const juce::File& folder);
} // namespace Kordo::UI::FolderOpener
