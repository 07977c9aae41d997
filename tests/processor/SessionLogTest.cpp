// The session log keeps every line another thread writes while an instance is being
// reconfigured (each configuration lock defers its holder's lines).
#include "processor/ConfigGuard.h"
#include "support/ProcessorTestSupport.h"
#include "support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace session_log_test
