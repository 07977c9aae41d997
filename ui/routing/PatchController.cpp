#include "ui/routing/PatchController.h"

#include "engine/SignalNode.h"
#include "processor/RoutingWrites.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/RoutingProperties.h"

#include <cstring>
#include <utility>

namespace Kordo::UI::Backside
{
namespace
{
using namespace RoutingProperties;

// Squared pick radius of a jack: a release within 20 px of its centre lands on it.
constexpr int pickRadiusSquared = 20 * 20;

Connection toConnection(const juce::var& cable)
{
    const auto& items = *cable.getArray();
    return { items[0].toString(), static_cast<int>(items[1]), items[2].toString(), static_cast<int>(items[3]) };
}

/** Removes, last to first, every cable the predicate accepts; returns how many went. */
template <typename Predicate>
int removeCablesWhere(juce::Array<juce::var>& list, Predicate&& matches)
{
    int removed = 0;
    for (int i = list.size(); --i >= 0;)
    {
        if (isCable(list.getReference(i)) && matches(toConnection(list.getReference(i))))
        {
            list.remove(i);
            ++removed;
        }
    }
    return removed;
}

juce::var makeCable(const juce::String& sourceId, int sourcePort, const juce::String& destinationId, int destinationPort)
{
    return juce::var(juce::Array<juce::var> { sourceId, sourcePort, destinationId, destinationPort });
}

} // namespace

juce::String PatchController::newUtilityNodeId(const juce::String& type)
{
    // Unique enough among a rig's few utility nodes, short enough to read on a panel.
    return "util_" + type + "_" + juce::Uuid().toString().substring(0, 8);
}

bool JackKey::operator<(const JackKey& other) const noexcept
{
    // Byte-wise on the UTF-8 text, which is also code-point order.
    const int byId = std::strcmp(nodeId.toRawUTF8(), other.nodeId.toRawUTF8());
    if (byId != 0)
        return byId < 0;
    if (port != other.port)
        return port < other.port;
    return ! isInput && other.isInput;
}

bool JackKey::operator==(const JackKey& other) const noexcept
{
    return nodeId == other.nodeId && port == other.port && isInput == other.isInput;
}

PatchController::PatchController(juce::AudioProcessorValueTreeState& state,
                                 Kordo::AI::PresetManager* manager,
                                 Clock clockToUse)
    : parameterState(state),
      presetManager(manager),
      clock(clockToUse ? std::move(clockToUse) : Clock(&juce::Time::getMillisecondCounter))
{
    parameterState.state.addListener(this);
    installFactoryRoutingPresets();
    reloadFromState();
}

PatchController::~PatchController()
{
    parameterState.state.removeListener(this);
    jackRegistry.clear();
    connections.clear();
}

void PatchController::reloadFromState()
{
    parameterState.state.removeListener(this);
    parameterState.state.addListener(this);
    parseConnections(parameterState.state.getProperty(signalGraphId));
}

void PatchController::parseConnections(const juce::var& value)
{
    connections.clear();

    auto parsed = value;
    if (parsed.isString())
        parsed = juce::JSON::parse(parsed.toString());

    if (const auto* elements = parsed.getArray())
        for (const auto& element : *elements)
            if (isCable(element))
                connections.push_back(toConnection(element));

    sendChangeMessage();
}

juce::Array<juce::var> PatchController::getConnectionsArray() const
{
    return readArrayProperty(parameterState.state, signalGraphId);
}

void PatchController::addConnection(const juce::String& sourceId, int sourcePort,
                                    const juce::String& destinationId, int destinationPort)
{
    if (sourceId == destinationId || sourceId.isEmpty())
        return;

    auto list = getConnectionsArray();
    // An input takes one cable: the new one replaces whatever was plugged in there.
    removeCablesWhere(list, [&](const Connection& c) {
        return c.destinationId == destinationId && c.destinationPort == destinationPort;
    });
    list.add(makeCable(sourceId, sourcePort, destinationId, destinationPort));
    writeArrayProperty(parameterState.state, signalGraphId, list);
}

void PatchController::removeConnection(const juce::String& sourceId, int sourcePort,
                                       const juce::String& destinationId, int destinationPort)
{
    auto list = getConnectionsArray();
    const Connection target { sourceId, sourcePort, destinationId, destinationPort };
    if (removeCablesWhere(list, [&](const Connection& c) { return c == target; }) > 0)
        writeArrayProperty(parameterState.state, signalGraphId, list);
}

JackComponent* PatchController::findJackAt(juce::Point<int> point, juce::Component* relativeTo) const
{
    const JackKey dragOrigin { dragNodeId, dragPort, dragFromInput };

    for (const auto& [key, jack] : jackRegistry)
    {
        if (jack == nullptr || (dragActive && key == dragOrigin))
            continue;

        const juce::Point<int> centre { jack->getWidth() / 2, jack->getHeight() / 2 };
        // A null relativeTo means screen coordinates, as everywhere in the framework.
        const auto delta = point - (relativeTo != nullptr ? relativeTo->getLocalPoint(jack, centre)
                                                          : jack->localPointToGlobal(centre));
        if (delta.x * delta.x + delta.y * delta.y < pickRadiusSquared)
            return jack;
    }
    return nullptr;
}

bool PatchController::grabCableAt(Kordo::Engine::SignalNode* node, int port, bool isInput)
{
    if (node == nullptr)
        return false;

    const auto nodeId = node->getId();
    for (auto it = connections.rbegin(); it != connections.rend(); ++it)
    {
        const bool pluggedHere = isInput ? (it->destinationId == nodeId && it->destinationPort == port)
                                         : (it->sourceId == nodeId && it->sourcePort == port);
        if (! pluggedHere)
            continue;

        const auto cable = *it; // removeConnection re-parses the list this iterator walks
        removeConnection(cable.sourceId, cable.sourcePort, cable.destinationId, cable.destinationPort);
        dragActive = true;
        dragNodeId = isInput ? cable.sourceId : cable.destinationId;
        dragPort = isInput ? cable.sourcePort : cable.destinationPort;
        dragFromInput = ! isInput;
        snapPoint = {};
        snapActive = false;
        sendChangeMessage();
        return true;
    }
    return false;
}

void PatchController::completeCableDrag(Kordo::Engine::SignalNode* node, int port, bool isInput)
{
    if (node != nullptr && dragActive && dragFromInput != isInput)
    {
        // The output end is always the cable's source, whichever end the drag began at.
        if (dragFromInput)
            addConnection(node->getId(), port, dragNodeId, dragPort);
        else
            addConnection(dragNodeId, dragPort, node->getId(), port);
    }

    dragActive = false;
    snapActive = false;
    sendChangeMessage();
}

bool PatchController::passResetGuard()
{
    const auto now = clock();
    // Unsigned difference, so the counter's wrap after about 49 days still measures correctly.
    if (static_cast<juce::uint32>(now - lastResetTime) < resetGuardMs)
        return false;
    lastResetTime = now;
    return true;
}

void PatchController::resetToFactoryRouting()
{
    if (! passResetGuard())
        return;

    // The processor answers the removed cable list by writing the default chain back, as the
    // mixers and mults go: one rebuild.
    const varn::RoutingWrites together(parameterState);
    auto& state = parameterState.state;
    state.removeProperty(signalGraphId, nullptr);
    state.removeProperty(utilityNodesId, nullptr);
    state.removeProperty(moduleOrderId, nullptr);
}

void PatchController::clearAllCables()
{
    if (! passResetGuard())
        return;

    const varn::RoutingWrites together(parameterState);
    auto& state = parameterState.state;
    state.setProperty(utilityNodesId, "[]", nullptr);
    state.setProperty(signalGraphId, "[]", nullptr);
    state.removeProperty(moduleOrderId, nullptr);
}

void PatchController::addUtilityNode(const juce::String& type)
{
    auto list = readArrayProperty(parameterState.state, utilityNodesId);

    auto* entry = new juce::DynamicObject();
    entry->setProperty("type", type);
    entry->setProperty("id", newUtilityNodeId(type));
    list.add(juce::var(entry));

    writeArrayProperty(parameterState.state, utilityNodesId, list);
}

void PatchController::unmountUtilityNode(const juce::String& nodeId)
{
    // The node's cables go first, while it still exists: left behind they would be drawn nowhere,
    // yet picked up by the next drag from their other end. Both lists play as one change.
    const varn::RoutingWrites together(parameterState);
    auto cables = getConnectionsArray();
    if (removeCablesWhere(cables, [&](const Connection& c) { return c.sourceId == nodeId || c.destinationId == nodeId; }) > 0)
        writeArrayProperty(parameterState.state, signalGraphId, cables);

    auto list = readArrayProperty(parameterState.state, utilityNodesId);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& element = list.getReference(i);
        if (element.isObject() && element.getProperty("id", {}).toString() == nodeId)
        {
            list.remove(i);
            break;
        }
    }

    // Written back even when nothing matched, so the property always ends in the edits' own form.
    writeArrayProperty(parameterState.state, utilityNodesId, list);
}

void PatchController::registerJack(const juce::String& nodeId, int port, bool isInput, JackComponent* jack)
{
    if (jack != nullptr)
        jackRegistry[JackKey { nodeId, port, isInput }] = jack;
}

void PatchController::unregisterJack(const juce::String& nodeId, int port, bool isInput, JackComponent* jack)
{
    const auto entry = jackRegistry.find(JackKey { nodeId, port, isInput });
    if (entry != jackRegistry.end() && entry->second == jack)
        jackRegistry.erase(entry);
}

void PatchController::valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property)
{
    if (property == signalGraphId)
        parseConnections(tree.getProperty(signalGraphId));
}

void PatchController::valueTreeRedirected(juce::ValueTree& tree)
{
    parseConnections(tree.getProperty(signalGraphId));
}
} // namespace Kordo::UI::Backside
