#include "presets/PresetFiles.h"

#include "presets/LibraryNames.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace Kordo::AI::PresetFiles
{
namespace
{
// Deeper than any preset needs, shallow enough that the framework's recursive parser can
// never run out of stack on a hostile file of brackets.
constexpr int maximumNesting = 64;

bool nestsTooDeeply(const juce::String& text)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumNesting)
                return true;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return false;
}
} // namespace

juce::String legalFolderName(const juce::String& text)
{
    const auto legal = juce::File::createLegalFileName(text.trim()).trim();
    if (legal == "." || legal == "..")
        return {};
    // Folders are reached through getChildFile, which reads a leading "~" as a home folder.
    return legal.startsWithChar('~') ? "_" + legal.substring(1) : legal;
}

juce::String categoryFolderName(const juce::String& category)
{
    const auto legal = legalFolderName(category);
    return legal.isEmpty() ? juce::String("User") : legal;
}

juce::String presetFileStem(const juce::String& name)
{
    return juce::File::createLegalFileName(name);
}

juce::File presetFileIn(const juce::File& folder, const juce::String& name)
{
    // Joined by hand: getChildFile would read a name starting with "~" as a home folder and
    // write the preset outside the library. The stem holds no separator.
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + presetFileStem(name) + ".json");
}

juce::File exactPresetFileIn(const juce::File& folder, const juce::String& name)
{
    // A file name holds at most 255 bytes on the systems the library runs on.
    constexpr size_t longestFileName = 255;
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf("/\\")
        || name.getNumBytesAsUTF8() + 5 > longestFileName)
        return folder;
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + name + ".json");
}

namespace
{
/** folder / stem + " (n)" + ".json", the forms a save takes when another preset has the name's. */
juce::File numberedFileIn(const juce::File& folder, const juce::String& stem, int n)
{
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + stem + " (" + juce::String(n) + ").json");
}

juce::String storedNameOf(const juce::File& file)
{
    juce::String problem;
    const auto preset = readJsonObject(file, problem);
    if (auto* object = preset.getDynamicObject(); object != nullptr && object->hasProperty("_metadata_name"))
        return LibraryNames::listedName(object->getProperty("_metadata_name").toString());
    return {};
}
} // namespace

juce::File findPresetFileIn(const juce::File& folder, const juce::String& name)
{
    // The file named exactly as the preset, unless it stores another name: the save of that other
    // name took it ("Q1 Verse clean.json" holding "Q1 Verse, clean"), and this name's went to a
    // numbered form.
    const auto exact = exactPresetFileIn(folder, name);
    const bool hasExact = exact != folder && isRegularFile(exact);
    if (hasExact)
        if (const auto stored = storedNameOf(exact); stored.isEmpty() || LibraryNames::sameName(stored, name))
            return exact;
    const auto legal = presetFileIn(folder, name);
    const auto stem = presetFileStem(name);
    if (stem.isEmpty())
        return legal;
    // A file of the legal form (or a numbered one, when another preset had it) that stores the name.
    for (int n = 1;; ++n)
    {
        const auto candidate = n == 1 ? legal : numberedFileIn(folder, stem, n);
        if (! candidate.exists())
            break;
        if (isRegularFile(candidate) && LibraryNames::sameName(storedNameOf(candidate), name))
            return candidate;
    }
    if (hasExact)
        return exact;
    // What an earlier version wrote for the name with blanks at either end ("ab .json" for "ab "),
    // which is listed under the name without them: only when no file is the name's own.
    if (! isRegularFile(legal))
        for (const auto& file : folder.findChildFiles(juce::File::findFiles, false, "*.json"))
            if (const auto fileStem = file.getFileNameWithoutExtension();
                fileStem != fileStem.trim() && LibraryNames::sameName(fileStem, name) && isRegularFile(file)
                && LibraryNames::sameName(listedNameOf(file), name))
                return file;
    // What earlier versions wrote for the name: the legal form alone.
    return legal;
}

juce::File fileForSaving(const juce::File& folder, const juce::String& name)
{
    const auto found = findPresetFileIn(folder, name);
    const auto listed = isRegularFile(found) ? listedNameOf(found) : juce::String();
    // Nothing there, the preset itself, or a file that is no preset: written over as before.
    if (listed.isEmpty() || LibraryNames::sameName(listed, name))
        return found;
    // Another preset's file, listed under another name whatever the file is called ("B Verse
    // clean.json" holding "B Verse, clean"): the first numbered form that is free.
    const auto stem = found.getFileNameWithoutExtension();
    for (int n = 2;; ++n)
        if (const auto candidate = numberedFileIn(folder, stem, n);
            ! candidate.exists() || LibraryNames::sameName(listedNameOf(candidate), name))
            return candidate;
}

juce::String listedNameOf(const juce::File& file)
{
    juce::String problem;
    const auto preset = readJsonObject(file, problem);
    if (auto* object = preset.getDynamicObject())
        return LibraryNames::listedName(object->hasProperty("_metadata_name") ? object->getProperty("_metadata_name").toString()
                                                                              : file.getFileNameWithoutExtension());
    return {};
}

bool isRegularFile(const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    return file.getFullPathName().isNotEmpty()
           && ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#else
    return file.existsAsFile();
#endif
}

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
FileSignature signatureOf(const struct stat& info)
{
    FileSignature signature;
    if (! S_ISREG(info.st_mode) && ! S_ISDIR(info.st_mode))
        return signature;
   #if JUCE_MAC
    const auto& modified = info.st_mtimespec;
   #else
    const auto& modified = info.st_mtim;
   #endif
    signature.size = static_cast<juce::int64>(info.st_size);
    signature.modifiedNanoseconds = static_cast<juce::int64>(modified.tv_sec) * 1000000000 + static_cast<juce::int64>(modified.tv_nsec);
    signature.identity = static_cast<juce::int64>(info.st_ino);
    return signature;
}
#endif

namespace
{
FileSignature statSignature(const juce::File& file, bool folder)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info {};
    if (file.getFullPathName().isEmpty() || ::stat(file.getFullPathName().toRawUTF8(), &info) != 0
        || ! (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode)))
        return {};
    return signatureOf(info);
#else
    FileSignature signature;
    if (folder ? ! file.isDirectory() : ! file.existsAsFile())
        return signature;
    signature.size = folder ? 0 : file.getSize();
    signature.modifiedNanoseconds = file.getLastModificationTime().toMilliseconds() * 1000000;
    return signature;
#endif
}
} // namespace

FileSignature signatureOf(const juce::File& file) { return statSignature(file, false); }

FileSignature folderSignatureOf(const juce::File& folder) { return statSignature(folder, true); }

juce::var readJsonObject(const juce::File& file, juce::String& problem)
{
    const auto path = file.getFullPathName();
    if (! file.exists())
    {
        problem = "File not found: " + path;
        return {};
    }
    if (! isRegularFile(file))
    {
        problem = "Not a regular file: " + path;
        return {};
    }
    if (file.getSize() > maximumFileBytes)
    {
        problem = "File too large (" + juce::File::descriptionOfSizeInBytes(file.getSize()) + "): " + path;
        return {};
    }

    const auto text = file.loadFileAsString();
    juce::var parsed;
    if (nestsTooDeeply(text) || juce::JSON::parse(text, parsed).failed() || ! parsed.isObject()
        || parsed.getDynamicObject() == nullptr)
    {
        problem = "Not a JSON object (damaged, or not a preset file): " + path;
        return {};
    }
    return parsed;
}

namespace
{
juce::Result failure(int error) { return juce::Result::fail(juce::String(std::strerror(error))); }

juce::Result replaceWithBytes(const juce::File& target, const juce::MemoryBlock& bytes)
{
    // The temporary name is joined by hand, like the target's: JUCE's own would start with the
    // target's name and a leading "~" would send it outside the folder.
    const juce::File sibling(target.getParentDirectory().getFullPathName() + juce::File::getSeparatorString()
                             + ".writing_" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()) + ".tmp");
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    // By hand rather than through the framework's stream: a short write (the disk filling up) is
    // followed by the write that says why, and the reason is kept.
    const auto temporaryPath = sibling.getFullPathName().toStdString();
    const int descriptor = ::open(temporaryPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (descriptor < 0)
        return failure(errno);
    int error = 0;
    const auto* data = static_cast<const char*>(bytes.getData());
    for (size_t left = bytes.getSize(); left > 0 && error == 0;)
    {
        const auto written = ::write(descriptor, data, left);
        if (written < 0)
        {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (error == 0 && ::fsync(descriptor) != 0)
        error = errno;
    if (::close(descriptor) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporaryPath.c_str(), target.getFullPathName().toRawUTF8()) != 0)
        error = errno;
    if (error != 0)
    {
        ::unlink(temporaryPath.c_str());
        return failure(error);
    }
    return juce::Result::ok();
#else
    juce::TemporaryFile temporary(target, sibling);
    if (! temporary.getFile().replaceWithData(bytes.getData(), bytes.getSize()))
        return juce::Result::fail("the disk refused the write");
    return temporary.overwriteTargetFileWithTemporary() ? juce::Result::ok()
                                                        : juce::Result::fail("the earlier file could not be replaced");
#endif
}
} // namespace

juce::Result writeJsonObject(const juce::File& target, const juce::var& object)
{
    return replaceWithBytes(target, jsonBytes(object));
}

juce::Result refreshFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (isRegularFile(target) && target.getSize() == static_cast<juce::int64>(bytes.getSize()))
    {
        juce::MemoryBlock stored;
        if (target.loadFileAsData(stored) && stored == bytes)
            return juce::Result::ok();
    }
    return replaceWithBytes(target, bytes);
}

juce::Result removeFile(const juce::File& file)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    return ::unlink(file.getFullPathName().toRawUTF8()) == 0 ? juce::Result::ok() : failure(errno);
#else
    return file.deleteFile() && ! file.exists() ? juce::Result::ok() : juce::Result::fail("the file could not be removed");
#endif
}

juce::Result moveFileWithoutReplacing(const juce::File& source, const juce::File& target)
{
    if (target.exists())
        return juce::Result::fail("a file named " + target.getFileName() + " is already there");
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    return ::rename(source.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0 ? juce::Result::ok()
                                                                                                      : failure(errno);
#else
    return source.moveFileTo(target) ? juce::Result::ok() : juce::Result::fail("the file could not be moved");
#endif
}

juce::Result createFolder(const juce::File& folder)
{
    if (folder.exists() && ! folder.isDirectory())
        return juce::Result::fail("a file of that name stands where the folder would go");
    const auto made = folder.createDirectory();
    return made.wasOk() || folder.isDirectory() ? juce::Result::ok() : made;
}

juce::File firstFreeNumbered(const juce::File& folder, const juce::String& name, const juce::String& suffix)
{
    // Joined by hand, as presetFileIn does: a name starting with "~" stays in the folder.
    const auto candidate = [&](const juce::String& stem) {
        return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + stem + suffix);
    };
    auto file = candidate(name);
    for (int n = 2; file.exists(); ++n)
        file = candidate(name + " (" + juce::String(n) + ")");
    return file;
}

juce::String firstFreeCopyName(const juce::File& folder, const juce::String& name)
{
    juce::String candidate = name + "_Copy";
    for (int n = 1; presetFileIn(folder, candidate).exists(); ++n)
        candidate = name + "_Copy_" + juce::String(n);
    return candidate;
}

juce::MemoryBlock jsonBytes(const juce::var& object)
{
    juce::MemoryOutputStream text;
    text.writeText(juce::JSON::toString(object, false, 15), false, false, "\r\n");
    return text.getMemoryBlock();
}

int ratingFrom(const juce::var& value)
{
    const double rating = static_cast<double>(value);
    return std::isfinite(rating) ? static_cast<int>(juce::jlimit(0.0, 5.0, rating)) : 0;
}

juce::Array<juce::File> filesBelow(const juce::File& folder, const juce::String& pattern)
{
    auto found = folder.findChildFiles(juce::File::findFiles, true, pattern, juce::File::FollowSymlinks::no);
    found.sort();
    return found;
}

juce::String stateText(const juce::var& value)
{
    return value.isString() ? value.toString() : juce::JSON::toString(value);
}

bool isAcceptableImpulseResponsePath(const juce::String& path, juce::String& problem)
{
    if (path.isEmpty())
        return true;

    const auto described = "Impulse response \"" + path + "\" ";
    if (! juce::File::isAbsolutePath(path))
    {
        problem = described + "is not an absolute path";
        return false;
    }
    const juce::File file(path);
    if (! file.hasFileExtension(".wav;.aif;.aiff"))
    {
        problem = described + "is not a .wav, .aif or .aiff file";
        return false;
    }
    if (file.exists() && ! isRegularFile(file))
    {
        problem = described + "is not a regular file";
        return false;
    }
    return true;
}
} // namespace Kordo::AI::PresetFiles
