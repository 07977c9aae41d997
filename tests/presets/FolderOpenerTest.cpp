// OPEN FOLDER's opener on Linux: the desktop's "xdg-open" from the PATH, given the folder as one
// argument of its own, never through a shell.
#include "presets/browser/FolderOpener.h"
#include "support/WindowHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace varn::test
{
namespace
{
/** PATH set for the length of a scope. */
struct ScopedPath
{
    explicit ScopedPath(const juce::String& path) : previous(juce::SystemStats::getEnvironmentVariable("PATH", {}))
    {
        setenv("PATH", path.toRawUTF8(), 1);
    }
    ~ScopedPath() { setenv("PATH", previous.toRawUTF8(), 1); }
    juce::String previous;
};
} // namespace

#if JUCE_LINUX
TEST(FolderOpener, TheFolderGoesToTheOpenerAsOneArgumentAndWithoutOneNothingClaimsToOpen)
{
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("varn-opener", {}, false);
    const auto bin = root.getChildFile("bin"), empty = root.getChildFile("empty"), received = root.getChildFile("received.txt");
    ASSERT_TRUE(bin.createDirectory());
    ASSERT_TRUE(empty.createDirectory());
    // A stand-in for the desktop's opener that writes down what it was given.
    const auto opener = bin.getChildFile("xdg-open");
    ASSERT_TRUE(opener.replaceWithText("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$VARN_OPENER_RECEIVED\"\n", false, false, "\n"));
    ASSERT_TRUE(opener.setExecutePermission(true));
    setenv("VARN_OPENER_RECEIVED", received.getFullPathName().toRawUTF8(), 1);

    // A folder name a shell would read as commands, quotes and all.
    const auto folder = root.getChildFile("Presets; touch pwned $(touch pwned2) 'it''s' & \"x\"");
    ASSERT_TRUE(folder.createDirectory());
    {
        const ScopedPath path(empty.getFullPathName() + ":" + bin.getFullPathName());
        EXPECT_EQ(Kordo::UI::FolderOpener::findOpener(), opener);
        EXPECT_TRUE(Kordo::UI::FolderOpener::open(folder));
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return received.getSize() > 0; }));
        EXPECT_EQ(received.loadFileAsString(), "1|" + folder.getFullPathName());
    }
    EXPECT_FALSE(root.getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned").exists());
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("pwned2").exists());

    {
        const ScopedPath path(empty.getFullPathName());
        EXPECT_EQ(Kordo::UI::FolderOpener::findOpener(), juce::File());
        EXPECT_FALSE(Kordo::UI::FolderOpener::open(folder)) << "no opener: nothing claims the folder opened";
    }
    unsetenv("VARN_OPENER_RECEIVED");
    root.deleteRecursively();
}
#endif
} // namespace varn::test
