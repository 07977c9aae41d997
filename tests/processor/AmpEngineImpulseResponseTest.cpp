/*
 * Checks how AmpEngine takes impulse response files for its single cabinet and for its two
 * microphone slots, judged by the log lines it writes and the paths it reports. Each test writes
 * small WAV files, calls the engine while a CapturingLogger collects lines, then counts or
 * compares them. The log is cleared between steps where a count must cover just the calls that
 * follow. The expected texts are matched literally, so rewording an engine message breaks these
 * tests.
 */
#include "AmpEngineTestRig.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace ampengine_test;

namespace
{
/** A short stereo impulse response written to the test run's temporary folder. */
juce::File writeImpulseResponse(const juce::String& name)
{
    auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
    // An output stream on an existing file starts at its end, so a leftover from an earlier run
    // would keep its old header and samples in front of the new ones.
    file.deleteFile();
    juce::AudioBuffer<float> ir(2, 256);
    ir.clear();
    // The channels differ on purpose: the left has a unit impulse and a decaying tail (about 0.18
    // at sample 20), the right a single 0.7 at sample 3.
    ir.setSample(0, 0, 1.0f);
    ir.setSample(1, 3, 0.7f);
    for (int i = 1; i < 256; ++i)
        ir.setSample(0, i, 0.5f * std::exp(-0.05f * i));

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), 48000.0, 2, 24, {}, 0));
    if (writer != nullptr)
    {
        // A created writer owns the stream, so the unique_ptr must let go or it would be deleted
        // twice. On failure the unique_ptr still frees it. The writer completes the WAV header
        // when destroyed, which happens before the caller uses the file.
        stream.release();
        writer->writeFromAudioSampleBuffer(ir, 0, ir.getNumSamples());
    }
    return file;
}

// Splits off the lines of the cabinet nodes, keeping the others in order, so that the engine's own
// sequence can be compared exactly however many lines a node writes. The count is reset here and
// returned through nodeLines.
juce::StringArray withoutNodeLines(const juce::StringArray& lines, int& nodeLines)
{
    juce::StringArray kept;
    nodeLines = 0;
    for (const auto& line : lines)
    {
        if (line.startsWith("CabinetNode::") || line.startsWith("DualCabinetNode::"))
            ++nodeLines;
        else
            kept.add(line);
    }
    return kept;
}
} // namespace

TEST(AmpEngineImpulseResponse, CustomCabinetLoadsOnceUntilThePathIsCleared)
{
    auto engine = makeEngine();
    const auto file = writeImpulseResponse("engine_cab.wav");
    const auto path = file.getFullPathName();

    CapturingLogger logger;
    engine->loadCustomCabAsync(path);
    int nodeLines = 0;
    const auto engineLines = withoutNodeLines(logger.getLines(), nodeLines);
    EXPECT_EQ(engineLines, juce::StringArray(std::initializer_list<juce::String> { "ConfigGuard: WAITING for lock...", "ConfigGuard: LOCK ACQUIRED",
                                               "AmpEngine::loadCustomCabAsync - START. Path: " + path,
                                               "AmpEngine::loadCustomCabAsync: calling _cabNode->loadStereoIR",
                                               "AmpEngine::loadCustomCabAsync - END", "ConfigGuard: LOCK RELEASED" }));
    EXPECT_GT(nodeLines, 0);
    // Four engine lines come first (two from the guard, START, the call), so index 4 is the first
    // line after the call into the node.
    EXPECT_TRUE(logger.getLines()[4].startsWith("CabinetNode::")) << "the node's own lines come before END";
    EXPECT_EQ(engine->getLastCabFilePath(), path);

    logger.clear();
    engine->loadCustomCabAsync(path);
    EXPECT_EQ(logger.countContaining("AmpEngine::loadCustomCabAsync: irFile.existsAsFile() is false or matches last path"), 1);
    EXPECT_EQ(logger.countContaining("calling _cabNode->loadStereoIR"), 0);

    logger.clear();
    // An empty path forgets the last file and returns before END.
    engine->loadCustomCabAsync({});
    EXPECT_EQ(logger.countContaining("cleared _lastCabFilePath because path was empty"), 1);
    EXPECT_EQ(logger.countContaining("loadCustomCabAsync - END"), 0);
    engine->loadCustomCabAsync(path);
    EXPECT_EQ(logger.countContaining("calling _cabNode->loadStereoIR"), 1) << "an emptied path allows the same file again";

    logger.clear();
    const auto missing = file.getSiblingFile("no_such_cab.wav").getFullPathName();
    engine->loadCustomCabAsync(missing);
    EXPECT_EQ(logger.countContaining("existsAsFile() is false"), 1);
    // A failed load must leave the remembered path alone.
    EXPECT_EQ(engine->getLastCabFilePath(), path);
}

TEST(AmpEngineImpulseResponse, DualMicSlotsLoadEveryTimeAndUnloadAlone)
{
    auto engine = makeEngine();
    const auto fileA = writeImpulseResponse("engine_mic_a.wav");
    const auto fileB = writeImpulseResponse("engine_mic_b.wav");

    CapturingLogger logger;
    engine->loadDualMicIR(0, fileA.getFullPathName());
    engine->loadDualMicIR(0, fileA.getFullPathName());
    engine->loadDualMicIR(1, fileB.getFullPathName());
    // Two loads into slot 0 plus one into slot 1; unlike the single cabinet, a slot does not skip
    // a repeated path.
    EXPECT_EQ(logger.countContaining("calling _dualCabNode->loadSlotIR"), 3) << "the same file loads twice";
    EXPECT_EQ(engine->getDualMicSlotPath(0), fileA.getFullPathName());
    EXPECT_EQ(engine->getDualMicSlotPath(1), fileB.getFullPathName());

    engine->unloadDualMicIR(0);
    EXPECT_TRUE(engine->getDualMicSlotPath(0).isEmpty());
    EXPECT_EQ(engine->getDualMicSlotPath(1), fileB.getFullPathName());

    logger.clear();
    engine->loadDualMicIR(1, fileB.getSiblingFile("absent.wav").getFullPathName());
    EXPECT_EQ(logger.countContaining("AmpEngine::loadDualMicIR WARNING: File does not exist: "), 1);
    EXPECT_EQ(engine->getDualMicSlotPath(1), fileB.getFullPathName());

    logger.clear();
    engine->unloadDualMicIR(5);
    // Three guard lines (waiting, acquired, released) plus START and END make 5, so an
    // out-of-range slot adds no line of its own.
    EXPECT_EQ(logger.getLines().size(), 5) << "guard lines, START and END only";
}

TEST(AmpEngineImpulseResponse, LoadsBeforeTheNodesExistOnlyWarn)
{
    // Constructed directly instead of through makeEngine, so both cabinet nodes are still null.
    auto engine = std::make_unique<AmpEngine>();
    CapturingLogger logger;
    const auto file = writeImpulseResponse("engine_early.wav");
    engine->loadCustomCabAsync(file.getFullPathName());
    EXPECT_EQ(logger.countContaining("AmpEngine::loadCustomCabAsync WARNING: _cabNode is null!"), 1);
    // This one call must log both warnings: the null node does not hide the missing file.
    engine->loadDualMicIR(0, "/definitely/not/here.wav");
    EXPECT_EQ(logger.countContaining("AmpEngine::loadDualMicIR WARNING: _dualCabNode is null!"), 1);
    EXPECT_EQ(logger.countContaining("AmpEngine::loadDualMicIR WARNING: File does not exist: "), 1);
}
