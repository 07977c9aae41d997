// A change of many values at once, made by the assistant's paths while an audio thread plays: a
// chat answer, Paste JSON, Import JSON and the A/B switch. Ten values changed fade the blocks out
// first: up to the silent point the old rig plays alone, exactly as a processor that never got
// the change plays it, only faded; the values land in the silence, and nothing steps further
// than either rig steps on its own. So does a change of the routing with a few values. Three
// values glide in without a dip, as any value set does. And a rig or a routing written again as
// it plays (the copied rig pasted back, the routing preset applied again) changes nothing: no
// rebuild, no hold of the lock, the output sample for sample what it would have been.
#include "AiControllerTestRig.h"

#include "support/GuitarRender.h"
#include "support/RoutingWriteBlocks.h"
#include "support/SinePlayer.h"
#include "ui/routing/PatchController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace rig_fade_test
{
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;

float largestStep(const std::vector<float>& x, size_t from = 1)
{
    float step = 0.0f;
    for (size_t i = std::max<size_t>(1, from); i < x.size(); ++i)
        step = std::max(step, std::abs(x[i] - x[i - 1]));
    return step;
}

/** Ten values that change the sound, as plain values, and the same ten as an answer's text. */
const std::vector<std::pair<const char*, float>> tenValues { { "preampGain", 0.8f }, { "tsBass", 0.8f },
                                                             { "tsMid", 0.2f },      { "tsTreble", 0.9f },
                                                             { "tsPresence", 0.8f }, { "paGain", 0.7f },
                                                             { "masterVol", 0.5f },  { "cabTilt", 0.8f },
                                                             { "driveEnabled", 1.0f }, { "driveGain", 0.7f } };

juce::String parametersText(const std::vector<std::pair<const char*, float>>& values)
{
    juce::StringArray members;
    for (const auto& [id, value] : values)
        members.add("\"" + juce::String(id) + "\":" + juce::String(value));
    return members.joinIntoString(",");
}

enum class Path
{
    answer,
    paste,
    import,
    abSwitch
};

const char* nameOf(Path path)
{
    switch (path)
    {
        case Path::answer: return "a chat answer";
        case Path::paste: return "Paste JSON";
        case Path::import: return "Import JSON";
        case Path::abSwitch: return "the A/B switch";
    }
    return "";
}

struct Heard
{
    std::vector<float> output;    // the live processor
    std::vector<float> reference; // a processor with the old rig, the same blocks, no change
    size_t changeBegan = 0;       // the first sample of the first block the change may have reached
    bool holderGaveUp = false;    // a hold stopped waiting for blocks the audio thread was late with
};

class RigFade : public AiControllerTest
{
protected:
    void SetUp() override { useLoopbackProvider(); }
    void TearDown() override { rigFile.deleteFile(); }

    /** The rig the processor plays from the start: the defaults. */
    juce::MemoryBlock oldRig = saveState(*processor);

    /** Plays the old rig on an audio thread of its own, runs `change` on this (the message)
        thread once a tenth of a second has played, plays a quarter second more. */
    Heard playWhile(int blockSize, const std::function<void()>& change)
    {
        processor->setRateAndBufferSizeDetails(rate, blockSize);
        processor->prepareToPlay(rate, blockSize);
        const auto giveUpsBefore = processor->engine.configLock.silence.getGiveUpCount();
        SinePlayer player(*processor, rate, blockSize);
        std::atomic<int> blocksPlayed { 0 };
        std::atomic<bool> changed { false };
        std::thread audio([&] {
            int after = 0;
            const int blocksAfter = static_cast<int>(0.25 * rate) / blockSize + 1;
            while (after < blocksAfter)
            {
                player.playBlock();
                blocksPlayed.fetch_add(1);
                if (changed.load())
                    ++after;
                std::this_thread::yield();
            }
        });
        const int preRoll = static_cast<int>(0.1 * rate) / blockSize + 1;
        const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (blocksPlayed.load() < preRoll && std::chrono::steady_clock::now() < giveUpAt)
            std::this_thread::yield();
        Heard heard;
        heard.changeBegan = static_cast<size_t>(blocksPlayed.load()) * static_cast<size_t>(blockSize);
        change();
        changed = true;
        audio.join();
        heard.holderGaveUp = processor->engine.configLock.silence.getGiveUpCount() != giveUpsBefore;
        heard.output = player.output;

        auto reference = preparedProcessor(rate, blockSize, false, &oldRig);
        SinePlayer referencePlayer(*reference, rate, blockSize);
        referencePlayer.play(static_cast<int>(heard.output.size()));
        heard.reference = referencePlayer.output;
        return heard;
    }

    /** The largest step of `rig` alone, fed the same sine from sample `from` on (its first 20 ms
        left out when it starts there, as a listener hears a rig that plays already), as far as
        `to`, and the largest sample. */
    std::pair<float, float> ownStep(const juce::MemoryBlock& rig, int blockSize, size_t from, size_t to)
    {
        auto alone = preparedProcessor(rate, blockSize, false, &rig);
        SinePlayer player(*alone, rate, blockSize, static_cast<long long>(from));
        player.play(static_cast<int>(to - from));
        const auto& y = player.output;
        return { largestStep(y, from == 0 ? static_cast<size_t>(0.02 * rate) : 1),
                 std::abs(*std::max_element(y.begin(), y.end(), [](float a, float b) { return std::abs(a) < std::abs(b); })) };
    }

    /** Applies `values` the way `path` does while blocks play. */
    void apply(Path path, const std::vector<std::pair<const char*, float>>& values, const juce::String& routing = {})
    {
        const auto members = parametersText(values) + (routing.isNotEmpty() ? "," + routing : juce::String());
        if (path == Path::answer)
        {
            replyWith(R"({"explanation":"A new tone.","parameters":{)" + members + "}}");
            const auto reply = VarnTest::waitForText([&](auto callback) { controller.sendUserRequest("A new tone", callback); });
            EXPECT_TRUE(reply.success) << reply.text;
            return;
        }
        if (path == Path::abSwitch)
        {
            controller.toggleReferenceSnapshot();
            return;
        }
        // A rig copied from the processor, with these values in place of its own.
        auto rig = juce::JSON::parse(controller.getTranslator().getRigStateJson());
        const auto changed = juce::JSON::parse("{" + members + "}");
        for (const auto& member : changed.getDynamicObject()->getProperties())
            rig.getDynamicObject()->setProperty(member.name, member.value);
        const auto text = juce::JSON::toString(rig);
        if (path == Path::paste)
        {
            juce::SystemClipboard::copyTextToClipboard(text);
            controller.pasteRigFromClipboard();
            return;
        }
        EXPECT_TRUE(rigFile.replaceWithText(text, false, false, "\r\n"));
        controller.loadRigFromFile(rigFile);
    }

    /** For the A/B switch: slot B holds the old rig with `values`, and the old rig plays. */
    void captureReferenceWith(const std::vector<std::pair<const char*, float>>& values)
    {
        for (const auto& [id, value] : values)
            set(id, value);
        controller.toggleReferenceSnapshot();
        restore(*processor, oldRig);
    }

    juce::File rigFile = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("rig-fade.json");
};

/** Up to its fade the old rig plays as if nothing happened; then it fades out alone, the fade's
    own steps on the old rig's samples, to an exact silence. Returns the silent point, or 0 with a
    failure added. */
size_t expectOldRigAloneToTheSilentPoint(const Heard& heard)
{
    const auto& y = heard.output;
    const auto& r = heard.reference;
    size_t i = 0;
    while (i < y.size() && y[i] == r[i])
        ++i;
    if (i == y.size())
    {
        ADD_FAILURE() << "the change never reached the output";
        return 0;
    }
    EXPECT_GE(i, heard.changeBegan) << "the output changed before the change was made";
    const float step = fadeStepAt(rate);
    float level = 1.0f;
    for (; i < y.size(); ++i)
    {
        level -= step;
        if (level <= 0.0f)
            break;
        const float expected = r[i] * level;
        if (std::abs(y[i] - expected) > 1.0e-6f + 1.0e-5f * std::abs(r[i]))
        {
            ADD_FAILURE() << "before the silent point something new is heard: at sample " << i << " the output is "
                          << y[i] << " where the old rig at fade level " << level << " gives " << expected;
            return 0;
        }
    }
    if (i >= y.size() || y[i] != 0.0f)
    {
        ADD_FAILURE() << "the fade-out did not end in silence";
        return 0;
    }
    return i;
}
} // namespace

TEST_F(RigFade, TenValuesFadeFirstAndLandInTheSilenceByEveryPath)
{
    int judged = 0;
    for (const auto path : { Path::answer, Path::paste, Path::import, Path::abSwitch })
        for (const int blockSize : { 32, 128, 512 })
        {
            SCOPED_TRACE(std::string(nameOf(path)) + ", blocks of " + std::to_string(blockSize));
            restore(*processor, oldRig);
            if (path == Path::abSwitch)
                captureReferenceWith(tenValues);
            const auto heard = playWhile(blockSize, [&] { apply(path, tenValues); });
            for (const auto& [id, value] : tenValues)
                EXPECT_NEAR(value, getParameterValue(*processor, id), 1.0e-3f) << id;
            if (heard.holderGaveUp)
                continue; // the audio thread was held off for a whole arrival window: not judged
            ++judged;
            const auto silentPoint = expectOldRigAloneToTheSilentPoint(heard);
            ASSERT_GT(silentPoint, 0u);
            // Each rig alone: the old and the new one playing all along, and the new one started
            // afresh where it fades in, as it does there.
            const auto& y = heard.output;
            auto fadeIn = silentPoint;
            while (fadeIn < y.size() && y[fadeIn] == 0.0f)
                ++fadeIn;
            const auto newRig = saveState(*processor);
            const auto old = ownStep(oldRig, blockSize, 0, y.size());
            const auto all = ownStep(newRig, blockSize, 0, y.size());
            const auto afresh = ownStep(newRig, blockSize, fadeIn, y.size());
            const float own = std::max({ old.first, all.first, afresh.first });
            // The fade's own slope adds at most the level times its step to a sample's step.
            const float slope = std::max({ old.second, all.second, afresh.second }) * fadeStepAt(rate);
            const float step = largestStep(y, heard.changeBegan);
            EXPECT_LE(step, own + slope) << "a step of " << step << " where the rigs alone step at most " << own;
        }
    EXPECT_GT(judged, 0) << "every run was held off";
}

TEST_F(RigFade, ARoutingChangeWithAFewValuesFadesFirstToo)
{
    // The answer's routing splits the signal behind the cabinet into a mixer; two values with it.
    const juce::String routing = R"("utility_nodes":)" + splitNodes() + R"(,"signal_graph":)" + splitCables();
    const std::vector<std::pair<const char*, float>> twoValues { { "preampGain", 0.8f }, { "tsBass", 0.8f } };
    for (const int blockSize : { 32, 512 })
    {
        SCOPED_TRACE("blocks of " + std::to_string(blockSize));
        restore(*processor, oldRig);
        const auto heard = playWhile(blockSize, [&] { apply(Path::answer, twoValues, routing); });
        ASSERT_NE(processor->engine.graph.getNode("util_mixer_a"), nullptr) << "the answer's routing plays";
        if (! heard.holderGaveUp)
        {
            EXPECT_GT(expectOldRigAloneToTheSilentPoint(heard), 0u);
        }
    }
}

TEST_F(RigFade, AFewValuesGlideInWithoutADip)
{
    const std::vector<std::pair<const char*, float>> threeValues { { "preampGain", 0.8f }, { "tsBass", 0.8f },
                                                                   { "masterVol", 0.5f } };
    for (const auto path : { Path::answer, Path::paste })
    {
        SCOPED_TRACE(nameOf(path));
        restore(*processor, oldRig);
        std::uint64_t holds = 0;
        const auto heard = playWhile(128, [&] {
            holds = processor->engine.configLock.getHoldCount();
            apply(path, threeValues);
            holds = processor->engine.configLock.getHoldCount() - holds;
        });
        EXPECT_EQ(holds, 0u) << "the change held the lock (the blocks faded for it)";
        const auto& y = heard.output;
        const auto dip = std::find(y.begin() + static_cast<long>(heard.changeBegan), y.end(), 0.0f);
        EXPECT_EQ(dip, y.end()) << "a dip to silence at sample " << (dip - y.begin()) << " (the change began at " << heard.changeBegan << ")";
        size_t i = 0;
        while (i < y.size() && y[i] == heard.reference[i])
            ++i;
        EXPECT_LT(i, y.size()) << "the values were never heard";
        EXPECT_GE(i, heard.changeBegan);
    }
}

TEST_F(RigFade, ARigOrARoutingWrittenAgainAsItPlaysChangesNothing)
{
    Kordo::UI::Backside::PatchController patches(processor->apvts, processor->presetManager.get());
    ASSERT_TRUE(patches.applyRoutingPreset("Parallel Reverbs", false));
    set("reverbEnabled", 1.0f);
    set("reverbMix", 0.3f);
    oldRig = saveState(*processor);
    juce::SystemClipboard::copyTextToClipboard(controller.getTranslator().getRigStateJson());

    const std::vector<std::pair<const char*, std::function<void()>>> writes {
        { "the copied rig pasted back", [&] { controller.pasteRigFromClipboard(); } },
        { "the routing preset playing applied again with Replace All",
          [&] { EXPECT_TRUE(patches.applyRoutingPreset("Parallel Reverbs", false)); } },
    };
    for (const auto& [what, write] : writes)
    {
        SCOPED_TRACE(what);
        restore(*processor, oldRig);
        const auto* order = processor->engine.graph.getProcessingOrder();
        std::uint64_t holds = 0;
        const auto heard = playWhile(128, [&] {
            ASSERT_TRUE(processor->engine.waitForWorker());
            holds = processor->engine.configLock.getHoldCount();
            write();
            holds = processor->engine.configLock.getHoldCount() - holds;
        });
        EXPECT_EQ(holds, 0u) << "the lock was held (the blocks faded for it)";
        EXPECT_EQ(processor->engine.graph.getProcessingOrder(), order) << "the graph was rebuilt";
        size_t firstDifference = 0;
        while (firstDifference < heard.output.size() && heard.output[firstDifference] == heard.reference[firstDifference])
            ++firstDifference;
        EXPECT_EQ(firstDifference, heard.output.size()) << "the output changed at sample " << firstDifference << " (the change began at "
                                                        << heard.changeBegan << ")";
    }
}
} // namespace rig_fade_test
