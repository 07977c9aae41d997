#include "presets/PresetManager.h"

#include "presets/ExpansionPackFolders.h"
#include "presets/CatalogueListing.h"
#include "presets/PresetCatalogueCache.h"
#include "presets/FactoryPresetNames.h"
#include "presets/LibraryNames.h"
#include "presets/MetadataKeys.h"
#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Kordo::AI
{
namespace
{
const juce::String userCategory { "User" };
using Catalogue::addIfNew;

struct SubCategoryRule
{
    juce::StringArray keywords;
    const char* subCategory;
};

struct CategoryRules
{
    const char* category;
    std::vector<SubCategoryRule> rules; // tried in order; the first with a keyword in the name wins
    const char* fallback;
};

const std::vector<CategoryRules>& subCategoryTable()
{
    static const std::vector<CategoryRules> table {
        { "Clean",
          { { { "Sparkle", "Crystal" }, "Ambient Sparkle" }, { { "Jazz" }, "Warm Jazz" },
            { { "Class A", "Chime" }, "Top Boost Chime" }, { { "Chorus" }, "Modulated Clean" } },
          "Studio Clean" },
        { "Crunch",
          { { { "Blues", "Texas" }, "Blues Tweed" }, { { "Brown", "Pushed" }, "70s/80s Rock" },
            { { "Grunge" }, "Alternative Rhythm" }, { { "Funk" }, "Alternative Rhythm" } },
          "Edge of Breakup" },
        { "Heavy",
          { { { "Djent", "Polyrhythmic" }, "Modern Metal / Djent" }, { { "Doom", "Sludge" }, "Doom & Sludge" },
            { { "Thrash", "Bay" }, "Thrash / Speed Metal" } },
          "Crushing Chug" },
        { "Lead",
          { { { "Stadium" }, "Stadium Solo" }, { { "Fusion", "Liquid" }, "Fluid Fusion Lead" },
            { { "Wah", "Formant" }, "Vowel Modulated Lead" } },
          "Sustain Shred" },
        { "Ambient", { { { "Organ", "Cathedral" }, "Cathedral Space" }, { { "Ice", "Crystal" }, "Crystal Shimmer" } }, "Ethereal Reverb" },
        { "Synth", { { { "Bass" }, "Cyber Synth Bass" }, { { "Saw", "Brass" }, "Supersaw Unison" } }, "Futuristic Osc" },
        { "Fuzz", { { { "Doom", "Sub" }, "Sub-Octave Fuzz Wall" }, { { "Stoner", "Desert" }, "Stoner Desert Fuzz" } }, "Vintage Saturation" },
        { "Vintage", { { { "Slapback", "Echo" }, "Slapback Tape" }, { { "Tremolo", "Phaser" }, "Opto Modulation" } }, "50s/60s Classic" },
        { "Acoustic", {}, "Body Formant Acoustic" },
        { "Experimental", {}, "Pitch & Glitch FX" },
        { "Bass", {}, "Low End Rig" },
        { "Lo-Fi", {}, "Tape & Vinyl Warble" },
    };
    return table;
}

juce::String inferSubCategory(const juce::String& category, const juce::String& name)
{
    for (const auto& row : subCategoryTable())
    {
        if (! category.equalsIgnoreCase(row.category))
            continue;
        for (const auto& rule : row.rules)
            for (const auto& keyword : rule.keywords)
                if (name.containsIgnoreCase(keyword))
                    return rule.subCategory;
        return row.fallback;
    }
    return category + " Rig";
}

juce::String normalisedCategory(const juce::String& category)
{
    const auto trimmed = category.trim();
    return trimmed.isEmpty() ? userCategory : trimmed;
}

/** Reads a preset's values; a key the file lacks gives the fallback. A module counts as on when
    its switch is on as loading the file would set it (the parameter's default where the file
    has no switch): a mix alone says nothing, since every file stores every mix. */
struct PresetValues
{
    const juce::DynamicObject& object;
    std::function<double(const char*)> loaded; // the value loading the file gives the parameter

    bool isOn(const char* switchId) const { return loaded(switchId) > 0.5; }
    bool has(const char* key) const { return object.hasProperty(key); }
    double number(const char* key, double fallback) const
    {
        return has(key) ? static_cast<double>(object.getProperty(key)) : fallback;
    }
    int integer(const char* key, int fallback) const { return static_cast<int>(number(key, fallback)); }
    bool above(const char* key, double threshold) const { return has(key) && number(key, 0.0) > threshold; }
};

juce::String preampSummaryOf(const PresetValues& values)
{
    const double gain = values.number("preampGain", 0.5);
    const double stages = values.number("clipStages", 2.0);
    if (gain < 0.38 && stages <= 2.0)
        return "Pristine Headroom Clean (2-Stage)";
    if (gain < 0.7 && stages <= 4.0)
        return "Dynamic Crunch (4-Stage)";
    return "High-Gain Stack (" + juce::String(static_cast<int>(stages)) + "-Stage)";
}

/** One unit of a module: heard when its switch is on and, where it has a mix, the mix is above
    0.05. A second unit without a switch is absent. */
struct ModuleUnit
{
    const char* onSwitch;
    const char* mix;
};

/** A module the cards name and a search finds, under one name: the delay is heard when either
    delay is, the reverb when either reverb is. */
struct ModuleRule
{
    const char* name;
    bool onPostFxCard;
    ModuleUnit units[2];
};

// One rule for card and tags alike, in the order the post-effects card lists them.
constexpr ModuleRule moduleRules[] {
    { "Delay", true, { { "delayEnabled", "delayMix" }, { "delay2Enabled", "delay2Mix" } } },
    { "Reverb", true, { { "reverbEnabled", "reverbMix" }, { "reverb2Enabled", "reverb2Mix" } } },
    { "Chorus", true, { { "chorusEnabled", "chorusMix" }, { nullptr, nullptr } } },
    { "Phaser", true, { { "phaserEnabled", nullptr }, { nullptr, nullptr } } },
    { "Synth", false, { { "synthEnabled", nullptr }, { nullptr, nullptr } } },
    { "Compressed", false, { { "compEnabled", nullptr }, { nullptr, nullptr } } },
};

bool isHeard(const PresetValues& values, const ModuleRule& rule)
{
    for (const auto& unit : rule.units)
        if (unit.onSwitch != nullptr && values.isOn(unit.onSwitch) && (unit.mix == nullptr || values.loaded(unit.mix) > 0.05))
            return true;
    return false;
}

bool isHeard(const PresetValues& values, const char* moduleName)
{
    for (const auto& rule : moduleRules)
        if (std::strcmp(rule.name, moduleName) == 0)
            return isHeard(values, rule);
    jassertfalse;
    return false;
}

juce::String postFxSummaryOf(const PresetValues& values)
{
    juce::StringArray effects;
    for (const auto& rule : moduleRules)
        if (rule.onPostFxCard && isHeard(values, rule))
            effects.add(rule.name);
    return effects.isEmpty() ? juce::String("Dry Rig (No Post FX)") : effects.joinIntoString(" + ");
}

juce::String synthSummaryOf(const PresetValues& values, const juce::String& subCategory)
{
    const int wave1 = values.integer("synthOsc1Wave", 0);
    const int wave2 = values.integer("synthOsc2Wave", -1);
    const bool sub = values.number("synthSubLevel", 0.0) > 0.1;
    if (wave1 == 7 || wave2 == 7)
        return "Supersaw Unison";
    if (values.integer("synthFilterType", 0) == 4)
        return "Vocal Formant Morph";
    if (values.number("synthFmDepth", 0.0) > 0.2)
        return "FM Frequency Mod";
    switch (wave1)
    {
        case 1:
        case 4: return sub ? "Pulse + Sub-Octave" : "Pulse / Square Wave";
        case 5: return "Ramp Osc + Vibrato";
        case 6: return "Noise Generator";
        case 8: return "Analog Trapezoid";
        default: break;
    }
    if (sub)
        return "Sawtooth + Sub-Octave";
    if (subCategory.isNotEmpty() && ! subCategory.equalsIgnoreCase("Synth"))
        return subCategory;
    return wave1 != 0 ? "Analog Synth Engine" : "Dual Saw Oscillators";
}

} // namespace

//==============================================================================
juce::String PresetManager::defaultAuthorOf(const juce::File& file, const juce::String& category, bool inPack) const
{
    // The player's own presets are the player's wherever they were saved; the factory set's and a
    // pack's are the architect's unless they say otherwise.
    static const juce::String userAuthor { "User Rig" }, factoryAuthor { "Varn Amp Architect" };
    const bool playersOwn = category.equalsIgnoreCase(userCategory) || (! inPack && ! isFactoryContent(file));
    return playersOwn ? userAuthor : factoryAuthor;
}

double PresetManager::loadedValue(const juce::DynamicObject& preset, const char* id) const
{
    if (const auto* tracked = findTracked(id))
        return valueAfterLoading(*tracked, preset.getProperty(id));
    return preset.hasProperty(id) ? static_cast<double>(preset.getProperty(id)) : 0.0;
}

PresetInfo PresetManager::buildPresetInfo(const juce::String& name, const juce::String& category, const juce::String& pack)
{
    return buildPresetInfo(PresetIdentity { name, category, pack });
}

PresetInfo PresetManager::buildPresetInfo(const PresetIdentity& preset)
{
    const auto file = getPresetFile(preset);
    // A pack's file is its pack's preset, named and keyed as the catalogue lists it.
    const auto description = catalogueCache.describe(file, preset.name, preset.category);
    const auto pack = packHolding(file);
    const auto& info = description.info;
    const auto place = metadataPlaceOf(file, info.name, info.category, pack.isNotEmpty() ? pack : info.expansionPack);
    return withUserMetadata(description, pack, place.key, place.settled);
}

PresetInfo PresetManager::withUserMetadata(const PresetCatalogueCache::Description& description, const juce::String& listedPack,
                                           const juce::String& key, bool keySettled)
{
    auto info = description.info;
    if (listedPack.isNotEmpty())
        info.expansionPack = listedPack;
    if (! description.readable)
        return info;

    // The user's own rating and favourite win over what the file says; a file's own values are
    // remembered so the next metadata save keeps them. The key is the preset's identity: a pack's
    // preset is keyed with its pack, whatever its file says, and a namesake by its file.
    if (const auto stored = userMetadata.find(key); stored != userMetadata.end())
    {
        info.isFavorite = stored->second.isFavorite;
        info.rating = stored->second.rating;
    }
    else if (description.sketched)
        info.ratingKnown = false; // the file's own, not read yet
    else if (keySettled && (info.isFavorite || info.rating > 0))
        userMetadata[key] = { info.isFavorite, info.rating };
    return info;
}

PresetCatalogueCache::Description PresetManager::readDescription(const juce::File& file, const juce::String& name,
                                                                 const juce::String& category) const
{
    PresetCatalogueCache::Description description;
    auto& info = description.info;
    info.name = name;
    info.category = normalisedCategory(category);
    const bool inPack = file.isAChildOf(expansionsFolderPath);
    info.author = defaultAuthorOf(file, info.category, inPack);
    info.file = file;

    juce::String problem;
    const auto preset = PresetFiles::readJsonObject(file, problem);
    const auto* object = preset.getDynamicObject();
    if (object == nullptr)
        return description;
    description.readable = true;
    const PresetValues values { *object, [this, object](const char* id) { return loadedValue(*object, id); } };

    using namespace PresetKeys;
    if (object->hasProperty(metadataName))
        info.name = LibraryNames::listedName(object->getProperty(metadataName).toString());
    info.rating = PresetFiles::ratingFrom(object->getProperty(metadataRating));
    if (object->hasProperty(metadataFavorite))
        info.isFavorite = static_cast<bool>(object->getProperty(metadataFavorite));
    if (object->hasProperty("_metadata_subCategory"))
        info.subCategory = object->getProperty("_metadata_subCategory").toString();
    if (object->hasProperty("_metadata_author"))
        info.author = object->getProperty("_metadata_author").toString();
    else
        info.author = defaultAuthorOf(file, info.category, inPack);
    if (object->hasProperty("_metadata_description"))
        info.description = object->getProperty("_metadata_description").toString();
    if (const auto* tags = object->getProperty("_metadata_tags").getArray())
        for (const auto& tag : *tags)
            info.tags.add(tag.toString());
    if (object->hasProperty(metadataExpansionPack))
        info.expansionPack = object->getProperty(metadataExpansionPack).toString();

    if (info.subCategory.isEmpty())
        info.subCategory = inferSubCategory(info.category, name);

    if (info.tags.isEmpty())
    {
        info.tags.add(info.category);
        if (info.subCategory.isNotEmpty())
            info.tags.add(info.subCategory);
    }
    // What the rig plays is found by a search also where the file names tags of its own.
    for (const auto& rule : moduleRules)
        if (isHeard(values, rule))
            info.tags.addIfNotAlreadyThere(rule.name, true);

    info.preampSummary = preampSummaryOf(values);
    info.cabinetSummary = "Cabinet Type " + juce::String(values.integer("cabType", 0));
    info.postFxSummary = postFxSummaryOf(values);
    info.hasSynth = isHeard(values, "Synth");
    info.synthSummary = info.hasSynth ? synthSummaryOf(values, info.subCategory) : juce::String("OFF");
    info.isFactory = isProtectedPreset(file, info.category, inPack, info.expansionPack);
    info.isInstalledFactoryFile = ! inPack && isFactoryContent(file);
    return description;
}

PresetCatalogueCache::Description PresetManager::sketchDescription(const juce::File& file, const juce::String& name,
                                                                   const juce::String& category) const
{
    // What the name and folder tell: enough to list, count, search by name and step.
    PresetCatalogueCache::Description description;
    description.readable = description.sketched = true;
    auto& info = description.info;
    info.sketched = true;
    info.name = name;
    info.category = normalisedCategory(category);
    const bool inPack = file.isAChildOf(expansionsFolderPath);
    info.author = defaultAuthorOf(file, info.category, inPack);
    info.subCategory = inferSubCategory(info.category, name);
    info.tags = { info.category, info.subCategory };
    info.file = file;
    // Who owns a library preset shows in its path. In a pack, until the file is read, whether it
    // names its pack is unknown: it is kept as protected.
    info.isFactory = isProtectedPreset(file, info.category, inPack, {});
    info.isInstalledFactoryFile = ! inPack && isFactoryContent(file);
    return description;
}

juce::StringArray PresetManager::getCategories() { return Catalogue::categoryNames(getPresetsFolder()); }

juce::StringArray PresetManager::getPresetsInCategory(const juce::String& category) const
{
    // Every folder of the category ("clean" beside "Clean"), each file under the name it is listed
    // by ("ab .json" as "ab").
    juce::StringArray names;
    if (category.isEmpty())
        return names;
    const auto folders = LibraryNames::foldersOf(getPresetsFolder(), category);
    for (const auto& folder : folders)
        for (const auto& file : Catalogue::presetFilesIn(folder))
            names.add(LibraryNames::listedName(file.getFileNameWithoutExtension()));
    if (folders.size() > 1)
        names.sort(true);
    return names;
}

juce::Array<ExpansionPackInfo> PresetManager::scanExpansions()
{
    juce::Array<ExpansionPackInfo> packs;
    for (const auto& pack : Catalogue::scanPacks(getExpansionsFolder()))
        packs.add(pack.info);
    return packs;
}

juce::Array<ExpansionPackInfo> PresetManager::getInstalledPacks() { return catalogueCache.listing(getPresetsFolder())->packs->infos; }

void PresetManager::checkLibraryInBackground() { catalogueCache.checkInBackground(getPresetsFolder()); }

juce::Array<PresetInfo> PresetManager::refreshPresetList() { return presetInfosOf(catalogueCache.listing(getPresetsFolder())); }

std::shared_ptr<const juce::Array<PresetInfo>> PresetManager::refreshSharedPresetList()
{
    return sharedPresetInfosOf(catalogueCache.listing(getPresetsFolder()));
}

juce::Array<PresetInfo> PresetManager::presetInfosOf(const std::shared_ptr<const Catalogue::Listing>& listing)
{
    return *sharedPresetInfosOf(listing);
}

std::shared_ptr<const juce::Array<PresetInfo>> PresetManager::sharedPresetInfosOf(const std::shared_ptr<const Catalogue::Listing>& listing)
{
    // Keyed first: keying may move a rating to the key its preset has now.
    const auto& keyed = keysOf(listing);
    const auto sameMetadata = [](const auto& a, const auto& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.first == y.first && x.second.isFavorite == y.second.isFavorite && x.second.rating == y.second.rating;
        });
    };
    if (listedRecords.records != nullptr && listedRecords.listing == listing && sameMetadata(listedRecords.metadata, userMetadata))
        return listedRecords.records;

    auto list = std::make_shared<juce::Array<PresetInfo>>();
    list->ensureStorageAllocated(listing->size());
    // A sketch keys each preset by its file's name: one changed before every file was read keeps its
    // entry under its file's key (see metadataPlaceOf).
    std::unordered_map<juce::String, juce::String, Catalogue::Listing::PathHash> keptByFile;
    if (listing->sketched)
        for (const auto& [key, metadata] : userMetadata)
            if (const auto parts = MetadataKeys::partsOf(key); parts.plainKey.isNotEmpty())
                keptByFile[presetsFolderPath.getChildFile(parts.relativePath).getFullPathName()] = key;
    // A pack's preset is listed (and keyed) under the pack that holds it, whatever its file says.
    size_t index = 0;
    listing->forEachEntry([&](const Catalogue::Entry& entry) {
        const auto& key = keyed.keys[index++];
        if (! keptByFile.empty())
            if (const auto kept = keptByFile.find(entry.file.getFullPathName());
                kept != keptByFile.end() && MetadataKeys::isQualifiedOf(kept->second, key))
            {
                list->add(withUserMetadata(*entry.description, entry.pack, kept->second));
                return;
            }
        list->add(withUserMetadata(*entry.description, entry.pack, key));
    });
    // Taken after the records: reading them may add the ratings their files carry.
    listedRecords = { listing, userMetadata, list };
    return list;
}

juce::StringArray PresetManager::getCategoriesForSource(const juce::String& source)
{
    if (source.isEmpty() || source.equalsIgnoreCase("CORE") || source.equalsIgnoreCase("FACTORY"))
        return factoryCategoryNames();
    return getCategoriesForSource(source, refreshPresetList());
}

juce::StringArray PresetManager::getCategoriesForSource(const juce::String& source, const juce::Array<PresetInfo>& catalogue)
{
    if (source.isEmpty() || source.equalsIgnoreCase("CORE") || source.equalsIgnoreCase("FACTORY"))
        return factoryCategoryNames();

    juce::StringArray categories;
    // The catalogue lists a folder's presets together: each run of one category is looked up once.
    juce::String lastAdded;
    const auto addCategoryOf = [&categories, &lastAdded](const PresetInfo& preset) {
        if (preset.category != lastAdded)
            addIfNew(categories, lastAdded = preset.category);
    };
    if (source.equalsIgnoreCase("ALL"))
    {
        categories = factoryCategoryNames();
        for (const auto& pack : getInstalledPacks())
            for (const auto& category : pack.categories)
                addIfNew(categories, category);
        for (const auto& preset : catalogue)
            addCategoryOf(preset);
        return categories;
    }

    if (source.equalsIgnoreCase("USER"))
    {
        for (const auto& preset : catalogue)
            if (preset.category.equalsIgnoreCase(userCategory) || (! preset.isFactory && preset.expansionPack.isEmpty()))
                addCategoryOf(preset);
        return categories.isEmpty() ? juce::StringArray { userCategory } : categories;
    }

    for (const auto& pack : getInstalledPacks())
        if (pack.name.equalsIgnoreCase(source) || pack.id.equalsIgnoreCase(source))
        {
            if (! pack.categories.isEmpty())
                return pack.categories;
            break;
        }
    for (const auto& preset : catalogue)
        if (preset.expansionPack.equalsIgnoreCase(source))
            addCategoryOf(preset);
    return categories.isEmpty() ? factoryCategoryNames() : categories;
}

void PresetManager::setNavigationList(const juce::Array<PresetInfo>& list)
{
    setNavigationList(juce::Array<PresetInfo>(list));
}

void PresetManager::setNavigationList(juce::Array<PresetInfo>&& list)
{
    std::vector<int> rows(static_cast<size_t>(list.size()));
    std::iota(rows.begin(), rows.end(), 0);
    setNavigationList(std::make_shared<const juce::Array<PresetInfo>>(std::move(list)), std::move(rows));
}

void PresetManager::setNavigationList(std::shared_ptr<const juce::Array<PresetInfo>> records, std::vector<int> rows)
{
    navigationList = { std::move(records), std::move(rows) };
}

bool PresetManager::stepPreset(int direction)
{
    skippedByLastStep.clear();
    // A copy that a save onto a factory or pack preset just made is in no list yet: step on from
    // the preset it was copied from, where the player was. A pack's preset is never mistaken for
    // the library's own of the same name, nor the other way round.
    const auto anchor = copySource.isEmpty() ? getCurrentPreset() : copySource;
    // `at(k)` is the list's k-th record of `n`.
    const auto indexOfAnchor = [&](int n, const auto& at) {
        int byName = -1;
        for (int i = 0; i < n; ++i)
        {
            const PresetInfo& preset = at(i);
            if (! anchor.matchesNameAndPack(preset))
                continue;
            if (anchor.matches(preset))
                return i;
            if (byName < 0)
                byName = i;
        }
        return byName;
    };
    // Each from the file it was listed from. One that cannot be loaded (damaged, or gone since it
    // was listed) is stepped past, so the next step does not stop at it again; when none loads, the
    // first one's reason stays.
    // Each one stepped past is remembered with its reason, so the player hears which and why.
    const auto loadAt = [this, direction](int n, int index, const auto& at) {
        std::vector<SkippedPreset> skipped;
        for (int step = 1; step <= n; ++step)
        {
            const PresetInfo& target = at(((index + step * direction) % n + n) % n);
            if (loadPreset(PresetIdentity::of(target)))
            {
                skippedByLastStep = std::move(skipped);
                return true;
            }
            skipped.push_back({ target.name, target.category, target.expansionPack, lastError, lastErrorCause });
            if (lastErrorCause == "Busy")
                break;
        }
        const auto& first = skipped.front();
        return fail("Could not load '" + first.name + "': " + first.reason, first.cause);
    };

    // Kept alive here: a load may hand the bar another list.
    const auto navigation = navigationList;
    const auto navigationAt = [&navigation](int k) -> const PresetInfo& {
        return navigation.records->getReference(navigation.rows[static_cast<size_t>(k)]);
    };
    if (navigation.records != nullptr)
        if (const int index = indexOfAnchor(static_cast<int>(navigation.rows.size()), navigationAt); index >= 0)
            return loadAt(static_cast<int>(navigation.rows.size()), index, navigationAt);

    // The shared records, not a copy: a library of thousands is stepped through without copying it.
    const auto listing = catalogueCache.listing(getPresetsFolder());
    const auto records = sharedPresetInfosOf(listing);
    const auto& catalogue = *records;
    if (catalogue.isEmpty())
        return fail("The library holds no preset to step to.", "No presets");
    const auto catalogueAt = [&catalogue](int k) -> const PresetInfo& { return catalogue.getReference(k); };
    int anchorIndex = indexOfAnchor(catalogue.size(), catalogueAt);
    if (anchorIndex < 0 && listing->sketched)
    {
        // A sketch lists each file under its file's name; the preset may show another one.
        const auto file = getPresetFile(anchor);
        for (int i = 0; i < catalogue.size() && anchorIndex < 0; ++i)
            if (catalogue.getReference(i).file == file)
                anchorIndex = i;
    }

    // Outside the browser's list, step within the current preset's pack, else the whole catalogue.
    const auto pack = anchorIndex >= 0 ? catalogue.getReference(anchorIndex).expansionPack : juce::String();
    std::vector<int> packRows;
    int indexInPack = -1;
    for (int i = 0; i < catalogue.size() && pack.isNotEmpty(); ++i)
        if (catalogue.getReference(i).expansionPack.equalsIgnoreCase(pack))
        {
            indexInPack = i == anchorIndex ? static_cast<int>(packRows.size()) : indexInPack;
            packRows.push_back(i);
        }
    if (packRows.empty())
        return loadAt(catalogue.size(), anchorIndex, catalogueAt);
    return loadAt(static_cast<int>(packRows.size()), indexInPack, [&catalogue, &packRows](int k) -> const PresetInfo& {
        return catalogue.getReference(packRows[static_cast<size_t>(k)]);
    });
}
} // namespace Kordo::AI
