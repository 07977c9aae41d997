/*
 * Describes the engine's modules in one static table: an entry can say how its node is built,
 * which snapshot fields drive it, how they are applied, when the node is skipped, what memory it
 * wants, and how the module is prepared and reset. The lambdas capture nothing and reach the
 * engine through their argument, so one table serves all engines. Some node lambdas also leave raw
 * pointers in the engine, which the cabinet's group lambda, for one, then uses. The remaining
 * functions list fields the engine treats specially and find the module behind a modulation
 * destination.
 */
#include "processor/AmpEngine.h"

#include "core/LevelAndTempoMath.h"
#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/CompressorNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/DynamicEqNode.h"
#include "dsp/amp/OutputLimiter.h"
#include "dsp/amp/TamerNode.h"
#include "dsp/effects/PostEQNode.h"
#include "dsp/effects/StereoSuiteNode.h"
#include "engine/NodeFactory.h"
#include "engine/SmoothedValueRules.h"
#include "processor/ModulationDestinations.h"

#include <algorithm>
#include <utility>

using Kordo::Engine::SignalNode;
using varn::decibelsToGain;
using varn::effectiveRateHz;
using varn::effectiveTimeMs;
using Apply = EngineModule::Apply;
using S = ParameterSnapshot;

namespace
{
// NaN counts as not above the limit, so a broken mix or depth switches its node off.
bool above(float value, float limit) noexcept
{
    // Callers test ! above(x, limit) and not x <= limit, because the latter is false for NaN and
    // would keep the node running. The test is strict: a mix of exactly 0.001 counts as no level.
    return value > limit;
}
} // namespace

// Wraps a module owned by the engine in a node, handing over the module and currentSnapshot by
// address. The factor is 1 for modules at the graph's own rate; the entries marked
// followingOversampling pass oversamplingFactor. Entries that build a node class of their own with
// make_unique do not pass through here and so do not get the prepare call below.
template <typename X>
std::unique_ptr<SignalNode> AmpEngine::makeModuleNode(const char* id, X* module, int channels, int factor)
{
    // Prepared at once: a node made after the engine's preparation must not skip its blocks.
    auto node = Kordo::Engine::createModuleNode(module, &currentSnapshot, id, channels, factor);
    node->prepare(graph.getSampleRate(), graph.getBlockSize());
    return node;
}

// Turns a snapshot member's name into a field descriptor. The lists built with it and the members
// a lambda reads are kept in step by hand: a setting that a whenChanged lambda uses but its list
// lacks would not cause the lambda to run when it moves.
#define F(field) VARN_SNAPSHOT_FIELD(field)

// The one table. Its order is the order in which the nodes are created and prepared and in which
// the groups are applied; the modules are independent, so only the node order is visible (in the
// routing view's lists).
const std::vector<EngineModule>& AmpEngine::getModules()
{
    // Built on the first call, which allocates, and left unchanged afterwards, so the pointers
    // that findModuleForDestination returns into it stay valid.
    static const std::vector<EngineModule> modules = []
    {
        std::vector<EngineModule> m;

        // There is no on/off field here: the profile depth alone decides whether the node is left
        // out. The electric and acoustic settings share one group, so a change to one of them
        // passes the whole set again.
        m.push_back(EngineModule("profiler")
            .node([](AmpEngine& e) { return e.makeModuleNode("profiler", &e.profiler, 1, 1); })
            .group(Apply::whenChanged,
                   { F(srcProfile), F(targetProfile), F(profileDepth), F(cableCapacitance), F(acousticPickupType),
                     F(acousticDeColoration), F(acousticPickSnap), F(acousticBodyPump), F(acousticWoodResonance),
                     F(acousticEq31Hz), F(acousticEq62Hz), F(acousticEq125Hz), F(acousticEq250Hz),
                     F(acousticEq500Hz), F(acousticEq1kHz), F(acousticEq2kHz), F(acousticEq4kHz), F(acousticEq8kHz),
                     F(acousticEq16kHz), F(acousticNotchFreq), F(acousticNotchEnabled), F(acousticPhaseInvert),
                     F(acousticPiezoMicBlend), F(acousticBoostDb) },
                   [](AmpEngine& e, const S& s)
                   {
                       // The position carries the meaning, since the module receives bare numbers:
                       // index 0 is the 31 Hz band, and each further index is the next band up, to
                       // 16 kHz at index 9.
                       const std::array<float, 10> eq { s.acousticEq31Hz, s.acousticEq62Hz, s.acousticEq125Hz,
                                                        s.acousticEq250Hz, s.acousticEq500Hz, s.acousticEq1kHz,
                                                        s.acousticEq2kHz, s.acousticEq4kHz, s.acousticEq8kHz,
                                                        s.acousticEq16kHz };
                       // The arguments go by position and in another order than the field list
                       // above. Many neighbours are floats, so a swapped pair would still compile.
                       e.profiler.updateParameters(s.srcProfile, s.targetProfile, s.acousticPickupType, eq,
                                                   s.acousticNotchEnabled, s.profileDepth, s.cableCapacitance,
                                                   s.acousticDeColoration, s.acousticPickSnap, s.acousticBodyPump,
                                                   s.acousticWoodResonance, s.acousticNotchFreq,
                                                   s.acousticPiezoMicBlend, s.acousticPhaseInvert, s.acousticBoostDb);
                   })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.profileDepth, 0.001f); })
            .ringsOn([](const AmpEngine& e, const S& s, float) { return e.profilerTail(s); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        { e.profiler.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate); }));

        // The gate is given the sample rate together with its settings, while preparedBy just
        // resets it. After a rate change the group has to be applied again, or the gate keeps what
        // it was told for the old rate.
        m.push_back(EngineModule("gate")
            .node([](AmpEngine& e) { return e.makeModuleNode("gate", &e.gate, 1, 1); })
            .group(Apply::whenChanged, { F(gateEnabled), F(gateThreshold), F(gateAttack), F(gateRelease) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.gate.updateParameters(s.gateThreshold, s.gateAttack, s.gateRelease, s.gateEnabled,
                                               e.graph.getSampleRate());
                   })
            .switchedOffWhen([](const S& s) { return ! s.gateEnabled; }, { F(gateEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec&) { e.gate.reset(); })
            .resetBy([](AmpEngine& e) { e.gate.reset(); }));

        // pitchEnabled stays out of the group because updateParameters does not take it; it drives
        // the switch and the memory instead. The module has one piece of memory to map, so the
        // wanted value is simply 1 when on and 0 when off, unlike the delays and reverbs, where it
        // depends on the type.
        m.push_back(EngineModule("pitch")
            .node([](AmpEngine& e) { return e.makeModuleNode("pitch", &e.pitchShifter, 1, 1); })
            .group(Apply::whenChanged, { F(pitchType), F(pitchSemitones), F(pitchMix) },
                   [](AmpEngine& e, const S& s) { e.pitchShifter.updateParameters(s.pitchType, s.pitchSemitones, s.pitchMix); })
            .switchedOffWhen([](const S& s) { return ! s.pitchEnabled; }, { F(pitchEnabled) })
            .writesMappedMemory({ F(pitchEnabled) }, [](const S& s) { return s.pitchEnabled ? 1u : 0u; },
                                [](const AmpEngine& e, unsigned) { e.pitchShifter.mapMemory(); }, true)
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.pitchShifter.prepare(spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.pitchShifter.reset(); }));

        // There is no apply lambda: the module reads these settings itself. The list is still
        // needed, because findModuleForDestination recognises a module by its fields, and a synth
        // setting missing here would not be traced back to this entry. synthEnabled is kept apart,
        // as it governs the switch and the mapped memory.
        m.push_back(EngineModule("synth")
            .node([](AmpEngine& e) { return e.makeModuleNode("synth", &e.synth, 2, 1); })
            .group(Apply::readByModule,
                   { F(synthMode), F(synthOsc1Wave), F(synthOsc2Wave), F(synthSubWave), F(synthMix), F(synthDrive),
                     F(synthCutoff), F(synthResonance), F(synthEnvDepth), F(synthEnvAttack), F(synthEnvRelease),
                     F(synthLfoRate), F(synthLfoSync), F(synthLfoSyncDivision), F(synthLfoDepth), F(synthLfoDest),
                     F(synthOctave), F(synthHardSync), F(synthTrackingRate), F(synthGateThreshold),
                     F(synthPolyMode), F(synthChordMode), F(synthOsc1Level), F(synthOsc2Level), F(synthSubLevel),
                     F(synthDryLevel), F(synthDryEnabled), F(synthOsc2Octave), F(synthOsc2Interval),
                     F(synthOsc2Detune), F(synthOsc1Interval), F(synthOsc1Detune), F(synthOsc1PWM),
                     F(synthOsc2PWM), F(synthGlide), F(synthAttackSwell), F(synthChaos), F(synthFollower),
                     F(synthSubOctave), F(synthLfoWave), F(synthFilterType), F(synthRingMod), F(synthFmDepth),
                     F(synthNoiseLevel), F(synthLfoRetrigger), F(synthWavefold), F(synthVibratoRate),
                     F(synthVibratoDepth), F(synthSubBypassFilter), F(synthArpEnabled), F(synthArpMode),
                     F(synthArpOctave), F(synthArpSync), F(synthArpSyncDivision), F(synthArpRateHz),
                     F(synthArpGate), F(synthArpShuffle), F(synthPitchEnvDepth), F(synthPitchEnvTime),
                     F(synthFilterSlope), F(synthSemFilterMorph), F(synthOscCrossMod), F(synthLfoQuantize),
                     F(synthPolyModSource), F(synthPolyModDest), F(synthPolyModAmount), F(synthAnalogDrift),
                     F(synthHpfCutoff), F(synthLfoDelayTime), F(synthRingModEnvDepth), F(synthResonanceDrive),
                     F(synthTransientLevel), F(synthTransientType), F(synthVelocityToFilter),
                     F(synthVelocityToWavefold), F(synthVelocityToFM), F(synthVoicePanSpread), F(synthBitcrush),
                     F(synthSubHarmonic) })
            .switchedOffWhen([](const S& s) { return ! s.synthEnabled; }, { F(synthEnabled) })
            .writesMappedMemory({ F(synthEnabled) }, [](const S& s) { return s.synthEnabled ? 1u : 0u; },
                                [](const AmpEngine& e, unsigned) { e.synth.mapMemory(); }, true)
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo) { e.synth.prepare(stereo); })
            .resetBy([](AmpEngine& e) { e.synth.reset(); }));

        m.push_back(EngineModule("comp")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  {
                      // The lambda states its return type because the pointer to the derived node
                      // has to be converted to one to SignalNode; without it the lambda would
                      // return the derived type. The same holds for the other entries that use
                      // make_unique.
                      auto node = std::make_unique<Kordo::Engine::CompressorNode>(&e.compressor);
                      // Returning the unique_ptr moves ownership but not the node, so this address
                      // stays right afterwards. It does not own the node, and building the node
                      // again replaces it.
                      e.compNode = node.get();
                      return node;
                  })
            .group(Apply::whenChanged,
                   { F(compThreshold), F(compRatio), F(compAttack), F(compRelease), F(compGain), F(compMode) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.compressor.updateParameters(s.compMode, s.compThreshold, s.compRatio, s.compAttack,
                                                     s.compRelease, s.compGain);
                   })
            .switchedOffWhen([](const S& s) { return ! s.compEnabled; }, { F(compEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        { e.compressor.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate); }));

        // The node carries one channel, so the spec passed on keeps the rate and block size but
        // sets the channel count to 1 instead of taking it from the stereo spec. Note that
        // updateParameters takes sensitivity first and frequency last, the reverse of the field
        // list.
        m.push_back(EngineModule("wah")
            .node([](AmpEngine& e) { return e.makeModuleNode("wah", &e.wah, 1, 1); })
            .group(Apply::whenChanged, { F(wahFreq), F(wahRes), F(wahSens) },
                   [](AmpEngine& e, const S& s) { e.wah.updateParameters(s.wahSens, s.wahRes, s.wahFreq); })
            .switchedOffWhen([](const S& s) { return ! s.wahEnabled; }, { F(wahEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo)
                        { e.wah.prepare({ stereo.sampleRate, stereo.maximumBlockSize, 1 }); }));

        // Turning the pedal on or off does not pass the gain again, as boostEnabled is a switch
        // field and not in the group.
        m.push_back(EngineModule("boost")
            .node([](AmpEngine& e) { return e.makeModuleNode("boost", &e.boost, 1, 1); })
            .group(Apply::whenChanged, { F(boostGain) },
                   [](AmpEngine& e, const S& s) { e.boost.updateParameters(s.boostGain); })
            .switchedOffWhen([](const S& s) { return ! s.boostEnabled; }, { F(boostEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.boost.prepare(spec.sampleRate); }));

        m.push_back(EngineModule("fuzz")
            .node([](AmpEngine& e) { return e.makeModuleNode("fuzz", &e.fuzz, 1, 1); })
            .group(Apply::whenChanged, { F(fuzzGain), F(fuzzTone) },
                   [](AmpEngine& e, const S& s) { e.fuzz.updateParameters(s.fuzzGain, s.fuzzTone); })
            .switchedOffWhen([](const S& s) { return ! s.fuzzEnabled; }, { F(fuzzEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.fuzz.prepare(spec.sampleRate); }));

        // driveEnabled stands in two lists: as a switch field it decides about the node, and in
        // the group it makes updateParameters run when the pedal is turned on or off, since the
        // module receives the whole snapshot. The rate comes with the settings, so preparing needs
        // just a reset.
        m.push_back(EngineModule("drive")
            .node([](AmpEngine& e) { return e.makeModuleNode("drive", &e.overdrive, 1, 1); })
            .group(Apply::whenChanged,
                   { F(driveEnabled), F(driveType), F(driveGain), F(driveTone), F(driveHpf), F(driveMidFreq),
                     F(driveMidGain), F(driveMidQ) },
                   [](AmpEngine& e, const S& s) { e.overdrive.updateParameters(s, e.graph.getSampleRate()); })
            .switchedOffWhen([](const S& s) { return ! s.driveEnabled; }, { F(driveEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec&) { e.overdrive.reset(); })
            .resetBy([](AmpEngine& e) { e.overdrive.reset(); }));

        // Runs at the raised rate: at 48000 Hz and a factor of 4, updateParameters is given
        // 192000. The node and the settings must use the same factor, so a new factor calls for a
        // new node as well as applying the group again. There is no switch condition; ampBypass
        // and preampBypass reach the module as ordinary settings and the node is not skipped for
        // them.
        m.push_back(EngineModule("preamp")
            .node([](AmpEngine& e) { return e.makeModuleNode("preamp", &e.preamp, 1, e.oversamplingFactor); })
            .followingOversampling()
            .group(Apply::whenChanged,
                   { F(preampGain), F(biasAmount), F(tsBass), F(tsMid), F(tsTreble), F(tsPresence), F(tsBassFreq),
                     F(tsMidFreq), F(tsMidQ), F(tsTrebleFreq), F(deepEnabled), F(deepFreq), F(deepGain), F(deepQ),
                     F(interStageLpf), F(stringGauge), F(clipStages), F(preEqHpfEnabled), F(preEqHpfFreq),
                     F(preEqP1Freq), F(preEqP1Gain), F(preEqP1Q), F(preEqP2Freq), F(preEqP2Gain), F(preEqP2Q),
                     F(preEqLsFreq), F(preEqLsGain), F(nuclearMode), F(ampBypass), F(preampBypass) },
                   [](AmpEngine& e, const S& s)
                   { e.preamp.updateParameters(s, e.graph.getSampleRate() * e.oversamplingFactor); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec&) { e.preamp.reset(); })
            .resetBy([](AmpEngine& e) { e.preamp.reset(); }));

        // Follows the preamp's pattern, including the raised rate and the reset in place of a
        // prepare. ampBypass is in both groups, so one change to it updates both modules, while
        // powerAmpBypass concerns this one alone.
        m.push_back(EngineModule("poweramp")
            .node([](AmpEngine& e) { return e.makeModuleNode("poweramp", &e.powerAmp, 1, e.oversamplingFactor); })
            .followingOversampling()
            .group(Apply::whenChanged,
                   { F(paGain), F(paSag), F(paSagAttack), F(paSagRelease), F(paPresenceFreq), F(paPresenceGain),
                     F(paDepthFreq), F(paDepthGain), F(paCrossover), F(ampBypass), F(powerAmpBypass) },
                   [](AmpEngine& e, const S& s)
                   { e.powerAmp.updateParameters(s, e.graph.getSampleRate() * e.oversamplingFactor); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec&) { e.powerAmp.reset(); })
            .resetBy([](AmpEngine& e) { e.powerAmp.reset(); }));

        // Shares its switch fields with dual_cab, and the two conditions are built so that at most
        // one of the nodes is on. With cabType 5 and dualMicEnabled set, this one is off and
        // dual_cab on; with dualMicEnabled clear it is the other way round; with cabType 0 both
        // are off. A change to either condition has to be matched in the other entry.
        m.push_back(EngineModule("cab")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  {
                      auto node = std::make_unique<Kordo::Engine::CabinetNode>();
                      e._cabNode = node.get();
                      return node;
                  })
            .group(Apply::whenChanged,
                   { F(cabTilt), F(cabDistance), F(cabModernShaping), F(cabLowCut), F(cabHighCut), F(cabThump),
                     F(binauralEnabled) },
                   [](AmpEngine& e, const S& s)
                   {
                       // The pointer is set by the node lambda above, so applying the group while
                       // no node exists does nothing.
                       if (e._cabNode != nullptr)
                           e._cabNode->updateParameters(s);
                   })
            .switchedOffWhen([](const S& s) { return s.dualMicEnabled || s.cabType == 0; },
                          { F(dualMicEnabled), F(cabType) })
            .ringsOn([](const AmpEngine& e, const S& s, float) { return e.cabinetTail(0, s); }));

        // The group also depends on the tempo: with sync on, effectiveRateHz can give another rate
        // although no field has moved.
        m.push_back(EngineModule("chorus")
            .node([](AmpEngine& e) { return e.makeModuleNode("chorus", &e.chorus, 2, 1); })
            .group(Apply::whenChangedOrTempo,
                   { F(chorusType), F(chorusMix), F(chorusRate), F(chorusSync), F(chorusSyncDivision), F(chorusDepth) },
                   [](AmpEngine& e, const S& s)
                   {
                       auto& chorus = e.chorus;
                       chorus.setMix(s.chorusMix);
                       // The same type picks the delay here and the scaling in the switch below,
                       // and both send unknown types to the last choice. A new type has to be
                       // added in both places.
                       chorus.setCentreDelay(s.chorusType == 1 ? 7.0f : s.chorusType == 2 ? 22.0f : 5.0f);
                       const float rate = effectiveRateHz(s.chorusSync, s.chorusSyncDivision, s.chorusRate, e.tempo);
                       // The factors apply after tempo sync, so they scale synced rates too. For
                       // type 2 with a rate of 2 Hz and a depth of 0.5, the chorus gets a rate of
                       // 0.1, a depth of 0.075 and a centre delay of 22.
                       switch (s.chorusType)
                       {
                           case 1: // Vintage
                               chorus.setRate(rate * 0.3f);
                               chorus.setDepth(s.chorusDepth * 0.18f);
                               break;
                           case 2: // Dimension
                               chorus.setRate(rate * 0.05f);
                               chorus.setDepth(s.chorusDepth * 0.15f);
                               break;
                           default: // Modern
                               chorus.setRate(rate * 0.8f);
                               chorus.setDepth(s.chorusDepth * 0.3f);
                               break;
                       }
                   })
            .switchedOffWhen([](const S& s) { return ! s.chorusEnabled; }, { F(chorusEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo) { e.chorus.prepare(stereo); })
            .resetBy([](AmpEngine& e) { e.chorus.reset(); }));

        m.push_back(EngineModule("phaser")
            .node([](AmpEngine& e) { return e.makeModuleNode("phaser", &e.phaser, 2, 1); })
            .group(Apply::whenChangedOrTempo, { F(phaserRate), F(phaserSync), F(phaserSyncDivision), F(phaserDepth) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.phaser.setRate(effectiveRateHz(s.phaserSync, s.phaserSyncDivision, s.phaserRate, e.tempo));
                       e.phaser.setDepth(s.phaserDepth);
                       // No snapshot field feeds the feedback; it is set to the same value
                       // whenever the group is applied.
                       e.phaser.setFeedback(0.5f);
                   })
            .switchedOffWhen([](const S& s) { return ! s.phaserEnabled; }, { F(phaserEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo) { e.phaser.prepare(stereo); })
            .resetBy([](AmpEngine& e) { e.phaser.reset(); }));

        // The module has an enabled flag of its own, which is why flangerEnabled is in the group
        // as well as in the switch: without it in the group, the flag would keep its old value
        // when the effect is turned on.
        m.push_back(EngineModule("flanger")
            .node([](AmpEngine& e) { return e.makeModuleNode("flanger", &e.flanger, 2, 1); })
            .group(Apply::whenChangedOrTempo,
                   { F(flangerEnabled), F(flangerMix), F(flangerRate), F(flangerSync), F(flangerSyncDivision),
                     F(flangerDepth), F(flangerFeedback) },
                   [](AmpEngine& e, const S& s)
                   {
                       auto& flanger = e.flanger;
                       flanger.enabled = s.flangerEnabled;
                       flanger.rate = effectiveRateHz(s.flangerSync, s.flangerSyncDivision, s.flangerRate, e.tempo);
                       flanger.depth = s.flangerDepth;
                       flanger.feedback = s.flangerFeedback;
                       flanger.mix = s.flangerMix;
                   })
            .switchedOffWhen([](const S& s) { return ! s.flangerEnabled; }, { F(flangerEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo) { e.flanger.prepare(stereo); })
            .resetBy([](AmpEngine& e) { e.flanger.reset(); }));

        // Rate and depth are written straight into the module, with no update call after them.
        // Only the sample rate is needed to prepare it, although the node has two channels.
        m.push_back(EngineModule("tremolo")
            .node([](AmpEngine& e) { return e.makeModuleNode("tremolo", &e.tremolo, 2, 1); })
            .group(Apply::whenChangedOrTempo,
                   { F(tremoloRate), F(tremoloSync), F(tremoloSyncDivision), F(tremoloDepth) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.tremolo.rate = effectiveRateHz(s.tremoloSync, s.tremoloSyncDivision, s.tremoloRate, e.tempo);
                       e.tremolo.depth = s.tremoloDepth;
                   })
            .switchedOffWhen([](const S& s) { return ! s.tremoloEnabled; }, { F(tremoloEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.tremolo.prepare(spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.tremolo.reset(); }));

        // Three separate conditions can take this node out: the switch, a clear still under way,
        // and a mix too low to hear. The clear is started by resetBy through beginDelayClear. The
        // memory wanted follows from the type, as linesOf says which lines that type uses, and
        // falls to 0 while the delay is off.
        m.push_back(EngineModule("delay")
            .node([](AmpEngine& e)
                  {
                      auto node = e.makeModuleNode("delay", &e.delay, 2, 1);
                      // Kept by slot number: 0 here and 1 for delay2. The same number goes to
                      // applyDelay, delayTail, prepareDelay and beginDelayClear, so within an
                      // entry they all have to agree.
                      e.delayNodes[0] = node.get();
                      return node;
                  })
            .group(Apply::whenChangedOrTempo,
                   { F(delayType), F(delayMix), F(delayTime), F(delaySync), F(delaySyncDivision), F(delayFeedback),
                     F(delayShimmer), F(delayDiffusion), F(delayModDepth), F(delayModRate), F(delayLowCut),
                     F(delayHighCut), F(delayDucking), F(delayCrystalOffset) },
                   [](AmpEngine& e, const S& s) { e.applyDelay(0, s); })
            .switchedOffWhen([](const S& s) { return ! s.delayEnabled; }, { F(delayEnabled) })
            // A delay whose lines are still being cleared after a reset stays silent.
            .bypassedWhen([](const AmpEngine& e, const S&) { return e.delay.isClearing(); })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.delayMix, 0.001f); })
            .writesMappedMemory({ F(delayEnabled), F(delayType) },
                                [](const S& s) { return s.delayEnabled ? Kordo::DSP::StereoDelay::linesOf(s.delayType) : 0u; },
                                [](const AmpEngine& e, unsigned groups) { e.delay.mapLines(groups); })
            .ringsOn([](const AmpEngine& e, const S& s, float bpm) { return e.delayTail(0, s, bpm); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.prepareDelay(0, spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.beginDelayClear(0); }));

        // Built like the delay, with one addition: memory can be asked for before the reverb is
        // on. With reverbEnabled off and a mix of 0.3, writesMappedMemory wants 0, but
        // mapsMemoryAhead already wants the lines of the chosen type. With the mix at 0 as well,
        // neither asks for memory. The type is in both field lists because another type may use
        // other lines.
        m.push_back(EngineModule("reverb")
            .node([](AmpEngine& e)
                  {
                      auto node = e.makeModuleNode("reverb", &e.reverb, 2, 1);
                      e.reverbNodes[0] = node.get();
                      return node;
                  })
            .group(Apply::whenChangedOrTempo,
                   { F(reverbType), F(reverbMix), F(reverbSize), F(reverbDamp), F(reverbPreDelay),
                     F(reverbPreDelaySync), F(reverbPreDelaySyncDivision), F(reverbLowCut), F(reverbHighCut),
                     F(reverbDucking), F(reverbModDepth), F(reverbModRate), F(reverbShimmer) },
                   [](AmpEngine& e, const S& s) { e.applyReverb(0, s); })
            .switchedOffWhen([](const S& s) { return ! s.reverbEnabled; }, { F(reverbEnabled) })
            .bypassedWhen([](const AmpEngine& e, const S&) { return e.reverb.isClearing(); })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.reverbMix, 0.001f); })
            .writesMappedMemory({ F(reverbEnabled), F(reverbType) },
                                [](const S& s) { return s.reverbEnabled ? Kordo::DSP::StereoReverb::linesOf(s.reverbType) : 0u; },
                                [](const AmpEngine& e, unsigned groups) { e.reverb.mapLines(groups); })
            // A reverb off with its mix up is one automation may switch on at any block.
            .mapsMemoryAhead({ F(reverbType), F(reverbMix) },
                             [](const S& s) { return above(s.reverbMix, 0.001f) ? Kordo::DSP::StereoReverb::linesOf(s.reverbType) : 0u; })
            .ringsOn([](const AmpEngine& e, const S& s, float bpm) { return e.reverbTail(0, s, bpm); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.prepareReverb(0, spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.beginReverbClear(0); }));

        // The second delay slot, with the same rules as the first. Slot number 1, the delay2
        // module and the delay2 fields belong together; mixing in one of the first slot's would
        // let one delay steer or clear the other.
        m.push_back(EngineModule("delay2")
            .node([](AmpEngine& e)
                  {
                      auto node = e.makeModuleNode("delay2", &e.delay2, 2, 1);
                      e.delayNodes[1] = node.get();
                      return node;
                  })
            .group(Apply::whenChangedOrTempo,
                   { F(delay2Type), F(delay2Mix), F(delay2Time), F(delay2Sync), F(delay2SyncDivision),
                     F(delay2Feedback), F(delay2Shimmer), F(delay2Diffusion), F(delay2ModDepth), F(delay2ModRate),
                     F(delay2LowCut), F(delay2HighCut), F(delay2Ducking), F(delay2CrystalOffset) },
                   [](AmpEngine& e, const S& s) { e.applyDelay(1, s); })
            .switchedOffWhen([](const S& s) { return ! s.delay2Enabled; }, { F(delay2Enabled) })
            .bypassedWhen([](const AmpEngine& e, const S&) { return e.delay2.isClearing(); })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.delay2Mix, 0.001f); })
            .writesMappedMemory({ F(delay2Enabled), F(delay2Type) },
                                [](const S& s) { return s.delay2Enabled ? Kordo::DSP::StereoDelay::linesOf(s.delay2Type) : 0u; },
                                [](const AmpEngine& e, unsigned groups) { e.delay2.mapLines(groups); })
            .ringsOn([](const AmpEngine& e, const S& s, float bpm) { return e.delayTail(1, s, bpm); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.prepareDelay(1, spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.beginDelayClear(1); }));

        // The second reverb slot, on the same terms as the first, including memory asked for ahead
        // of being switched on. A rule changed for one slot usually has to be changed here by hand
        // too, as the entries share no code.
        m.push_back(EngineModule("reverb2")
            .node([](AmpEngine& e)
                  {
                      auto node = e.makeModuleNode("reverb2", &e.reverb2, 2, 1);
                      e.reverbNodes[1] = node.get();
                      return node;
                  })
            .group(Apply::whenChangedOrTempo,
                   { F(reverb2Type), F(reverb2Mix), F(reverb2Size), F(reverb2Damp), F(reverb2PreDelay),
                     F(reverb2PreDelaySync), F(reverb2PreDelaySyncDivision), F(reverb2LowCut), F(reverb2HighCut),
                     F(reverb2Ducking), F(reverb2ModDepth), F(reverb2ModRate), F(reverb2Shimmer) },
                   [](AmpEngine& e, const S& s) { e.applyReverb(1, s); })
            .switchedOffWhen([](const S& s) { return ! s.reverb2Enabled; }, { F(reverb2Enabled) })
            .bypassedWhen([](const AmpEngine& e, const S&) { return e.reverb2.isClearing(); })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.reverb2Mix, 0.001f); })
            .writesMappedMemory({ F(reverb2Enabled), F(reverb2Type) },
                                [](const S& s) { return s.reverb2Enabled ? Kordo::DSP::StereoReverb::linesOf(s.reverb2Type) : 0u; },
                                [](const AmpEngine& e, unsigned groups) { e.reverb2.mapLines(groups); })
            // A reverb off with its mix up is one automation may switch on at any block.
            .mapsMemoryAhead({ F(reverb2Type), F(reverb2Mix) },
                             [](const S& s) { return above(s.reverb2Mix, 0.001f) ? Kordo::DSP::StereoReverb::linesOf(s.reverb2Type) : 0u; })
            .ringsOn([](const AmpEngine& e, const S& s, float bpm) { return e.reverbTail(1, s, bpm); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec) { e.prepareReverb(1, spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.beginReverbClear(1); }));

        // The group has no fields because the limiter's settings do not come from the snapshot:
        // OutputLimiter::configure takes the module alone. It is therefore applied in configure
        // and not on a parameter change, and masterLimiter just switches the node.
        m.push_back(EngineModule("limiter")
            .node([](AmpEngine& e)
                  {
                      auto node = e.makeModuleNode("limiter", &e.limiter, 2, 1);
                      e.limiterNode = node.get();
                      // Taken after makeModuleNode has prepared the node for the graph's block
                      // size. These three belong to this node, so they are set again whenever the
                      // lambda builds a new one.
                      e.limiterInput = node->getInputBuffer(0);
                      e.limiterOutput = node->getOutputBuffer();
                      return node;
                  })
            .group(Apply::inConfigureOnly, {},
                   [](AmpEngine& e, const S&) { Kordo::DSP::OutputLimiter::configure(e.limiter); })
            .switchedOffWhen([](const S& s) { return ! s.masterLimiter; }, { F(masterLimiter) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo)
                        {
                            // The order matters: configure comes after prepare, so the limiter
                            // ends up with its settings whatever prepare does to them.
                            e.limiter.prepare(stereo);
                            Kordo::DSP::OutputLimiter::configure(e.limiter);
                        }));

        // One node drives two equalisers, one for each side, so whatever is set or prepared for
        // the left has to be done for the right too, or the stereo image would shift.
        m.push_back(EngineModule("post_eq")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  { return std::make_unique<Kordo::Engine::PostEQNode>(&e.postEqLeft, &e.postEqRight); })
            .group(Apply::whenChanged,
                   { F(postEqEnabled), F(postEq31Hz), F(postEq62Hz), F(postEq125Hz), F(postEq250Hz), F(postEq500Hz),
                     F(postEq1kHz), F(postEq2kHz), F(postEq4kHz), F(postEq8kHz), F(postEq16kHz) },
                   [](AmpEngine& e, const S& s)
                   {
                       // The ten gains run from low to high, and the module tells them apart by
                       // position. The array takes its length from GraphicEq::numBands: with fewer
                       // than ten bands this would not compile, and with more the extra gains
                       // would be zero.
                       const std::array<float, GraphicEq::numBands> bands { s.postEq31Hz, s.postEq62Hz,
                                                                            s.postEq125Hz, s.postEq250Hz,
                                                                            s.postEq500Hz, s.postEq1kHz,
                                                                            s.postEq2kHz, s.postEq4kHz,
                                                                            s.postEq8kHz, s.postEq16kHz };
                       e.postEqLeft.updateParameters(s.postEqEnabled, bands);
                       e.postEqRight.updateParameters(s.postEqEnabled, bands);
                   })
            .switchedOffWhen([](const S& s) { return ! s.postEqEnabled; }, { F(postEqEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        {
                            // This module has no prepare function, so its state is set up here by
                            // hand: the rate, the filter memories and the scratch buffer, for both
                            // sides alike.
                            for (auto* eq : { &e.postEqLeft, &e.postEqRight })
                            {
                                eq->sampleRate = spec.sampleRate;
                                for (auto& band : eq->bands)
                                    band.reset();
                                // Sized for the largest block, so the audio thread never has to grow it.
                                const int scratchSize = juce::jmax(1024, static_cast<int>(spec.maximumBlockSize));
                                // Resizes just when the shape differs, so preparing again with the
                                // same block size keeps the buffer. A largest block of 512 gives
                                // 1024 samples, and one of 2048 gives 2048.
                                if (eq->scratch.getNumChannels() != 1 || eq->scratch.getNumSamples() != scratchSize)
                                    eq->scratch.setSize(1, scratchSize);
                            }
                        }));

        // Has no on/off field: a depth of 0.001 or less leaves the node out. It is a different
        // module from resonance_tamer further down, which uses the tamerHigh fields.
        m.push_back(EngineModule("tamer")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  { return std::make_unique<Kordo::Engine::TamerNode>(&e.tamerLeft, &e.tamerRight); })
            .group(Apply::whenChanged, { F(tamerDepth) },
                   [](AmpEngine& e, const S& s)
                   {
                       // Both sides get the same depth, so the two channels are treated alike.
                       e.tamerLeft.setDepth(s.tamerDepth);
                       e.tamerRight.setDepth(s.tamerDepth);
                   })
            .leftOutAtNoLevel([](const S& s) { return ! above(s.tamerDepth, 0.001f); })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        {
                            e.tamerLeft.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate);
                            e.tamerRight.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate);
                        })
            .resetBy([](AmpEngine& e)
                     {
                         e.tamerLeft.reset();
                         e.tamerRight.reset();
                     }));

        // Two modules share this node. stereoEnabled switches the node as a whole, while
        // widenerEnabled is an ordinary setting that concerns the widener alone, so the mid/side
        // part can work with the widener off.
        m.push_back(EngineModule("stereo_suite")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  { return std::make_unique<Kordo::Engine::StereoSuiteNode>(&e.widener, &e.sideAir); })
            .group(Apply::whenChanged, { F(msBalance), F(msSideAir), F(widenerEnabled), F(widthSpread), F(widthHaas) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.sideAir.msBalance = s.msBalance;
                       e.sideAir.msSideAir = s.msSideAir;
                       // Called after both values are written, so that the shelf is worked out
                       // from the new ones. The widener's updateFilters below stands last for the
                       // same reason.
                       e.sideAir.updateHighShelf();

                       // A disabled widener is given a spread of 0 instead of being skipped, which
                       // also takes its modulation depth to 0. With a spread of 0.8 the modulation
                       // depth is 0.12. The haas value is passed on either way.
                       const float spread = s.widenerEnabled ? s.widthSpread : 0.0f;
                       e.widener.spread = spread;
                       e.widener.haas = s.widthHaas;
                       e.widener.modulationDepth = 0.15f * spread;
                       e.widener.updateFilters();
                   })
            .switchedOffWhen([](const S& s) { return ! s.stereoEnabled; }, { F(stereoEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& stereo)
                        {
                            e.sideAir.prepare(stereo);
                            e.widener.prepare(stereo);
                        }));

        // The counterpart of cab for two microphones, with the opposite condition on
        // dualMicEnabled. Its settings have their own apply mode and go through
        // applyDualMicSettings. The pointer kept here is the one through which the impulse
        // response code fills the two slots and reads their loaded flags. The node starts out
        // bypassed.
        m.push_back(EngineModule("dual_cab")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  {
                      auto node = std::make_unique<Kordo::Engine::DualCabinetNode>();
                      e._dualCabNode = node.get();
                      return node;
                  })
            .group(Apply::withNodeSettings,
                   { F(micAType), F(micATilt), F(micADist), F(micALevel), F(micAPan), F(micAPhase), F(micBType),
                     F(micBTilt), F(micBDist), F(micBLevel), F(micBPan), F(micBPhase), F(dualMicBlend) },
                   [](AmpEngine& e, const S& s) { e.applyDualMicSettings(s); })
            .switchedOffWhen([](const S& s) { return ! s.dualMicEnabled || s.cabType == 0; },
                          { F(dualMicEnabled), F(cabType) })
            .ringsOn([](const AmpEngine& e, const S& s, float) { return e.cabinetTail(1, s); })
            .bypassedAtCreation());

        // The table gives this node no fields, no switch condition and no prepare step: it is
        // created bypassed, and the kept pointer is the engine's way to reach it. Since it lists
        // no fields, findModuleForDestination cannot return this entry.
        m.push_back(EngineModule("dyn_eq")
            .node([](AmpEngine& e) -> std::unique_ptr<SignalNode>
                  {
                      auto node = std::make_unique<Kordo::Engine::DynamicEqNode>();
                      e.dynEqNode = node.get();
                      return node;
                  })
            .bypassedAtCreation());

        // Applied on every block and not on a change, so updateParameters runs even while the
        // settings stand still and should stay cheap. The enabled flag goes to the module as well
        // as to the switch, and also decides whether its memory is wanted.
        m.push_back(EngineModule("sub_octave")
            .node([](AmpEngine& e) { return e.makeModuleNode("sub_octave", &e.subOctave, 1, 1); })
            .group(Apply::everyBlock,
                   { F(subOctaveEnabled), F(subOctaveLevel), F(subOctaveSub2Level), F(subOctaveUpperLevel),
                     F(subOctaveTone) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.subOctave.updateParameters(s.subOctaveEnabled, s.subOctaveLevel, s.subOctaveSub2Level,
                                                    s.subOctaveUpperLevel, s.subOctaveTone);
                   })
            .switchedOffWhen([](const S& s) { return ! s.subOctaveEnabled; }, { F(subOctaveEnabled) })
            .writesMappedMemory({ F(subOctaveEnabled) }, [](const S& s) { return s.subOctaveEnabled ? 1u : 0u; },
                                [](const AmpEngine& e, unsigned) { e.subOctave.mapMemory(); }, true)
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        { e.subOctave.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.subOctave.reset(); }));

        // Settings are limited here and written straight into the module's fields. Mind the
        // prepare call: this module takes the rate first and the block size second, while
        // resonance_tamer and sub_octave take them the other way round, and swapped numbers could
        // convert without an error.
        m.push_back(EngineModule("vocal_formant")
            .node([](AmpEngine& e) { return e.makeModuleNode("vocal_formant", &e.vocalFormant, 1, 1); })
            .group(Apply::everyBlock,
                   { F(formantEnabled), F(formantVowel), F(formantSens), F(formantLfoRate), F(formantMix) },
                   [](AmpEngine& e, const S& s)
                   {
                       auto& formant = e.vocalFormant;
                       formant.enabled = s.formantEnabled;
                       // The limits keep out-of-range values, such as those pushed past the end by
                       // modulation, from reaching the module: a vowel of 4.6 becomes 4 and an LFO
                       // rate of 0 becomes 0.1.
                       formant.vowel = juce::jlimit(0.0f, 4.0f, s.formantVowel);
                       formant.sensitivity = juce::jlimit(0.0f, 1.0f, s.formantSens);
                       formant.lfoRate = juce::jlimit(0.1f, 10.0f, s.formantLfoRate);
                       formant.mix = juce::jlimit(0.0f, 1.0f, s.formantMix);
                   })
            .switchedOffWhen([](const S& s) { return ! s.formantEnabled; }, { F(formantEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        { e.vocalFormant.prepare(spec.sampleRate, static_cast<int>(spec.maximumBlockSize)); })
            .resetBy([](AmpEngine& e) { e.vocalFormant.reset(); }));

        // One module serves both channels here, unlike the tamer entry with its left and right
        // pair, so a single update and a single reset are enough.
        m.push_back(EngineModule("resonance_tamer")
            .node([](AmpEngine& e) { return e.makeModuleNode("resonance_tamer", &e.resonanceTamer, 2, 1); })
            .group(Apply::everyBlock, { F(tamerHighEnabled), F(tamerHighSens), F(tamerHighFreq), F(tamerHighDepth) },
                   [](AmpEngine& e, const S& s)
                   {
                       e.resonanceTamer.updateParameters(s.tamerHighEnabled, s.tamerHighSens, s.tamerHighFreq,
                                                         s.tamerHighDepth);
                   })
            .switchedOffWhen([](const S& s) { return ! s.tamerHighEnabled; }, { F(tamerHighEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        { e.resonanceTamer.prepare(static_cast<int>(spec.maximumBlockSize), spec.sampleRate); })
            .resetBy([](AmpEngine& e) { e.resonanceTamer.reset(); }));

        // Works on both channels with two delay buffers. Like the formant entry, it limits its
        // settings each block; unlike that one, its module is prepared by hand below.
        m.push_back(EngineModule("micro_pitch")
            .node([](AmpEngine& e) { return e.makeModuleNode("micro_pitch", &e.microPitch, 2, 1); })
            .group(Apply::everyBlock,
                   { F(microPitchEnabled), F(microPitchCents), F(microPitchDecorrelation), F(microPitchMix) },
                   [](AmpEngine& e, const S& s)
                   {
                       auto& doubler = e.microPitch;
                       doubler.enabled = s.microPitchEnabled;
                       // The lower limit is 1 and not 0, so a request for 0.2 cents still gives 1;
                       // turning the effect fully down is the job of the mix, which does reach 0.
                       doubler.cents = juce::jlimit(1.0f, 15.0f, s.microPitchCents);
                       doubler.jitter = juce::jlimit(0.0f, 1.0f, s.microPitchDecorrelation);
                       doubler.mix = juce::jlimit(0.0f, 1.0f, s.microPitchMix);
                   })
            .switchedOffWhen([](const S& s) { return ! s.microPitchEnabled; }, { F(microPitchEnabled) })
            .preparedBy([](AmpEngine& e, const juce::dsp::ProcessSpec& spec)
                        {
                            auto& doubler = e.microPitch;
                            doubler.sampleRate = spec.sampleRate;
                            // The length is 0.05 seconds of samples, cut down to a whole number:
                            // 2400 at 48000 Hz. Both buffers get the same length because they
                            // share one write index.
                            const auto length = static_cast<size_t>(static_cast<int>(0.05 * spec.sampleRate));
                            doubler.bufferA.assign(length, 0.0f);
                            doubler.bufferB.assign(length, 0.0f);
                            // Goes back to the start because the buffers may have become shorter:
                            // going from 96000 to 48000 Hz cuts them from 4800 to 2400 samples,
                            // and an old index of 3000 would lie past the end.
                            doubler.writeIndex = 0;
                            doubler.phaseA = 0.0f;
                            doubler.phaseB = 0.0f;
                            // The random sequence starts from the same value at each preparation,
                            // so the jitter does not depend on what ran before.
                            doubler.randomState = 12345u;
                        })
            .resetBy([](AmpEngine& e) { e.microPitch.reset(); }));

        // The engine's own stages: its gain ramps. The pass-through nodes master_in, rig_trim and
        // master_out apply the first three ramps; pan and input gain run outside the graph.
        m.push_back(EngineModule("master_in level")
            .group(Apply::whenChanged, { F(masterInputGain) },
                   [](AmpEngine& e, const S& s)
                   { varn::setTargetIfChanged(e.ramps.masterInLevel, decibelsToGain(s.masterInputGain)); }));

        // This entry has no node, just a group. The value is a gain in decibels and becomes a
        // linear factor before it is set as the ramp's target, so the level glides there instead
        // of jumping.
        m.push_back(EngineModule("input gain")
            .group(Apply::whenChanged, { F(inputGain) },
                   [](AmpEngine& e, const S& s)
                   { varn::setTargetIfChanged(e.ramps.inputGainRamp, decibelsToGain(s.inputGain)); }));

        // The tuner mutes the rig at its trim point.
        m.push_back(EngineModule("output levels")
            .group(Apply::whenChanged, { F(masterVol), F(tunerEnabled), F(outGain) },
                   [](AmpEngine& e, const S& s)
                   {
                       // masterVol is used as a linear factor as it stands, while outGain is in
                       // decibels: 0.7 stays 0.7, but -6 dB becomes about 0.5. With the tuner on
                       // the target is 0, and because tunerEnabled is in the field list, turning
                       // the tuner off brings masterVol back.
                       varn::setTargetIfChanged(e.ramps.rigTrimLevel, s.tunerEnabled ? 0.0f : s.masterVol);
                       varn::setTargetIfChanged(e.ramps.masterOutLevel, decibelsToGain(s.outGain));
                   }));

        m.push_back(EngineModule("pan")
            .group(Apply::whenChanged, { F(masterPan) },
                   [](AmpEngine& e, const S& s)
                   {
                       // Panning lowers the far side and leaves the near side at full level. A pan
                       // of 0.5 gives 0.5 on the left and 1 on the right, -0.25 gives 1 and 0.75,
                       // and 0 leaves both at 1. This expects a pan from -1 to 1; beyond that a
                       // gain would turn negative.
                       varn::setTargetIfChanged(e.ramps.panGainLeft, s.masterPan > 0.0f ? 1.0f - s.masterPan : 1.0f);
                       varn::setTargetIfChanged(e.ramps.panGainRight, s.masterPan < 0.0f ? 1.0f + s.masterPan : 1.0f);
                   }));
        return m;
    }();
    return modules;
}

// The list is not disjoint from the table: cabType and dualMicEnabled also appear there as switch
// fields of the two cabinet entries. A new snapshot field that no entry uses belongs in this list.
const std::vector<varn::SnapshotField>& AmpEngine::getEngineLevelFields()
{
    // Read by the engine itself (structure, modulation, the processor's tempo) or by no module at
    // all (routing positions the editor keeps, the assistant's temperature).
    static const std::vector<varn::SnapshotField> fields {
        F(masterBypass), F(oversampleFactor), F(cabType), F(dualMicEnabled), F(standaloneBpm),
        F(aiTemperature), F(wahPosition), F(modPosition), F(modLfo1Rate), F(modLfo1Wave), F(modLfo1Sync),
        F(modLfo1SyncDiv), F(modLfo2Rate), F(modLfo2Wave), F(modLfo2Sync), F(modLfo2SyncDiv), F(modEnvThresh),
        F(modEnvAttack), F(modEnvRelease), F(modAdsrAttack), F(modAdsrDecay), F(modAdsrSustain), F(modAdsrRelease),
        F(modAdsrThreshold), F(modSlots)
    };
    return fields;
}

// These fields match what mayNeedStructuralChange looks at: the factor and the type are compared
// with those in force, and dualMicEnabled decides whether empty slots call for a factory response.
const std::vector<varn::SnapshotField>& AmpEngine::getStructuralFields()
{
    static const std::vector<varn::SnapshotField> fields { F(oversampleFactor), F(cabType), F(dualMicEnabled) };
    return fields;
}

namespace
{
/** The fields of the table's entries that `part` picks, each once, in table order. */
template <typename Part>
std::vector<varn::SnapshotField> fieldsOfTable(const std::vector<EngineModule>& modules, Part&& part)
{
    // Duplicates are dropped by a linear search through what has been collected so far, which
    // keeps the order of first appearance. That is slow for long lists but is done once, as the
    // caller keeps the result in a static.
    std::vector<varn::SnapshotField> fields;
    for (const auto& module : modules)
        for (const auto& field : part(module))
            if (std::none_of(fields.begin(), fields.end(), [&field](const auto& f) { return f.isSameFieldAs(field); }))
                fields.push_back(field);
    return fields;
}
// A named object is needed because the lambda in getLineFields returns a reference; an empty list
// made on the spot would be gone before fieldsOfTable could loop over it.
const EngineModule::Fields noFields;
} // namespace

// Collects the memory fields of the entries that have a memoryWanted function, such as
// pitchEnabled, delayEnabled and delayType. Taking them from the table means that a new module
// with mapped memory is included without a change here. The explicit return type on the lambda
// keeps it from copying each list.
const std::vector<varn::SnapshotField>& AmpEngine::getLineFields()
{
    static const auto fields = fieldsOfTable(getModules(), [](const EngineModule& m) -> const EngineModule::Fields& {
        return m.memoryWanted != nullptr ? m.memoryFields : noFields;
    });
    return fields;
}

#undef F

// Finds the table entry that owns the setting a modulation destination points at. The destination
// holds a pointer to a snapshot member, the table holds positions within the snapshot, so the
// first is turned into the second and then compared. The result is null for index 0 or an index
// out of range, for a destination without a float or int field, and for a field that no entry
// lists, as would be the case for wahPosition.
const EngineModule* AmpEngine::findModuleForDestination(int index)
{
    const auto& destinations = varn::getModulationDestinations();
    if (index <= 0 || index >= varn::numModulationDestinations)
        return nullptr;
    const auto& d = destinations[static_cast<size_t>(index)];
    // A pointer to member gives no position by itself, so it is applied to a real snapshot and the
    // distance from that object's start is measured. The values in the probe do not matter, and
    // one static object serves all calls.
    static const ParameterSnapshot probe {};
    const auto* base = reinterpret_cast<const unsigned char*>(&probe);
    const unsigned char* place = nullptr;
    if (d.floatField != nullptr)
        place = reinterpret_cast<const unsigned char*>(&(probe.*(d.floatField)));
    else if (d.intField != nullptr)
        place = reinterpret_cast<const unsigned char*>(&(probe.*(d.intField)));
    if (place == nullptr)
        return nullptr; // a switch the matrix leaves alone

    // Only a key for the comparison. The kind is given as real even when the member is an int, so
    // int destinations are found as long as isSameFieldAs goes by position and not by kind.
    const varn::SnapshotField field { d.parameterId, varn::SnapshotField::Kind::real,
                                      static_cast<std::size_t>(place - base), 0 };
    // Returns the first entry in table order that lists the field. A field named by several
    // entries, such as ampBypass in preamp and poweramp, would therefore lead to the earlier one.
    for (const auto& module : getModules())
        for (const auto& f : module.fields)
            if (f.isSameFieldAs(field))
                return &module;
    return nullptr;
}
