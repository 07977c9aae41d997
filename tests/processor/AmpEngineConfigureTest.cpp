/*
 * Checks what configuring the amp engine leaves behind: which nodes are bypassed, which are
 * rebuilt for oversampling, and when cabinet responses are loaded. Most tests build an engine with
 * the rig's makeEngine, hand configure a ParameterSnapshot and inspect the fixed nodes by id.
 * Loading is observed through the log, so those tests install a CapturingLogger just before the
 * call under test and count the matching lines.
 */
#include "AmpEngineTestRig.h"

#include "engine/OversampledNodeWrapper.h"

#include <gtest/gtest.h>

using namespace ampengine_test;

namespace
{
// Throws on an unknown id. Fetch the node again after each configure: a change of oversampling
// factor puts a new object under the same id, and an older reference would not follow.
Kordo::Engine::SignalNode& node(AmpEngine& engine, const char* id)
{
    return *engine.getFixedNodes().at(id);
}

// These are searched for within the log lines, so they must follow the nodes' own wording exactly.
const juce::String cabinetLoad = "CabinetNode::loadStereoIR (Data) - START";
const juce::String slotALoad = "DualCabinetNode::loadSlotIR (Data) - START. Slot: 0";
const juce::String slotBLoad = "DualCabinetNode::loadSlotIR (Data) - START. Slot: 1";
} // namespace

TEST(AmpEngineConfigure, LogsOnlyItsStartAndTheGuardLines)
{
    auto engine = makeEngine();
    // Installed after the engine is built, so the lines of its construction stay out of the list.
    // The whole list is compared, and one extra line fails the test.
    CapturingLogger logger;
    engine->configure(ParameterSnapshot {}, 120.0f);
    EXPECT_EQ(logger.getLines(), juce::StringArray(std::initializer_list<juce::String> { "AmpEngine::configure - START", "ConfigGuard: WAITING for lock...",
                                                     "ConfigGuard: LOCK ACQUIRED", "ConfigGuard: LOCK RELEASED" }));
}

TEST(AmpEngineConfigure, EveryFixedNodeExistsWithItsStartingBypass)
{
    // No configure or prepare here, because the subject is the state in which createCoreNodes
    // leaves the nodes.
    auto engine = std::make_unique<AmpEngine>();
    engine->createCoreNodes();
    const auto& nodes = engine->getFixedNodes();
    EXPECT_EQ(nodes.size(), 33u);
    for (const auto& [id, n] : nodes)
    {
        EXPECT_EQ(n->getId(), id);
        EXPECT_EQ(n->isBypassed(), id == "dual_cab" || id == "dyn_eq") << id;
    }
    // The id map and the graph must share one object, or settings made through the map would miss
    // the node that plays.
    EXPECT_EQ(engine->graph.getNode("master_in"), nodes.at("master_in"));
}

TEST(AmpEngineConfigure, BypassFlagsFollowSwitchesMixesAndDepths)
{
    struct Case
    {
        const char* what;
        // The lambdas capture nothing, so they convert to plain function pointers and fit in a
        // table.
        void (*edit)(ParameterSnapshot&);
        const char* id;
        bool bypassed;
    };
    // The rows sit close to the limits: tamer depth 0.001 still counts as off, 0.002 as on. NaN
    // must count as off, and since every ordered comparison with NaN is false, a bypass decided by
    // "mix is at or below the limit" would leave the delay running. For cabinets, type 0 silences
    // both nodes; otherwise the dual microphone switch decides which one plays.
    const Case cases[] = {
        { "delay mix 0.0005", [](ParameterSnapshot& s) { s.delayEnabled = true; s.delayMix = 0.0005f; }, "delay", true },
        { "delay mix 0.3", [](ParameterSnapshot& s) { s.delayEnabled = true; s.delayMix = 0.3f; }, "delay", false },
        { "delay off", [](ParameterSnapshot& s) { s.delayEnabled = false; s.delayMix = 0.3f; }, "delay", true },
        { "delay NaN mix", [](ParameterSnapshot& s) { s.delayEnabled = true; s.delayMix = std::nanf(""); }, "delay", true },
        { "reverb2 mix", [](ParameterSnapshot& s) { s.reverb2Enabled = true; s.reverb2Mix = 0.5f; }, "reverb2", false },
        { "tamer 0.001", [](ParameterSnapshot& s) { s.tamerDepth = 0.001f; }, "tamer", true },
        { "tamer 0.002", [](ParameterSnapshot& s) { s.tamerDepth = 0.002f; }, "tamer", false },
        { "profiler depth", [](ParameterSnapshot& s) { s.profileDepth = 0.5f; }, "profiler", false },
        { "limiter off", [](ParameterSnapshot& s) { s.masterLimiter = false; }, "limiter", true },
        { "gate on", [](ParameterSnapshot& s) { s.gateEnabled = true; }, "gate", false },
        { "micro pitch", [](ParameterSnapshot& s) { s.microPitchEnabled = true; }, "micro_pitch", false },
        { "cab 0: cab", [](ParameterSnapshot& s) { s.cabType = 0; }, "cab", true },
        { "cab 0: dual", [](ParameterSnapshot& s) { s.cabType = 0; s.dualMicEnabled = true; }, "dual_cab", true },
        { "dual mic: cab", [](ParameterSnapshot& s) { s.cabType = 5; s.dualMicEnabled = true; }, "cab", true },
        { "dual mic: dual", [](ParameterSnapshot& s) { s.cabType = 5; s.dualMicEnabled = true; }, "dual_cab", false },
        { "single mic", [](ParameterSnapshot& s) { s.cabType = 5; }, "cab", false },
    };
    for (const auto& c : cases)
    {
        ParameterSnapshot s;
        c.edit(s);
        // A new engine for each row, so no flag carries over from the row before.
        auto engine = makeEngine(48000.0, 512, s);
        EXPECT_EQ(node(*engine, c.id).isBypassed(), c.bypassed) << c.what;
    }

    // Never bypassed by the configuration.
    auto engine = makeEngine();
    for (const char* id : { "preamp", "poweramp", "master_in", "rig_trim", "master_out" })
        EXPECT_FALSE(node(*engine, id).isBypassed()) << id;
}

TEST(AmpEngineConfigure, OversamplingFactorRebuildsPreampAndPowerAmp)
{
    auto engine = makeEngine();
    ParameterSnapshot s;

    s.oversampleFactor = 2;
    engine->configure(s, 120.0f);
    for (const char* id : { "preamp", "poweramp" })
    {
        auto ports = node(*engine, id).getPorts();
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports[0].label, "In (Mono @ 2x)") << id;
        // The resampling around the node costs latency, which the node has to report.
        EXPECT_GT(node(*engine, id).getLatencySamples(), 0) << id;
        EXPECT_EQ(engine->graph.getNode(id), &node(*engine, id)) << "the graph holds the new node";
    }

    s.oversampleFactor = 1;
    engine->configure(s, 120.0f);
    for (const char* id : { "preamp", "poweramp" })
    {
        EXPECT_EQ(dynamic_cast<Kordo::Engine::OversampledNodeWrapper<Kordo::DSP::ParametricPreamp>*>(&node(*engine, id)),
                  nullptr);
        // The plain label and zero latency show that going back to 1 removes the resampling, not
        // merely sets it to a factor of 1.
        EXPECT_EQ(node(*engine, id).getPorts()[0].label, "In (Mono)") << id;
        EXPECT_EQ(node(*engine, id).getLatencySamples(), 0) << id;
    }

    // A factor the resampler cannot run never throws out of the configuration.
    s.oversampleFactor = 3;
    EXPECT_NO_THROW(engine->configure(s, 120.0f));
    // The unusable 3 ends up as 2.
    EXPECT_EQ(engine->getOversamplingFactor(), 2);

    // The rebuilt rig still plays.
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer(2, 512);
    for (int block = 0; block < 4; ++block)
    {
        // The start offset of block * 512 continues the sine's phase, so there is no jump between
        // blocks.
        fillSine(buffer, 220.0f, 48000.0, 0.3f, block * 512);
        engine->process(buffer, midi, false, 0.0);
        EXPECT_TRUE(allFinite(buffer, 512));
    }
    // Only the fourth block is measured, which gives latency and ramps 1536 samples, or 32 ms, to
    // pass.
    EXPECT_GT(buffer.getMagnitude(0, 512), 0.0f);
}

TEST(AmpEngineConfigure, FactoryCabinetLoadsOnlyWhenTheChoiceChanges)
{
    auto engine = makeEngine();
    ParameterSnapshot s;
    s.cabType = 5; // "Modern Base"
    s.dualMicEnabled = true;

    CapturingLogger logger;
    engine->configure(s, 120.0f);
    // One configure loads the single cabinet and both microphone slots, whichever of them will
    // play.
    EXPECT_EQ(logger.countContaining(cabinetLoad), 1);
    EXPECT_EQ(logger.countContaining(slotALoad), 1);
    EXPECT_EQ(logger.countContaining(slotBLoad), 1);
    // Factory responses come from memory, so no file path is recorded for them.
    EXPECT_TRUE(engine->getDualMicSlotPath(0).isEmpty());
    EXPECT_TRUE(engine->getLastCabFilePath().isEmpty());

    struct Step
    {
        int cabType;
        int cabinetLoads;
    };
    // Repeating 5 loads nothing, nor does 31, which is past the factory cabinets. Going back to 5
    // loads again although 5 was the last response loaded, because the choice changed in between.
    // 0 means no cabinet, and 12 is a new choice.
    for (const auto step : { Step { 5, 0 }, Step { 31, 0 }, Step { 5, 1 }, Step { 0, 0 }, Step { 12, 1 } })
    {
        logger.clear();
        s.cabType = step.cabType;
        engine->configure(s, 120.0f);
        EXPECT_EQ(logger.countContaining(cabinetLoad), step.cabinetLoads) << step.cabType;
    }
}

TEST(AmpEngineConfigure, CabinetChosenBeforeTheFirstPrepareIsLoadedByIt)
{
    auto engine = std::make_unique<AmpEngine>();
    engine->createCoreNodes();
    ParameterSnapshot s;
    s.cabType = 7;
    engine->configure(s, 120.0f); // a host restoring its state before preparing

    // Installed after configure, so only what prepare itself loads is counted.
    CapturingLogger logger;
    engine->prepare(48000.0, 512);
    EXPECT_EQ(logger.countContaining(cabinetLoad), 1);
    // This text would mean that a load was tried without a valid sample rate.
    EXPECT_EQ(logger.countContaining("SR <= 0"), 0);
    // The slot is filled although the snapshot leaves the dual microphone off.
    EXPECT_EQ(logger.countContaining(slotALoad), 1);

    logger.clear();
    engine->prepare(48000.0, 512);
    EXPECT_EQ(logger.countContaining(cabinetLoad), 0) << "once loaded, a new prepare does not load again";
}
