// What a host and its validators check from outside: latency known on return from prepare,
// restored values in place by the fade's silent point, parameters always finite, the project
// marked as changed only by non-parameter state, utility nodes that leave the fixed ones alone.
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace varn::test;

namespace
{
// Plays blocks of silent input and drops the output. Callers use it to move the engine on by a
// known number of blocks, then read its snapshot.
void processSilence(KordoAudioProcessor& processor, int blocks, int blockSize)
{
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    for (int i = 0; i < blocks; ++i)
    {
        // processBlock writes its output into the same buffer, so without this clear a block would
        // be fed the output of the block before.
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
}

// Sets the value on an instance of its own, which is gone on return, so the processor under test
// can only get it through the returned bytes.
juce::MemoryBlock stateWith(const char* id, float plainValue)
{
    auto source = makeProcessor();
    setParameterValue(*source, id, plainValue);
    juce::MemoryBlock block;
    source->getStateInformation(block);
    return block;
}

// Counts only the notices flagged as non-parameter state; other kinds of change pass uncounted.
// The processor keeps a plain pointer to its listener, so the counter must be removed before it
// goes out of scope.
struct ChangeCounter final : juce::AudioProcessorListener
{
    int nonParameterChanges = 0;
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.nonParameterStateChanged)
            ++nonParameterChanges;
    }
};
} // namespace

TEST(ProcessorHostRules, LatencyIsReportedOnReturnFromPrepare)
{
    for (const double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE(rate);
        // A new processor for each rate, so the second pass cannot read a latency left over from
        // the first.
        auto processor = makeProcessor();
        // JUCE's prepareToPlay does not store the rate and block size in the base class; a host's
        // wrapper sets them first, and so do these tests.
        processor->setRateAndBufferSizeDetails(rate, 256);
        processor->prepareToPlay(rate, 256);
        // No message loop has run: the host reads this straight after activation.
        EXPECT_EQ(processor->getLatencySamples(), processor->computeGraphLatency());
        // Without this, a latency that was never computed would pass the comparison above as 0 ==
        // 0.
        EXPECT_GT(processor->getLatencySamples(), 0) << "the default rig has latency";
    }
}

// Three threads take part: one holds the lock, one calls prepare, and this one watches whether
// prepare finishes or queues. The lock is let go only after that has been decided.
TEST(ProcessorHostRules, PrepareWaitsForTheConfigurationLock)
{
    auto processor = makeProcessor();
    std::atomic<bool> held { false }, release { false };
    std::thread holder([&] {
        const juce::GenericScopedLock<ConfigLock> hold(processor->engine.configLock);
        held.store(true);
        while (! release.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    // Prepare must not start before the lock is really held; otherwise it could take the lock
    // first, finish, and fail the test for no fault of its own.
    while (! held.load())
        std::this_thread::yield();

    // Until prepare has either finished or queued for the lock.
    auto prepare = std::async(std::launch::async, [&] { processor->engine.prepare(48000.0, 128); });
    // The 1 ms wait doubles as the pause between polls. A prepare that ignores the lock ends the
    // loop by becoming ready, one that respects it by being counted as a waiter.
    while (prepare.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready
           && processor->engine.configLock.getWaitingHolders() == 0)
    {
    }
    // Has to be read before the release, since afterwards prepare may finish rightly at any
    // moment. A wait of zero seconds only polls.
    const bool finishedWhileHeld = prepare.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    release.store(true);
    holder.join();
    // Waits for prepare to end and rethrows here anything it threw; the block size checked below
    // then shows that it did its work once it had the lock.
    prepare.get();
    EXPECT_FALSE(finishedWhileHeld) << "buffers were resized while another thread held the lock";
    EXPECT_EQ(processor->engine.getMaximumBlockSize(), 128);
}

TEST(ProcessorHostRules, RestoredValuesTakeOverAtTheSilentPointFromAnyThread)
{
    const auto block = stateWith("preampGain", 0.91f);
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 128);
    processor->prepareToPlay(48000.0, 128);
    processSilence(*processor, 4, 128);
    // If the rig already played 0.91, the last check would pass without any restore.
    ASSERT_NE(processor->engine.getCurrentSnapshot().preampGain, 0.91f);

    // The host restores from a thread of its own while no block comes, and no message loop runs
    // afterwards: the blocks had nothing to fade out, so the next one starts at the silent point
    // with the restored values.
    std::thread([&] { processor->setStateInformation(block.getData(), static_cast<int>(block.getSize())); }).join();
    // The restoring thread has been joined, so the restore call is over before this block. A
    // single block is played on purpose: values that needed a second one, or a message loop, would
    // fail the check.
    processSilence(*processor, 1, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.91f);
}

TEST(ProcessorHostRules, APresetLoadsValuesTakeOverAtTheFadesSilentPoint)
{
    auto processor = makeProcessor();
    setParameterValue(*processor, "preampGain", 0.91f);
    setParameterValue(*processor, "masterVol", 0.33f);
    ASSERT_TRUE(processor->presetManager->savePreset("Silent Point", "User"));
    // Moves both knobs away from what was just saved, so that old and new rig can be told apart in
    // the snapshot: 0.2 and 0.7 are the playing rig, 0.91 and 0.33 the preset.
    setParameterValue(*processor, "preampGain", 0.2f);
    setParameterValue(*processor, "masterVol", 0.7f);
    processor->setRateAndBufferSizeDetails(48000.0, 128);
    processor->prepareToPlay(48000.0, 128);
    processSilence(*processor, 4, 128);

    ASSERT_TRUE(processor->presetManager->loadPreset("Silent Point", "User"));
    // One block is 128 samples, about 2.7 ms at 48 kHz, which is still inside the fade, so the old
    // values must hold.
    processSilence(*processor, 1, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.2f)
        << "the preset must not be heard while the old rig fades out";
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().masterVol, 0.7f);

    // Three blocks since the load make 384 samples, or 8 ms; by then the silent point has passed
    // and both values must have changed over.
    processSilence(*processor, 2, 128);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.91f);
    EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().masterVol, 0.33f);
}

namespace
{
/** A listener of the preset library or of the parameters that throws on its first call. */
struct ThrowsOnce final : Kordo::AI::PresetManager::Listener, juce::AudioProcessorValueTreeState::Listener
{
    void onPresetLoading() override
    {
        // The assignment inside the condition is intended: it is reached only when the other two
        // tests hold, and it marks the throw before it happens, so a later call returns normally.
        if (inLoadNotice && ! thrown && (thrown = true))
            throw std::runtime_error("a listener failed as the load began");
    }
    void parameterChanged(const juce::String&, float) override
    {
        if (! inLoadNotice && ! thrown && (thrown = true))
            throw std::runtime_error("a listener failed as a value was set");
    }
    // Chooses which of the two callbacks throws: true for the notice that a load begins, false for
    // the first value set after it.
    bool inLoadNotice = true;
    bool thrown = false;
};
} // namespace

TEST(ProcessorHostRules, APresetLoadThatThrowsMidwayLeavesTheBlocksPlaying)
{
    // The load holds the blocks silent and the values it sets for its silent point; whatever ends
    // it, both end with it: the rig plays on instead of staying silent until the next load.
    for (const bool atTheStart : { true, false })
    {
        SCOPED_TRACE(atTheStart ? "thrown as the load began" : "thrown as a value was set");
        auto processor = makeProcessor();
        setParameterValue(*processor, "preampGain", 0.91f);
        ASSERT_TRUE(processor->presetManager->savePreset("Throws Midway", "User"));
        // The knob must differ from the preset's 0.91: the parameter state calls its listeners
        // only when a value changes, so an equal one would never reach parameterChanged.
        setParameterValue(*processor, "preampGain", 0.2f);
        processor->setRateAndBufferSizeDetails(48000.0, 128);
        processor->prepareToPlay(48000.0, 128);
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        // Kept outside the lambda so that the sine runs on unbroken from one call to the next;
        // starting over would put a jump into the input.
        double phase = 0.0;
        // Plays the given number of blocks and returns the loudest output sample of the left
        // channel. The sine is written anew for every block because processBlock has replaced it
        // with the output.
        const auto playPeak = [&](int blocks) {
            float peak = 0.0f;
            for (int b = 0; b < blocks; ++b)
            {
                for (int i = 0; i < 128; ++i, phase += 2.0 * juce::MathConstants<double>::pi * 220.0 / 48000.0)
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.setSample(ch, i, 0.1f * static_cast<float>(std::sin(phase)));
                processor->processBlock(buffer, midi);
                peak = std::max(peak, buffer.getMagnitude(0, 0, 128));
            }
            return peak;
        };
        // Shows that the rig is audible to begin with, or the same check after the failed load
        // would say nothing about the load.
        ASSERT_GT(playPeak(20), 0.01f);

        // Attached only now, after the preset was saved and the knob set, so that the one throw is
        // spent on the load and not on the preparation.
        ThrowsOnce failing;
        failing.inLoadNotice = atTheStart;
        processor->presetManager->addListener(&failing);
        processor->apvts.addParameterListener("preampGain", &failing);
        EXPECT_THROW(processor->presetManager->loadPreset("Throws Midway", "User"), std::runtime_error);
        EXPECT_TRUE(failing.thrown);
        // Both lists hold plain pointers to this local object. The checks between adding and
        // removing it are EXPECT, not ASSERT, because an early return would skip the removal.
        processor->apvts.removeParameterListener("preampGain", &failing);
        processor->presetManager->removeListener(&failing);

        playPeak(20); // the fade through the silent point
        EXPECT_GT(playPeak(20), 0.01f) << "the blocks stayed silent after the load ended in an exception";
        EXPECT_FALSE(processor->engine.configLock.silence.isWanted());
        // The library is not left busy either: the next load plays.
        EXPECT_TRUE(processor->presetManager->loadPreset("Throws Midway", "User"));
        playPeak(20);
        EXPECT_FLOAT_EQ(processor->engine.getCurrentSnapshot().preampGain, 0.91f);
    }
}

namespace
{
// Reads the cables back from the state's own text, as source, port, target, port. Entries that are
// not arrays of at least four are passed over, and text that does not parse gives an empty list.
std::vector<Kordo::Engine::Connection> storedCables(const juce::ValueTree& state)
{
    std::vector<Kordo::Engine::Connection> cables;
    const auto list = juce::JSON::parse(state.getProperty("signal_graph").toString());
    if (const auto* elements = list.getArray())
        for (const auto& e : *elements)
            if (e.isArray() && e.size() >= 4)
                cables.push_back({ e[0].toString(), static_cast<int>(e[1]), e[2].toString(), static_cast<int>(e[3]) });
    return cables;
}

// Keeps the stored order, which matters because the comparison with the playing nodes is sensitive
// to order.
juce::StringArray storedUtilityNodes(const juce::ValueTree& state)
{
    juce::StringArray ids;
    const auto list = juce::JSON::parse(state.getProperty("utility_nodes").toString());
    if (const auto* elements = list.getArray())
        for (const auto& e : *elements)
            ids.add(e.getProperty("id", {}).toString());
    return ids;
}
} // namespace

TEST(ProcessorHostRules, RestoredStatesOnAHostThreadAndRoutingEditsOnTheMessageThreadTakeTurns)
{
    // A host restores on a thread of its own while the routing page edits on the message thread,
    // both writing mixers, mults and cables as one change each; blocks play meanwhile. Each change
    // is played whole, in turn: in the end the graph plays exactly what the state holds.
    auto processor = makeProcessor();
    processor->setRateAndBufferSizeDetails(48000.0, 128);
    processor->prepareToPlay(48000.0, 128);
    // Built on a separate processor, so that these edits reach the one under test only as a
    // restored state.
    const auto withMixer = [] {
        auto source = makeProcessor();
        source->apvts.state.setProperty("utility_nodes", R"([{"type":"mixer","id":"util_mixer_0000aaaa"}])", nullptr);
        source->apvts.state.setProperty(
            "signal_graph", R"([["master_in",0,"util_mixer_0000aaaa",0],["util_mixer_0000aaaa",0,"master_out",0]])", nullptr);
        return saveState(*source);
    }();
    const auto plain = saveState(*makeProcessor());

    std::atomic<bool> stop { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        while (! stop.load())
        {
            buffer.clear();
            processor->processBlock(buffer, midi);
            std::this_thread::yield();
        }
    });
    std::atomic<bool> restoring { true };
    std::thread host([&] {
        // Even passes bring the mixer and odd ones the plain state, so nodes are added and taken
        // away by turns; the twelfth restore, i = 11, is a plain one.
        for (int i = 0; i < 12; ++i)
            restore(*processor, i % 2 == 0 ? withMixer : plain);
        restoring = false;
    });
    int edits = 0;
    // Edits for as long as the host restores, and at least four times, so both the mult and the
    // direct cable are written twice even if the host finishes early.
    while (restoring.load() || edits < 4)
    {
        // Lives for one pass of the loop and spans both property writes. Without it a restore
        // could come between the nodes and the cables, leaving cables that name a node of the
        // other rig.
        const KordoAudioProcessor::RoutingChange routing(*processor);
        const bool mult = edits++ % 2 == 0;
        processor->apvts.state.setProperty("utility_nodes", mult ? R"([{"type":"mult","id":"util_mult_0000bbbb"}])" : "[]",
                                           nullptr);
        processor->apvts.state.setProperty(
            "signal_graph",
            mult ? R"([["master_in",0,"util_mult_0000bbbb",0],["util_mult_0000bbbb",0,"master_out",0]])"
                 : R"([["master_in",0,"master_out",0]])",
            nullptr);
    }
    host.join();
    stop = true;
    audio.join();

    // Both other threads have been joined, so nothing writes any more. Whether a restore or an
    // edit came last is left open, which is why the expectation is read from the state and not
    // written out here.
    const auto& state = processor->apvts.state;
    EXPECT_EQ(processor->engine.graph.getConnections(), storedCables(state));
    juce::StringArray playing;
    for (auto* node : processor->engine.graph.getDynamicNodes())
        playing.add(node->getId());
    EXPECT_EQ(playing, storedUtilityNodes(state));
}

TEST(ProcessorHostRules, EveryParameterIsFiniteWithinZeroToOne)
{
    auto processor = makeProcessor();
    for (auto* parameter : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
        ASSERT_NE(ranged, nullptr);
        SCOPED_TRACE(ranged->paramID.toStdString());
        for (const float v : { parameter->getValue(), parameter->getDefaultValue() })
        {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0f);
            EXPECT_LE(v, 1.0f);
        }
        // Sends the middle of the range to its plain value and back. A range whose two ends
        // coincide would divide by zero on the way back, which the two checks above would not
        // show.
        EXPECT_TRUE(std::isfinite(ranged->convertTo0to1(ranged->convertFrom0to1(0.5f))));
    }

    // The one-choice pitch mode keeps its plain value 0 and its text whatever a host sends.
    auto* pitchType = processor->apvts.getParameter("pitchType");
    pitchType->setValueNotifyingHost(1.0f);
    EXPECT_EQ(pitchType->getValue(), 0.0f);
    EXPECT_EQ(processor->apvts.getRawParameterValue("pitchType")->load(), 0.0f);
    EXPECT_EQ(pitchType->getCurrentValueAsText(), "Auto-Adaptive (Drop & Poly)");
}

TEST(ProcessorHostRules, OnlyNonParameterStateMarksTheProjectChanged)
{
    auto processor = makeProcessor();
    ChangeCounter counter;
    processor->addListener(&counter);

    // What the parameter state does on every automation step: the value reaches the tree.
    auto gain = processor->apvts.state.getChildWithProperty("id", "preampGain");
    // Writing to an invalid tree does nothing, so without this check the count of zero below would
    // hold even if no value had been written.
    ASSERT_TRUE(gain.isValid());
    // Three different values, because a tree sends no change notice when a property is set to what
    // it already holds.
    for (const float v : { 0.2f, 0.3f, 0.4f })
        gain.setProperty("value", v, nullptr);
    EXPECT_EQ(counter.nonParameterChanges, 0);

    processor->apvts.state.setProperty("module_order", "[\"gate\"]", nullptr);
    processor->apvts.state.setProperty("cabFilePath", "/nowhere/cab.wav", nullptr);
    EXPECT_EQ(counter.nonParameterChanges, 2);
    processor->removeListener(&counter);
}

TEST(ProcessorHostRules, UtilityNodesBeforePrepareAndFixedIdsLeftAlone)
{
    auto processor = makeProcessor();
    ASSERT_EQ(processor->getBlockSize(), 0) << "the host has not prepared the processor";

    // One new ID and one that belongs to a fixed node, in the same list: the clash must cost only
    // its own entry. The graph is read straight after, with no message loop in between.
    processor->apvts.state.setProperty(
        "utility_nodes", "[{\"type\":\"mixer\",\"id\":\"util_mixer_a\"},{\"type\":\"mixer\",\"id\":\"gate\"}]", nullptr);

    auto* mixer = processor->engine.graph.getNode("util_mixer_a");
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(mixer->getOutputBuffer(), nullptr);
    EXPECT_EQ(mixer->getOutputBuffer()->getNumSamples(), processor->engine.getMaximumBlockSize())
        << "sized with the engine's preparation, not the processor's empty one";

    EXPECT_EQ(processor->engine.graph.getDynamicNodes().size(), 1u) << "no node for the fixed ID";
    // The ID must still lead to the engine's own node; a mixer put in its place would be found
    // here under the same name.
    EXPECT_EQ(processor->engine.graph.getNode("gate"), processor->engine.getFixedNodes().at("gate"));
    EXPECT_TRUE(readSessionLog().contains("SignalGraph: utility node ID gate is a fixed node; skipped"));
}

namespace
{
juce::MemoryBlock saved(KordoAudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

/** Plays the guitar from the given sample on, in blocks of 128, and returns the output. */
juce::AudioBuffer<float> play(KordoAudioProcessor& processor, const std::vector<float>& input, int from, int blocks)
{
    // The copies below are unchecked, so the input must reach from + blocks * 128 samples. The
    // farthest use is 48000 + 200 * 128 = 73600, within the 96000 samples of two seconds at 48
    // kHz.
    juce::AudioBuffer<float> out(2, blocks * 128);
    juce::AudioBuffer<float> block(2, 128);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input.data() + from + b * 128, 128);
        processor.processBlock(block, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom(ch, b * 128, block, ch, 0, 128);
    }
    return out;
}

// A rig applied only in part would let the heavy case pass without testing what it stands for, so
// names that come back as missing fail the test.
void applyHeavyRigTo(KordoAudioProcessor& processor)
{
    const auto missing = applyHeavyRig(processor);
    EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
}
} // namespace

TEST(ProcessorHostRules, StateRoundTripIsExactAndRestoredInstancesPlayAlikeAfterReset)
{
    const auto input = PluckedGuitarSignal::make(48000.0, 2.0);
    for (const bool heavy : { false, true })
    {
        SCOPED_TRACE(heavy ? "heavy rig" : "default rig");
        auto original = makeProcessor();
        if (heavy)
            applyHeavyRigTo(*original);
        original->setRateAndBufferSizeDetails(48000.0, 128);
        original->prepareToPlay(48000.0, 128);
        play(*original, input, 0, 300); // history the copy never had
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        const auto chunk = saved(*original);
        auto copy = makeProcessor();
        copy->setStateInformation(chunk.getData(), static_cast<int>(chunk.getSize()));
        // Compared before the copy is prepared or plays a block, so the bytes show the restore
        // alone.
        EXPECT_EQ(saved(*copy), chunk) << "a restored instance saves different bytes";

        copy->setRateAndBufferSizeDetails(48000.0, 128);
        copy->prepareToPlay(48000.0, 128);
        juce::MessageManager::getInstance()->runDispatchLoopUntil(100);

        // The original has played 300 blocks and the copy none. Reset has to bring both to the
        // same starting point, and any history it left would show as a difference.
        original->reset();
        copy->reset();
        // Both play the same stretch, from one second into the guitar, and are compared sample for
        // sample without a tolerance.
        const auto a = play(*original, input, 48000, 200);
        const auto b = play(*copy, input, 48000, 200);
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max(largest, std::abs(a.getSample(ch, i) - b.getSample(ch, i)));
        EXPECT_EQ(largest, 0.0f) << "outputs differ after reset";
        // Two silent outputs would also be equal, so the original must have been heard.
        EXPECT_GT(a.getMagnitude(0, 0, a.getNumSamples()), 0.0f);
    }
}

TEST(ProcessorHostRules, HostileChunksLeaveEveryParameterFiniteWithinZeroToOne)
{
    auto processor = makeProcessor();
    const auto xml = juce::AudioProcessor::getXmlFromBinary(saved(*processor).getData(),
                                                             static_cast<int>(saved(*processor).getSize()));
    ASSERT_NE(xml, nullptr);
    // Not-a-number and infinite texts, magnitudes beyond a float's largest value of about 3.4e38,
    // text that is no number, and one value far below the smallest normal float.
    const char* hostileValues[] = { "nan", "-nan", "inf", "-inf", "1e39", "-1e39", "", "abc", "0x7fc00000", "1e-45" };

    // The seed is fixed, so every run builds the same chunks and the chunk number in a failure
    // message can be reproduced.
    juce::Random random(19);
    for (int chunk = 0; chunk < 100; ++chunk)
    {
        // Each chunk starts from the untouched state, so changes do not pile up. The same
        // parameter may be drawn twice, so a chunk alters at most 20 of them.
        juce::XmlElement mutated(*xml);
        auto* parameters = mutated.getChildByName("PARAMETERS");
        ASSERT_NE(parameters, nullptr);
        for (int change = 0; change < 20; ++change)
        {
            auto* param = parameters->getChildElement(random.nextInt(parameters->getNumChildElements()));
            if (param != nullptr)
                param->setAttribute("value", hostileValues[random.nextInt(static_cast<int>(std::size(hostileValues)))]);
        }
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary(mutated, block);
        processor->setStateInformation(block.getData(), static_cast<int>(block.getSize()));

        // All chunks go into the same processor, one after another, and every parameter is checked
        // after each, so a bad value is caught at the chunk that brought it.
        for (auto* parameter : processor->getParameters())
        {
            const float v = parameter->getValue();
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f)
                << "chunk " << chunk << ": " << dynamic_cast<juce::RangedAudioParameter*>(parameter)->paramID << " = " << v;
        }
    }
}

