#include "support/NoProgramStarts.h"

#include "ui/shell/DialogFolders.h"
#include "ui/shell/LinkOpener.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace varn::test
{
void startNoPrograms()
{
    // The desktop reads its displays (their scale) and whether the theme is dark once, when it is
    // made; later reads come from what it kept.
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isNotEmpty())
    {
        auto& desktop = juce::Desktop::getInstance();
        desktop.getDisplays();
        desktop.isDarkModeActive();
    }
    VarnAmp::setSystemFileDialogsAllowed(false);
    refuseLinks();
}

void refuseLinks()
{
    VarnAmp::setLinkOpenerOverride([](const juce::String& url) {
        ADD_FAILURE() << "a test opened " << url << " without recording it";
    });
}
} // namespace varn::test
