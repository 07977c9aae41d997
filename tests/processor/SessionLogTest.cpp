// The session log keeps every line: lines another thread writes while an instance is being
// reconfigured (each configuration lock defers its holder's lines), and the file another
// process writes (each process claims the file while it writes, and only a process that finds
// no other claim starts it afresh).
#include "processor/ConfigGuard.h"
#include "processor/SessionLogFile.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace session_log_test
{
using namespace varn::test;

namespace
{
/** The numbers of the lines that read `prefix` followed by a number, in file order. */
std::vector<int> numberedLines(const juce::String& text, const juce::String& prefix)
{
    juce::StringArray lines;
    lines.addLines(text);
    std::vector<int> numbers;
    for (const auto& line : lines)
        if (line.startsWith(prefix))
            numbers.push_back(line.substring(prefix.length()).getIntValue());
    return numbers;
}

/** True when `numbers` is exactly 0, 1, ... count - 1. */
bool allInOrder(const std::vector<int>& numbers, int count)
{
    if (static_cast<int>(numbers.size()) != count)
        return false;
    for (int i = 0; i < count; ++i)
        if (numbers[static_cast<size_t>(i)] != i)
            return false;
    return true;
}
} // namespace

TEST(SessionLogStress, EveryLineReachesTheFileWhileAnotherThreadReconfigures)
{
    auto processor = makeProcessor();
    const StandardErrorCapture standardError;
    constexpr int loggers = 3;
    constexpr int linesEach = 30000;

    // One thread takes the configuration lock again and again, logging under it (those lines wait
    // for the release); the others log numbered lines meanwhile. Every line of all of them must
    // reach the file, whatever the interleaving.
    std::atomic<int> holds { 0 };
    std::atomic<bool> loggingDone { false };
    std::thread reconfigurer([&] {
        do
        {
            const ConfigGuard guard(processor->engine.configLock);
            juce::Logger::writeToLog("held line " + juce::String(holds.load()));
            holds.fetch_add(1);
        } while (! loggingDone.load());
    });
    while (holds.load() == 0)
        std::this_thread::yield();

    std::vector<std::thread> threads;
    for (int t = 0; t < loggers; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < linesEach; ++i)
                juce::Logger::writeToLog("logger " + juce::String(t) + " line " + juce::String(i));
        });
    for (auto& thread : threads)
        thread.join();
    loggingDone.store(true);
    reconfigurer.join();

    const auto log = readSessionLog();
    for (int t = 0; t < loggers; ++t)
    {
        const auto logged = numberedLines(log, "logger " + juce::String(t) + " line ");
        EXPECT_TRUE(allInOrder(logged, linesEach))
            << "logger " << t << ": " << logged.size() << " of " << linesEach << " lines in the file, or out of their order";
    }
    const auto held = numberedLines(log, "held line ");
    EXPECT_TRUE(allInOrder(held, holds.load())) << "lines written under the lock: " << held.size() << " of " << holds.load();
    const auto errors = standardError.text();
    EXPECT_FALSE(errors.contains(" line ") || errors.contains("ConfigGuard")) << errors.substring(0, 2000);
}

TEST(SessionLogFile, ReplacesTheFileOnlyWhenNoOtherWriterHoldsIt)
{
    // Each object claims the file as a process of its own does: the claim is held through its own
    // opening of the file, which excludes any other opening's claim, in this process or another.
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();
    ASSERT_TRUE(file.replaceWithText("line of an earlier session\n"));

    auto first = std::make_unique<SessionLogFile>(file, "first");
    EXPECT_TRUE(first->startedAfresh());
    EXPECT_FALSE(file.loadFileAsString().contains("line of an earlier session"));
    first->logMessage("line of the first");

    auto second = std::make_unique<SessionLogFile>(file, "second");
    EXPECT_FALSE(second->startedAfresh()) << "the first still writes the file";
    second->logMessage("line of the second");
    first->logMessage("second line of the first");
    auto text = file.loadFileAsString();
    EXPECT_LT(text.indexOf("line of the first"), text.indexOf("line of the second"));
    EXPECT_LT(text.indexOf("line of the second"), text.indexOf("second line of the first"));

    // The first goes; the second still writes, so a new writer appends again.
    first.reset();
    auto third = std::make_unique<SessionLogFile>(file, "third");
    EXPECT_FALSE(third->startedAfresh()) << "the second still writes the file";
    EXPECT_TRUE(file.loadFileAsString().contains("line of the second"));

    // No writer left: the next one starts afresh with its own welcome alone.
    second.reset();
    third.reset();
    const SessionLogFile fourth(file, "fourth");
    EXPECT_TRUE(fourth.startedAfresh());
    text = file.loadFileAsString();
    EXPECT_FALSE(text.contains("line of the"));
    EXPECT_TRUE(text.contains("fourth"));
    EXPECT_TRUE(text.contains("Log started: "));
}

TEST(SessionLogFileStress, WritersAtOnceOverwriteNoLine)
{
    // Two writers of one file, each as a process of its own would be, writing at the same time:
    // each line lands at the end, whatever the other wrote meanwhile.
    const juce::TemporaryFile temporary;
    const auto file = temporary.getFile();
    constexpr int linesEach = 5000;
    SessionLogFile a(file, "a"), b(file, "b");
    std::thread writerA([&] {
        for (int i = 0; i < linesEach; ++i)
            a.logMessage("line of a " + juce::String(i));
    });
    std::thread writerB([&] {
        for (int i = 0; i < linesEach; ++i)
            b.logMessage("line of b " + juce::String(i));
    });
    writerA.join();
    writerB.join();

    const auto text = file.loadFileAsString();
    EXPECT_TRUE(allInOrder(numberedLines(text, "line of a "), linesEach));
    EXPECT_TRUE(allInOrder(numberedLines(text, "line of b "), linesEach));
}
} // namespace session_log_test
