#include "presets/PresetManager.h"

#include "assistant/SignalPath.h"
#include "presets/CatalogueListing.h"
#include "presets/LibraryNames.h"
#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"
#include "processor/RoutingWrites.h"

#include <cmath>

namespace Kordo::AI
{
namespace
{
const juce::Identifier cabTypeId { "cabType" };
const juce::Identifier dualMicEnabledId { "dualMicEnabled" };
constexpr int customCabinetIndex = 31; // cabType "Custom...": the only choice that plays cabFilePath

/** A parameter whose range has no width (a choice with a single entry) would divide by zero
    when normalising; its only value is its start, normalised 0. */
bool hasWidth(const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.end > range.start;
}

float defaultNormalised(const juce::RangedAudioParameter& parameter)
{
    const float value = parameter.getDefaultValue();
    return hasWidth(parameter) && std::isfinite(value) ? value : 0.0f;
}

/** The normalised value a file's entry gives: clamped to the range, snapped to a legal value
    (a choice or switch lands on the nearest entry); a missing or non-finite entry gives the
    default. */
float normalisedFromFile(const juce::RangedAudioParameter& parameter, const juce::var& value)
{
    if (! hasWidth(parameter))
        return 0.0f;
    const double real = static_cast<double>(value);
    if (value.isVoid() || ! std::isfinite(real))
        return defaultNormalised(parameter);

    const auto& range = parameter.getNormalisableRange();
    const auto clamped = static_cast<float>(juce::jlimit(static_cast<double>(range.start), static_cast<double>(range.end), real));
    const float normalised = parameter.convertTo0to1(clamped);
    return std::isfinite(normalised) ? juce::jlimit(0.0f, 1.0f, normalised) : defaultNormalised(parameter);
}

/** A save over an earlier file keeps what the user wrote about the preset (author, description,
    tags, pack, rating): the metadata editor's work must not vanish with the next SAVE. */
void keepMetadataOf(const juce::File& earlier, juce::DynamicObject& preset, const juce::String& savedName)
{
    if (! earlier.existsAsFile())
        return;
    juce::String problem;
    const auto stored = PresetFiles::readJsonObject(earlier, problem);
    if (auto* object = stored.getDynamicObject())
        for (const auto& entry : object->getProperties())
            if (entry.name.toString().startsWith(PresetKeys::metadataPrefix))
                preset.setProperty(entry.name, entry.name == PresetKeys::metadataName ? juce::var(savedName) : entry.value);
}

/** Clears a flag on every way out of a scope. */
struct ClearOnExit
{
    std::atomic<bool>& flag;
    ~ClearOnExit() { flag.store(false); }
};
} // namespace

class PresetManager::LoadNotice
{
public:
    explicit LoadNotice(PresetManager& managerToNotify) : manager(managerToNotify) {}

    // Told after construction: a listener that throws here still ends the load below.
    void begin() { manager.notify([](Listener& listener) { listener.onPresetLoading(); }); }

    ~LoadNotice()
    {
        // Whatever ended the load, a listener that holds something for its length (the blocks'
        // silence) lets go; a throw here, while another exception may be unwinding, would end
        // the program.
        try
        {
            manager.notify([](Listener& listener) { listener.onPresetLoadEnded(); });
        }
        catch (...)
        {
        }
    }

    LoadNotice(const LoadNotice&) = delete;
    LoadNotice& operator=(const LoadNotice&) = delete;

private:
    PresetManager& manager;
};

float PresetManager::valueAfterLoading(const TrackedParameter& tracked, const juce::var& value) const
{
    return tracked.parameter->convertFrom0to1(normalisedFromFile(*tracked.parameter, value));
}

void PresetManager::setParameterFromFile(const TrackedParameter& tracked, const juce::var& value)
{
    tracked.parameter->setValueNotifyingHost(normalisedFromFile(*tracked.parameter, value));
}

//==============================================================================
bool PresetManager::savePreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    return saveRig(name, category, pack, {});
}

bool PresetManager::savePresetReplacing(const juce::String& name, const juce::String& category, const PresetIdentity& replaced)
{
    // Only a preset of that very category, in whichever of its folders, and one a save would write
    // at all: a factory file's save goes to a copy whatever was answered.
    const auto folders = LibraryNames::foldersOf(presetsFolderPath, category);
    const bool replaceable = folders.contains(replaced.file.getParentDirectory()) && PresetFiles::isRegularFile(replaced.file);
    return saveRig(name, category, {}, replaceable ? replaced.file : juce::File());
}

PresetIdentity PresetManager::findNamesake(const juce::String& typedName, const juce::String& category) const
{
    return findNamesake(typedName, category, {});
}

PresetIdentity PresetManager::findNamesake(const juce::String& typedName, const juce::String& category, const juce::File& except) const
{
    const auto name = LibraryNames::presetName(typedName);
    const auto listedCategory = LibraryNames::listedCategory(presetsFolderPath, category);
    // A save of a factory preset's name into its own folder goes to a copy: it replaces nothing.
    if (name.isEmpty() || isFactoryPlace(LibraryNames::folderFor(presetsFolderPath, category), name))
        return {};
    const auto replaceable = [this, &except](const juce::File& file) {
        return file != except && PresetFiles::isRegularFile(file) && ! isFactoryContent(file);
    };
    // Every folder of the category ("clean" beside "Clean") is the category's. The file a save of
    // the name writes over first: the one listed under exactly that name where the name's file lies.
    const auto folders = LibraryNames::foldersOf(presetsFolderPath, category);
    for (const auto& folder : folders)
        if (const auto file = PresetFiles::findPresetFileIn(folder, name);
            replaceable(file) && PresetFiles::listedNameOf(file) == name)
            return { name, listedCategory, {}, file };
    // Else any preset of the category listed under it, ignoring case: the one of exactly that name
    // first, else the first listed.
    PresetIdentity first;
    for (const auto& folder : folders)
        for (const auto& found : Catalogue::jsonFilesIn(folder))
        {
            const auto listedName =
                catalogueCache.describe(found.file, LibraryNames::listedName(found.stem), listedCategory).info.name;
            if (! LibraryNames::namesakes(listedName, name) || ! replaceable(found.file))
                continue;
            if (listedName == name)
                return { listedName, listedCategory, {}, found.file };
            if (first.isEmpty())
                first = { listedName, listedCategory, {}, found.file };
        }
    return first;
}

bool PresetManager::saveRig(const juce::String& nameToSave, const juce::String& categoryToSave, const juce::String& packToSave,
                            const juce::File& replacedFile)
{
    // Copies: a caller may pass the current preset's own fields, which this save replaces. "ab "
    // is saved as "ab", the one name both are.
    const auto name = LibraryNames::presetName(nameToSave), category = categoryToSave, pack = packToSave;
    // Every way a save fails is told, with the reason: the player must not believe the edits are
    // stored, and must know what to change.
    const auto failSave = [&](const juce::String& reason, const juce::String& cause) {
        fail(reason, cause);
        notify([&](Listener& listener) { listener.onSaveFailed(name, category, reason); });
        return false;
    };
    if (PresetFiles::presetFileStem(name).isEmpty())
        return failSave("A preset name needs at least one character a file name can hold.", "No usable character");
    if (pack.isEmpty() && LibraryNames::isThePacksFolder(presetsFolderPath, category))
        return failSave("\"" + category.trim() + "\" is the folder of the expansion packs, where no preset of its own is listed: "
                        "choose another category.", "Packs' folder");

    auto savedName = name;
    // The category's folder that exists, under its spelling ("clean" saves into "Clean").
    auto folderCategory = LibraryNames::listedCategory(presetsFolderPath, category);
    const auto target = replacedFile != juce::File() ? replacedFile : fileToSave(category, name);
    const bool toCopy = pack.isNotEmpty() || isFactoryPlace(target.getParentDirectory(), name) || isFactoryContent(target);
    if (toCopy)
    {
        // The factory set is rewritten at every start, which would throw this save away (a twin of a
        // factory preset's name in its folder would pass for it, or be its file); a pack is shared
        // content.
        folderCategory = "User";
        savedName = PresetFiles::firstFreeCopyName(LibraryNames::folderFor(presetsFolderPath, folderCategory), name);
    }

    const auto folder = toCopy ? LibraryNames::folderFor(presetsFolderPath, folderCategory) : target.getParentDirectory();
    if (const auto made = PresetFiles::createFolder(folder); made.failed())
        return failSave("Could not create the folder " + folder.getFullPathName() + ": " + made.getErrorMessage(),
                        made.getErrorMessage());

    auto* preset = new juce::DynamicObject();
    const juce::var presetVar(preset);
    for (const auto& tracked : trackedParameters)
        preset->setProperty(tracked.id, static_cast<double>(tracked.rawValue->load()));

    const auto rawValue = [this](const juce::Identifier& id) {
        auto* raw = apvts.getRawParameterValue(id.toString());
        return raw != nullptr ? raw->load() : 0.0f;
    };
    for (const auto& property : PresetKeys::stateProperties)
    {
        if (! apvts.state.hasProperty(property))
            continue;
        if (property == PresetKeys::cabFilePath && juce::roundToInt(rawValue(cabTypeId)) != customCabinetIndex)
            continue;
        if ((property == PresetKeys::dualMicIrA || property == PresetKeys::dualMicIrB) && rawValue(dualMicEnabledId) < 0.5f)
            continue;
        if (PresetKeys::isRoutingProperty(property) && ! routingSaveWithPresets)
            continue;
        preset->setProperty(property, apvts.state.getProperty(property));
    }

    const auto file = toCopy ? PresetFiles::presetFileIn(folder, savedName) : target;
    keepMetadataOf(file, *preset, savedName);
    // A name the file name cannot hold as it stands ("C2 Chorus, wide" in "C2 Chorus wide.json") is
    // stored in the file: the preset is listed, found and stepped under the name the player typed.
    if (file.getFileNameWithoutExtension() != savedName)
        preset->setProperty(PresetKeys::metadataName, savedName);
    if (const auto written = PresetFiles::writeJsonObject(file, presetVar); written.failed())
        return failSave("Could not write the preset file " + file.getFullPathName() + ": " + written.getErrorMessage(),
                        written.getErrorMessage());

    lastError.clear();
    lastErrorCause.clear();
    if (! toCopy)
        copySource = {};
    else if (const auto current = getCurrentPreset(); LibraryNames::sameName(current.name, name)
                                                      && LibraryNames::categoryOf(current.category) == LibraryNames::categoryOf(category)
                                                      && current.pack == pack)
        copySource = current;
    else
        copySource = PresetIdentity { name, LibraryNames::categoryOf(category), pack };
    currentPresetName = savedName;
    currentCategory = folderCategory;
    currentPack.clear();
    currentFile = file;
    captureCleanState();
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    if (toCopy)
        notify([&](Listener& listener) { listener.onSavedAsCopy(name, savedName, folderCategory, pack); });
    return true;
}

//==============================================================================
juce::File PresetManager::fileToSave(const juce::String& category, const juce::String& name) const
{
    // SAVE puts the current preset back into its own file, whatever that file is called.
    const auto folders = LibraryNames::foldersOf(presetsFolderPath, category);
    if (LibraryNames::sameName(name, currentPresetName) && currentPack.isEmpty() && folders.contains(currentFile.getParentDirectory())
        && PresetFiles::isRegularFile(currentFile))
        return currentFile;
    // The name's own file in whichever folder of the category holds it ("clean" beside "Clean"),
    // else a new one in the folder the category saves into.
    for (const auto& folder : folders)
        if (const auto file = PresetFiles::fileForSaving(folder, name);
            PresetFiles::isRegularFile(file) && LibraryNames::sameName(PresetFiles::listedNameOf(file), name))
            return file;
    return PresetFiles::fileForSaving(folders.isEmpty() ? LibraryNames::folderFor(presetsFolderPath, category) : folders.getFirst(), name);
}

bool PresetManager::loadPreset(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    return loadPreset(PresetIdentity { name, category, pack });
}

bool PresetManager::loadPreset(const PresetIdentity& preset)
{
    // Copies: a caller may pass fields this load replaces.
    const auto name = preset.name, category = preset.category;
    // A listener that reacts to a change this load makes must not start a second load inside it.
    if (loadInProgress.exchange(true))
        return fail("A preset is already being loaded.", "Busy");
    const ClearOnExit clearOnExit { loadInProgress };

    const auto file = getPresetFile(preset);
    juce::String problem;
    const auto stored = PresetFiles::readJsonObject(file, problem);
    auto* object = stored.getDynamicObject();
    if (object == nullptr)
        return fail(problem, "Not readable");

    // A path is checked before anything changes: a shared preset naming a FIFO would hang the
    // message thread when the engine opens it.
    for (const auto& property : PresetKeys::impulseResponseProperties)
    {
        if (! object->hasProperty(property))
            continue;
        const auto value = object->getProperty(property);
        if (! value.isString())
            problem = property.toString() + " is not a text";
        else if (PresetFiles::isAcceptableImpulseResponsePath(value.toString(), problem))
            continue;
        return fail("Preset not loaded: " + problem + ".", "Unusable impulse response");
    }

    LoadNotice notice(*this);
    notice.begin();
    applyPresetFile(*object);
    // Played as saved, so the preset is what its author made; a routing that reaches no output
    // is told, or the silence would pass for a fault of the rig. Judged as the file has it: the
    // processor drops the cables to nodes it lacks from what it stores, which would hide why.
    if (routingLockOnLoad)
        judgeSilence({}, {});
    else
        judgeSilence(object->getProperty(PresetKeys::signalGraph), object->getProperty(PresetKeys::utilityNodes));

    lastError.clear();
    lastErrorCause.clear();
    currentPresetName = name;
    // As the catalogue lists it: a preset of "clean" beside "Clean" is one of "Clean".
    currentPack = packHolding(file);
    currentCategory = currentPack.isEmpty() ? LibraryNames::listedCategory(presetsFolderPath, category)
                                            : LibraryNames::categoryOf(category);
    currentFile = file;
    copySource = {};
    captureCleanState();
    notify([&](Listener& listener) { listener.onPresetLoaded(name, category); });
    return true;
}

void PresetManager::applyPresetFile(juce::DynamicObject& preset)
{
    // Declared in this order, the routing change ends first: the list the graph plays, which it
    // may store back, still counts as part of the load.
    const juce::ScopedValueSetter<bool> applying(applyingRig, true);
    changedKeys.clear();
    auto& state = apvts.state;
    // The routing reaches the graph as one change when this returns: written one by one, the
    // preset's mixers and mults would first play with the cables they replace.
    const varn::RoutingWrites together(apvts);

    if (! routingLockOnLoad)
    {
        // What the file lacks returns to the default routing: no utility nodes, the default
        // chain (the processor builds it when signal_graph is removed) and rack order.
        if (! preset.hasProperty(PresetKeys::utilityNodes))
            state.setProperty(PresetKeys::utilityNodes, "[]", nullptr);
        if (! preset.hasProperty(PresetKeys::signalGraph))
            state.removeProperty(PresetKeys::signalGraph, nullptr);
        if (! preset.hasProperty(PresetKeys::moduleOrder))
            state.removeProperty(PresetKeys::moduleOrder, nullptr);
    }
    for (const auto& property : PresetKeys::impulseResponseProperties)
        if (preset.getProperty(property).toString().isEmpty())
            state.removeProperty(property, nullptr);

    for (const auto& tracked : trackedParameters)
        if (! preset.hasProperty(tracked.id))
            setParameterFromFile(tracked, {});

    for (const auto& entry : preset.getProperties())
    {
        if (PresetKeys::isImpulseResponseProperty(entry.name))
        {
            if (entry.value.toString().isNotEmpty())
                state.setProperty(entry.name, entry.value.toString(), nullptr);
        }
        else if (! PresetKeys::isRoutingProperty(entry.name))
        {
            if (const auto* tracked = findTracked(entry.name.toString()))
                setParameterFromFile(*tracked, entry.value);
        }
    }

    // Routing last, utility nodes before the graph that connects them.
    if (! routingLockOnLoad)
        for (const auto& property : PresetKeys::routingProperties)
            if (preset.hasProperty(property))
                state.setProperty(property, PresetFiles::stateText(preset.getProperty(property)), nullptr);
}

bool PresetManager::judgeSilence(const juce::var& signalGraph, const juce::var& utilityNodes)
{
    const SignalPath path(signalGraph, utilityNodes);
    const bool silent = ! path.carries() && ! path.playsDefaultChainInstead;
    const auto reason = silent ? path.reason : juce::String();
    const auto cause = silent ? path.brief() : juce::String();
    if (reason == loadedSilence && cause == loadedSilenceCause)
        return false;
    loadedSilence = reason;
    loadedSilenceCause = cause;
    return true;
}

//==============================================================================
void PresetManager::initialiseRig()
{
    LoadNotice notice(*this);
    notice.begin();
    {
        const juce::ScopedValueSetter<bool> applying(applyingRig, true);
        for (const auto& tracked : trackedParameters)
            setParameterFromFile(tracked, {});

        // Removing signal_graph makes the processor build the default chain; the others leave no
        // utility nodes, no user impulse responses and the default rack order. One rebuild.
        const varn::RoutingWrites together(apvts);
        for (const auto& property : { PresetKeys::signalGraph, PresetKeys::utilityNodes, PresetKeys::cabFilePath,
                                      PresetKeys::dualMicIrA, PresetKeys::dualMicIrB, PresetKeys::moduleOrder })
            apvts.state.removeProperty(property, nullptr);
    }
    loadedSilence.clear();
    loadedSilenceCause.clear();

    currentPresetName.clear();
    currentCategory.clear();
    currentPack.clear();
    currentFile = juce::File();
    copySource = {};
    captureCleanState();
    notify([](Listener& listener) { listener.onPresetLoaded({}, {}); });
}
} // namespace Kordo::AI
