// Test entry point: points HOME at a fresh temporary folder (or the one VARN_TEST_HOME names)
// before anything can touch the user's real settings, logs or presets (with an update cache
// stamped now, so no processor asks the update feed), declares the window-manager atoms a
// desktop would have, starts JUCE's message manager on this thread and, before any other thread
// starts, settles everything that would start a program (see NoProgramStarts.h); each test that
// shows a window says so in its report (WindowTests.h).
#include "tests/support/NoProgramStarts.h"
#include "tests/support/QuietUpdateCache.h"
#include "tests/support/WindowManagerStates.h"
#include "tests/support/WindowTests.h"

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    // A test that starts this program again as a second process of the same user hands it its
    // own HOME (VARN_TEST_HOME); that folder belongs to the first process and stays.
    const char* sharedHome = std::getenv("VARN_TEST_HOME");
    char pattern[] = "/tmp/varn-test-home-XXXXXX";
    const char* home = sharedHome != nullptr ? sharedHome : mkdtemp(pattern);
    if (home == nullptr)
        return 2;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    varn::test::writeFreshUpdateCache();

    ::testing::InitGoogleTest(&argc, argv);
    // Before JUCE's first window, so that it can tell a minimised window as under a desktop.
    varn::test::declareWindowManagerAtoms();

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        varn::test::startNoPrograms();
        varn::test::noteWindowTests();
        result = RUN_ALL_TESTS();
    }

    if (sharedHome == nullptr && std::getenv("VARN_KEEP_TEST_HOME") == nullptr)
        juce::File(home).deleteRecursively();
    return result;
}
