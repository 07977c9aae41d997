/*
 * Writes, reads back and checks the tab-separated record that lets a start skip rewriting the
 * factory set. The installer parses the old stamp, asks whether it covers the running program and
 * the files on disk, and only if not writes the presets and builds a new stamp. Text and parser
 * share one field order, so both must change together.
 */
#include "presets/factory/FactoryStamp.h"

namespace Kordo::AI
{
namespace
{
constexpr const char* stampFingerprintKey = "fingerprint";
constexpr const char* stampProgramKey = "program";
constexpr const char* stampFileKey = "file";

// Padded to 16 digits, so 255 becomes 00000000000000ff. The fingerprint hashes this text, so
// another format would change every fingerprint.
juce::String stampHex(juce::uint64 value) { return juce::String::toHexString(static_cast<juce::int64>(value)).paddedLeft('0', 16); }

juce::uint64 stampFromHex(const juce::String& text) { return static_cast<juce::uint64>(text.getHexValue64()); }

juce::String stampSignatureText(const PresetFiles::FileSignature& s)
{
    return juce::String(s.size) + "\t" + juce::String(s.modifiedNanoseconds) + "\t" + juce::String(s.identity);
}

/** The first `count` tab-separated fields of a line, and the rest of it (which may hold tabs). */
juce::StringArray stampFields(const juce::String& line, int count)
{
    juce::StringArray parts;
    auto rest = line;
    for (int i = 0; i < count && rest.containsChar('\t'); ++i)
    {
        parts.add(rest.upToFirstOccurrenceOf("\t", false, false));
        rest = rest.fromFirstOccurrenceOf("\t", false, false);
    }
    parts.add(rest);
    return parts;
}
} // namespace

juce::String FactoryStamp::toText() const
{
    juce::MemoryOutputStream text;
    text << stampFingerprintKey << '\t' << stampHex(fingerprint) << '\n';
    for (const auto& program : programs)
        text << stampProgramKey << '\t' << program << '\n';
    for (const auto& file : files)
        text << stampFileKey << '\t' << stampHex(file.digest) << '\t' << stampSignatureText(file.signature) << '\t' << file.path << '\n';
    return text.toString();
}

FactoryStamp FactoryStamp::fromText(const juce::String& text)
{
    FactoryStamp stamp;
    bool hasFingerprint = false;
    for (const auto& line : juce::StringArray::fromLines(text))
    {
        if (line.isEmpty())
            continue;
        const auto key = line.upToFirstOccurrenceOf("\t", false, false);
        // Five splits give a file line six parts: key, digest, size, time, identity and path.
        // Shorter lines simply give fewer.
        const auto parts = stampFields(line, 5);
        if (key == stampFingerprintKey && parts.size() == 2)
        {
            stamp.fingerprint = stampFromHex(parts[1]);
            hasFingerprint = true;
        }
        else if (key == stampProgramKey && parts.size() == 2 && parts[1].isNotEmpty())
            stamp.programs.add(parts[1]);
        else if (key == stampFileKey && parts.size() == 6 && parts[5].isNotEmpty())
        {
            File file { parts[5], stampFromHex(parts[1]), {} };
            file.signature.size = parts[2].getLargeIntValue();
            file.signature.modifiedNanoseconds = parts[3].getLargeIntValue();
            file.signature.identity = parts[4].getLargeIntValue();
            stamp.files.push_back(file);
        }
        else
            return {}; // not a stamp this program wrote
    }
    if (! hasFingerprint || stamp.programs.isEmpty() || stamp.files.empty())
        return {};
    return stamp;
}

bool FactoryStamp::showsCurrentInstallation(const juce::File& presetsFolder, const juce::String& program) const
{
    // A stamp cut off between lines can still parse, but the fingerprint recomputed from the
    // remaining files then no longer matches. These tests come before the files are looked up on
    // disk.
    if (program.isEmpty() || ! programs.contains(program) || files.empty() || fingerprintOf(files) != fingerprint)
        return false;
    for (const auto& file : files)
    {
        const auto signature = PresetFiles::signatureOf(presetsFolder.getChildFile(file.path));
        if (! signature.exists() || signature != file.signature)
            return false;
    }
    return true;
}

juce::uint64 FactoryStamp::digestOf(const void* data, size_t size) noexcept
{
    // The product wraps modulo 2^64 by design, and empty data gives this starting value.
    juce::uint64 digest = 0xcbf29ce484222325ull;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        digest = (digest ^ bytes[i]) * 0x100000001b3ull;
    return digest;
}

juce::uint64 FactoryStamp::fingerprintOf(const std::vector<File>& files)
{
    // Signatures stay out of the listing: rewriting the same bytes changes a file's time but not
    // the fingerprint, which lets the installer carry known programs over.
    juce::MemoryOutputStream listing;
    for (const auto& file : files)
        listing << file.path << '\t' << stampHex(file.digest) << '\n';
    return digestOf(listing.getData(), listing.getDataSize());
}

juce::String FactoryStamp::programSignature()
{
    // The framework joins a program started by a relative path (the standalone app, a test run)
    // to the current folder, which the process may have changed since (a file dialog does): the
    // same program found by the system's own record of the running program is always right.
    auto program = juce::File::getSpecialLocation(juce::File::currentExecutableFile);
    // Inside a host the two file names differ, so the plug-in's own module is kept.
    if (const auto running = juce::File::getSpecialLocation(juce::File::hostApplicationPath);
        running.getFileName() == program.getFileName())
        program = running;
    const auto signature = PresetFiles::signatureOf(program);
    if (! signature.exists())
        return {};
    // Tabs become spaces so that the signature fits in one field of the program line. A replaced
    // program file gives a different text and is therefore not yet known to the stamp.
    return stampSignatureText(signature).replaceCharacter('\t', ' ') + " " + program.getFullPathName();
}
} // namespace Kordo::AI
