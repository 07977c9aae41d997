#pragma once

#include "core/SnapshotField.h"
#include "engine/SignalNode.h"

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

class AmpEngine;

/** Everything the engine knows about one module, in one entry of its module table: the node it
    runs as, the snapshot fields it reads, how they reach it, when it is bypassed, how it is
    prepared and what a reset clears. Node creation, configuration, the per-block pass, preparation,
    the reset inside the transition fade and the modulation-destination lookup all walk the table,
    so adding a module means adding its entry (and the module). Entries without a node are the
    engine's own stages (its gain ramps). */
struct EngineModule
{
    enum class Apply
    {
        noSettings,         // no snapshot field reaches it
        whenChanged,        // configuration, and any block in which one of its fields changed
        whenChangedOrTempo, // the same, and any block in which the tempo moved (synced values)
        everyBlock,         // every block (light settings); configuration leaves it to the next block
        withNodeSettings,   // with the bypass flags: in configuration and on every block in which they may move
        inConfigureOnly,    // fixed settings, written by configuration only
        readByModule        // nothing to apply: the module reads the engine's snapshot as it runs
    };

    using Fields = std::vector<varn::SnapshotField>;
    using Applier = void (*)(AmpEngine&, const ParameterSnapshot&);
    using NodeMaker = std::unique_ptr<Kordo::Engine::SignalNode> (*)(AmpEngine&);
    using BypassRule = bool (*)(const AmpEngine&, const ParameterSnapshot&);
    using SwitchRule = bool (*)(const ParameterSnapshot&);
    using Preparer = void (*)(AmpEngine&, const juce::dsp::ProcessSpec& stereo);
    using Resetter = void (*)(AmpEngine&);
    /** The groups of memory (one bit each, the module's own numbering) that the snapshot's settings
        make the module write; 0 while it is off. */
    using MemoryWanted = unsigned (*)(const ParameterSnapshot&);
    /** Off the audio thread: maps the given groups of the module's memory now. */
    using MemoryMapper = void (*)(const AmpEngine&, unsigned groups);
    /** The time (seconds) the module's output takes to fall 90 dB after its input stops, with the
        snapshot's settings at the given tempo; 0 while it is off. */
    using TailEstimate = double (*)(const AmpEngine&, const ParameterSnapshot&, float bpm);

    explicit EngineModule(const char* moduleName) : name(moduleName) {}

    EngineModule&& node(NodeMaker maker) && { nodeMaker = maker; return std::move(*this); }
    /** The node runs at the engine's oversampling factor and is made again when it changes. */
    EngineModule&& followingOversampling() && { oversampled = true; return std::move(*this); }
    EngineModule&& group(Apply when, Fields groupFields, Applier applier = nullptr) &&
    {
        applyWhen = when;
        fields = std::move(groupFields);
        apply = applier;
        return std::move(*this);
    }
    /** Bypassed while the player's switch is off (the rule); `ruleFields` are the switches it
        reads beyond the group. Switching changes what the node plays at once, so the engine
        moves the node's flag only at a silent point: the blocks dip to silence around it. */
    EngineModule&& switchedOffWhen(SwitchRule rule, Fields ruleFields = {}) &&
    {
        switchRule = rule;
        switchFields.insert(switchFields.end(), ruleFields.begin(), ruleFields.end());
        return std::move(*this);
    }
    /** Bypassed while the rule holds for a reason of the engine's own (lines being cleared), which
        moves the flag as abruptly as a switch, so it too moves at a silent point. */
    EngineModule&& bypassedWhen(BypassRule rule, Fields ruleFields = {}) &&
    {
        bypassRule = rule;
        switchFields.insert(switchFields.end(), ruleFields.begin(), ruleFields.end());
        return std::move(*this);
    }
    /** Left out while its level is at nothing (a mix or depth at 0): its output then meets its
        input, so the flag moves at once, in the block that brings the level there. */
    EngineModule&& leftOutAtNoLevel(SwitchRule rule) &&
    {
        levelRule = rule;
        return std::move(*this);
    }
    EngineModule&& bypassedAtCreation() && { startsBypassed = true; return std::move(*this); }
    EngineModule&& preparedBy(Preparer preparer) && { prepare = preparer; return std::move(*this); }
    EngineModule&& resetBy(Resetter resetter) && { reset = resetter; return std::move(*this); }
    /** Memory the module writes only once its settings ask for it: mapped off the audio thread
        before it runs, the node bypassed until then (see AmpEngine::mapMemoryInUse). `wantedFields`
        are what `wanted` reads; with `renewedByPrepare` preparing gives the memory anew. */
    EngineModule&& writesMappedMemory(Fields wantedFields, MemoryWanted wanted, MemoryMapper mapper,
                                      bool renewedByPrepare = false) &&
    {
        memoryFields = std::move(wantedFields);
        memoryWanted = wanted;
        mapMemory = mapper;
        memoryRenewedByPrepare = renewedByPrepare;
        return std::move(*this);
    }
    /** Memory the module's settings will write once it is switched on (a subset of what `wanted`
        then asks for): mapped off the audio thread as soon as those settings stand, switched on
        or not, so that a switch-on by automation finds it ready and plays in the block that
        carries it. It never keeps the node bypassed. `aheadFields` are what `ahead` reads. */
    EngineModule&& mapsMemoryAhead(Fields aheadFields, MemoryWanted ahead) &&
    {
        memoryFields.insert(memoryFields.end(), aheadFields.begin(), aheadFields.end());
        memoryAhead = ahead;
        return std::move(*this);
    }
    /** The module rings on after its input stops; `estimate` tells for how long. */
    EngineModule&& ringsOn(TailEstimate estimate) && { tail = estimate; return std::move(*this); }

    /** True when the group or the bypass rule reads the field. */
    bool reads(const varn::SnapshotField& field) const noexcept
    {
        for (const auto* list : { &fields, &switchFields })
            for (const auto& f : *list)
                if (f.isSameFieldAs(field))
                    return true;
        return false;
    }

    /** True when a field of the group differs between the two snapshots. */
    bool groupDiffers(const ParameterSnapshot& a, const ParameterSnapshot& b) const noexcept
    {
        for (const auto& f : fields)
            if (f.differs(a, b))
                return true;
        return false;
    }

    const char* name;                 // the node ID, or the name of an engine stage
    NodeMaker nodeMaker = nullptr;    // null: an engine stage without a node
    bool oversampled = false;
    Apply applyWhen = Apply::noSettings;
    Fields fields;                    // what the applier (or the module) reads
    Applier apply = nullptr;
    SwitchRule switchRule = nullptr;  // null: no switch of the player's
    BypassRule bypassRule = nullptr;  // null: never bypassed for the engine's own reasons
    SwitchRule levelRule = nullptr;   // null: never left out for a level at nothing
    Fields switchFields;
    bool startsBypassed = false;
    Preparer prepare = nullptr;       // null: its node's own prepare is all it needs
    Resetter reset = nullptr;         // null: keeps its state through the transition fade
    Fields memoryFields;              // what memoryWanted reads
    MemoryWanted memoryWanted = nullptr; // null: all its memory is in use from its preparation on
    MemoryMapper mapMemory = nullptr;
    bool memoryRenewedByPrepare = false;
    MemoryWanted memoryAhead = nullptr;  // null: nothing is mapped before it is switched on
    TailEstimate tail = nullptr;      // null: its output ends with its input (as far as a host cares)
};
