#include "presets/PresetManager.h"

#include "presets/ExpansionPackFolders.h"
#include "presets/PresetFiles.h"

#include <memory>

namespace Kordo::AI
{
namespace
{
// An archive is someone else's file: these bound what one import may write, counted from the
// bytes actually read, since the sizes an archive declares can lie.
constexpr int maximumArchiveEntries = 4096;
constexpr juce::int64 maximumEntryBytes = 1024 * 1024;
constexpr juce::int64 maximumArchiveBytes = 64 * 1024 * 1024;

// The upper four bits of a zip entry's external attributes hold the Unix file type; archives
// written without Unix attributes leave them 0.
constexpr juce::uint32 unixTypeUnknown = 0x0, unixTypeRegular = 0x8;

bool isRegularEntry(const juce::ZipFile::ZipEntry& entry)
{
    const auto type = (entry.externalFileAttributes >> 28) & 0xfu;
    return ! entry.isSymbolicLink && (type == unixTypeUnknown || type == unixTypeRegular);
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
        a cap is passed, or an entry cannot be read or written in full. */
    bool run()
    {
        for (int i = 0; i < archive.getNumEntries(); ++i)
            if (! extract(i))
                return false;
        return true;
    }

    int filesWritten = 0;

private:
    bool extract(int index)
    {
        const auto& entry = *archive.getEntry(index);
        const auto path = entry.filename.replaceCharacter('\\', '/');
        // Links are never made: one could point a later entry, or the user, anywhere on the disk.
        if (entry.isSymbolicLink || path.isEmpty() || path.endsWithChar('/'))
            return true;
        const auto target = root.getChildFile(path);
        if (! target.isAChildOf(root))
            return false;
        if (! isRegularEntry(entry) || ! path.endsWithIgnoreCase(".json"))
            return true;

        std::unique_ptr<juce::InputStream> in(archive.createStreamForEntry(index));
        if (in == nullptr || ! target.getParentDirectory().createDirectory() || ! target.deleteFile())
            return false;
        juce::FileOutputStream out(target);
        if (out.failedToOpen())
            return false;

        juce::int64 entryBytes = 0;
        for (;;)
        {
            const int read = in->read(buffer, bufferBytes);
            if (read <= 0)
                break;
            entryBytes += read;
            totalBytes += read;
            if (entryBytes > maximumEntryBytes || totalBytes > maximumArchiveBytes || ! out.write(buffer, static_cast<size_t>(read)))
                return false;
        }
        out.flush();
        ++filesWritten;
        // A damaged entry ends early and a lying one runs on: either way not what was packed.
        return out.getStatus().wasOk() && entryBytes == entry.uncompressedSize;
    }

    static constexpr int bufferBytes = 16384;
    juce::HeapBlock<char> buffer { bufferBytes };
    juce::ZipFile& archive;
    const juce::File root;
    juce::int64 totalBytes = 0;
};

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
} // namespace

bool PresetManager::importExpansionPack(const juce::File& archive)
{
    if (! PresetFiles::isRegularFile(archive) || ! archive.hasFileExtension(".zip;.varnpack"))
        return false;
    // "..zip" has the stem "." and "...zip" the stem "..": they would name the expansions folder
    // or the presets folder itself.
    const auto packFolderName = PresetFiles::legalFolderName(archive.getFileNameWithoutExtension());
    if (packFolderName.isEmpty())
        return false;

    // A file that is not a zip archive reads as one without entries.
    juce::ZipFile zip(archive);
    if (zip.getNumEntries() == 0 || zip.getNumEntries() > maximumArchiveEntries)
        return false;

    const StagingFolder staging(".pack-import-");
    if (! staging.folder.createDirectory())
        return false;
    ArchiveExtraction extraction(zip, staging.folder);
    if (! extraction.run() || extraction.filesWritten == 0
        || ! moveIntoPlace(staging.folder, getExpansionsFolder().getChildFile(packFolderName)))
        return false;

    notify([](Listener& listener) { listener.onPresetListChanged(); });
    return true;
}
} // namespace Kordo::AI
