#pragma once

#include <juce_core/juce_core.h>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace Kordo::AI::PresetFiles
{
/** Preset and metadata files are a few kilobytes; anything far larger is not one of ours and is
    not read into memory on the message thread. */
inline constexpr juce::int64 maximumFileBytes = 2 * 1024 * 1024;

/** A text made a legal, trimmed file name; empty when nothing usable is left ("", "." and ".."
    would name the folder itself or its parent). */
juce::String legalFolderName(const juce::String& text);

/** The folder name a category is stored under: its legal folder name, "User" when it has none. */
juce::String categoryFolderName(const juce::String& category);

/** The file name (without ".json") of a preset name; empty when no character of it can be used. */
juce::String presetFileStem(const juce::String& name);

/** folder / legal(name) + ".json": the file this library writes a preset of that name to. */
juce::File presetFileIn(const juce::File& folder, const juce::String& name);

/** folder / name + ".json" with the name as it stands; the folder itself (no such file) when the
    name cannot stand as a file name (empty, ".", "..", a separator, longer than a file name). */
juce::File exactPresetFileIn(const juce::File& folder, const juce::String& name);

/** Where a preset of that name lies in a folder: the file named exactly as the preset when there is
    one that stores no other name (another program, or a pack, may name a file "B Verse, clean.json",
    which the library lists under that name); else a file of the name's legal form, or of a numbered
    form of it, that stores the name; else the legal form alone (what earlier versions wrote for
    such a name, and the path returned when nothing is there). */
juce::File findPresetFileIn(const juce::File& folder, const juce::String& name);

/** Where a save of that name goes in a folder: where `findPresetFileIn` finds it, unless that is
    another preset's file (one listed under another name, also where the file bears this name),
    then the first free numbered form ("B Verse clean (2).json"). */
juce::File fileForSaving(const juce::File& folder, const juce::String& name);

/** The name a preset file is listed under: its stored display name, else its file name. Empty
    when the file cannot be read as a preset. */
juce::String listedNameOf(const juce::File& file);

/** True only for an existing regular file (a symbolic link counts as what it points to): a FIFO
    or a device would block or never end when read. */
bool isRegularFile(const juce::File& file);

/** Enough to tell that a file has changed: its size, its modification time (to the nanosecond
    where the system keeps it) and which file it is (a write through a temporary file makes a new
    one). A missing file, or one that is not a regular file, has size -1. */
struct FileSignature
{
    juce::int64 size = -1;
    juce::int64 modifiedNanoseconds = 0;
    juce::int64 identity = 0;

    bool exists() const noexcept { return size >= 0; }
    bool operator==(const FileSignature& other) const noexcept
    {
        return size == other.size && modifiedNanoseconds == other.modifiedNanoseconds && identity == other.identity;
    }
    bool operator!=(const FileSignature& other) const noexcept { return ! (*this == other); }
};

FileSignature signatureOf(const juce::File& file);
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
/** The signature of what a look at a file (stat) found, for a listing that looked already. */
FileSignature signatureOf(const struct stat& info);
#endif

/** The same for a folder (size -1 when it is missing or not a folder). A folder's modification
    time changes whenever a file in it is added, removed or renamed, and every write of the
    library ends in a rename. */
FileSignature folderSignatureOf(const juce::File& folder);

/** Reads a file that must hold one JSON object. On failure the result is void and `problem`
    says why in words a user understands. */
juce::var readJsonObject(const juce::File& file, juce::String& problem);

/** The multi-line JSON text of an object as every file of the library holds it: CR LF line
    endings, UTF-8 without byte-order mark. */
juce::MemoryBlock jsonBytes(const juce::var& object);

// The file operations below say why they failed in the system's own words ("Permission denied",
// "No space left on device"), so a player knows what to change.

/** Writes the multi-line JSON text (CR LF, UTF-8 without byte-order mark) to a temporary file
    beside the target that then replaces it, so a failed write leaves the earlier file intact. */
juce::Result writeJsonObject(const juce::File& target, const juce::var& object);

/** Writes bytes made by jsonBytes as writeJsonObject does, but a regular file already holding
    exactly these bytes is left as it is: the factory set is brought up to date at every start,
    and nearly always nothing changed. */
juce::Result refreshFile(const juce::File& target, const juce::MemoryBlock& bytes);

/** Removes one file. */
juce::Result removeFile(const juce::File& file);

/** Gives a file another name; never replaces a file already there. */
juce::Result moveFileWithoutReplacing(const juce::File& source, const juce::File& target);

/** Creates a folder with its parents; says so when a file stands where it would go. */
juce::Result createFolder(const juce::File& folder);

/** The first of folder / name + suffix, name + " (2)" + suffix, name + " (3)" + suffix ... that
    does not exist: the numbered form the library gives a second file or folder of one name. */
juce::File firstFreeNumbered(const juce::File& folder, const juce::String& name, const juce::String& suffix);

/** The first of name + "_Copy", name + "_Copy_1", name + "_Copy_2", ... whose file does not
    exist in the folder. */
juce::String firstFreeCopyName(const juce::File& folder, const juce::String& name);

/** A stored rating as 0 .. 5; anything that is not a finite number reads as 0. */
int ratingFrom(const juce::var& value);

/** Files matching `pattern` anywhere below `folder`, sorted by path. Linked folders are not
    entered: a pack holding a link to its own parent (or to the whole disk) must not make a scan
    endless. */
juce::Array<juce::File> filesBelow(const juce::File& folder, const juce::String& pattern);

/** A state property's text from a file value: a text as it stands, anything else (a routing
    list stored as a JSON array, say) as its JSON text. */
juce::String stateText(const juce::var& value);

/** Checks a user impulse-response path taken from a preset file. Empty means none. Otherwise
    it must be absolute, end in ".wav", ".aif" or ".aiff", and, when something exists there, be
    a regular file; a missing file is accepted (the engine reports it, and a re-save keeps it). */
bool isAcceptableImpulseResponsePath(const juce::String& path, juce::String& problem);
} // namespace Kordo::AI::PresetFiles
