/*
 * Checks what settings the five modulation effects receive from a ParameterSnapshot, and what they
 * do to audio once the engine runs them. Each test fills a snapshot, builds a fresh engine from it
 * with makeEngine, then reads the effects back through the engine's getters or sends noise through
 * its nodes. The expected synced rates are worked out by hand from a division index and a tempo.
 * Some values reach their effect only while a block is processed, so tests that depend on those
 * call runBlock or process before they look.
 */
#include "PedalSignalKit.h"
#include "processor/AmpEngineTestRig.h"

#include "processor/ModulationDestinations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

// The chorus, phaser, flanger, tremolo and vowel filter as the engine owns, sets and runs them.

using namespace ampengine_test;

namespace
{
constexpr double rate = 48000.0;

// Sends one block of a quiet 440 Hz sine through the whole engine. The default hostBpm of 0 stands
// for a host that reports no tempo, so a synced rate keeps the value it got when the engine was
// built.
void runBlock(AmpEngine& engine, float hostBpm = 0.0f, int numSamples = 512)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, numSamples);
    fillSine(buffer, 440.0f, rate, 0.2f);
    engine.process(buffer, midi, false, 0.0, hostBpm);
}

// Keys for getFixedNodes. The vowel filter's node is called vocal_formant, while its switch in the
// snapshot is formantEnabled.
constexpr std::array<const char*, 5> moduleNodes { "chorus", "phaser", "flanger", "tremolo", "vocal_formant" };

ParameterSnapshot allFiveOn()
{
    auto s = transparentSnapshot();
    s.chorusEnabled = s.phaserEnabled = s.flangerEnabled = s.tremoloEnabled = s.formantEnabled = true;
    return s;
}
} // namespace

TEST(ModulationEffectsInEngine, ChorusGetsTheVoicingOfItsTypeAndTheMixUnscaled)
{
    struct Case
    {
        const char* what;
        int type;
        bool sync;
        int division;
        float bpm;
        // Expected values after the type's own scaling. Vintage multiplies the rate by 0.3 and the
        // depth by 0.18, Dimension by 0.05 and 0.15, Modern by 0.8 and 0.3, so a free 2 Hz becomes
        // 0.6, 0.1 or 1.6 Hz.
        float rateHz, depth;
        float centreDelayMs;
    };
    // Free rate 2 Hz and depth 1 unless synced; the mix of 0.37 must arrive as it is.
    const float halfTriplet = 120.0f / 79.98f;
    // The half triplet lasts 1.333 beats, not exactly 4/3: 60 x 1.333 = 79.98, which gives 1.5004
    // Hz at 120 bpm. After Modern's 0.8 the two readings differ by 0.0003 Hz, more than the
    // tolerance of 0.0001, so rounding the table entry differently fails here.
    for (const auto c : {
             Case { "Vintage", 1, false, 4, 120.0f, 0.6f, 0.18f, 7.0f },
             Case { "Dimension", 2, false, 4, 120.0f, 0.1f, 0.15f, 22.0f },
             Case { "Modern", 0, false, 4, 120.0f, 1.6f, 0.3f, 5.0f },
             Case { "index 5 is Modern", 5, false, 4, 120.0f, 1.6f, 0.3f, 5.0f },
             Case { "index -1 is Modern", -1, false, 4, 120.0f, 1.6f, 0.3f, 5.0f },
             Case { "1/4 at 120", 0, true, 4, 120.0f, 1.6f, 0.3f, 5.0f },
             Case { "1/2 T at 120", 0, true, 3, 120.0f, halfTriplet * 0.8f, 0.3f, 5.0f },
             Case { "1/2 T, Vintage", 1, true, 3, 120.0f, halfTriplet * 0.3f, 0.18f, 7.0f },
             Case { "tempo 0 counts as 120", 0, true, 4, 0.0f, 1.6f, 0.3f, 5.0f },
             Case { "unknown division is a beat", 2, true, 14, 90.0f, 1.5f * 0.05f, 0.15f, 22.0f },
         })
    {
        SCOPED_TRACE(c.what);
        ParameterSnapshot s;
        s.chorusType = c.type;
        s.chorusRate = 2.0f;
        s.chorusDepth = 1.0f;
        s.chorusMix = 0.37f;
        s.chorusSync = c.sync;
        s.chorusSyncDivision = c.division;
        auto engine = makeEngine(rate, 512, s, c.bpm);
        const auto& chorus = engine->getChorus();
        EXPECT_NEAR(chorus.getRate(), c.rateHz, 1.0e-4f);
        EXPECT_NEAR(chorus.getDepth(), c.depth, 1.0e-6f);
        EXPECT_EQ(chorus.getCentreDelay(), c.centreDelayMs);
        EXPECT_EQ(chorus.getMix(), 0.37f);

        // The per-block pass leaves the settings where the configuration put them.
        runBlock(*engine);
        EXPECT_NEAR(chorus.getRate(), c.rateHz, 1.0e-4f);
        EXPECT_EQ(chorus.getCentreDelay(), c.centreDelayMs);
    }
}

// The snapshot has no part in the feedback, so 0.5 has to come from the engine itself. Depth is
// compared exactly because it is passed on without arithmetic; only the rate may be derived.
TEST(ModulationEffectsInEngine, PhaserTakesRateAndDepthAsSetWithFeedbackFixedAtHalf)
{
    struct Case
    {
        bool sync;
        int division;
        float bpm;
        float rateHz;
    };
    // The free case ignores division and tempo. Division 4 is one beat, 2 Hz at 120 bpm; division
    // 9 is 0.333 of a beat, about 6.006 Hz; division 7 is half a beat, and with tempo 0 read as
    // 120 it gives 4 Hz.
    for (const auto c : { Case { false, 4, 120.0f, 3.3f }, Case { true, 4, 120.0f, 2.0f }, Case { true, 9, 120.0f, 120.0f / 19.98f },
                          Case { true, 7, 0.0f, 4.0f } })
    {
        SCOPED_TRACE(testing::Message() << "sync " << c.sync << " division " << c.division << " at " << c.bpm);
        ParameterSnapshot s;
        s.phaserRate = 3.3f;
        s.phaserDepth = 0.7f;
        s.phaserSync = c.sync;
        s.phaserSyncDivision = c.division;
        auto engine = makeEngine(rate, 512, s, c.bpm);
        EXPECT_NEAR(engine->getPhaser().getRate(), c.rateHz, 1.0e-4f);
        EXPECT_EQ(engine->getPhaser().getDepth(), 0.7f);
        EXPECT_EQ(engine->getPhaser().getFeedback(), 0.5f);
    }
}

TEST(ModulationEffectsInEngine, SyncedFlangerAndTremoloRatesFollowTheDivisionTable)
{
    struct Case
    {
        int division;
        float bpm;
        float rateHz;
    };
    // The rate is bpm / 60 divided by the division's length in beats. Division 13 is an eighth of
    // a beat, so 60 bpm gives 1 x 8 = 8 Hz. The index -3 lies outside the table and falls back to
    // one beat, 2 Hz at 120 bpm.
    for (const auto c : { Case { 7, 120.0f, 4.0f }, Case { 9, 120.0f, 120.0f / 19.98f }, Case { 4, 0.0f, 2.0f },
                          Case { 13, 60.0f, 8.0f }, Case { -3, 120.0f, 2.0f } })
    {
        SCOPED_TRACE(testing::Message() << "division " << c.division << " at " << c.bpm);
        ParameterSnapshot s;
        s.flangerSync = s.tremoloSync = true;
        s.flangerSyncDivision = s.tremoloSyncDivision = c.division;
        s.flangerEnabled = true;
        s.flangerDepth = 0.4f;
        s.flangerFeedback = 0.6f;
        s.flangerMix = 0.7f;
        s.tremoloDepth = 0.8f;
        auto engine = makeEngine(rate, 512, s, c.bpm);
        const auto& flanger = engine->getFlanger();
        EXPECT_NEAR(engine->getTremolo().rate, c.rateHz, 1.0e-4f);
        EXPECT_NEAR(flanger.rate, c.rateHz, 1.0e-4f);
        EXPECT_TRUE(flanger.enabled);
        EXPECT_EQ(flanger.depth, 0.4f);
        EXPECT_EQ(flanger.feedback, 0.6f);
        EXPECT_EQ(flanger.mix, 0.7f);
        EXPECT_EQ(engine->getTremolo().depth, 0.8f);
    }
}

TEST(ModulationEffectsInEngine, ValuesOutsideTheFrameworksRangesArriveClamped)
{
    // A synced rate at a fast host tempo lands above what the framework's chorus and phaser take
    // (below 100 Hz); the framework would assert in a debug build.
    ParameterSnapshot s;
    s.chorusSync = s.phaserSync = true;
    s.chorusSyncDivision = s.phaserSyncDivision = 13; // 1/32
    // 999 / 60 x 8 = 133.2 Hz for the phaser. The chorus sees 133.2 x 0.8 = 106.6 Hz, still over
    // the limit only because the snapshot's default type is Modern; Vintage or Dimension would
    // scale it far below 99 Hz and fail the lower bound.
    auto engine = makeEngine(rate, 512, s, 999.0f);
    EXPECT_LT(engine->getPhaser().getRate(), 100.0f);
    EXPECT_GT(engine->getPhaser().getRate(), 99.0f);
    EXPECT_LT(engine->getChorus().getRate(), 100.0f);
    EXPECT_GT(engine->getChorus().getRate(), 99.0f);
}

TEST(ModulationEffectsInEngine, ModulatedChorusAndPhaserMoveFromBlockToBlockWithinTheirRanges)
{
    ParameterSnapshot s;
    s.chorusType = 1; // Vintage: depth x 0.18, 7 ms
    s.chorusDepth = 0.5f;
    s.phaserRate = 5.0f;
    s.modLfo1Rate = 10.0f;
    // Both slots use the same source at full amount, so depth and rate should sweep most of their
    // range.
    s.modSlots[0] = { 1, varn::getModulationDestinationIndex("chorusDepth"), 1.0f };
    s.modSlots[1] = { 1, varn::getModulationDestinationIndex("phaserRate"), 1.0f };
    auto engine = makeEngine(rate, 512, s, 120.0f);

    // Each low starts at or above the range and each high at or below it, so the first block
    // replaces them.
    float lowDepth = 1.0f, highDepth = 0.0f, lowRate = 100.0f, highRate = 0.0f;
    // 100 blocks of 512 samples are about 1.07 s, or more than ten cycles at 10 Hz. With some nine
    // blocks per cycle, the values read after each block come close to both extremes.
    for (int block = 0; block < 100; ++block)
    {
        runBlock(*engine);
        const auto& chorus = engine->getChorus();
        lowDepth = std::min(lowDepth, chorus.getDepth());
        highDepth = std::max(highDepth, chorus.getDepth());
        lowRate = std::min(lowRate, engine->getPhaser().getRate());
        highRate = std::max(highRate, engine->getPhaser().getRate());
        ASSERT_EQ(chorus.getCentreDelay(), 7.0f) << "the per-block pass leaves the centre delay alone";
        ASSERT_EQ(engine->getPhaser().getFeedback(), 0.5f);
    }
    EXPECT_GE(lowDepth, 0.0f);
    // Modulation acts on the depth before the type's factor, so even a fully raised depth of 1
    // arrives as 0.18.
    EXPECT_LE(highDepth, 0.18f + 1.0e-6f);
    EXPECT_GT(highDepth - lowDepth, 0.1f);
    EXPECT_GE(lowRate, 0.05f);
    EXPECT_LE(highRate, 10.0f);
    EXPECT_GT(highRate - lowRate, 5.0f);
}

TEST(ModulationEffectsInEngine, EachSwitchBypassesItsNodeWhichThenPassesAudioUnchanged)
{
    for (const bool on : { false, true })
    {
        SCOPED_TRACE(on ? "on" : "off");
        auto s = transparentSnapshot();
        s.chorusEnabled = s.phaserEnabled = s.flangerEnabled = s.tremoloEnabled = s.formantEnabled = on;
        auto engine = makeEngine(rate, 512, s, 120.0f);
        runBlock(*engine); // the vowel filter's switch arrives with the per-block pass
        juce::MidiBuffer midi;
        for (const char* id : moduleNodes)
        {
            SCOPED_TRACE(id);
            auto* node = engine->getFixedNodes().at(id);
            EXPECT_EQ(node->isBypassed(), ! on);
            EXPECT_EQ(node->getLatencySamples(), 0);

            // Drives the node alone, outside the graph, so a difference can come from this module
            // only. The 512 samples match the block size the engine was built for.
            const auto noise = pedal_kit::noise(512, 0.5f);
            node->clearInputs();
            auto* in = node->getInputBuffer(0);
            for (int ch = 0; ch < in->getNumChannels(); ++ch)
                in->copyFrom(ch, 0, noise.data(), 512);
            node->process(512, midi, 120.0f, 0.0);
            float difference = 0.0f;
            const auto* out = node->getOutputBuffer();
            for (int ch = 0; ch < out->getNumChannels(); ++ch)
                for (int i = 0; i < 512; ++i)
                    difference = std::max(difference, std::abs(out->getSample(ch, i) - noise[static_cast<size_t>(i)]));
            if (on)
                EXPECT_GT(difference, 1.0e-3f) << "a switched-on module changes the sound";
            else
                EXPECT_EQ(difference, 0.0f);
        }
    }
}

TEST(ModulationEffectsInEngine, AllFiveRunInTheEngineAndTheTremoloFollowsTheHostTempo)
{
    // master_in -> vowel filter -> chorus -> phaser -> flanger -> tremolo -> master_out, the
    // tremolo at full depth synced to 1/8: one dip per eighth note of the host's tempo.
    for (const auto& [bpm, dips] : { std::pair { 90.0f, 3 }, std::pair { 120.0f, 4 } })
    {
        SCOPED_TRACE(bpm);
        auto s = allFiveOn();
        s.tremoloSync = true;
        s.tremoloSyncDivision = 7;
        s.tremoloDepth = 1.0f;
        // Built at 120 bpm on purpose: in the 90 bpm case the tremolo reaches 3 Hz only if the
        // tempo passed to process replaces this one.
        auto engine = makeEngine(rate, 512, s, 120.0f);
        {
            // The guard covers the rewiring alone and is released at the end of this scope, before
            // the first process call. The order is rebuilt last, once the connections it depends
            // on are in place.
            const ConfigGuard guard(engine->configLock);
            engine->graph.clearConnections();
            engine->graph.connect("master_in", 0, "vocal_formant", 0);
            engine->graph.connect("vocal_formant", 0, "chorus", 0);
            engine->graph.connect("chorus", 0, "phaser", 0);
            engine->graph.connect("phaser", 0, "flanger", 0);
            engine->graph.connect("flanger", 0, "tremolo", 0);
            engine->graph.connect("tremolo", 0, "master_out", 0);
            engine->graph.rebuildProcessingOrder();
        }

        const auto noise = pedal_kit::noise(48000, 0.3f);
        juce::MidiBuffer midi;
        std::vector<float> output;
        // 100 blocks of 10 ms make exactly one second, so the number of dips equals the tremolo
        // rate in Hz: 90 / 30 = 3 and 120 / 30 = 4.
        for (size_t start = 0; start < noise.size(); start += 480)
        {
            juce::AudioBuffer<float> buffer(2, 480);
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom(ch, 0, noise.data() + start, 480);
            engine->process(buffer, midi, true, 0.0, bpm);
            output.insert(output.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + 480);
        }
        ASSERT_TRUE(std::all_of(output.begin(), output.end(), [](float v) { return std::isfinite(v); }));
        EXPECT_NEAR(engine->getTremolo().rate, bpm / 30.0f, 1.0e-4f);

        // RMS per 5 ms; a dip is a run of windows below a tenth of the loudest one.
        std::vector<double> windows;
        for (size_t start = 0; start + 240 <= output.size(); start += 240)
            windows.push_back(pedal_kit::rms(std::vector<float>(output.begin() + static_cast<long>(start),
                                                                output.begin() + static_cast<long>(start) + 240), 0));
        const double loudest = *std::max_element(windows.begin(), windows.end());
        // The thresholds below are relative to the loudest window, so a nearly silent output has
        // to be ruled out first.
        EXPECT_GT(loudest, 0.05);
        int counted = 0;
        bool heardSound = false, inDip = false;
        for (const double w : windows)
        {
            // Quiet windows before the first sound are not counted as a dip.
            if (w > 0.2 * loudest)
                heardSound = true;
            const bool low = w < 0.1 * loudest;
            if (heardSound && low && ! inDip)
                ++counted;
            // A dip starts below 0.1 of the loudest window but ends only above 0.3. Between the
            // two inDip keeps its value, so noise that wavers around 0.1, say 0.09, 0.12, 0.08,
            // counts once.
            if (! low && w > 0.3 * loudest)
                inDip = false;
            else if (low)
                inDip = true;
        }
        EXPECT_EQ(counted, dips);
    }
}
