#pragma once

#include "engine/Connection.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

namespace Kordo::AI
{
class PresetManager;
}

namespace Kordo::Engine
{
class SignalNode;
}

namespace Kordo::UI::Backside
{
class JackComponent;

using Connection = Kordo::Engine::Connection;

/** A jack on screen: node id, port index and direction. Ordered by id, then port, then output
    before input, so hit testing visits jacks in a stable order. */
struct JackKey
{
    juce::String nodeId;
    int port = 0;
    bool isInput = false;

    bool operator<(const JackKey& other) const noexcept;
    bool operator==(const JackKey& other) const noexcept;
};

/** The routing page's model: a parsed copy of the `signal_graph` cable list for drawing and hit
    testing, the jacks on screen, and the cable-drag and hover state the jacks, rack and cable
    layer share.

    It never touches the engine. Every edit reads the routing property afresh from the parameter
    tree, changes it and writes the whole JSON text back; the processor's own listener rebuilds the
    graph from it before the write returns. Message thread only. */
class PatchController : public juce::ChangeBroadcaster,
                        public juce::ValueTree::Listener
{
public:
    /** Millisecond counter for the reset guard; tests inject one to walk time and its wrap. */
    using Clock = std::function<juce::uint32()>;

    /** Two resets or clears closer than this are taken as one double-click. */
    static constexpr juce::uint32 resetGuardMs = 500;

    PatchController(juce::AudioProcessorValueTreeState& parameterState,
                    Kordo::AI::PresetManager* presetManager,
                    Clock clock = {});
    ~PatchController() override;

    /** Listens to the current state tree exactly once and re-reads its cable list. */
    void reloadFromState();

    /** Rebuilds `connections` from a `signal_graph` value (JSON text or array) and broadcasts. */
    void parseConnections(const juce::var& value);

    /** The stored `signal_graph` as an array of values; empty when missing or unparsable. */
    juce::Array<juce::var> getConnectionsArray() const;

    /** Plugs a cable into an input, replacing whatever that input held. Self-cables and an empty
        source are refused. */
    void addConnection(const juce::String& sourceId, int sourcePort,
                       const juce::String& destinationId, int destinationPort);

    /** Removes every cable equal to the four values; stores nothing when none matched. */
    void removeConnection(const juce::String& sourceId, int sourcePort,
                          const juce::String& destinationId, int destinationPort);

    /** The first jack, in key order, whose centre lies within the pick radius of point (given in
        relativeTo's coordinates). The jack a drag started from is never found. */
    JackComponent* findJackAt(juce::Point<int> point, juce::Component* relativeTo) const;

    /** Ends a cable drag on the jack (node, port, isInput): a jack of the other direction gets a
        cable with the output end as its source. Always ends the drag and broadcasts. */
    void completeCableDrag(Kordo::Engine::SignalNode* node, int port, bool isInput);

    /** Pressing a jack with cables: takes the newest cable plugged in there out of the routing and
        starts dragging it, anchored at its other end. False when no cable is plugged in there. */
    bool grabCableAt(Kordo::Engine::SignalNode* node, int port, bool isInput);

    /** Back to the default chain with no mixer or mult nodes and the default rack order. */
    void resetToFactoryRouting();
    /** Removes every cable and every mixer and mult node: the rig falls silent. */
    void clearAllCables();

    /** Adds a mixer or mult node ("mixer" or "mult") to `utility_nodes` under a fresh id. */
    void addUtilityNode(const juce::String& type);
    /** Takes every cable of the node out of `signal_graph`, then removes the first
        `utility_nodes` entry with that id. */
    void unmountUtilityNode(const juce::String& nodeId);

    // Routing presets: files holding a routing alone, in Documents/Varn Amp/Routing Presets.

    /** Why `applyRoutingPreset` refused: the current routing's delay/reverb section has no single
        entry and exit; or the preset's has none and reaches nodes this rig lacks, so wiring it in
        would leave the output unfed, or it uses a mixer or mult the preset does not list; or the
        file itself cannot be used. */
    enum class ApplyFailure
    {
        none,
        currentBoundary,
        presetBoundary,
        unreadableFile // missing, not a regular file, too large, damaged, or holding no routing list
    };

    static juce::File getRoutingPresetsDirectory();
    /** Creates the folder and writes the two factory presets where they are missing; a version
        marker other than the current one first deletes both, so they are written afresh. */
    static void installFactoryRoutingPresets();
    /** Writes the text as the named preset unless a file of that name exists. */
    static void writeRoutingPresetFile(const juce::String& name, const juce::String& text);
    /** folder / sanitised name + ".json"; a name with nothing left after sanitising has no file. */
    static juce::File routingPresetFile(const juce::String& name);
    /** True when exactly one node outside the set feeds it and exactly one is fed from it; only
        then are entry and exit set. */
    static bool findAmbienceBoundary(const juce::Array<juce::var>& cables, const juce::StringArray& ambienceSet,
                                     juce::String& entry, juce::String& exit);
    /** The node ids "delay", "delay2", "reverb" and "reverb2". */
    static const juce::StringArray& ambienceSet();

    /** The preset names, sorted by character code, after restoring missing factory presets. */
    juce::StringArray listRoutingPresetFiles() const;
    /** Writes the routing properties that hold text; an existing preset of that name is replaced. */
    void saveRoutingPreset(const juce::String& name);
    bool deleteRoutingPreset(const juce::String& name);
    /** Replace All copies the file's routing over the current one. Only Affected swaps the
        current delay/reverb section for the preset's between the current entry and exit: the
        section with the mixers and mults its cables join, which come along into `utility_nodes`
        (one the rig has is kept) and stand in `module_order` beside the nodes they join, while the
        current section's own that the preset does not use go. False, with nothing changed, when
        the file cannot be used or either section has no single entry and exit; `problem` then
        gets a short message saying why (naming the file, or the nodes in the way). */
    bool applyRoutingPreset(const juce::String& name, bool onlyAffected, ApplyFailure* failure = nullptr,
                            juce::String* problem = nullptr);

    /** A fresh id for a new mixer ("mixer") or mult ("mult"): "util_", the type, "_" and eight
        lower-case hex digits of a random UUID. */
    static juce::String newUtilityNodeId(const juce::String& type);

    /** A jack enters itself when created; the newest jack of a key wins. */
    void registerJack(const juce::String& nodeId, int port, bool isInput, JackComponent* jack);
    /** A jack leaves when destroyed, only if its key still points at it. */
    void unregisterJack(const juce::String& nodeId, int port, bool isInput, JackComponent* jack);

    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    /** A restored plug-in state swaps the whole tree without property notifications, so the cable
        list is read again here; otherwise the page would keep showing the previous rig's cables. */
    void valueTreeRedirected(juce::ValueTree& tree) override;

    juce::AudioProcessorValueTreeState& parameterState;
    Kordo::AI::PresetManager* presetManager = nullptr;

    bool dragActive = false;
    juce::String dragNodeId;
    int dragPort = -1;
    bool dragFromInput = false;
    juce::Point<float> snapPoint;
    bool snapActive = false;

    juce::String hoverNodeId;
    int hoverPort = -1;
    bool hoverIsInput = false;
    bool hoverNear = false;

    std::vector<Connection> connections;
    std::map<JackKey, JackComponent*> jackRegistry;
    juce::uint32 lastResetTime = 0;

private:
    /** Only Affected, for a preset object that holds a cable list. */
    bool swapAmbienceSection(const juce::String& name, const juce::var& preset, ApplyFailure* failure, juce::String* problem);

    /** True (and the guard re-armed) when no reset or clear was accepted in the last 500 ms. */
    bool passResetGuard();

    Clock clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PatchController)
};
} // namespace Kordo::UI::Backside
