// Routing presets: files that hold a routing alone (the three routing properties), apart from any
// rig preset, with the two factory routings that the folder always regains.
#include "ui/routing/PatchController.h"

#include "engine/DefaultSignalChain.h"
#include "presets/PresetFiles.h"
#include "processor/RoutingWrites.h"
#include "ui/routing/AmbienceSection.h"
#include "ui/routing/RackOrder.h"
#include "ui/routing/RoutingProperties.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iterator>
#include <map>
#include <vector>

namespace Kordo::UI::Backside
{
namespace
{
using namespace RoutingProperties;

const char* const versionMarkerName = ".routing_preset_version";
// 1.1.0: the factory mixers sum their two branches at half gain each; a folder marked with an
// older version gets both factory files afresh.
const char* const installedVersion = "1.1.0";

struct Link
{
    const char* source;
    int sourcePort;
    const char* destination;
    int destinationPort;
};

/** Both factory routings share the chain up to the stereo suite. */
const char* const commonChain[] { "master_in", "profiler", "gate",    "pitch",   "synth",   "comp",
                                  "wah",       "boost",    "fuzz",    "drive",   "tamer",   "preamp",
                                  "poweramp",  "cab",      "dual_cab", "post_eq", "dyn_eq", "chorus",
                                  "phaser",    "flanger",  "tremolo", "stereo_suite" };

/** The rack shows the tamer before the drive, although the cables run drive → tamer. */
const char* const commonRackOrder[] { "master_in", "profiler", "gate",    "pitch",   "synth",   "comp",
                                      "wah",       "boost",    "fuzz",    "tamer",   "drive",   "preamp",
                                      "poweramp",  "cab",      "dual_cab", "post_eq", "dyn_eq", "chorus",
                                      "phaser",    "flanger",  "tremolo", "stereo_suite" };

struct FactoryRouting
{
    const char* name;
    const char* mult;
    const char* mixer;
    std::vector<Link> ambienceLinks;
    std::vector<const char*> ambienceRackOrder;
};

const std::vector<FactoryRouting>& factoryRoutings()
{
    static const std::vector<FactoryRouting> routings {
        { "Parallel Reverbs", "util_mult_reverb", "util_mixer_reverb",
          { { "stereo_suite", 0, "delay", 0 },
            { "delay", 0, "delay2", 0 },
            { "delay2", 0, "util_mult_reverb", 0 },
            { "util_mult_reverb", 0, "reverb", 0 },
            { "util_mult_reverb", 1, "reverb2", 0 },
            { "reverb", 0, "util_mixer_reverb", 0 },
            { "reverb2", 0, "util_mixer_reverb", 1 },
            { "util_mixer_reverb", 0, "rig_trim", 0 },
            { "rig_trim", 0, "limiter", 0 },
            { "limiter", 0, "master_out", 0 } },
          { "delay", "delay2", "util_mult_reverb", "reverb", "reverb2", "util_mixer_reverb", "rig_trim", "limiter",
            "master_out" } },
        { "Parallel Delays", "util_mult_delay", "util_mixer_delay",
          { { "stereo_suite", 0, "util_mult_delay", 0 },
            { "util_mult_delay", 0, "delay", 0 },
            { "util_mult_delay", 1, "delay2", 0 },
            { "delay", 0, "util_mixer_delay", 0 },
            { "delay2", 0, "util_mixer_delay", 1 },
            { "util_mixer_delay", 0, "reverb", 0 },
            { "reverb", 0, "reverb2", 0 },
            { "reverb2", 0, "rig_trim", 0 },
            { "rig_trim", 0, "limiter", 0 },
            { "limiter", 0, "master_out", 0 } },
          { "util_mult_delay", "delay", "delay2", "util_mixer_delay", "reverb", "reverb2", "rig_trim", "limiter",
            "master_out" } },
    };
    return routings;
}

/** The factory file's text: each member on its own line, each value compact JSON inside a string. */
juce::String factoryText(const FactoryRouting& routing)
{
    auto cables = nlohmann::ordered_json::array();
    for (size_t i = 1; i < std::size(commonChain); ++i)
        cables.push_back({ commonChain[i - 1], 0, commonChain[i], 0 });
    for (const auto& link : routing.ambienceLinks)
        cables.push_back({ link.source, link.sourcePort, link.destination, link.destinationPort });

    // The mult hands the whole signal to both branches, and each branch passes its dry part on:
    // summed at unity the dry signal would come out twice, 6 dB above the serial chain.
    const auto utilities = nlohmann::ordered_json::array(
        { nlohmann::ordered_json { { "type", "mult" }, { "id", routing.mult } },
          nlohmann::ordered_json { { "type", "mixer" }, { "id", routing.mixer }, { "gain0", 0.5 }, { "gain1", 0.5 }, { "gain2", 0.5 } } });

    auto order = nlohmann::ordered_json::array();
    for (const auto* id : commonRackOrder)
        order.push_back(id);
    for (const auto* id : routing.ambienceRackOrder)
        order.push_back(id);

    // The members are written by hand: each on a line of its own, its value compact text.
    auto member = [](const char* key, const nlohmann::ordered_json& value) {
        return "  " + nlohmann::ordered_json(key).dump() + ": " + nlohmann::ordered_json(value.dump()).dump();
    };
    const auto text = "{\n" + member("signal_graph", cables) + ",\n" + member("utility_nodes", utilities) + ",\n"
                      + member("module_order", order) + "\n}";
    return juce::String::fromUTF8(text.c_str());
}

/** The text as UTF-8 without byte-order mark, every line break CR LF. */
juce::MemoryBlock fileBytes(const juce::String& text)
{
    juce::MemoryOutputStream bytes;
    bytes.writeText(text, false, false, "\r\n");
    return bytes.getMemoryBlock();
}

/** Writes a temporary file beside the target that then replaces it, so a failed write leaves the
    old file. The temporary file gets a name of our own: the framework would derive it from the
    target's name through getChildFile, which takes a name beginning with "~" for a path from a
    home folder and would write outside this one. */
bool replaceFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto temporaryName = ".routing_preset_" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()) + ".tmp";
    juce::TemporaryFile temporary(target, target.getParentDirectory().getChildFile(temporaryName));
    return temporary.getFile().appendData(bytes.getData(), bytes.getSize()) && temporary.overwriteTargetFileWithTemporary();
}

/** The ids a cable list may name that exist in this rig: the fixed nodes, the mixers and mults of
    `utility_nodes`, and "input", which the graph reads as the profiler. */
juce::StringArray nodesOfTheRig(const juce::ValueTree& state)
{
    juce::StringArray ids;
    for (const auto* id : Kordo::Engine::defaultChainNodeIds)
        ids.add(id);
    ids.add("input");
    for (const auto& entry : readArrayProperty(state, utilityNodesId))
    {
        const auto type = entry.getProperty("type", {}).toString();
        if (type == "mixer" || type == "mult")
            ids.add(entry.getProperty("id", {}).toString());
    }
    return ids;
}

/** Why a routing preset's object cannot be applied, or empty: a routing member must be a list
    (JSON text of an array, or an array), and the file must hold at least one of them. */
juce::String routingPresetProblem(const juce::var& preset)
{
    bool any = false;
    for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
    {
        if (! preset.hasProperty(id))
            continue;
        any = true;
        const auto& value = preset[id];
        const auto list = value.isString() ? juce::JSON::parse(value.toString()) : value;
        if (! list.isArray())
            return "its \"" + id.toString() + "\" is not a list";
    }
    return any ? juce::String() : juce::String("it holds no routing");
}

/** The `utility_nodes` entry with this id, or void. */
juce::var findUtilityEntry(const juce::Array<juce::var>& list, const juce::String& id)
{
    for (const auto& entry : list)
        if (entry.isObject() && entry.getProperty("id", {}).toString() == id)
            return entry;
    return {};
}

/** "mixer" or "mult", or empty for an entry of no known kind. */
juce::String utilityType(const juce::var& entry)
{
    const auto type = entry.getProperty("type", {}).toString();
    return type == "mixer" || type == "mult" ? type : juce::String();
}

/** `order` with each of `added` placed beside the nodes its cables join: right behind the last
    in the rack of those feeding it, else in front of the first it feeds, else at the end. */
juce::StringArray placeBesideTheirCables(juce::StringArray order, juce::StringArray added, const juce::Array<juce::var>& cables)
{
    // Fed by another added node, a node waits until that one has its place.
    for (bool placedOne = true; placedOne && ! added.isEmpty();)
    {
        placedOne = false;
        for (int i = 0; i < added.size(); ++i)
        {
            int after = -1;
            for (const auto& cable : cables)
                if (isCable(cable) && cable[2].toString() == added[i])
                    after = std::max(after, order.indexOf(cable[0].toString()));
            if (after < 0)
                continue;
            order.insert(after + 1, added[i]);
            added.remove(i--);
            placedOne = true;
        }
    }
    for (const auto& id : added)
    {
        int before = order.size();
        for (const auto& cable : cables)
            if (isCable(cable) && cable[0].toString() == id && order.contains(cable[2].toString()))
                before = std::min(before, order.indexOf(cable[2].toString()));
        order.insert(before, id);
    }
    return order;
}
} // namespace

juce::File PatchController::getRoutingPresetsDirectory()
{
    return juce::File::getSpecialLocation(juce::File::userDocumentsDirectory)
        .getChildFile("Varn Amp")
        .getChildFile("Routing Presets");
}

const juce::StringArray& PatchController::ambienceSet()
{
    static const juce::StringArray set { "delay", "delay2", "reverb", "reverb2" };
    return set;
}

juce::File PatchController::routingPresetFile(const juce::String& name)
{
    const auto stem = name.replaceCharacters("\\/:*?\"<>|", "_________").trim();
    if (stem.isEmpty())
        return {};
    // Joined by hand: getChildFile would read a leading "~" as the home folder. With every
    // separator replaced above, the file always lies directly in the folder.
    return juce::File(getRoutingPresetsDirectory().getFullPathName() + juce::File::getSeparatorString() + stem + ".json");
}

void PatchController::writeRoutingPresetFile(const juce::String& name, const juce::String& text)
{
    const auto file = routingPresetFile(name);
    if (file != juce::File() && ! file.exists())
        replaceFile(file, fileBytes(text));
}

void PatchController::installFactoryRoutingPresets()
{
    const auto folder = getRoutingPresetsDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return;

    const auto marker = folder.getChildFile(versionMarkerName);
    if (! (marker.existsAsFile() && marker.loadFileAsString().trim() == installedVersion))
    {
        for (const auto& routing : factoryRoutings())
            routingPresetFile(routing.name).deleteFile();
        replaceFile(marker, fileBytes(installedVersion));
    }

    for (const auto& routing : factoryRoutings())
        writeRoutingPresetFile(routing.name, factoryText(routing));
}

juce::StringArray PatchController::listRoutingPresetFiles() const
{
    installFactoryRoutingPresets();

    juce::StringArray names;
    for (const auto& file : getRoutingPresetsDirectory().findChildFiles(juce::File::findFiles, false, "*.json"))
        names.add(file.getFileNameWithoutExtension());
    std::sort(names.begin(), names.end(), [](const juce::String& a, const juce::String& b) { return a.compare(b) < 0; });
    return names;
}

void PatchController::saveRoutingPreset(const juce::String& name)
{
    const auto file = routingPresetFile(name);
    if (file == juce::File() || ! getRoutingPresetsDirectory().createDirectory().wasOk())
        return;

    auto* preset = new juce::DynamicObject();
    const juce::var object(preset);
    for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
    {
        const auto& value = parameterState.state.getProperty(id);
        if (value.isString())
            preset->setProperty(id, value);
    }
    replaceFile(file, Kordo::AI::PresetFiles::jsonBytes(object));
}

bool PatchController::deleteRoutingPreset(const juce::String& name)
{
    const auto file = routingPresetFile(name);
    return Kordo::AI::PresetFiles::isRegularFile(file) && file.deleteFile();
}

bool PatchController::findAmbienceBoundary(const juce::Array<juce::var>& cables, const juce::StringArray& set,
                                           juce::String& entry, juce::String& exit)
{
    const auto section = findAmbienceSection(cables, set, false);
    if (! section.isClean())
        return false;
    entry = section.entries[0];
    exit = section.exits[0];
    return true;
}

bool PatchController::applyRoutingPreset(const juce::String& name, bool onlyAffected, ApplyFailure* failure,
                                         juce::String* problem)
{
    auto fail = [failure, problem](ApplyFailure why, const juce::String& reason) {
        if (failure != nullptr)
            *failure = why;
        if (problem != nullptr)
            *problem = reason;
        return false;
    };
    if (failure != nullptr)
        *failure = ApplyFailure::none;
    if (problem != nullptr)
        problem->clear();

    const auto file = routingPresetFile(name);
    juce::String reason;
    const auto preset = file == juce::File() ? juce::var() : Kordo::AI::PresetFiles::readJsonObject(file, reason);
    if (preset.isObject())
        reason = routingPresetProblem(preset);
    if (reason.isNotEmpty() || ! preset.isObject())
    {
        // The reader names the whole path at the end; the message names the file at its start.
        const auto path = file.getFullPathName();
        if (path.isNotEmpty() && reason.endsWith(": " + path))
            reason = reason.dropLastCharacters(path.length() + 2);
        return fail(ApplyFailure::unreadableFile,
                    "\"" + (file == juce::File() ? name : file.getFileName()) + "\" was not loaded: "
                        + (reason.isNotEmpty() ? reason : juce::String("the name leaves no file name")) + ".");
    }

    auto& state = parameterState.state;
    if (! onlyAffected)
    {
        // Utility nodes first, so the graph has the mixers and mults before cables reach them, and
        // all of it played as one change: between the two lists the old cables would play with
        // the new mixers and mults, cut where the old ones were. A list stored as an array value
        // goes in as its text: the state keeps routing as text.
        const varn::RoutingWrites together(parameterState);
        for (const auto& id : { utilityNodesId, signalGraphId, moduleOrderId })
            if (preset.hasProperty(id))
                state.setProperty(id, Kordo::AI::PresetFiles::stateText(preset[id]), nullptr);
        return true;
    }

    if (! preset.hasProperty(signalGraphId))
        return true;
    return swapAmbienceSection(name, preset, failure, problem);
}

bool PatchController::swapAmbienceSection(const juce::String& name, const juce::var& preset, ApplyFailure* failure,
                                          juce::String* problem)
{
    auto fail = [failure, problem](ApplyFailure why, const juce::String& reason) {
        if (failure != nullptr)
            *failure = why;
        if (problem != nullptr)
            *problem = reason;
        return false;
    };

    auto& state = parameterState.state;
    const auto current = getConnectionsArray();
    const auto presetCables = arrayFrom(preset[signalGraphId]);
    const auto& set = ambienceSet();
    const auto presetName = "\"" + name + "\"";

    const auto currentSection = findSwappableAmbienceSection(current, set);
    if (! currentSection.isClean())
        return fail(ApplyFailure::currentBoundary, currentSection.problem("your current routing"));

    auto presetSection = findSwappableAmbienceSection(presetCables, set);
    const bool remapEnds = presetSection.isClean();
    if (! remapEnds)
    {
        // A block with several ends is taken over as it stands where every node its cables name
        // is in this rig; wired in unrenamed otherwise, it would leave the current exit unfed.
        const auto rigNodes = nodesOfTheRig(state);
        presetSection = findAmbienceSection(presetCables, set, false);
        for (const auto& cable : presetCables)
            if (presetSection.touches(cable)
                && ! (rigNodes.contains(cable[0].toString()) && rigNodes.contains(cable[2].toString())))
                return fail(ApplyFailure::presetBoundary, findSwappableAmbienceSection(presetCables, set).problem(presetName));
    }

    // What is no cable (the list's format marker) stays with the list, as every edit keeps it.
    juce::Array<juce::var> result;
    for (const auto& cable : current)
        if (! currentSection.touches(cable))
            result.add(cable);

    // The preset's mixers and mults come along: one this rig has (same id and kind, used nowhere
    // else) is kept as it is, one it lacks is added with the preset's settings, and one whose id
    // this rig already uses for something else comes under an id of its own.
    auto utilities = readArrayProperty(state, utilityNodesId);
    const auto presetUtilities = preset.hasProperty(utilityNodesId) ? arrayFrom(preset[utilityNodesId]) : juce::Array<juce::var> {};
    std::map<juce::String, juce::String> renamed;
    juce::StringArray added, brought;
    for (const auto& id : presetSection.utilities())
    {
        const auto presetEntry = findUtilityEntry(presetUtilities, id);
        const auto type = utilityType(presetEntry);
        if (type.isEmpty())
            return fail(ApplyFailure::presetBoundary,
                        "In " + presetName + " the delay / reverb section uses " + nodeNameForMessage(id)
                            + ", which the preset does not list among its mixers and mults.");

        bool usedElsewhere = false;
        for (const auto& cable : result)
            usedElsewhere = usedElsewhere || (isCable(cable) && (cable[0].toString() == id || cable[2].toString() == id));
        const auto rigEntry = findUtilityEntry(utilities, id);
        if (! usedElsewhere && ! rigEntry.isVoid() && utilityType(rigEntry) == type)
        {
            brought.add(id);
            continue;
        }
        const auto newId = rigEntry.isVoid() && ! usedElsewhere ? id : newUtilityNodeId(type);
        auto entry = presetEntry.clone();
        entry.getDynamicObject()->setProperty("id", newId);
        utilities.add(entry);
        renamed[id] = newId;
        added.add(newId);
        brought.add(newId);
    }

    // The current section's own mixers and mults that the preset does not use would stand in the
    // rack with nothing plugged in: they go with the section they served.
    juce::StringArray removed;
    for (const auto& id : currentSection.utilities())
        if (! brought.contains(id))
            removed.add(id);
    for (int i = utilities.size(); --i >= 0;)
        if (removed.contains(utilities.getReference(i).getProperty("id", {}).toString()))
            utilities.remove(i);

    // The preset's own entry and exit stand in for the current ones. Should one node be both, a
    // cable's source is taken as the entry and its destination as the exit, so the block is
    // wired in rather than looped onto one end.
    const auto presetEntry = remapEnds ? presetSection.entries[0] : juce::String();
    const auto presetExit = remapEnds ? presetSection.exits[0] : juce::String();
    const auto& currentEntry = currentSection.entries[0];
    const auto& currentExit = currentSection.exits[0];
    auto remap = [&renamed](const juce::var& item, const juce::String& first, const juce::String& firstTo,
                            const juce::String& second, const juce::String& secondTo) -> juce::var {
        const auto id = item.toString();
        if (first.isNotEmpty() && id == first)
            return firstTo;
        if (second.isNotEmpty() && id == second)
            return secondTo;
        if (const auto found = renamed.find(id); found != renamed.end())
            return found->second;
        return item;
    };
    for (const auto& cable : presetCables)
    {
        if (! presetSection.touches(cable))
            continue;
        auto copy = *cable.getArray();
        copy.set(0, remap(copy[0], presetEntry, currentEntry, presetExit, currentExit));
        copy.set(2, remap(copy[2], presetExit, currentExit, presetEntry, currentEntry));
        result.add(juce::var(copy));
    }

    // Mixers and mults before the cables that reach them, the rack's order last; played as one
    // change, or the section's old cables would play with its new mixers and mults.
    const varn::RoutingWrites together(parameterState);
    if (! added.isEmpty() || ! removed.isEmpty())
        writeArrayProperty(state, utilityNodesId, utilities);
    writeArrayProperty(state, signalGraphId, result);
    if (! added.isEmpty() || ! removed.isEmpty())
    {
        juce::StringArray utilityIds;
        for (const auto& entry : utilities)
            if (entry.isObject() && utilityType(entry).isNotEmpty() && ! added.contains(entry.getProperty("id", {}).toString()))
                utilityIds.add(entry.getProperty("id", {}).toString());
        auto order = arrangeRack(defaultRackOrder(), utilityIds, readArrayProperty(state, moduleOrderId));
        order = placeBesideTheirCables(order, added, result);
        juce::Array<juce::var> ids;
        for (const auto& id : order)
            ids.add(id);
        writeArrayProperty(state, moduleOrderId, ids);
    }
    return true;
}
} // namespace Kordo::UI::Backside
