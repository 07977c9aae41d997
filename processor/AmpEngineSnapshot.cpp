#include "processor/AmpEngine.h"

#include "core/LevelAndTempoMath.h"
#include "dsp/amp/DualCabinetNode.h"

#include <algorithm>
#include <utility>

using varn::effectiveTimeMs;

//==================================================================================================
// The appliers the module table shares between the two delays, the two reverbs and the dual
// cabinet's slots.

// Each delay and reverb reads its own block of the record through its view; the engine only
// puts the tempo-synced time in place.
void AmpEngine::applyDelay(int index, const ParameterSnapshot& s) noexcept
{
    const auto& view = index == 0 ? Kordo::DSP::StereoDelay::firstDelay : Kordo::DSP::StereoDelay::secondDelay;
    auto settings = view.read(s);
    settings.timeMs = effectiveTimeMs(s.*view.sync, s.*view.syncDivision, settings.timeMs, tempo);
    (index == 0 ? delay : delay2).updateParameters(settings, graph.getSampleRate());
}

void AmpEngine::applyReverb(int index, const ParameterSnapshot& s) noexcept
{
    const auto& view = index == 0 ? Kordo::DSP::StereoReverb::firstReverb : Kordo::DSP::StereoReverb::secondReverb;
    auto settings = view.read(s);
    settings.preDelayMs = effectiveTimeMs(s.*view.preDelaySync, s.*view.preDelaySyncDivision, settings.preDelayMs, tempo);
    (index == 0 ? reverb : reverb2).updateParameters(settings, graph.getSampleRate());
}

void AmpEngine::prepareDelay(int index, double sr)
{
    auto& d = index == 0 ? delay : delay2;
    d.prepare(sr);
    d.reset();
    delayRanSinceClear[static_cast<size_t>(index)] = false;
}

void AmpEngine::prepareReverb(int index, double sr)
{
    (index == 0 ? reverb : reverb2).prepare(sr);
    reverbSpacesRanSinceClear[static_cast<size_t>(index)] = 0u;
}

// Tens of megabytes of lines: only what ran is cleared, and over the next blocks.
void AmpEngine::beginDelayClear(int index) noexcept
{
    if (std::exchange(delayRanSinceClear[static_cast<size_t>(index)], false))
        (index == 0 ? delay : delay2).beginClear();
}

void AmpEngine::beginReverbClear(int index) noexcept
{
    if (const unsigned spaces = std::exchange(reverbSpacesRanSinceClear[static_cast<size_t>(index)], 0u))
        (index == 0 ? reverb : reverb2).beginClear(spaces);
}

void AmpEngine::applyDualMicSettings(const ParameterSnapshot& s) noexcept
{
    if (_dualCabNode == nullptr || ! s.dualMicEnabled || s.cabType == 0)
        return;

    struct Mic
    {
        int type;
        float tilt, distance, level, pan;
        bool phase;
    };
    const Mic mics[2] = { { s.micAType, s.micATilt, s.micADist, s.micALevel, s.micAPan, s.micAPhase },
                          { s.micBType, s.micBTilt, s.micBDist, s.micBLevel, s.micBPan, s.micBPhase } };
    auto& node = *_dualCabNode;
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto& mic = mics[slot];
        const auto i = static_cast<size_t>(slot);
        // This runs with the bypass flags on every block: the slot's eight filters are designed
        // again only when their three inputs moved. A new design with the values the filters
        // already hold leaves them exactly as they are, and only the type moves the filters'
        // frequencies (and so scales their states), so one design after all three stores ends
        // where one after each store did.
        const int type = juce::jlimit(0, 5, mic.type);
        const float tilt = juce::jlimit(0.0f, 1.0f, mic.tilt);
        const float distance = juce::jlimit(0.0f, 1.0f, mic.distance);
        if (! (node._micType[i].load() == type && node._micTilt[i].load() == tilt
               && node._micDistance[i].load() == distance))
        {
            node._micType[i].store(type);
            node._micTilt[i].store(tilt);
            node._micDistance[i].store(distance);
            node.updateMicFilters(slot);
        }
        node.setMicLevel(slot, std::max(mic.level, 0.0f));
        node.setMicPan(slot, mic.pan);
        node._micPhase[i].store(mic.phase);
    }
    node._blendTarget = juce::jlimit(0.0f, 1.0f, s.dualMicBlend);
}

//==================================================================================================

void AmpEngine::applyParameterSnapshot()
{
    const auto& s = currentSnapshot;
    const auto& last = lastAppliedSnapshot;

    // After prepare every module was reset, so every group is applied once whatever it holds.
    const bool all = applyEveryGroup;
    applyEveryGroup = false;
    // A tempo change alone moves every synced value: the host tempo may change with no parameter.
    const bool tempoMoved = all || ! (tempo == lastAppliedTempo);

    // Every field a module reads is in its group, so a pushed or modulated value acts in the
    // block it arrives in. Unless the snapshot was written or the tempo moved since a pass that
    // found no group to apply, no group differs now either: only the every-block steps run.
    const bool compareGroups = all || tempoMoved || groupsMayDiffer;

    // The bypass rules read the snapshot and whether each delay and reverb is being cleared or
    // still waits for its lines, and the dual cabinet's slot settings the snapshot alone (only the
    // engine sets these flags and slots): with none of them moved since they were last applied,
    // applying them again changes nothing.
    const std::uint64_t silenced = (delay.isClearing() ? 1u : 0u) | (delay2.isClearing() ? 2u : 0u)
                                 | (reverb.isClearing() ? 4u : 0u) | (reverb2.isClearing() ? 8u : 0u)
                                 | (memoryAwaitedMask(s) << 4);
    if (compareGroups || silenced != silencedAtNodeSettings)
    {
        applyNodeSettings(s, fadeLevel <= 0.0f);
        silencedAtNodeSettings = silenced;
    }
    const int groupsAppliedBefore = snapshotGroupsApplied;
    using Apply = EngineModule::Apply;
    for (const auto& module : getModules())
    {
        if (module.apply == nullptr)
            continue;
        switch (module.applyWhen)
        {
            case Apply::everyBlock:
                module.apply(*this, s);
                break;
            case Apply::whenChangedOrTempo:
            case Apply::whenChanged:
                if (compareGroups
                    && (all || (module.applyWhen == Apply::whenChangedOrTempo && tempoMoved) || module.groupDiffers(s, last)))
                {
                    module.apply(*this, s);
                    ++snapshotGroupsApplied;
                }
                break;
            case Apply::noSettings:
            case Apply::withNodeSettings:
            case Apply::inConfigureOnly:
            case Apply::readByModule:
                break;
        }
    }

    noteDelaysAndReverbsThatRun();
    if (compareGroups)
    {
        // A pass that applied a group compares again next time: a NaN field differs every time.
        groupsMayDiffer = snapshotGroupsApplied != groupsAppliedBefore;
        lastAppliedSnapshot = currentSnapshot;
    }
    lastAppliedTempo = tempo;
}
