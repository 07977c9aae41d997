#include "presets/CatalogueListing.h"

#include "presets/ExpansionPackFolders.h"
#include "presets/LibraryNames.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <dirent.h>
 #include <sys/stat.h>
#endif

namespace Kordo::AI::Catalogue
{
namespace
{
const juce::String userCategory { "User" };
const juce::String expansionsFolderName { "Expansions" };

juce::File expansionsFolderOf(const juce::File& presetsFolder) { return presetsFolder.getChildFile(expansionsFolderName); }

juce::Array<juce::File> packPresetFiles(const juce::File& packFolder)
{
    auto files = PresetFiles::filesBelow(packFolder, "*.json");
    files.removeIf([](const juce::File& file) { return file.getFileName().equalsIgnoreCase(PackFolders::manifestName); });
    return files;
}

juce::String packPresetCategory(const juce::File& presetFile, const juce::String& packName)
{
    // "heavy" in a pack is the library's "Heavy": one category in every list.
    const auto folderName = presetFile.getParentDirectory().getFileName();
    return folderName.equalsIgnoreCase("Presets") || folderName.equalsIgnoreCase(packName) ? userCategory
                                                                                             : LibraryNames::spelledCategory(folderName);
}

/** Builds listing entries, taking each unchanged file's description from the listing before. */
class EntryMaker
{
public:
    EntryMaker(const Listing* previousListing, const Describe& describeFile, const ShouldStop& stopAsked, bool keepSketched)
        : previous(previousListing), describe(describeFile), stop(stopAsked), keepSketches(keepSketched)
    {
    }

    /** False when the listing was asked to stop. */
    bool add(std::vector<Entry>& entries, const juce::File& file, const juce::String& name, const juce::String& category,
             const juce::String& pack)
    {
        return add(entries, { name, file, PresetFiles::signatureOf(file) }, category, pack);
    }

    bool add(std::vector<Entry>& entries, FoundFile found, const juce::String& category, const juce::String& pack)
    {
        if (stop && stop())
            return false;
        // "ab .json", which an earlier version wrote for "ab ", is listed as "ab".
        const auto name = LibraryNames::listedName(found.stem);
        const auto& file = found.file;
        Entry entry { file, name, category, pack, found.signature, {} };
        // A complete check takes over no sketch: the sketch says nothing of what the file holds.
        if (const auto* earlier = previous != nullptr ? previous->find(file) : nullptr;
            earlier != nullptr && entry.signature.exists() && earlier->signature == entry.signature && earlier->name == name
            && earlier->category == category && (keepSketches || ! earlier->description->sketched))
            entry.description = earlier->description;
        else
            entry.description = std::make_shared<const Description>(describe(file, name, category));
        entries.push_back(std::move(entry));
        return true;
    }

private:
    const Listing* previous;
    const Describe& describe;
    const ShouldStop& stop;
    const bool keepSketches;
};

std::shared_ptr<const CategoryFolder> listCategory(const juce::File& presetsFolder, const juce::String& folderName,
                                                  const juce::String& category, EntryMaker& maker)
{
    auto listed = std::make_shared<CategoryFolder>();
    listed->folderName = folderName;
    listed->category = category;
    const auto folder = presetsFolder.getChildFile(folderName);
    // Stamped before it is read: a change made while it is read shows at the next look.
    listed->stamp = FolderStamp::of(folder);
    auto found = jsonFilesIn(folder);
    listed->entries.reserve(found.size());
    for (auto& file : found)
        if (! maker.add(listed->entries, std::move(file), category, {}))
            return nullptr;
    return listed;
}

std::shared_ptr<const Packs> listPacks(const juce::File& expansionsFolder, EntryMaker& maker)
{
    auto listed = std::make_shared<Packs>();
    listed->stamps.push_back(FolderStamp::of(expansionsFolder));
    if (expansionsFolder.isDirectory())
        for (const auto& folder : expansionsFolder.findChildFiles(juce::File::findDirectories, true, "*", juce::File::FollowSymlinks::no))
            listed->stamps.push_back(FolderStamp::of(folder));

    // Every folder of a pack is listed, also those merged into an earlier folder's pack, so the
    // list holds as many presets as the pack's count says. Each is described from the pack's own
    // file, even where the library's folders hold a preset of the same name and category.
    for (const auto& pack : scanPacks(expansionsFolder))
    {
        listed->infos.add(pack.info);
        for (const auto& folder : pack.folders)
            for (const auto& file : packPresetFiles(folder))
                if (! maker.add(listed->entries, file, file.getFileNameWithoutExtension(),
                                packPresetCategory(file, pack.info.name), pack.info.name))
                    return nullptr;
    }
    return listed;
}

std::shared_ptr<const Listing> finished(std::shared_ptr<Listing> listing)
{
    listing->byPath.reserve(static_cast<size_t>(listing->size()));
    listing->forEachEntry([&](const Entry& entry) {
        listing->byPath.emplace(entry.file.getFullPathName(), &entry);
        listing->sketched = listing->sketched || entry.description->sketched;
    });
    return listing;
}

bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Entry& x, const Entry& y) {
        return x.file == y.file && x.signature == y.signature && x.name == y.name && x.category == y.category && x.pack == y.pack;
    });
}

bool samePack(const ExpansionPackInfo& a, const ExpansionPackInfo& b)
{
    return a.id == b.id && a.name == b.name && a.author == b.author && a.version == b.version
           && a.description == b.description && a.folder == b.folder && a.presetCount == b.presetCount
           && a.categories == b.categories;
}
} // namespace

void addIfNew(juce::StringArray& list, const juce::String& item)
{
    // Categories are one whatever the case of their letters.
    if (item.isNotEmpty())
        list.addIfNotAlreadyThere(item, true);
}

} // namespace Kordo::AI::Catalogue

namespace Kordo::AI
{
juce::File PackFolders::manifestOf(const juce::File& folder)
{
    // The manifest nearest the pack's top wins when an archive nested its folders.
    auto manifests = PresetFiles::filesBelow(folder, PackFolders::manifestName);
    std::stable_sort(manifests.begin(), manifests.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFullPathName().length() < b.getFullPathName().length();
    });
    return manifests.isEmpty() ? folder.getChildFile(PackFolders::manifestName) : manifests.getFirst();
}

ExpansionPackInfo PackFolders::readPack(const juce::File& folder)
{
    ExpansionPackInfo pack { "EXP_" + folder.getFileNameWithoutExtension().toUpperCase(), folder.getFileName(),
                             "Varn Creator", "1.0.0", {}, folder, 0, {} };

    juce::String problem;
    const auto manifest = PresetFiles::readJsonObject(manifestOf(folder), problem);
    if (auto* object = manifest.getDynamicObject())
    {
        const std::pair<const char*, juce::String*> texts[] { { "id", &pack.id }, { "name", &pack.name },
                                                              { "author", &pack.author }, { "version", &pack.version },
                                                              { "description", &pack.description } };
        for (auto [key, field] : texts)
            if (object->hasProperty(key))
                *field = object->getProperty(key).toString();
        for (const auto* key : { "categories", "genres", "sets" })
            if (const auto* list = object->getProperty(key).getArray())
                for (const auto& item : *list)
                    Catalogue::addIfNew(pack.categories, LibraryNames::spelledCategory(item.toString()));
    }

    for (const auto& file : Catalogue::packPresetFiles(folder))
    {
        ++pack.presetCount;
        if (! pack.categories.isEmpty())
            continue;
        // Without categories of its own, a pack takes the first one its presets name.
        const auto preset = PresetFiles::readJsonObject(file, problem);
        if (auto* object = preset.getDynamicObject())
            Catalogue::addIfNew(pack.categories, LibraryNames::spelledCategory(object->getProperty("category").toString()));
    }
    return pack;
}

} // namespace Kordo::AI

namespace Kordo::AI::Catalogue
{
std::vector<FoundFile> jsonFilesIn(const juce::File& folder)
{
    std::vector<FoundFile> found;
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // One look at each file, through the open folder: a library of thousands is listed and
    // checked in a small part of the time the framework's iterator and a second look would take.
    const auto path = folder.getFullPathName();
    DIR* directory = path.isNotEmpty() ? ::opendir(path.toRawUTF8()) : nullptr;
    if (directory == nullptr)
        return found;
    const int descriptor = ::dirfd(directory);
    const auto prefix = path.endsWithChar('/') ? path : path + "/";
    while (const auto* item = ::readdir(directory))
    {
        const auto length = std::strlen(item->d_name);
        if (length < 5 || std::memcmp(item->d_name + length - 5, ".json", 5) != 0 || item->d_type == DT_DIR)
            continue;
        struct stat info {};
        const bool seen = ::fstatat(descriptor, item->d_name, &info, 0) == 0;
        if (seen && S_ISDIR(info.st_mode))
            continue;
        const auto name = juce::String::fromUTF8(item->d_name, static_cast<int>(length));
        // The folder's path joined with a name it listed is already a clean absolute path.
        found.push_back({ name.dropLastCharacters(5), juce::File::createFileWithoutCheckingPath(prefix + name),
                          seen ? PresetFiles::signatureOf(info) : PresetFiles::FileSignature() });
    }
    ::closedir(directory);
#else
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.json"))
        found.push_back({ file.getFileNameWithoutExtension(), file, PresetFiles::signatureOf(file) });
#endif
    // By name ignoring case (upper case compared by code point is the same order, and UTF-8
    // bytes compare in code point order), then by name.
    std::vector<std::pair<juce::String, size_t>> keys;
    keys.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        keys.emplace_back(found[i].stem.toUpperCase(), i);
    std::sort(keys.begin(), keys.end(), [&found](const auto& a, const auto& b) {
        const auto order = std::strcmp(a.first.toRawUTF8(), b.first.toRawUTF8());
        return order != 0 ? order < 0 : std::strcmp(found[a.second].stem.toRawUTF8(), found[b.second].stem.toRawUTF8()) < 0;
    });
    std::vector<FoundFile> sorted;
    sorted.reserve(found.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(found[key.second]));
    return sorted;
}

juce::Array<juce::File> presetFilesIn(const juce::File& folder)
{
    juce::Array<juce::File> files;
    for (const auto& found : jsonFilesIn(folder))
        files.add(found.file);
    return files;
}

FolderStamp FolderStamp::of(const juce::File& folder)
{
    FolderStamp stamp { folder, PresetFiles::folderSignatureOf(folder), false };
    const auto lookedAt = static_cast<double>(juce::Time::currentTimeMillis()) / 1000.0;
    const auto modified = static_cast<double>(stamp.signature.modifiedNanoseconds) / 1.0e9;
    // A missing folder has nothing to race: creating it changes the folder above.
    stamp.settled = ! stamp.signature.exists() || modified < lookedAt - unsettledSeconds;
    return stamp;
}

bool FolderStamp::stillHolds() const { return settled && PresetFiles::folderSignatureOf(folder) == signature; }

bool Packs::stillHold() const
{
    return std::all_of(stamps.begin(), stamps.end(), [](const FolderStamp& stamp) { return stamp.stillHolds(); });
}

int Listing::size() const
{
    size_t count = packs != nullptr ? packs->entries.size() : 0;
    for (const auto& category : categories)
        count += category->entries.size();
    return static_cast<int>(count);
}

const Entry* Listing::find(const juce::File& file) const
{
    const auto found = byPath.find(file.getFullPathName());
    return found == byPath.end() ? nullptr : found->second;
}

bool Listing::sameAs(const Listing& other) const
{
    if (categories.size() != other.categories.size() || ! sameEntries(packs->entries, other.packs->entries)
        || packs->infos.size() != other.packs->infos.size())
        return false;
    for (size_t i = 0; i < categories.size(); ++i)
        if (categories[i]->folderName != other.categories[i]->folderName || categories[i]->category != other.categories[i]->category
            || ! sameEntries(categories[i]->entries, other.categories[i]->entries))
            return false;
    for (int i = 0; i < packs->infos.size(); ++i)
        if (! samePack(packs->infos.getReference(i), other.packs->infos.getReference(i)))
            return false;
    return true;
}

namespace
{
/** The names of the folders directly in the presets folder but the expansions folder. */
juce::StringArray folderNamesIn(const juce::File& presetsFolder)
{
    juce::StringArray names;
    if (presetsFolder.isDirectory())
        for (const auto& child : presetsFolder.findChildFiles(juce::File::findDirectories, false))
            if (child.getFileName() != expansionsFolderName)
                names.add(child.getFileName());
    return names;
}
} // namespace

juce::StringArray categoryNames(const juce::File& presetsFolder)
{
    const auto folderNames = folderNamesIn(presetsFolder);
    juce::StringArray categories;
    for (const auto& folderName : folderNames)
        addIfNew(categories, LibraryNames::categoryOfFolder(folderName, folderNames));
    addIfNew(categories, userCategory);
    categories.sort(true);
    return categories;
}

juce::StringArray categoryFolderNames(const juce::File& presetsFolder)
{
    auto folderNames = folderNamesIn(presetsFolder);
    if (! folderNames.contains(userCategory, true))
        folderNames.add(userCategory);
    return LibraryNames::inListingOrder(folderNames);
}

juce::Array<juce::File> packFoldersIn(const juce::File& expansionsFolder)
{
    // The same order on every scan.
    auto folders = expansionsFolder.findChildFiles(juce::File::findDirectories, false);
    std::sort(folders.begin(), folders.end(), [](const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural(b.getFileName()) < 0;
    });
    return folders;
}

std::vector<ScannedPack> scanPacks(const juce::File& expansionsFolder)
{
    std::vector<ScannedPack> packs;
    for (const auto& folder : packFoldersIn(expansionsFolder))
    {
        const auto pack = PackFolders::readPack(folder);
        const auto same = std::find_if(packs.begin(), packs.end(), [&pack](const ScannedPack& known) {
            return known.info.name.equalsIgnoreCase(pack.name) || known.info.id.equalsIgnoreCase(pack.id);
        });
        if (same == packs.end())
        {
            packs.push_back({ pack, { folder } });
            continue;
        }
        same->info.presetCount += pack.presetCount;
        for (const auto& category : pack.categories)
            addIfNew(same->info.categories, category);
        same->folders.add(folder);
    }
    return packs;
}

std::shared_ptr<const Listing> listEverything(const juce::File& presetsFolder, const Listing* previous,
                                              const Describe& describe, const ShouldStop& stop)
{
    EntryMaker maker(previous, describe, stop, false);
    auto listing = std::make_shared<Listing>();
    listing->presetsFolder = FolderStamp::of(presetsFolder);
    const auto folderNames = categoryFolderNames(presetsFolder);
    for (const auto& folderName : folderNames)
    {
        auto listed = listCategory(presetsFolder, folderName, LibraryNames::categoryOfFolder(folderName, folderNames), maker);
        if (listed == nullptr)
            return nullptr;
        listing->categories.push_back(std::move(listed));
    }
    listing->packs = listPacks(expansionsFolderOf(presetsFolder), maker);
    if (listing->packs == nullptr)
        return nullptr;
    return finished(std::move(listing));
}

std::shared_ptr<const Listing> listChangedFolders(const std::shared_ptr<const Listing>& current, const juce::File& presetsFolder,
                                                  const Describe& describe)
{
    // A file still only sketched stays so until the check reads it: this runs on the message
    // thread, which reads only the files that changed.
    const ShouldStop never;
    EntryMaker maker(current.get(), describe, never, true);
    auto listing = std::make_shared<Listing>();
    bool changed = false;

    // Categories come and go with the presets folder's own stamp.
    juce::StringArray names;
    if (current->presetsFolder.folder == presetsFolder && current->presetsFolder.stillHolds())
    {
        listing->presetsFolder = current->presetsFolder;
        for (const auto& category : current->categories)
            names.add(category->folderName);
    }
    else
    {
        changed = true;
        listing->presetsFolder = FolderStamp::of(presetsFolder);
        names = categoryFolderNames(presetsFolder);
    }

    for (const auto& name : names)
    {
        // A folder's category depends on the folders beside it ("clean" is listed as "Clean"
        // while "Clean" exists): those come and go with the presets folder's stamp, as its names.
        const auto category = LibraryNames::categoryOfFolder(name, names);
        const auto earlier = std::find_if(current->categories.begin(), current->categories.end(), [&](const auto& listed) {
            return listed->folderName == name && listed->category == category;
        });
        if (earlier != current->categories.end() && (*earlier)->stamp.folder == presetsFolder.getChildFile(name)
            && (*earlier)->stamp.stillHolds())
        {
            listing->categories.push_back(*earlier);
            continue;
        }
        changed = true;
        listing->categories.push_back(listCategory(presetsFolder, name, category, maker));
    }

    const auto expansions = expansionsFolderOf(presetsFolder);
    if (current->packs->stamps.front().folder == expansions && current->packs->stillHold())
        listing->packs = current->packs;
    else
    {
        changed = true;
        listing->packs = listPacks(expansions, maker);
    }
    return changed ? finished(std::move(listing)) : current;
}
} // namespace Kordo::AI::Catalogue
