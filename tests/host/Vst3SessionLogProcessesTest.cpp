// Two host processes under one HOME, as a host that runs plug-ins in processes of their own has
// them, both with the built VST3 loaded: neither deletes the session log the other writes, also
// when one closes its last instance and opens a new one while the other goes on; with no other
// writer left, the next start begins the file afresh. The second process is this test program
// started again, running only the second host's part.
#include "host/Vst3Bundle.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// Names the folder through which the two processes tell each other where they are; set only in
// the second process.
constexpr const char* secondHostFolderVariable = "VARN_SECOND_HOST_FOLDER";

const juce::String restoreEnd("KordoAudioProcessor::setStateInformation - END");
const juce::String sessionStarted("Session Started: ");

using Vst3SessionLogProcesses = varn::test::Vst3BundleTest;

/** The state chunk taken and given back, as a host reloading a project does: the plug-in logs
    the restore. */
void restoreOwnState(juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation(state);
    instance.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
}

/** Waits for `ready` up to a limit generous for a busy machine; false when it never came. */
bool waitFor(const std::function<bool()>& ready, std::chrono::seconds limit = std::chrono::seconds(120))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (! ready())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

/** This test program started again in the same HOME, running the second host's part only, its
    output kept in the folder. */
class SecondHostProcess
{
public:
    explicit SecondHostProcess(const juce::File& folderToShare) : folder(folderToShare)
    {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry)
            environment.emplace_back(*entry);
        environment.push_back("VARN_TEST_HOME=" + juce::File("~").getFullPathName().toStdString());
        environment.push_back(std::string(secondHostFolderVariable) + "=" + folder.getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        std::string program = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName().toStdString();
        std::string filter = "--gtest_filter=Vst3SessionLogProcesses.SecondHost";
        char* argv[] = { program.data(), filter.data(), nullptr };

        const auto output = outputFile().getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
        posix_spawn_file_actions_destroy(&actions);
    }

    ~SecondHostProcess()
    {
        if (started && ! ended)
        {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }

    bool isRunning()
    {
        if (started && ! ended && ::waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        return started && ! ended;
    }

    /** Waits for the end; true when it ended by itself with every test passed. */
    bool passes()
    {
        if (! waitFor([this] { return ! isRunning(); }))
            return false;
        return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    juce::File outputFile() const { return folder.getChildFile("second-host-output.txt"); }
    juce::String output() const { return outputFile().loadFileAsString(); }

    bool started = false;

private:
    const juce::File folder;
    pid_t pid = 0;
    int status = 0;
    bool ended = false;
};
} // namespace

TEST_F(Vst3SessionLogProcesses, NeitherHostProcessDeletesTheLogTheOtherWrites)
{
    using varn::test::countOccurrences;
    using varn::test::readSessionLog;
    // A folder of its own for each run, so no signal of an earlier run is found in it.
    const auto folder = juce::File("~").getNonexistentChildFile("second-host", {}, false);
    ASSERT_TRUE(folder.createDirectory());

    auto first = makeInstance(48000.0, 256);
    ASSERT_NE(first, nullptr);
    restoreOwnState(*first);
    ASSERT_EQ(countOccurrences(readSessionLog(), restoreEnd), 1);

    // The second process starts its first instance while this one writes the log.
    SecondHostProcess second(folder);
    ASSERT_TRUE(second.started);
    ASSERT_TRUE(waitFor([&] { return folder.getChildFile("ready").exists() || ! second.isRunning(); }))
        << second.output();
    ASSERT_TRUE(folder.getChildFile("ready").exists()) << "the second host ended early:\n" << second.output();
    auto log = readSessionLog();
    EXPECT_EQ(countOccurrences(log, restoreEnd), 2) << "the second process's start deleted this one's lines:\n" << log;

    // This process closes its last instance and opens a new one while the other writes.
    first.reset();
    auto next = makeInstance(48000.0, 256);
    ASSERT_NE(next, nullptr);
    restoreOwnState(*next);
    log = readSessionLog();
    EXPECT_EQ(countOccurrences(log, restoreEnd), 3) << "this process's new start deleted the other's lines:\n" << log;

    // The other restores once more and ends; its line lands after everything before it.
    ASSERT_TRUE(folder.getChildFile("go").create());
    EXPECT_TRUE(second.passes()) << second.output();
    EXPECT_EQ(countOccurrences(readSessionLog(), restoreEnd), 4);

    // No other writer left: the next start begins the file afresh.
    next.reset();
    auto last = makeInstance(48000.0, 256);
    ASSERT_NE(last, nullptr);
    log = readSessionLog();
    EXPECT_EQ(countOccurrences(log, sessionStarted), 1) << log;
    EXPECT_EQ(countOccurrences(log, restoreEnd), 0) << log;
}

// The second host's part: runs only in the process the test above starts.
TEST_F(Vst3SessionLogProcesses, SecondHost)
{
    const char* folderName = std::getenv(secondHostFolderVariable);
    if (folderName == nullptr)
        GTEST_SKIP() << "the second host process of NeitherHostProcessDeletesTheLogTheOtherWrites";
    const juce::File folder(folderName);

    auto instance = makeInstance(48000.0, 256);
    ASSERT_NE(instance, nullptr);
    restoreOwnState(*instance);
    ASSERT_TRUE(folder.getChildFile("ready").create());

    ASSERT_TRUE(waitFor([&] { return folder.getChildFile("go").exists(); })) << "the first host never said go";
    restoreOwnState(*instance);
}
