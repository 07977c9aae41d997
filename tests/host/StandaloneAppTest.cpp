// The built standalone app as a player starts it: its own process under the test's X display, a
// fresh HOME, no audio device, stopped with Ctrl-C.
#include "support/WindowManagerStates.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
/** This process's environment with HOME replaced. */
std::vector<std::string> environmentWithHome(const juce::String& home)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (! juce::String(*entry).startsWith("HOME="))
            entries.emplace_back(*entry);
    entries.push_back(("HOME=" + home).toStdString());
    return entries;
}

/** Waits until the child shows its window (true) or ends (false, with its status), a minute at
    most: a sanitizer build or a busy machine can take many seconds to start it. */
bool waitForWindow(pid_t pid, int& status, bool& ended)
{
    ended = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
        {
            ended = true;
            return false;
        }
        if (varn::test::showsAWindowOfProcess(static_cast<long>(pid)))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/** Waits for the child up to the given time; true with its status when it ended. */
bool waitForExit(pid_t pid, int& status, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end)
    {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}
} // namespace

TEST(StandaloneApp, RunsWithoutAnAudioDeviceAndEndsCleanlyOnInterrupt)
{
    juce::TemporaryFile homeFolder;
    const auto home = homeFolder.getFile();
    ASSERT_TRUE(home.createDirectory());
    // A fresh update cache keeps the start-up check from reaching for the network.
    const auto cache = home.getChildFile(".config/VarnAmp/.update_cache");
    ASSERT_TRUE(cache.getParentDirectory().createDirectory());
    ASSERT_TRUE(cache.replaceWithText("{\"lastCheckTimestamp\": "
                                      + juce::String(juce::Time::currentTimeMillis() / 1000)
                                      + ", \"autoCheckEnabled\": true}"));

    auto environment = environmentWithHome(home.getFullPathName());
    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = VARN_STANDALONE_APP;
    char* argv[] = { program.data(), nullptr };

    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0) << program;

    // Up and running once its window shows (the interrupt is then the app's to handle, not the
    // default action of a process still loading).
    int status = 0;
    bool endedEarly = false;
    const bool shown = waitForWindow(pid, status, endedEarly);
    EXPECT_FALSE(endedEarly) << "the app ended on its own with status " << status;
    if (! endedEarly)
    {
        if (! shown)
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the app showed no window within 60 s";
        }
        ASSERT_EQ(kill(pid, SIGINT), 0);
        if (! waitForExit(pid, status, std::chrono::seconds(60)))
        {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            FAIL() << "the app did not end within 60 s of the interrupt";
        }
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    home.deleteRecursively();
}
