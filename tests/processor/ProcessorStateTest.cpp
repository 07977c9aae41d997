/*
 * Drives a whole processor through its host-facing calls and checks the session log, the state
 * chunk, the accepted bus layouts and the answers it gives a host. The state tests take a chunk
 * from one instance, or build one by hand, restore it and then read back parameters, routing, chat
 * history and the engine's transition flag. The log file and the current JUCE logger are shared by
 * all instances in the process, so the log checks count on earlier tests having destroyed theirs.
 * Tests that look at the transition flag clear it just before restoring, so that a raised flag
 * speaks for the restore and not for construction.
 */
#include "support/ProcessorTestSupport.h"
#include "support/StandardErrorCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace varn::test;

namespace
{
// Puts JUCE's binary header in front of the XML text, which getXmlFromBinary requires, so a test
// can restore trees that saveState would not write.
juce::MemoryBlock binaryXml(const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(xml, block);
    return block;
}
} // namespace

TEST(ProcessorSessionLog, StartsWithTitleDashesAndSessionLine)
{
    auto processor = makeProcessor();
    const auto log = readSessionLog();
    EXPECT_TRUE(log.contains("Varn Amp Session Log"));
    EXPECT_TRUE(log.contains("--------------------------------------------------"));

    juce::StringArray lines;
    lines.addLines(log);
    bool found = false;
    // Only the start of the line is compared, since what follows "Session Started: " differs from
    // run to run.
    for (const auto& line : lines)
        found = found || line.startsWith("Varn Amp v1.0.5 Commercial Release - Session Started: ");
    EXPECT_TRUE(found) << log;
}

TEST(ProcessorSessionLog, OneLogForAllInstancesUntilTheLastOneCloses)
{
    // With no current logger, JUCE's writeToLog falls back to debug output, which can end up on
    // standard error. Declared first, the capture outlives every instance below.
    const StandardErrorCapture standardError;
    std::vector<std::unique_ptr<KordoAudioProcessor>> instances;
    instances.push_back(makeProcessor());
    auto* const sessionLogger = juce::Logger::getCurrentLogger();
    ASSERT_NE(sessionLogger, nullptr);
    // A marker: if a later instance reopened the file from scratch, this line would be gone.
    juce::Logger::writeToLog("line of the first instance");
    for (int i = 0; i < 3; ++i)
        instances.push_back(makeProcessor());

    // The later instances neither replace the file nor install a logger of their own.
    EXPECT_EQ(juce::Logger::getCurrentLogger(), sessionLogger);
    EXPECT_TRUE(readSessionLog().contains("line of the first instance"));
    EXPECT_EQ(countOccurrences(readSessionLog(), "Session Started: "), 1);

    // One removed: the others go on logging to the file, nothing to standard error.
    instances.erase(instances.begin() + 1);
    // The second of four went, so the instance that installed the logger is still alive here.
    EXPECT_EQ(juce::Logger::getCurrentLogger(), sessionLogger);
    for (auto& instance : instances)
        restore(*instance, saveState(*instance));
    // Three instances are left and each restores once, hence three START lines.
    EXPECT_EQ(countOccurrences(readSessionLog(), "KordoAudioProcessor::setStateInformation - START"), 3);
    EXPECT_FALSE(standardError.text().contains("setStateInformation")) << standardError.text();

    // The last one takes the logger away; the next first instance starts a new file.
    instances.clear();
    // The saved pointer is only compared, not followed, so it does no harm that its logger may be
    // gone by now.
    EXPECT_EQ(juce::Logger::getCurrentLogger(), nullptr);
    auto next = makeProcessor();
    EXPECT_FALSE(readSessionLog().contains("line of the first instance"));
    // A file that was appended to instead of started anew would show two session lines here.
    EXPECT_EQ(countOccurrences(readSessionLog(), "Session Started: "), 1);
}

TEST(ProcessorState, ChunkHoldsParametersPresetAndAssistantInOrder)
{
    auto processor = makeProcessor();
    const auto block = saveState(*processor);
    auto xml = juce::AudioProcessor::getXmlFromBinary(block.getData(), static_cast<int>(block.getSize()));
    ASSERT_NE(xml, nullptr);
    EXPECT_TRUE(xml->hasTagName("KordoState"));
    // Fatal on purpose: getChildElement returns null past the last child, and the lines below
    // dereference its result.
    ASSERT_EQ(xml->getNumChildElements(), 3);
    EXPECT_TRUE(xml->getChildElement(0)->hasTagName("PARAMETERS"));
    EXPECT_TRUE(xml->getChildElement(1)->hasTagName("PresetManager"));
    EXPECT_TRUE(xml->getChildElement(2)->hasTagName("AiState"));
}

TEST(ProcessorState, RoundTripRestoresParametersRoutingAndChatIntoAFreshInstance)
{
    auto source = makeProcessor();
    setParameterValue(*source, "preampGain", 0.83f);
    setParameterValue(*source, "masterVol", 0.25f);
    // The routing is a property of the state tree and not a parameter, so it needs a check of its
    // own beside the parameter values.
    source->apvts.state.setProperty("signal_graph", "[[\"master_in\",0,\"reverb\",0],[\"reverb\",0,\"master_out\",0]]", nullptr);
    const auto routing = source->apvts.state.getProperty("signal_graph").toString();
    source->aiController->addToHistory({ "user", "make it crunchy" });
    const auto block = saveState(*source);

    auto target = makeProcessor();
    target->engine.transitionRequested.store(false);
    restore(*target, block);

    EXPECT_NEAR(getParameterValue(*target, "preampGain"), 0.83f, 1.0e-4f);
    EXPECT_NEAR(getParameterValue(*target, "masterVol"), 0.25f, 1.0e-4f);
    EXPECT_EQ(target->apvts.state.getProperty("signal_graph").toString(), routing);
    // Equal text in the tree is not enough; the connections held by the two engines must agree as
    // well.
    EXPECT_EQ(target->engine.graph.getConnections(), source->engine.graph.getConnections());
    ASSERT_EQ(target->aiController->getChatHistory().size(), 1u);
    EXPECT_EQ(target->aiController->getChatHistory()[0].content, "make it crunchy");
    EXPECT_TRUE(target->engine.transitionRequested.load());
}

TEST(ProcessorState, ChunkThatIsNotBinaryXmlRestoresNothingButLogsStartAndEnd)
{
    auto processor = makeProcessor();
    setParameterValue(*processor, "preampGain", 0.4f);
    processor->engine.transitionRequested.store(false);

    // The text reads like a valid state but lacks JUCE's binary header, so it does not decode to
    // XML. sizeof counts the terminating zero too: 38 characters make 39 bytes.
    const char text[] = "<KordoState><PARAMETERS/></KordoState>";
    processor->setStateInformation(text, static_cast<int>(sizeof(text)));

    EXPECT_NEAR(getParameterValue(*processor, "preampGain"), 0.4f, 1.0e-4f);
    EXPECT_FALSE(processor->engine.transitionRequested.load());
    const auto log = readSessionLog();
    // Searching backwards finds the newest START. The END is then looked for from that position,
    // and a missing one gives -1, which fails the comparison.
    const int start = log.lastIndexOf("KordoAudioProcessor::setStateInformation - START");
    ASSERT_GE(start, 0);
    EXPECT_GT(log.indexOf(start, "KordoAudioProcessor::setStateInformation - END"), start);
}

TEST(ProcessorState, LegacyBareParameterChunkRestoresValuesAndFadesAsAnyRestore)
{
    // An older state changes the rig as much as a new one: the transition fades it through
    // silence too, instead of letting its values jump in the middle of the sound.
    auto source = makeProcessor();
    setParameterValue(*source, "preampGain", 0.71f);
    // copyState writes the current parameter values into the tree before copying it. The result is
    // the parameter tree alone, with no KordoState element around it.
    auto legacy = source->apvts.copyState().createXml();
    ASSERT_NE(legacy, nullptr);

    auto target = makeProcessor();
    target->engine.transitionRequested.store(false);
    restore(*target, binaryXml(*legacy));

    EXPECT_NEAR(getParameterValue(*target, "preampGain"), 0.71f, 1.0e-4f);
    EXPECT_TRUE(target->engine.transitionRequested.load());
    // The log line shows that the legacy branch did the work, which the restored value alone would
    // not tell.
    EXPECT_TRUE(readSessionLog().contains("setStateInformation: Legacy/Direct APVTS state"));
}

TEST(ProcessorState, KordoStateWithoutParametersStillRestoresChatAndRaisesTransition)
{
    auto processor = makeProcessor();
    processor->engine.transitionRequested.store(false);

    juce::XmlElement root("KordoState");
    // Each child belongs to its parent element, so these raw pointers stay valid as long as root
    // does and need no delete.
    auto* ai = root.createNewChildElement("AiState");
    auto* history = ai->createNewChildElement("CHAT_HISTORY");
    auto* message = history->createNewChildElement("MESSAGE");
    message->setAttribute("role", "assistant");
    message->setAttribute("content", "Try the Boutique voicing.");
    restore(*processor, binaryXml(root));

    ASSERT_EQ(processor->aiController->getChatHistory().size(), 1u);
    EXPECT_EQ(processor->aiController->getChatHistory()[0].role, "assistant");
    EXPECT_TRUE(processor->engine.transitionRequested.load());
}

TEST(ProcessorState, HostileChunksNeverCrashOrThrow)
{
    auto processor = makeProcessor();
    const auto good = saveState(*processor);

    std::vector<juce::MemoryBlock> chunks;
    // The length in the header still counts the full text, so it promises more than follows.
    chunks.emplace_back(good.getData(), good.getSize() / 2);          // truncated
    // Eight bytes of magic number and length, plus a single byte of text.
    chunks.emplace_back(good.getData(), 9);                           // header only
    {
        juce::MemoryBlock random(4096);
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        std::mt19937 generator(3);
        for (size_t i = 0; i < random.getSize(); ++i)
            random[i] = static_cast<char>(generator());
        chunks.push_back(random);
    }
    {
        juce::MemoryBlock huge(10 * 1024 * 1024, true);               // 10 MB of zeros
        chunks.push_back(huge);
    }
    {
        // This one is framed correctly and parses, so its wrong types, unknown id and unexpected
        // child reach the code that reads the elements.
        juce::XmlElement root("KordoState");
        auto* parameters = root.createNewChildElement("PARAMETERS");
        parameters->setAttribute("signal_graph", 42);
        auto* param = parameters->createNewChildElement("PARAM");
        param->setAttribute("id", "preampGain");
        param->setAttribute("value", "not a number");
        auto* odd = parameters->createNewChildElement("PARAM");
        odd->setAttribute("id", "noSuchParameter");
        odd->setAttribute("value", 1.0e30);
        root.createNewChildElement("PresetManager")->setAttribute("activePreset", 17);
        root.createNewChildElement("AiState")->createNewChildElement("CHAT_HISTORY")->createNewChildElement("NOT_A_MESSAGE");
        chunks.push_back(binaryXml(root));
    }

    // All chunks go into the same processor, so each meets whatever state the one before it left.
    for (const auto& chunk : chunks)
        EXPECT_NO_THROW(processor->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize())));
    EXPECT_NO_THROW(processor->setStateInformation(nullptr, 0));

    // The processor still works afterwards.
    juce::MemoryBlock after;
    EXPECT_NO_THROW(processor->getStateInformation(after));
    EXPECT_GT(after.getSize(), 0u);
}

TEST(ProcessorBuses, LayoutsNeedAStereoOutput)
{
    auto processor = makeProcessor();
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    // hasOutput tells a layout with no output bus from one whose bus is merely disabled, which is
    // what an empty channel set means.
    struct Case { juce::AudioChannelSet in, out; bool hasOutput; bool supported; };
    const Case cases[] = {
        { stereo, stereo, true, true },
        { mono, stereo, true, true },
        { stereo, mono, true, false },
        { stereo, {}, false, false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add(c.in);
        if (c.hasOutput)
            layout.outputBuses.add(c.out);
        // JUCE compares the number of buses before it asks the processor, so the row without an
        // output is already refused there.
        EXPECT_EQ(processor->checkBusesLayoutSupported(layout), c.supported)
            << c.in.getDescription() << " -> " << c.out.getDescription();
    }
}

TEST(ProcessorIdentity, AnswersTheHostLikeAnEffect)
{
    auto processor = makeProcessor();
    EXPECT_EQ(processor->getName(), "Varn Amp");
    EXPECT_FALSE(processor->acceptsMidi());
    EXPECT_FALSE(processor->producesMidi());
    EXPECT_FALSE(processor->isMidiEffect());
    EXPECT_EQ(processor->getNumPrograms(), 1);
    EXPECT_EQ(processor->getProgramName(0), "Default") << "validators reject a program without a name";
    EXPECT_TRUE(processor->hasEditor());
    // An exact count: adding or removing a parameter means changing this number too.
    EXPECT_EQ(processor->getParameters().size(), 368);
    // The object itself must start at an address divisible by 32.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(processor.get()) % 32, 0u);
}
