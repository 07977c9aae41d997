#include "PresetTestRig.h"
#include "RawZipKit.h"

#include <map>
#include <vector>

namespace varn::test
{
namespace
{
using Kordo::AI::PresetManager;

juce::File home() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }
juce::File incoming() { return home().getChildFile("Incoming"); }

juce::File writeArchive(const juce::String& fileName, const juce::MemoryBlock& bytes)
{
    const auto file = incoming().getChildFile(fileName);
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.getData(), bytes.getSize());
    return file;
}

/** A real archive as the framework writes it, entries deflated. */
juce::File builtArchive(const juce::String& fileName, const std::vector<std::pair<juce::String, juce::String>>& entries)
{
    juce::ZipFile::Builder builder;
    for (const auto& [path, text] : entries)
        builder.addEntry(new juce::MemoryInputStream(bytesOf(text), true), 9, path, juce::Time::getCurrentTime());
    juce::MemoryOutputStream out;
    builder.writeToStream(out, nullptr);
    return writeArchive(fileName, out.getMemoryBlock());
}

/** Every file and folder below HOME with its size and time, leaving out one folder. */
std::map<juce::String, juce::String> homeListing(const juce::File& except = {})
{
    std::map<juce::String, juce::String> listing;
    for (const auto& file : home().findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        if (except == juce::File() || (file != except && ! file.isAChildOf(except)))
            listing[file.getRelativePathFrom(home())] = file.isDirectory() ? juce::String("folder")
                                                                           : juce::String(file.getSize()) + " bytes, "
                                                                                 + juce::String(file.getLastModificationTime().toMilliseconds());
    return listing;
}

juce::StringArray filesIn(const juce::File& folder)
{
    juce::StringArray paths;
    for (const auto& file : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        paths.add(file.getRelativePathFrom(folder).replaceCharacter('\\', '/') + (file.isSymbolicLink() ? " (link)" : ""));
    paths.sort(false);
    return paths;
}

class ExpansionPackTest : public PresetTest
{
protected:
    static juce::File expansions() { return PresetManager::getExpansionsFolder(); }
    void TearDown() override
    {
        PresetTest::TearDown();
        incoming().deleteRecursively();
    }
};

TEST_F(ExpansionPackTest, ImportReplacesAnEarlierPackOfTheSameNameAndTakesOnlyZipArchives)
{
    const auto first = builtArchive("Riffs.varnpack", { { "expansion.json", R"({ "name": "Riffs", "categories": [ "Heavy" ] })" },
                                                        { "Presets/Heavy/Chug.json", R"({ "preampGain": 0.9 })" },
                                                        { "Presets/Heavy/readme.txt", "not a preset" } });
    ASSERT_TRUE(presets.importExpansionPack(first));
    EXPECT_EQ(filesIn(expansions().getChildFile("Riffs")),
              juce::StringArray({ "Presets", "Presets/Heavy", "Presets/Heavy/Chug.json", "expansion.json" }));
    EXPECT_EQ(heard.listChanged, 1);

    // An archive that lacks files the installed pack holds replaces it only when asked to.
    builtArchive("Riffs.varnpack", { { "Presets/Lead/Solo.json", R"({ "preampGain": 0.7 })" } });
    EXPECT_FALSE(presets.importExpansionPack(first));
    EXPECT_EQ(presets.getPackChangesLeftAlone().files, 2);
    ASSERT_TRUE(presets.importExpansionPack(first, true));
    EXPECT_EQ(filesIn(expansions().getChildFile("Riffs")), juce::StringArray({ "Presets", "Presets/Lead", "Presets/Lead/Solo.json" }))
        << "the second archive's content only";
    const auto listed = presets.refreshPresetList();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].name, "Solo");
    EXPECT_EQ(listed[0].category, "Lead");
    EXPECT_EQ(listed[0].expansionPack, "Riffs");

    // The extension is compared ignoring case; anything else is not an archive of ours.
    first.copyFileTo(incoming().getChildFile("Loud.ZIP"));
    EXPECT_TRUE(presets.importExpansionPack(incoming().getChildFile("Loud.ZIP")));
    first.copyFileTo(incoming().getChildFile("Pack.json"));
    EXPECT_FALSE(presets.importExpansionPack(incoming().getChildFile("Pack.json")));
    EXPECT_FALSE(presets.importExpansionPack(incoming().getChildFile("Missing.varnpack")));
    EXPECT_FALSE(presets.importExpansionPack(incoming()));
    EXPECT_FALSE(expansions().getChildFile("Pack").exists());
    EXPECT_EQ(heard.listChanged, 3);

    // Nothing is left beside the library: no staging or set-aside folder.
    for (const auto& child : PresetManager::getPresetsFolder().getParentDirectory().findChildFiles(juce::File::findDirectories, false))
        EXPECT_EQ(child.getFileName(), "Presets");
}

TEST_F(ExpansionPackTest, HostileArchivesChangeNothingOutsideTheirOwnPack)
{
    const auto preset = bytesOf(R"({ "preampGain": 0.5 })");
    // The pack these archives would replace: a refused one must leave it as it was.
    ASSERT_TRUE(presets.importExpansionPack(writeArchive("Keep.varnpack", rawZip({ { "Presets/Kept.json", preset } }))));

    std::vector<RawEntry> many;
    for (int i = 0; i < 10000; ++i)
        many.push_back({ "Presets/P" + juce::String(i) + ".json", preset });
    std::vector<RawEntry> overall; // 65 entries of 1 MiB each: every one allowed, together too much
    for (int i = 0; i < 65; ++i)
        overall.push_back({ "Presets/Z" + juce::String(i) + ".json", zeros(1024 * 1024), 0x8, true });
    juce::MemoryBlock noise(4096);
    juce::Random random(50);
    random.fillBitsRandomly(noise.getData(), noise.getSize());

    const struct
    {
        const char* description;
        const char* fileName;
        std::vector<RawEntry> entries; // empty: the noise
        bool installs;
        juce::StringArray installed;
        const char* reason; // what the refusal says (getLastError), for the browser's status line
        int links = 0;      // entries that were links, left out and counted
    } cases[] = {
        { "stem \".\" would name the expansions folder", "..zip", { { "Presets/P.json", preset } }, false, {}, "no name a pack folder can take" },
        { "stem \"..\" would name the presets folder", "...zip", { { "Presets/P.json", preset } }, false, {}, "no name a pack folder can take" },
        { "an entry climbing out", "Keep.varnpack", { { "Presets/A.json", preset }, { "../x.json", preset } }, false, {}, "an entry reaches outside the pack (../x.json)" },
        { "an absolute entry", "Keep.varnpack", { { home().getChildFile("escaped.json").getFullPathName(), preset } }, false, {}, "reaches outside the pack" },
        { "an entry from the home folder", "Keep.varnpack", { { "~/tilde.json", preset } }, false, {}, "reaches outside the pack (~/tilde.json)" },
        { "a file larger than it says", "Keep.varnpack", { { "Presets/Big.json", zeros(2 * 1024 * 1024), 0x8, true, 100 } }, false, {}, "Presets/Big.json is larger than 1 MB" },
        { "a stored entry longer than it says", "Keep.varnpack", { { "Presets/Odd.json", preset, 0x8, false, 3 } }, false, {}, "Presets/Odd.json is damaged" },
        { "64 MiB in all passed", "Keep.varnpack", overall, false, {}, "more than 64 MB" },
        { "10,000 entries", "Keep.varnpack", many, false, {}, "holds 10000 entries, more than the 4096 a pack may have" },
        { "random bytes", "Keep.varnpack", {}, false, {}, "Keep.varnpack is not a zip archive" },
        { "no preset in it", "Empty.zip", { { "readme.txt", preset } }, false, {}, "Empty.zip holds no preset (.json) files" },
        { "not an archive's name", "Notes.json", { { "Presets/P.json", preset } }, false, {}, "Notes.json is not a .varnpack or .zip archive" },
        { "only a link and a pipe besides a preset", "Linked.varnpack",
          { { "Presets/link.json", bytesOf("/etc/passwd"), 0xA }, { "Presets/Real.json", preset },
            { "Presets/pipe.json", preset, 0x1 }, { "Presets/", {}, 0x4 } },
          true, { "Presets", "Presets/Real.json" }, "", 1 },
        { "only links", "Links.varnpack", { { "Presets/a.json", bytesOf("/etc/passwd"), 0xA }, { "Presets/b.json", bytesOf("/"), 0xA } },
          false, {}, "Links.varnpack holds no preset (.json) files (2 links in the archive left out)", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.description);
        const auto archive = writeArchive(c.fileName, c.entries.empty() ? noise : rawZip(c.entries));
        const auto packFolder = expansions().getChildFile(archive.getFileNameWithoutExtension());
        const auto before = homeListing(c.installs ? packFolder : juce::File());

        EXPECT_EQ(presets.importExpansionPack(archive), c.installs);
        EXPECT_TRUE(presets.getLastError().contains(c.reason)) << presets.getLastError();
        EXPECT_EQ(presets.getLastImportLinksLeftOut(), c.links);
        EXPECT_EQ(presets.getLastError().isEmpty(), c.installs);
        EXPECT_EQ(homeListing(c.installs ? packFolder : juce::File()), before);
        if (c.installs)
        {
            EXPECT_EQ(filesIn(packFolder), c.installed);
        }
        archive.deleteFile();
    }
    EXPECT_EQ(filesIn(expansions().getChildFile("Keep")), juce::StringArray({ "Presets", "Presets/Kept.json" }));
}

/** Every file below a folder with its bytes. */
std::map<juce::String, juce::MemoryBlock> contentsOf(const juce::File& folder)
{
    std::map<juce::String, juce::MemoryBlock> contents;
    for (const auto& file : folder.findChildFiles(juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no))
        file.loadFileAsData(contents[file.getRelativePathFrom(folder).replaceCharacter('\\', '/')]);
    return contents;
}

// The same pack imported again over what the player did to it: a file the archive lacks, or one
// whose content differs from the archive's entry of that path, is theirs. The import then installs
// nothing, names the pack and counts those files, until asked to replace them; replaced, the pack
// is the archive's content alone. A pack as the archive left it, or one the player only took
// presets from, is replaced unasked.
TEST_F(ExpansionPackTest, AReimportLeavesThePlayersChangesAloneUntilAskedToReplaceThem)
{
    const std::vector<std::pair<juce::String, juce::String>> entries {
        { "expansion.json", R"({ "name": "Friends" })" },
        { "Presets/Heavy/Riff.json", R"({ "preampGain": 0.5 })" },
        { "Presets/Heavy/Chug.json", R"({ "preampGain": 0.6 })" },
    };
    const auto archive = builtArchive("Friends.varnpack", entries);
    std::map<juce::String, juce::MemoryBlock> archived;
    for (const auto& [path, text] : entries)
        archived[path] = bytesOf(text);
    const auto pack = expansions().getChildFile("Friends");
    const auto inPack = [](const char* name) { return Kordo::AI::PresetIdentity { name, "Heavy", "Friends" }; };

    const struct
    {
        const char* what;
        std::function<void()> change;
        int theirs;
    } cases[] = {
        { "as the archive left it", [] {}, 0 },
        { "a preset deleted", [&] { ASSERT_TRUE(pack.getChildFile("Presets/Heavy/Chug.json").deleteFile()); }, 0 },
        { "a preset renamed", [&] { ASSERT_TRUE(presets.renamePreset(inPack("Riff"), "Riff Mine")); }, 1 },
        { "a preset rated", [&] { ASSERT_TRUE(presets.setPresetRating(inPack("Chug"), 3)); }, 1 },
        { "a preset added and one edited by hand",
          [&] {
              pack.getChildFile("Presets/Heavy/Mine.json").replaceWithText(R"({ "preampGain": 0.1 })");
              pack.getChildFile("Presets/Heavy/Riff.json").replaceWithText(R"({ "preampGain": 0.9 })");
          },
          2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        pack.deleteRecursively();
        ASSERT_TRUE(presets.importExpansionPack(archive)) << presets.getLastError();
        ASSERT_NO_FATAL_FAILURE(c.change());
        const auto before = contentsOf(pack);
        heard.reset();

        EXPECT_EQ(presets.importExpansionPack(archive), c.theirs == 0);
        EXPECT_EQ(presets.getPackChangesLeftAlone().files, c.theirs);
        if (c.theirs > 0)
        {
            EXPECT_EQ(presets.getPackChangesLeftAlone().packName, "Friends");
            EXPECT_EQ(presets.getLastError(), "'Friends' holds " + juce::String(c.theirs) + (c.theirs == 1 ? " file" : " files")
                                                  + " changed or added since it was installed");
            EXPECT_TRUE(contentsOf(pack) == before) << "nothing changed";
            EXPECT_EQ(heard.listChanged, 0);
            ASSERT_TRUE(presets.importExpansionPack(archive, true)) << presets.getLastError();
            EXPECT_EQ(presets.getPackChangesLeftAlone().files, 0);
        }
        EXPECT_TRUE(contentsOf(pack) == archived) << "the archive's content alone";
        EXPECT_EQ(heard.listChanged, 1);
    }
}

// A file far larger than any pack is refused before it is opened: a 2 GB file that is no archive
// kept the app busy for seconds reading it. The size alone refuses nothing a pack may be.
TEST_F(ExpansionPackTest, AFileLargerThanAnyPackIsRefusedBeforeItIsRead)
{
    constexpr juce::int64 largestPack = (64 + 16) * 1024 * 1024; // the presets' 64 MiB and room for headers
    const auto sparse = [](const juce::String& name, juce::int64 size) {
        const auto file = incoming().getChildFile(name);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out(file);
        out.setPosition(size - 1);
        out.writeByte(0);
        return file;
    };
    const struct
    {
        const char* fileName;
        juce::int64 size;
        const char* reason;
    } cases[] {
        { "Huge.varnpack", juce::int64(2) * 1024 * 1024 * 1024, "Huge.varnpack is 2.0 GB, larger than any pack can be (80.0 MB at most)" },
        { "JustOver.zip", largestPack + 1, "JustOver.zip is 80.0 MB, larger than any pack can be" },
        { "AtTheLimit.zip", largestPack, "AtTheLimit.zip is not a zip archive" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fileName);
        const auto file = sparse(c.fileName, c.size);
        ASSERT_EQ(file.getSize(), c.size);
        const auto before = homeListing();
        EXPECT_FALSE(presets.importExpansionPack(file));
        EXPECT_TRUE(presets.getLastError().startsWith(c.reason)) << presets.getLastError();
        EXPECT_EQ(homeListing(), before);
        file.deleteFile();
    }
    EXPECT_EQ(heard.listChanged, 0);
}

/** What this thread has read through the system's read calls: bytes and calls (the kernel's own
    count, -1 where it keeps none). Reading the count itself costs a few calls and a few hundred
    bytes. */
struct ThreadReads
{
    juce::int64 bytes = -1, calls = -1;

    static ThreadReads now()
    {
        ThreadReads reads;
        for (const auto& line : juce::StringArray::fromLines(juce::File("/proc/thread-self/io").loadFileAsString()))
        {
            if (line.startsWith("rchar:"))
                reads.bytes = line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
            if (line.startsWith("syscr:"))
                reads.calls = line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
        }
        return reads;
    }
};

// A file that is no zip archive is told by one look at its end (the longest comment a zip may
// carry and its end record): 79 MB of noise once took the archive reader 50 000 reads, 22 bytes
// back at a time. An end record whose directory is not where it says is refused alike; archives
// with a comment, or bytes after their end record, still install.
TEST_F(ExpansionPackTest, ANonArchiveIsRefusedAfterOneLookAtItsEnd)
{
    const auto noise = [](size_t bytes, int seed) {
        juce::MemoryBlock block(bytes);
        juce::Random random(seed);
        random.fillBitsRandomly(block.getData(), block.getSize());
        return block;
    };
    const auto preset = bytesOf(R"({ "preampGain": 0.5 })");
    const auto endRecord = [](juce::uint32 directoryOffset, juce::uint32 directorySize) {
        juce::MemoryOutputStream out;
        out.writeInt(0x06054b50);
        out.writeShort(0);
        out.writeShort(0);
        out.writeShort(1);
        out.writeShort(1);
        out.writeInt(static_cast<int>(directorySize));
        out.writeInt(static_cast<int>(directoryOffset));
        out.writeShort(0);
        return out.getMemoryBlock();
    };
    const auto joined = [](std::initializer_list<juce::MemoryBlock> parts) {
        juce::MemoryBlock all;
        for (const auto& part : parts)
            all.append(part.getData(), part.getSize());
        return all;
    };
    auto commented = rawZip({ { "Presets/Noted.json", preset } });
    const auto comment = juce::String::repeatedString("pack notes ", 5400); // 59 400 bytes, under the 64 KiB a zip allows
    commented.copyFrom("\x08\xe8", static_cast<int>(commented.getSize()) - 2, 2); // its length, 59 400, little-endian
    commented.append(comment.toRawUTF8(), comment.getNumBytesAsUTF8());

    constexpr size_t megabyte = 1000 * 1000;
    const struct
    {
        const char* fileName;
        juce::MemoryBlock bytes;
        const char* reason; // empty: installs
    } cases[] {
        { "Noise.varnpack", noise(79 * megabyte, 7), "Noise.varnpack is not a zip archive" },
        { "Short.zip", noise(21, 8), "Short.zip is not a zip archive" },
        { "FakeEnd.zip", joined({ noise(5 * megabyte, 9), endRecord(1000, 46) }), "FakeEnd.zip is not a zip archive" },
        { "PastItsEnd.zip", joined({ noise(4096, 10), endRecord(4000, 1000) }), "PastItsEnd.zip is not a zip archive" },
        { "Commented.varnpack", commented, "" },
        { "Trailing.varnpack", joined({ rawZip({ { "Presets/Tail.json", preset } }), noise(3000, 11) }), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.fileName);
        const auto archive = writeArchive(c.fileName, c.bytes);
        const bool installs = juce::String(c.reason).isEmpty();
        const auto before = homeListing(installs ? expansions() : juce::File());
        const auto readsBefore = ThreadReads::now();
        EXPECT_EQ(presets.importExpansionPack(archive), installs) << presets.getLastError();
        const auto readsAfter = ThreadReads::now();
        EXPECT_EQ(presets.getLastError(), juce::String(c.reason));
        EXPECT_EQ(homeListing(installs ? expansions() : juce::File()), before);
        if (! installs && readsBefore.calls >= 0)
        {
            // One look at the end (at most 64 KiB + 22 bytes), and the few reads of the count itself.
            EXPECT_LE(readsAfter.calls - readsBefore.calls, 8);
            EXPECT_LE(readsAfter.bytes - readsBefore.bytes, 65557 + 16384);
        }
        archive.deleteFile();
    }
    EXPECT_EQ(filesIn(expansions().getChildFile("Commented")), juce::StringArray({ "Presets", "Presets/Noted.json" }));
    EXPECT_EQ(filesIn(expansions().getChildFile("Trailing")), juce::StringArray({ "Presets", "Presets/Tail.json" }));
}

juce::MemoryBlock entryBytes(juce::ZipFile& zip, const juce::String& path)
{
    juce::MemoryBlock bytes;
    if (const std::unique_ptr<juce::InputStream> in { zip.createStreamForEntry(zip.getIndexOfFileName(path)) })
        in->readIntoMemoryBlock(bytes);
    return bytes;
}

TEST_F(ExpansionPackTest, ExportedPresetsNameTheirPackAndComeBackInTheirCategories)
{
    // Odd spacing and line ends on purpose: a file naming the pack already travels as it is, byte
    // for byte; the other gains the pack's name and nothing else.
    const auto heavy = writePreset("Heavy", "Chug Riff",
                                   "{\"preampGain\": 0.91,\n  \"clipStages\": 6, \"_metadata_expansionPack\": \"My Pack\" }");
    const auto user = writePreset("User", "My Tone", "{ \"preampGain\": 0.3 }\r\n");
    const auto target = incoming().getChildFile("My Pack.varnpack");
    writeArchive(target.getFileName(), bytesOf("an earlier export"));
    heard.reset();

    ASSERT_TRUE(presets.exportExpansionPack("My Pack", "Ann", { "chug riff", "Nowhere", "My Tone", "Chug Riff" }, target));
    EXPECT_EQ(heard.listChanged, 0) << "the library is unchanged";
    EXPECT_EQ(filesIn(incoming()), juce::StringArray({ "My Pack.varnpack" })) << "no temporary file left beside it";

    juce::ZipFile zip(target);
    juce::StringArray entries;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        entries.add(zip.getEntry(i)->filename);
    EXPECT_EQ(entries, juce::StringArray({ "expansion.json", "Presets/Heavy/Chug Riff.json", "Presets/User/My Tone.json" }));
    juce::MemoryBlock original;
    heavy.loadFileAsData(original);
    EXPECT_EQ(entryBytes(zip, "Presets/Heavy/Chug Riff.json"), original);
    const auto tone = juce::JSON::parse(entryBytes(zip, "Presets/User/My Tone.json").toString());
    EXPECT_EQ(keysOf(tone), juce::StringArray({ "preampGain", "_metadata_expansionPack" }));
    EXPECT_EQ(static_cast<double>(tone["preampGain"]), 0.3);
    EXPECT_EQ(tone["_metadata_expansionPack"].toString(), "My Pack");
    EXPECT_TRUE(presets.getLastExportLeftOut().isEmpty()) << "a preset asked for twice is one file, not a clash";

    const auto manifestText = entryBytes(zip, "expansion.json").toString();
    EXPECT_TRUE(manifestText.contains("\r\n") && ! manifestText.replace("\r\n", "").containsChar('\n'));
    const auto manifest = juce::JSON::parse(manifestText);
    EXPECT_EQ(keysOf(manifest), juce::StringArray({ "id", "name", "author", "version", "description", "categories" }));
    EXPECT_EQ(manifest["id"].toString(), "EXP_MY PACK");
    EXPECT_EQ(manifest["name"].toString(), "My Pack");
    EXPECT_EQ(manifest["author"].toString(), "Ann");
    EXPECT_EQ(manifest["version"].toString(), "1.0.0");
    EXPECT_EQ(manifest["description"].toString(), "Custom Expansion Pack exported from Varn Amp RigVault.");
    EXPECT_EQ(juce::JSON::toString(manifest["categories"], true), R"(["Heavy", "User"])");

    // Imported elsewhere (here: after the library lost them) they read as before.
    heavy.deleteFile();
    user.deleteFile();
    ASSERT_TRUE(presets.importExpansionPack(target));
    juce::StringArray listed;
    for (const auto& info : presets.refreshPresetList())
        listed.add(info.expansionPack + ": " + info.category + "/" + info.name);
    EXPECT_EQ(listed, juce::StringArray({ "My Pack: Heavy/Chug Riff", "My Pack: User/My Tone" }));

    EXPECT_FALSE(presets.exportExpansionPack("My Pack", "Ann", { "My Tone" }, incoming().getChildFile("No Folder/x.varnpack")));
    EXPECT_FALSE(presets.exportExpansionPack("My Pack", "Ann", { "My Tone" }, incoming()));
    EXPECT_EQ(filesIn(incoming()), juce::StringArray({ "My Pack.varnpack" }));
}

TEST_F(ExpansionPackTest, RemovalTakesOnlyThePacksNamedAsAsked)
{
    const auto pack = [](const juce::String& folderName, const juce::String& manifest = {}) {
        const auto folder = expansions().getChildFile(folderName);
        folder.getChildFile("Presets").createDirectory();
        if (manifest.isNotEmpty())
            folder.getChildFile("expansion.json").replaceWithText(manifest);
        return folder;
    };
    for (const auto* name : { "My Pack", "my-pack", "My_Pack", "My Pack (2)", "My Pack Deluxe", "Pack", "Exp Sounds" })
        pack(name);
    pack("Renamed", R"({ "name": "My Pack" })");
    pack("Foreign", R"({ "id": "EXP_MY-PACK", "name": "Foreign" })");
    // Folders called "expansions" elsewhere are not the library's: one in the working folder stays.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    home().getChildFile("expansions").getChildFile("My Pack").createDirectory();
    home().setAsCurrentWorkingDirectory();

    heard.reset();
    EXPECT_FALSE(presets.removeExpansionPack(""));
    EXPECT_FALSE(presets.removeExpansionPack("Nothing Like It"));
    EXPECT_EQ(heard.listChanged, 0);
    EXPECT_TRUE(presets.removeExpansionPack("EXP_MY_PACK"));
    EXPECT_EQ(heard.listChanged, 1);
    workingFolder.setAsCurrentWorkingDirectory();

    juce::StringArray left;
    for (const auto& folder : expansions().findChildFiles(juce::File::findDirectories, false))
        left.add(folder.getFileName());
    left.sort(true);
    EXPECT_EQ(left, juce::StringArray({ "Exp Sounds", "My Pack Deluxe", "Pack" }));
    EXPECT_TRUE(home().getChildFile("expansions").getChildFile("My Pack").isDirectory());
    home().getChildFile("expansions").deleteRecursively();

    // A pack whose own name starts like an id is found by that name.
    EXPECT_TRUE(presets.removeExpansionPack("Exp Sounds"));
    EXPECT_TRUE(expansions().getChildFile("Pack").isDirectory());
}
TEST_F(ExpansionPackTest, MetadataEditsMoveThePresetWithItsTagsFavouriteAndRating)
{
    writePreset("User", "Riff", R"({ "preampGain": 0.8 })");
    presets.setPresetFavorite("Riff", "User", true);
    heard.reset();

    auto info = presets.buildPresetInfo("Riff", "User");
    info.name = "Big Riff";
    info.category = " Lead ";
    info.expansionPack = "None";
    info.tags = { "Loud", "Tight" };
    info.rating = 4;
    presets.savePresetWithMetadata("Riff", "User", info);

    const auto moved = presetFile("Lead", "Big Riff");
    ASSERT_TRUE(moved.existsAsFile());
    EXPECT_FALSE(presetFile("User", "Riff").exists());
    EXPECT_EQ(keysOf(parse(moved)),
              juce::StringArray({ "preampGain", "_metadata_favorite", "_metadata_name", "_metadata_category", "_metadata_subCategory",
                                  "_metadata_author", "_metadata_description", "_metadata_rating", "_metadata_expansionPack",
                                  "_metadata_tags" }));
    auto read = presets.buildPresetInfo("Big Riff", "Lead");
    EXPECT_EQ(read.tags, juce::StringArray({ "Loud", "Tight" }));
    EXPECT_TRUE(read.isFavorite);
    EXPECT_EQ(read.rating, 4);
    EXPECT_EQ(read.expansionPack, "") << "\"None\" is no pack";
    EXPECT_FALSE(read.isFactory) << "the player's preset stays theirs in a factory category";
    EXPECT_FALSE(presets.getUserMetadata("user/riff").isFavorite) << "the old key went with the old name";
    EXPECT_EQ(presets.getUserMetadata("lead/big riff").rating, 4);
    EXPECT_EQ(heard.listChanged, 1);

    // A pack that is not installed is made, with the author defaulted.
    info.category = "Heavy";
    info.expansionPack = "Road Pack";
    info.author = "";
    presets.savePresetWithMetadata("Big Riff", "Lead", info);
    const auto packFolder = expansions().getChildFile("Road Pack");
    EXPECT_FALSE(moved.exists());
    EXPECT_EQ(filesIn(packFolder), juce::StringArray({ "Presets", "Presets/Heavy", "Presets/Heavy/Big Riff.json", "expansion.json" }));
    const auto manifest = parse(packFolder.getChildFile("expansion.json"));
    EXPECT_EQ(juce::JSON::toString(manifest, true),
              R"({"id": "EXP_ROAD PACK", "name": "Road Pack", "author": "Varn Rivivur", "version": "1.0.0", "description": "Custom Expansion Pack"})");
    read = presets.refreshPresetList().getFirst();
    EXPECT_EQ(read.expansionPack + ": " + read.category + "/" + read.name, "Road Pack: Heavy/Big Riff");
    EXPECT_TRUE(read.isFavorite);
    EXPECT_EQ(read.rating, 4);
    EXPECT_TRUE(presets.getUserMetadata("road pack::heavy/big riff").isFavorite);

    // Back out of the pack; the pack (now empty) stays, as removal is the user's own step.
    info.expansionPack = "";
    presets.savePresetWithMetadata("Big Riff", "Heavy", info);
    EXPECT_TRUE(presetFile("Heavy", "Big Riff").existsAsFile());
    EXPECT_FALSE(packFolder.getChildFile("Presets/Heavy/Big Riff.json").exists());
}

TEST_F(ExpansionPackTest, MetadataEditsNeverReplaceAnotherFileNorTouchFactoryPresets)
{
    const auto other = writePreset("User", "Other", R"({ "preampGain": 0.1 })");
    const auto taken = writePreset("User", "Taken", R"({ "preampGain": 0.2 })");
    const auto factory = writePreset("Clean", "Default Clean", R"({ "preampGain": 0.3 })");
    // A folder holding another pack under the name asked for keeps it.
    const auto busy = expansions().getChildFile("Busy");
    busy.createDirectory();
    busy.getChildFile("expansion.json").replaceWithText(R"({ "id": "EXP_ELSEWHERE", "name": "Elsewhere" })");
    const auto before = homeListing();
    heard.reset();

    // Each refusal says why.
    auto info = presets.buildPresetInfo("Other", "User");
    info.name = "Taken";
    EXPECT_FALSE(presets.savePresetWithMetadata("Other", "User", info));
    EXPECT_TRUE(presets.getLastError().contains("Taken"));
    presetsFolder().getChildFile("Blocked").replaceWithText("a file where the category folder would go");
    info = presets.buildPresetInfo("Other", "User");
    info.category = "Blocked";
    EXPECT_FALSE(presets.savePresetWithMetadata("Other", "User", info));
    EXPECT_TRUE(presets.getLastError().startsWith("Could not write the preset file ")) << presets.getLastError();
    presetsFolder().getChildFile("Blocked").deleteFile();
    info = presets.buildPresetInfo("Default Clean", "Clean");
    info.rating = 5;
    EXPECT_FALSE(presets.savePresetWithMetadata("Default Clean", "Clean", info));
    EXPECT_TRUE(presets.getLastError().startsWith("Factory presets keep their metadata"));
    EXPECT_FALSE(presets.savePresetWithMetadata("Missing", "User", info));
    EXPECT_TRUE(presets.getLastError().contains("Missing"));
    EXPECT_EQ(homeListing(), before);
    EXPECT_EQ(heard.listChanged, 0);

    info = presets.buildPresetInfo("Other", "User");
    info.expansionPack = "Busy";
    EXPECT_TRUE(presets.savePresetWithMetadata("Other", "User", info));
    EXPECT_TRUE(expansions().getChildFile("Busy (2)/Presets/User/Other.json").existsAsFile());
    EXPECT_EQ(parse(busy.getChildFile("expansion.json"))["name"].toString(), "Elsewhere");
    EXPECT_EQ(parse(taken)["preampGain"].toString(), "0.2");
    EXPECT_EQ(parse(factory)["preampGain"].toString(), "0.3");
    EXPECT_FALSE(other.exists());
}

/** The pack folders installed, by name, sorted. */
juce::String packFolders()
{
    juce::StringArray names;
    for (const auto& folder : PresetManager::getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
        names.add(folder.getFileName());
    names.sort(true);
    return names.joinIntoString(", ");
}

// A pack is one pack by its manifest's name, ignoring case, as the library lists it. The same
// archive imported under another file name goes into the pack's own folder again (asking first, as
// any import over the player's changes does), never beside it; a pack an earlier version installed
// twice that way is one again after the next import. An archive of another pack that carries an
// installed pack's name, or its id (the library would list the two as one), is refused with its
// reason and changes nothing; a new pack whose archive shares its file name with an installed
// pack's folder is installed beside that pack, not over it.
TEST_F(ExpansionPackTest, APackIsOnePackByItsName)
{
    const std::vector<std::pair<juce::String, juce::String>> tonePack {
        { "expansion.json", R"({ "id": "EXP_TONE_PACK", "name": "Tone Pack", "author": "Ann" })" },
        { "Presets/Heavy/Chug.json", R"({ "preampGain": 0.9 })" },
        { "Presets/Clean/Glass.json", R"({ "preampGain": 0.2 })" },
    };
    const auto first = builtArchive("TonePack.varnpack", tonePack);
    const auto listed = [this] {
        juce::StringArray names;
        for (const auto& info : presets.refreshPresetList())
            names.add(info.expansionPack + ": " + info.category + "/" + info.name);
        names.sort(true);
        return names.joinIntoString(", ");
    };
    ASSERT_TRUE(presets.importExpansionPack(first)) << presets.getLastError();
    const auto installed = contentsOf(expansions().getChildFile("TonePack"));

    for (const auto* fileName : { "TonePack_v2.varnpack", "tone pack.ZIP" })
    {
        SCOPED_TRACE(fileName);
        const auto again = incoming().getChildFile(fileName);
        ASSERT_TRUE(first.copyFileTo(again));
        heard.reset();
        ASSERT_TRUE(presets.importExpansionPack(again)) << presets.getLastError();
        EXPECT_EQ(presets.getLastImportedPackName(), "Tone Pack");
        EXPECT_EQ(packFolders(), "TonePack");
        EXPECT_TRUE(contentsOf(expansions().getChildFile("TonePack")) == installed);
        EXPECT_EQ(listed(), "Tone Pack: Clean/Glass, Tone Pack: Heavy/Chug");
        EXPECT_EQ(heard.listChanged, 1);
    }

    // Imported again under another file name over the player's own change: asked, as always.
    ASSERT_TRUE(presets.renamePreset({ "Chug", "Heavy", "Tone Pack" }, "Chug Mine")) << presets.getLastError();
    const auto third = incoming().getChildFile("Tone Pack (1).varnpack");
    ASSERT_TRUE(first.copyFileTo(third));
    EXPECT_FALSE(presets.importExpansionPack(third));
    EXPECT_EQ(presets.getPackChangesLeftAlone().packName, "Tone Pack");
    EXPECT_EQ(presets.getPackChangesLeftAlone().files, 1);
    EXPECT_EQ(packFolders(), "TonePack");
    ASSERT_TRUE(presets.importExpansionPack(third, true)) << presets.getLastError();
    EXPECT_EQ(packFolders(), "TonePack");
    EXPECT_EQ(listed(), "Tone Pack: Clean/Glass, Tone Pack: Heavy/Chug");

    // Another pack under that name (in other capitals), or under its id: refused, whatever is asked.
    const struct
    {
        const char *fileName, *manifest, *reason;
    } others[] = {
        { "Tone Pack.varnpack", R"({ "id": "EXP_BOBS_TONES", "name": "TONE PACK", "author": "Bob" })",
          "Tone Pack.varnpack is another pack than the installed 'Tone Pack' (id EXP_BOBS_TONES, not EXP_TONE_PACK): "
          "remove that one first" },
        { "Bobs Tones.varnpack", R"({ "id": "exp_tone_pack", "name": "Bob's Tones", "author": "Bob" })",
          "Bobs Tones.varnpack is another pack than the installed 'Tone Pack', with its id exp_tone_pack: remove that one first" },
        { "Tone Pack v3.varnpack", R"({ "name": "tone pack", "author": "Bob" })",
          "Tone Pack v3.varnpack is another pack than the installed 'Tone Pack' (author Bob, not Ann): remove that one first" },
    };
    for (const auto& other : others)
    {
        SCOPED_TRACE(other.fileName);
        const auto archive = builtArchive(other.fileName, { { "expansion.json", other.manifest },
                                                            { "Presets/Lead/Solo.json", R"({ "preampGain": 0.7 })" } });
        const auto before = homeListing();
        heard.reset();
        for (const bool replace : { false, true })
        {
            EXPECT_FALSE(presets.importExpansionPack(archive, replace));
            EXPECT_EQ(presets.getLastError(), juce::String(other.reason));
            EXPECT_EQ(presets.getPackChangesLeftAlone().files, 0) << "nothing to ask: it is refused";
        }
        EXPECT_EQ(homeListing(), before);
        EXPECT_EQ(heard.listChanged, 0);
        archive.deleteFile();
    }

    // The pack's id, where both declare one, is the pack: an export of it names its author anew. Its
    // manifest differs from the installed one's, so the import asks, as over any change.
    auto exported = tonePack;
    exported[0].second = R"({ "id": "EXP_TONE_PACK", "name": "Tone Pack", "author": "Varn Creator" })";
    const auto export_ = builtArchive("Tone Pack Export.varnpack", exported);
    EXPECT_FALSE(presets.importExpansionPack(export_));
    EXPECT_EQ(presets.getPackChangesLeftAlone().files, 1) << presets.getLastError();
    ASSERT_TRUE(presets.importExpansionPack(export_, true)) << presets.getLastError();
    EXPECT_EQ(packFolders(), "TonePack");
    EXPECT_EQ(listed(), "Tone Pack: Clean/Glass, Tone Pack: Heavy/Chug");
    ASSERT_TRUE(presets.importExpansionPack(first, true)) << presets.getLastError();

    // A new pack whose archive bears the file name of the installed pack's folder goes beside it.
    const auto riffs = builtArchive("TonePack.varnpack", { { "expansion.json", R"({ "name": "Riffs" })" },
                                                           { "Presets/Heavy/Riff.json", R"({ "preampGain": 0.8 })" } });
    ASSERT_TRUE(presets.importExpansionPack(riffs)) << presets.getLastError();
    EXPECT_EQ(presets.getLastImportedPackName(), "Riffs");
    EXPECT_EQ(packFolders(), "TonePack, TonePack (2)");
    EXPECT_EQ(listed(), "Riffs: Heavy/Riff, Tone Pack: Clean/Glass, Tone Pack: Heavy/Chug");

    // The pack installed twice, as an earlier version did under two file names: one again.
    ASSERT_TRUE(expansions().getChildFile("TonePack").copyDirectoryTo(expansions().getChildFile("TonePack_v2")));
    ASSERT_TRUE(presets.importExpansionPack(third)) << presets.getLastError();
    EXPECT_EQ(packFolders(), "TonePack, TonePack (2)");
    EXPECT_EQ(listed(), "Riffs: Heavy/Riff, Tone Pack: Clean/Glass, Tone Pack: Heavy/Chug");
}

TEST_F(ExpansionPackTest, TheSamplePackIsWrittenOnceAndComesBackAfterRemoval)
{
    presets.createSampleCreatorPack();
    const auto folder = expansions().getChildFile("Sample_Creator_Pack");
    const auto preset = folder.getChildFile("Presets/Heavy/Sample_Chug_Titan.json");
    EXPECT_EQ(filesIn(folder), juce::StringArray({ "Presets", "Presets/Heavy", "Presets/Heavy/Sample_Chug_Titan.json", "expansion.json" }));
    EXPECT_TRUE(preset.loadFileAsString().contains("\r\n"));

    const auto manifest = parse(folder.getChildFile("expansion.json"));
    EXPECT_EQ(juce::JSON::toString(manifest, true),
              R"({"id": "EXP-SAMPLE-CREATOR-PACK", "name": "Sample Creator Pack", "author": "Varn Rivivur", "version": "1.0.0", )"
              R"("description": "Sample Expansion Pack demonstrating custom categories and creator presets."})");
    const auto values = parse(preset);
    EXPECT_EQ(keysOf(values), juce::StringArray({ "_metadata_author", "_metadata_description", "_metadata_subCategory", "preampGain",
                                                  "clipStages", "cabType" }));
    EXPECT_EQ(values["_metadata_author"].toString(), "Varn Rivivur");
    EXPECT_EQ(values["_metadata_description"].toString(), "Sample expansion preset demonstrating custom creator packs.");
    EXPECT_EQ(values["_metadata_subCategory"].toString(), "Djent / Chug");
    EXPECT_NEAR(static_cast<double>(values["preampGain"]), static_cast<double>(0.88f), 1.0e-12);
    EXPECT_EQ(static_cast<int>(values["clipStages"]), 8);
    EXPECT_EQ(static_cast<int>(values["cabType"]), 4);

    const auto listed = presets.refreshPresetList().getFirst();
    EXPECT_EQ(listed.expansionPack + ": " + listed.category + "/" + listed.name, "Sample Creator Pack: Heavy/Sample_Chug_Titan");

    preset.replaceWithText("{}");
    presets.createSampleCreatorPack();
    EXPECT_EQ(preset.loadFileAsString(), "{}") << "an existing folder is left alone";

    EXPECT_TRUE(presets.removeExpansionPack("EXP-SAMPLE-CREATOR-PACK"));
    EXPECT_FALSE(folder.exists());
    presets.createSampleCreatorPack();
    EXPECT_TRUE(parse(preset).hasProperty("clipStages"));
    for (const auto& child : PresetManager::getPresetsFolder().getParentDirectory().findChildFiles(juce::File::findDirectories, false))
        EXPECT_EQ(child.getFileName(), "Presets");
}
} // namespace
} // namespace varn::test
