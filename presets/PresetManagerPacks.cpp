#include "presets/PresetManager.h"

#include "presets/CatalogueListing.h"
#include "presets/ExpansionPackFolders.h"
#include "presets/LibraryNames.h"
#include "presets/PackIdentity.h"
#include "presets/PresetFiles.h"
#include "presets/PresetKeys.h"
#include "presets/ZipEndRecord.h"

#include <memory>
#include <set>
#include <vector>

namespace Kordo::AI
{
namespace
{
// An archive is someone else's file: these bound what one import may write, counted from the
// bytes actually read, since the sizes an archive declares can lie.
constexpr int maximumArchiveEntries = 4096;
constexpr juce::int64 maximumEntryBytes = 1024 * 1024;
constexpr juce::int64 maximumArchiveBytes = 64 * 1024 * 1024;
// An archive holds its entries (at most the bytes above, as deflate barely ever grows them) and a
// header and directory record per entry: room for every entry's with long names. A larger file
// is no pack, and is refused before it is opened: the archive reader would first read its way
// through the file's end looking for a directory.
constexpr juce::int64 archiveHeaderRoomBytes = 16 * 1024 * 1024;
constexpr juce::int64 maximumArchiveFileBytes = maximumArchiveBytes + archiveHeaderRoomBytes;

// The upper four bits of a zip entry's external attributes hold the Unix file type; archives
// written without Unix attributes leave them 0.
constexpr juce::uint32 unixTypeUnknown = 0x0, unixTypeRegular = 0x8;

constexpr juce::uint32 unixTypeLink = 0xA;

juce::uint32 unixTypeOf(const juce::ZipFile::ZipEntry& entry) { return (entry.externalFileAttributes >> 28) & 0xfu; }

bool isLinkEntry(const juce::ZipFile::ZipEntry& entry) { return entry.isSymbolicLink || unixTypeOf(entry) == unixTypeLink; }

bool isRegularEntry(const juce::ZipFile::ZipEntry& entry)
{
    const auto type = unixTypeOf(entry);
    return ! isLinkEntry(entry) && (type == unixTypeUnknown || type == unixTypeRegular);
}

/** A folder beside the preset library that no listing of presets or packs reads, deleted with its
    content when this goes out of scope. On the library's own disk, so moving it into place is a
    rename. */
struct StagingFolder
{
    explicit StagingFolder(const juce::String& prefix)
        : folder(PresetManager::getPresetsFolder().getParentDirectory().getNonexistentChildFile(
              prefix + juce::String::toHexString(juce::Random::getSystemRandom().nextInt()), {}, false))
    {
    }
    ~StagingFolder() { folder.deleteRecursively(); }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;

    juce::File folder;
};

class ArchiveExtraction
{
public:
    ArchiveExtraction(juce::ZipFile& archiveToRead, const juce::File& destination)
        : archive(archiveToRead), root(destination)
    {
    }

    /** Writes every regular ".json" entry below the root; false when an entry reaches outside it,
        a cap is passed, or an entry cannot be read or written in full, and `problem` says which. */
    bool run()
    {
        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (! extract(i))
                return false;
        return true;
    }

    int filesWritten = 0;
    int linksLeftOut = 0;
    juce::String problem;

private:
    bool fail(const juce::String& why)
    {
        problem = why;
        return false;
    }

    bool extract(int index)
    {
        const auto& entry = *archive.getEntry(index);
        const auto path = entry.filename.replaceCharacter('\\', '/');
        // Links are never made: one could point a later entry, or the user, anywhere on the disk.
        // The player is told how many were left out.
        if (isLinkEntry(entry))
        {
            ++linksLeftOut;
            return true;
        }
        if (path.isEmpty() || path.endsWithChar('/'))
            return true;
        const auto target = root.getChildFile(path);
        if (! target.isAChildOf(root))
            return fail("an entry reaches outside the pack (" + path + ")");
        if (! isRegularEntry(entry) || ! path.endsWithIgnoreCase(".json"))
            return true;

        std::unique_ptr<juce::InputStream> in(archive.createStreamForEntry(index));
        if (in == nullptr)
            return fail("the entry " + path + " cannot be read (a damaged archive)");
        if (! target.getParentDirectory().createDirectory() || ! target.deleteFile())
            return fail("could not write into " + root.getParentDirectory().getFullPathName());
        juce::FileOutputStream out(target);
        if (out.failedToOpen())
            return fail("could not write into " + root.getParentDirectory().getFullPathName());

        juce::int64 entryBytes = 0;
        for (;;)
        {
            const int read = in->read(buffer, bufferBytes);
            if (read <= 0)
                break;
            entryBytes += read;
            totalBytes += read;
            if (entryBytes > maximumEntryBytes)
                return fail("the entry " + path + " is larger than 1 MB, more than any preset");
            if (totalBytes > maximumArchiveBytes)
                return fail("its presets add up to more than 64 MB");
            if (! out.write(buffer, static_cast<size_t>(read)))
                return fail("could not write into " + root.getParentDirectory().getFullPathName() + " (is the disk full?)");
        }
        out.flush();
        ++filesWritten;
        if (! out.getStatus().wasOk())
            return fail("could not write into " + root.getParentDirectory().getFullPathName() + " (is the disk full?)");
        // A damaged entry ends early and a lying one runs on: either way not what was packed.
        return entryBytes == entry.uncompressedSize || fail("the entry " + path + " is damaged");
    }

    static constexpr int bufferBytes = 16384;
    juce::HeapBlock<char> buffer { bufferBytes };
    juce::ZipFile& archive;
    const juce::File root;
    juce::int64 totalBytes = 0;
};

/** How many files of an installed pack an import of the staged one would drop: files the archive
    did not bring, and files whose content differs from the archive's entry of that path. */
int filesAnImportWouldDrop(const juce::File& installed, const juce::File& staged)
{
    int dropped = 0;
    for (const auto& file : installed.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto incoming = staged.getChildFile(file.getRelativePathFrom(installed));
        if (! PresetFiles::isRegularFile(file) || ! PresetFiles::isRegularFile(incoming) || ! file.hasIdenticalContentTo(incoming))
            ++dropped;
    }
    return dropped;
}

/** Puts the complete staging folder where the pack goes; an earlier pack there is set aside
    first and comes back when the move fails. */
bool moveIntoPlace(const juce::File& staged, const juce::File& destination)
{
    if (! destination.exists())
        return staged.moveFileTo(destination);

    const StagingFolder replaced(".pack-replaced-");
    if (! destination.moveFileTo(replaced.folder))
        return false;
    if (staged.moveFileTo(destination))
        return true;
    replaced.folder.moveFileTo(destination);
    return false;
}

constexpr int compressionLevel = 9;
const juce::String defaultPackAuthor { "Varn Rivivur" };

juce::String packId(const juce::String& packName)
{
    return "EXP_" + PresetFiles::legalFolderName(packName).toUpperCase();
}

/** A manifest as this library writes it, keys in the order every writer uses; `categories` only
    when given. */
juce::var packManifest(const juce::String& id, const juce::String& name, const juce::String& author,
                       const juce::String& description, const juce::StringArray* categories)
{
    auto* manifest = new juce::DynamicObject();
    const juce::var manifestVar(manifest);
    manifest->setProperty("id", id);
    manifest->setProperty("name", name);
    manifest->setProperty("author", author);
    manifest->setProperty("version", "1.0.0");
    manifest->setProperty("description", description);
    if (categories != nullptr)
    {
        juce::Array<juce::var> list;
        for (const auto& category : *categories)
            list.add(category);
        manifest->setProperty("categories", list);
    }
    return manifestVar;
}

/** A pack's name or id as removal compares it: "EXP_My-Pack", "my pack" and "My_Pack" are one. */
juce::String normalisedPackName(const juce::String& text)
{
    const auto form = text.trim().toLowerCase().replaceCharacters("_-", "  ").trim();
    return form.startsWith("exp ") ? form.substring(4).trim() : form;
}
} // namespace

juce::String PresetManager::linksLeftOutText(int links)
{
    return juce::String(links) + (links == 1 ? " link" : " links") + " in the archive left out";
}

bool PresetManager::importExpansionPack(const juce::File& archive, bool replacePlayersChanges)
{
    packChangesLeftAlone = {};
    lastImportLinksLeftOut = 0;
    const auto refuse = [this](const juce::String& why) {
        lastError = why;
        return false;
    };
    const auto fileName = archive.getFileName();
    if (! PresetFiles::isRegularFile(archive))
        return refuse(fileName + " is not a file that can be read");
    if (! archive.hasFileExtension(".zip;.varnpack"))
        return refuse(fileName + " is not a .varnpack or .zip archive");
    // "..zip" has the stem "." and "...zip" the stem "..": they would name the expansions folder
    // or the presets folder itself.
    const auto packFolderName = PresetFiles::legalFolderName(archive.getFileNameWithoutExtension());
    if (packFolderName.isEmpty())
        return refuse(fileName + " has no name a pack folder can take");
    if (const auto size = archive.getSize(); size > maximumArchiveFileBytes)
        return refuse(fileName + " is " + juce::File::descriptionOfSizeInBytes(size) + ", larger than any pack can be ("
                      + juce::File::descriptionOfSizeInBytes(maximumArchiveFileBytes) + " at most)");

    // One look at the file's end tells a zip archive from anything else, which the archive reader
    // would search a megabyte deep, 22 bytes at a time.
    if (! ZipEndRecord::find(archive).has_value())
        return refuse(fileName + " is not a zip archive");
    juce::ZipFile zip(archive);
    if (zip.getNumEntries() == 0)
        return refuse(fileName + " is not a zip archive, or an empty one");
    if (zip.getNumEntries() > maximumArchiveEntries)
        return refuse(fileName + " holds " + juce::String(zip.getNumEntries()) + " entries, more than the "
                      + juce::String(maximumArchiveEntries) + " a pack may have");

    const StagingFolder staging(".pack-import-");
    if (! staging.folder.createDirectory())
        return refuse("could not write into " + staging.folder.getParentDirectory().getFullPathName());
    ArchiveExtraction extraction(zip, staging.folder);
    if (! extraction.run())
        return refuse(fileName + " was refused: " + extraction.problem);
    lastImportLinksLeftOut = extraction.linksLeftOut;
    if (extraction.filesWritten == 0)
        return refuse(fileName + " holds no preset (.json) files"
                      + (lastImportLinksLeftOut > 0 ? " (" + linksLeftOutText(lastImportLinksLeftOut) + ")" : juce::String()));
    // A pack is one pack by its name, as the library lists it: the same pack imported again, from
    // an archive of any file name, takes the place of its own folder (and of any other an earlier
    // version installed it into); another pack that carries its name, or its id, is refused rather
    // than listed with it as one.
    const auto expansions = getExpansionsFolder();
    const auto incoming = PackIdentity::of(staging.folder, expansions.getChildFile(packFolderName));
    juce::Array<juce::File> samePack;
    for (const auto& folder : Catalogue::packFoldersIn(expansions))
    {
        const auto installed = PackIdentity::of(folder, folder);
        const auto relation = incoming.relationTo(installed);
        if (relation == PackIdentity::Relation::samePack)
            samePack.add(folder);
        else if (relation != PackIdentity::Relation::unrelated)
            return refuse(fileName + " is " + incoming.differenceFrom(installed) + ": remove that one first");
    }
    // The pack's folder named after this archive, else its first; a new pack's folder is named after
    // its archive, or takes the next free number where that folder holds another pack.
    auto destination = expansions.getChildFile(packFolderName);
    if (! samePack.isEmpty() && ! samePack.contains(destination))
        destination = samePack.getFirst();
    else if (samePack.isEmpty())
        destination = PresetFiles::firstFreeNumbered(expansions, packFolderName, {});
    samePack.removeFirstMatchingValue(destination); // what is left are copies of it

    // The same pack again must not take what the player did to it unasked: a preset renamed,
    // added, rated or edited there.
    if (! replacePlayersChanges)
    {
        int dropped = destination.isDirectory() ? filesAnImportWouldDrop(destination, staging.folder) : 0;
        for (const auto& copy : samePack)
            dropped += filesAnImportWouldDrop(copy, staging.folder);
        if (dropped > 0)
        {
            packChangesLeftAlone = { PackFolders::readPack(destination).name, dropped };
            return refuse("'" + packChangesLeftAlone.packName + "' holds " + juce::String(dropped)
                          + (dropped == 1 ? " file" : " files") + " changed or added since it was installed");
        }
    }
    if (! moveIntoPlace(staging.folder, destination))
        return refuse("could not put the pack into " + destination.getFullPathName());
    for (const auto& copy : samePack)
        copy.deleteRecursively();

    // The name the library shows: the manifest's, or that of the pack whose name or id it shares.
    lastImportedPack = destination.getFileName();
    for (const auto& pack : Catalogue::scanPacks(getExpansionsFolder()))
        if (pack.folders.contains(destination))
            lastImportedPack = pack.info.name;
    lastError.clear();
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

bool PresetManager::exportExpansionPack(const juce::String& packName, const juce::String& author,
                                        const juce::StringArray& presetNames, const juce::File& target)
{
    const auto catalogue = refreshPresetList();
    juce::Array<PresetInfo> chosen; // the first catalogue entry of each requested name that has one
    for (const auto& name : presetNames)
        for (const auto& info : catalogue)
            if (info.name.equalsIgnoreCase(name))
            {
                chosen.add(info);
                break;
            }
    return exportPresetsAsPack(packName, author, chosen, target);
}

bool PresetManager::exportPresetsAsPack(const juce::String& packName, const juce::String& author,
                                        const juce::Array<PresetInfo>& presets, const juce::File& target)
{
    lastExportLeftOut.clear();
    juce::StringArray categories;
    for (const auto& info : presets)
        categories.addIfNotAlreadyThere(info.category);

    const auto manifest = packManifest(packId(packName), packName, author,
                                       "Custom Expansion Pack exported from Varn Amp RigVault.", &categories);
    juce::ZipFile::Builder archive;
    archive.addEntry(new juce::MemoryInputStream(PresetFiles::jsonBytes(manifest), true), compressionLevel,
                     PackFolders::manifestName, juce::Time::getCurrentTime());
    // Sets: an export of a library of thousands must not compare every path with every other.
    std::set<juce::String> storedPaths, storedFiles;
    for (const auto& info : presets)
    {
        // Each preset from its own file: a pack's copy is the pack's, never a namesake's.
        const auto file = getPresetFile(PresetIdentity::of(info));
        const auto path = "Presets/" + PresetFiles::categoryFolderName(info.category) + "/" + file.getFileName();
        juce::MemoryBlock bytes;
        if (storedFiles.count(file.getFullPathName()) > 0 || ! PresetFiles::isRegularFile(file) || file.getSize() > PresetFiles::maximumFileBytes
            || ! file.loadFileAsData(bytes))
            continue;
        if (storedPaths.count(path) > 0)
        {
            // One archive path holds one file: a second preset of that category and file name
            // (a pack's copy beside the library's own) is left out, and the player told so.
            lastExportLeftOut.add(info.name);
            continue;
        }
        // The file names the pack it now travels in, so that, imported again, its rating and
        // favourite are the pack's own and never a namesake's. A file naming it already goes as it
        // is, byte for byte; one that is no preset is not one to exchange.
        juce::String problem;
        const auto stored = PresetFiles::readJsonObject(file, problem);
        auto* object = stored.getDynamicObject();
        if (object == nullptr)
            continue;
        if (object->getProperty(PresetKeys::metadataExpansionPack).toString() != packName)
        {
            object->setProperty(PresetKeys::metadataExpansionPack, packName);
            bytes = PresetFiles::jsonBytes(stored);
        }
        storedPaths.insert(path);
        storedFiles.insert(file.getFullPathName());
        archive.addEntry(new juce::MemoryInputStream(bytes, true), compressionLevel, path, file.getLastModificationTime());
    }

    // Written beside the target and moved over it only when complete: a full disk or a failed
    // write never leaves half an archive where an earlier export was.
    // Says why in the system's words where it has them ("Permission denied", "No space left on
    // device"), so the player knows what to change.
    const auto cannotWrite = [this, &target](const juce::String& why) {
        lastError = "could not write " + target.getFullPathName() + " (" + why + ")";
        return false;
    };
    if (! target.getParentDirectory().isDirectory())
        return cannotWrite("the folder does not exist");
    if (target.isDirectory())
        return cannotWrite("a folder of that name is in the way");
    juce::TemporaryFile temporary(target);
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        const auto streamProblem = [&out] {
            const auto message = out.getStatus().getErrorMessage();
            return message.isNotEmpty() ? message : juce::String("the disk refused the write");
        };
        if (out.failedToOpen())
            return cannotWrite(streamProblem());
        if (! archive.writeToStream(out, nullptr))
            return cannotWrite(streamProblem());
        out.flush();
        if (! out.getStatus().wasOk())
            return cannotWrite(streamProblem());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return cannotWrite(target.hasWriteAccess() ? juce::String("the finished archive could not take the earlier file's place")
                                                   : juce::String("the earlier file may not be replaced"));
    lastError.clear();
    return true;
}

bool PresetManager::removeExpansionPack(const juce::String& packIdOrName)
{
    const auto target = normalisedPackName(packIdOrName);
    if (target.isEmpty())
        return false;

    // Only the library's own packs, and only a pack named as asked: "My Pack" must not take
    // "My Pack Deluxe" with it.
    bool removed = false;
    for (const auto& folder : getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
    {
        const auto pack = PackFolders::readPack(folder);
        const auto folderName = folder.getFileName();
        const auto copyMark = folderName.lastIndexOf(" (");
        const auto baseName = copyMark >= 0 ? folderName.substring(0, copyMark) : folderName;
        for (const auto& form : { pack.name, folderName, baseName, pack.id })
            if (normalisedPackName(form) == target)
            {
                removed = folder.deleteRecursively() || removed;
                break;
            }
    }
    if (removed)
        notify([](Listener& listener) { listener.onPresetListChanged(); });
    return removed;
}

bool PresetManager::savePresetWithMetadata(const juce::String& name, const juce::String& category, const PresetInfo& info,
                                           const juce::String& sourcePack)
{
    return savePresetWithMetadata(PresetIdentity { name, category, sourcePack }, info);
}

bool PresetManager::savePresetWithMetadata(const PresetIdentity& sourcePreset, const PresetInfo& info)
{
    const auto& name = sourcePreset.name;
    const auto& category = sourcePreset.category;
    const auto source = getPresetFile(sourcePreset);
    juce::String problem;
    const auto preset = PresetFiles::readJsonObject(source, problem);
    auto* object = preset.getDynamicObject();
    if (object == nullptr)
        return fail(problem, "Not readable");
    if (packHolding(source).isEmpty() && isFactoryContent(source))
        return fail("Factory presets keep their metadata: copy the preset to edit your own", "Factory preset");
    // "ab " is "ab", as a save has it.
    const auto newName = LibraryNames::presetName(info.name);
    if (PresetFiles::presetFileStem(newName).isEmpty())
        return fail("A preset name needs at least one character a file name can hold.", "No usable character");
    // Looked up while the source is listed as it was: a namesake's key tells them apart by files.
    const auto oldPlace = metadataPlaceOf(source, name, category, keyPackOf(source, preset));
    // "None" is how the browser offers no pack; stored as a pack name it would make the preset
    // a pack preset that no pack holds.
    const auto pack = info.expansionPack.trim().equalsIgnoreCase("None") ? juce::String() : info.expansionPack.trim();
    const int rating = juce::jlimit(0, 5, info.rating);
    if (pack.isEmpty() && LibraryNames::isThePacksFolder(presetsFolderPath, info.category))
        return fail("\"" + info.category.trim() + "\" is the folder of the expansion packs, where no preset of its own is listed: "
                    "choose another category.", "Packs' folder");
    // The category's folder that exists, under its spelling ("clean" moves into "Clean").
    const auto newCategory = pack.isEmpty() ? LibraryNames::listedCategory(presetsFolderPath, info.category)
                                            : LibraryNames::categoryOf(info.category);

    using namespace PresetKeys;
    juce::Array<juce::var> tags;
    for (const auto& tag : info.tags)
        tags.add(tag);
    object->setProperty(metadataName, newName);
    object->setProperty(metadataCategory, newCategory);
    object->setProperty("_metadata_subCategory", info.subCategory);
    object->setProperty("_metadata_author", info.author);
    object->setProperty("_metadata_description", info.description);
    object->setProperty(metadataRating, rating);
    object->setProperty(metadataFavorite, info.isFavorite);
    object->setProperty(metadataExpansionPack, pack);
    object->setProperty("_metadata_tags", tags);

    // The folders the category's presets lie in: the library's, or the pack's.
    auto categoryParent = presetsFolderPath;
    juce::File newPackFolder;
    if (pack.isNotEmpty())
    {
        juce::File packFolder;
        for (const auto& installed : scanExpansions())
            if (installed.name.equalsIgnoreCase(pack) || installed.id.equalsIgnoreCase(pack))
            {
                packFolder = installed.folder;
                break;
            }
        if (packFolder == juce::File())
        {
            const auto folderName = PresetFiles::legalFolderName(pack);
            if (folderName.isEmpty())
            {
                return fail("A pack name needs at least one character a folder name can hold.", "No usable character");
            }
            // A folder of that name holding another pack keeps it: the new pack takes "Name (2)",
            // the form removal and the user read as a copy of "Name".
            packFolder = PresetFiles::firstFreeNumbered(getExpansionsFolder(), folderName, {});
            newPackFolder = packFolder;
        }
        categoryParent = packFolder.getChildFile("Presets");
    }
    // A preset that keeps its category keeps its folder ("clean" beside "Clean"): nothing is moved
    // that the player did not move.
    const auto targetFolder = LibraryNames::foldersOf(categoryParent, newCategory).contains(source.getParentDirectory())
                                  ? source.getParentDirectory()
                                  : LibraryNames::folderFor(categoryParent, newCategory);

    const auto target = PresetFiles::presetFileIn(targetFolder, newName);
    const bool moves = target != source;
    if (moves && target.exists())
        return fail("A preset named \"" + newName + "\" already exists in " + targetFolder.getFullPathName(), "Name taken");
    // Where the factory set writes a preset of its own, the next start would take the file back.
    if (moves && isFactoryPlace(targetFolder, newName))
        return fail("The factory set has a preset named \"" + newName + "\" in " + targetFolder.getFileName(), "Factory preset");
    // Nor beside a preset of the category listed under that name in other letters' case, or in
    // another folder of the category: two rows of one name, and nobody asked which is meant.
    const bool takesANewPlace = moves || ! LibraryNames::sameName(newName, name)
                                || ! LibraryNames::categoryOf(category).equalsIgnoreCase(newCategory);
    if (pack.isEmpty() && takesANewPlace)
        if (const auto other = findNamesake(newName, newCategory, source); ! other.isEmpty())
            return fail("A preset named \"" + other.name + "\" already exists in " + other.category + " ("
                            + other.file.getFullPathName() + ")",
                        "Name taken");
    if (newPackFolder != juce::File())
    {
        auto made = PresetFiles::createFolder(newPackFolder);
        if (made.wasOk())
            made = PresetFiles::writeJsonObject(newPackFolder.getChildFile(PackFolders::manifestName),
                                                packManifest(packId(pack), pack, info.author.isEmpty() ? defaultPackAuthor : info.author,
                                                             "Custom Expansion Pack", nullptr));
        if (made.failed())
        {
            newPackFolder.deleteRecursively();
            return fail("Could not create the pack folder " + newPackFolder.getFullPathName() + ": " + made.getErrorMessage(),
                        made.getErrorMessage());
        }
    }
    auto written = PresetFiles::createFolder(targetFolder);
    if (written.wasOk())
        written = PresetFiles::writeJsonObject(target, preset);
    if (written.failed())
    {
        if (newPackFolder != juce::File())
            newPackFolder.deleteRecursively();
        return fail("Could not write the preset file " + target.getFullPathName() + ": " + written.getErrorMessage(),
                    written.getErrorMessage());
    }
    if (moves)
        PresetFiles::removeFile(source);
    lastError.clear();
    lastErrorCause.clear();

    // The preset that plays follows its file, renamed or moved: the bar names it, and SAVE writes
    // the rig into it, not into a new file under the old name.
    if (currentFile != juce::File() ? source == currentFile
                                    : LibraryNames::sameName(name, currentPresetName) && currentPack == packHolding(source)
                                          && LibraryNames::categoryOf(category).equalsIgnoreCase(currentCategory))
    {
        currentPresetName = newName;
        currentCategory = newCategory;
        currentPack = packHolding(target);
        currentFile = target;
    }
    if (copySource.file == source && source != juce::File())
        copySource = { newName, newCategory, packHolding(target), target };

    releaseEntry(oldPlace);
    userMetadata[metadataKeyToChange(target, newName, newCategory, keyPackOf(target, preset))] = { info.isFavorite, rating };
    if (const auto saved = saveUserMetadata(); saved.failed())
        lastError = "The metadata was saved, but " + getMetadataFile().getFullPathName() + " could not be: " + saved.getErrorMessage();
    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}

void PresetManager::createSampleCreatorPack()
{
    const auto destination = getExpansionsFolder().getChildFile("Sample_Creator_Pack");
    if (destination.exists())
        return;

    auto* preset = new juce::DynamicObject();
    const juce::var presetVar(preset);
    preset->setProperty("_metadata_author", defaultPackAuthor);
    preset->setProperty("_metadata_description", "Sample expansion preset demonstrating custom creator packs.");
    preset->setProperty("_metadata_subCategory", "Djent / Chug");
    preset->setProperty("preampGain", static_cast<double>(0.88f));
    preset->setProperty("clipStages", 8);
    preset->setProperty("cabType", 4);

    // Built aside and moved in whole: an interrupted write must not leave a folder that, since it
    // exists, would never be completed.
    const StagingFolder staging(".pack-sample-");
    const auto heavy = staging.folder.getChildFile("Presets").getChildFile("Heavy");
    if (heavy.createDirectory()
        && PresetFiles::writeJsonObject(staging.folder.getChildFile(PackFolders::manifestName),
                                        packManifest("EXP-SAMPLE-CREATOR-PACK", "Sample Creator Pack", defaultPackAuthor,
                                                     "Sample Expansion Pack demonstrating custom categories and creator presets.", nullptr))
        && PresetFiles::writeJsonObject(heavy.getChildFile("Sample_Chug_Titan.json"), presetVar))
        staging.folder.moveFileTo(destination);
}
} // namespace Kordo::AI
