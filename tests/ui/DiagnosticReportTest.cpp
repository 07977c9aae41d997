/*
 * Checks the diagnostic report as a user would receive it, both as returned text and as a written
 * file. Each test gets its own prepared processor whose update check has already failed, so the
 * status lines are settled before a report is made. One test reads the text line by line, another
 * reads the file's raw bytes, and the last puts bad numbers into two parameters and looks for the
 * warning. The update cache on disk outlives the processor, so its text is saved before each test
 * and put back after.
 */
#include "ui/shell/DiagnosticReport.h"

#include "processor/PluginProcessor.h"
#include "support/MessageLoop.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

namespace
{
juce::String utcText(std::time_t when)
{
    // gmtime_r ignores the TZ variable, so the expected text stays UTC even when a test changes
    // the zone.
    std::tm utc {};
    gmtime_r(&when, &utc);
    char text[64] {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &utc);
    return text;
}

/** The real processor, prepared at 48 kHz / 512 with its default parameters and silent meters,
    after one update check that could not reach its feed. */
class DiagnosticReportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedCache = VarnAmp::UpdateChecker::getCacheFile().loadFileAsString();
        processor = std::make_unique<KordoAudioProcessor>();
        processor->setRateAndBufferSizeDetails(48000.0, 512); // what a host does before preparing
        processor->prepareToPlay(48000.0, 512);

        auto& checker = processor->updateChecker;
        checker.setFeedAddress("http://127.0.0.1:1");
        bool done = false;
        checker.checkForUpdatesAsync(true, [&](const VarnAmp::UpdateInfo&) { done = true; });
        // Runs the message loop until the callback sets the flag, which lives on this stack frame.
        ASSERT_TRUE(varn::test::pumpUntil([&done] { return done; }));
    }

    void TearDown() override
    {
        // The processor goes first, so nothing it does while closing down can overwrite the
        // restored cache.
        processor.reset();
        VarnAmp::UpdateChecker::getCacheFile().replaceWithText(savedCache);
    }

    std::unique_ptr<KordoAudioProcessor> processor;
    juce::String savedCache;
};
} // namespace

TEST_F(DiagnosticReportTest, ReportLinesForADefaultRig)
{
    const char* oldTz = std::getenv("TZ");
    // Copied now, because changing TZ may invalidate the text getenv pointed to; afterwards oldTz
    // only tells whether TZ was set.
    const juce::String restoreTz = oldTz != nullptr ? oldTz : "";
    // With a zone hours away from UTC, a local time labelled UTC cannot match by luck.
    setenv("TZ", "America/New_York", 1);
    tzset();
    // The clock may tick while the report is built, so the stamp may match the second before or
    // after.
    const auto before = std::time(nullptr);
    const auto report = generateDiagnosticReport(*processor);
    const auto after = std::time(nullptr);
    if (oldTz != nullptr)
        setenv("TZ", restoreTz.toRawUTF8(), 1);
    else
        unsetenv("TZ");
    tzset();

    juce::StringArray lines;
    // Without the trailing line break the closing rule is the last entry, which puts the end title
    // at size minus 2.
    lines.addLines(report.trimEnd());
    ASSERT_GT(lines.size(), 50);
    EXPECT_EQ(lines[0], juce::String::repeatedString("=", 80));
    EXPECT_EQ(lines[1], juce::String::repeatedString(" ", 23) + "VARN AMP DIAGNOSTIC REPORT");
    EXPECT_TRUE(lines[3] == "Generated: " + utcText(before) || lines[3] == "Generated: " + utcText(after)) << lines[3];
    EXPECT_EQ(lines[4], "Plugin Version: Varn Amp v1.0.5 Commercial Release (Build 2026-08-19)");

    // Each entry must equal a whole line, so a changed unit or number of decimals fails too.
    for (const char* expected : { "Sample Rate: 48000.0 Hz", "Buffer Size: 512 samples", "Preamp Gain: 0.50",
                                  "Clip Stages: 3", "Inter-Stage LPF: 16000 Hz", "Rig Input Trim: 0.00 dB",
                                  "Preamp Type Index: 0", "PowerAmp Tube Type: 0", "PowerAmp Sag: 0.20",
                                  "Cabinet High Cut: 20000 Hz", "Cabinet Low Cut: 20 Hz", "Master Output Gain: 0.00 dB",
                                  "Update Status: Offline / Check Pending [Auto-Check: Enabled]",
                                  "Parameter Sanity Check: All parameters validated (0 NaNs detected)" })
        EXPECT_TRUE(lines.contains(expected)) << expected;

    const int right = lines.indexOf("Output Level Right: 0.0000");
    ASSERT_GE(right, 0);
    EXPECT_EQ(lines[right + 1], "GAIN STAGING WARNING: Output Level near zero (Signal Muted or High Gate Threshold).");
    EXPECT_EQ(lines[right + 2], "");
    EXPECT_EQ(lines[right + 4], " 5. AI ASSISTANT DIAGNOSTICS");
    EXPECT_EQ(lines[lines.size() - 2], juce::String::repeatedString(" ", 21) + "END OF DIAGNOSTIC REPORT");
}

TEST_F(DiagnosticReportTest, FileEndsEveryLineInCrLfAndIsReplacedWhole)
{
    const auto file = juce::File::createTempFile(".txt");
    // Some 96,000 bytes of old text, so a write that did not truncate the file would leave a tail
    // behind.
    file.replaceWithText(juce::String::repeatedString("old content that is longer than any report line\n", 2000));

    ASSERT_TRUE(writeDiagnosticReport(*processor, file));
    juce::MemoryBlock bytes;
    ASSERT_TRUE(file.loadFileAsData(bytes));
    const juce::String text(static_cast<const char*>(bytes.getData()), bytes.getSize());
    ASSERT_GT(bytes.getSize(), 3u);
    // Compared as unsigned, since a signed char holding 0xef would be negative and never equal it.
    EXPECT_NE(static_cast<const unsigned char*>(bytes.getData())[0], 0xef) << "no byte-order mark";
    EXPECT_FALSE(text.contains("old content"));
    EXPECT_TRUE(text.endsWith(juce::String::repeatedString("=", 80) + "\r\n"));
    EXPECT_TRUE(text.contains("\r\n\r\n")) << "an empty line is a bare CR LF";
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
    }

    // A file that cannot be written reports false.
    EXPECT_FALSE(writeDiagnosticReport(*processor, file.getChildFile("inside-a-file.txt")));
    file.deleteFile();
}

TEST_F(DiagnosticReportTest, SanityRowCountsNonFiniteParameterValues)
{
    // Stored straight into the raw value, bypassing the parameter's own range handling. The
    // infinity counts along with the NaN, hence 2.
    processor->apvts.getRawParameterValue("paSag")->store(std::numeric_limits<float>::quiet_NaN());
    processor->apvts.getRawParameterValue("tsMid")->store(std::numeric_limits<float>::infinity());
    const auto report = generateDiagnosticReport(*processor);
    EXPECT_TRUE(report.contains("Parameter Sanity Check: WARNING (2 NaNs detected)")) << report;
    EXPECT_FALSE(report.contains("All parameters validated"));
}
