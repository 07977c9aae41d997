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
    using Preparer = void (*)(AmpEngine&, const juce::dsp::ProcessSpec& stereo);
    using Resetter = void (*)(AmpEngine&);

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
    /** Bypassed while the rule holds; `ruleFields` are the switches it reads beyond the group. */
    EngineModule&& bypassedWhen(BypassRule rule, Fields ruleFields = {}) &&
    {
        bypassRule = rule;
        switchFields = std::move(ruleFields);
        return std::move(*this);
    }
    EngineModule&& bypassedAtCreation() && { startsBypassed = true; return std::move(*this); }
    EngineModule&& preparedBy(Preparer preparer) && { prepare = preparer; return std::move(*this); }
    EngineModule&& resetBy(Resetter resetter) && { reset = resetter; return std::move(*this); }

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
    BypassRule bypassRule = nullptr;  // null: never bypassed by the settings
    Fields switchFields;
    bool startsBypassed = false;
    Preparer prepare = nullptr;       // null: its node's own prepare is all it needs
    Resetter reset = nullptr;         // null: keeps its state through the transition fade
};
