#pragma once

#include "presets/PresetFiles.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace Kordo::AI
{
/** The installer's record of the factory files as it last left them (the presets folder's
    ".factory_stamp"), which lets a start skip rewriting the set when nothing could have changed
    them: not the files (each one's signature as recorded), not what this program writes (a
    program known to write exactly these bytes, by its file's signature).

    The fingerprint is a digest of what the files hold: each file's path below the presets folder
    and its bytes, in the order of the set's first write of it. A program whose file is not among
    the stamp's (another build, with other values or other rules for writing a preset) rewrites
    the whole set once; when what it wrote has the stamp's fingerprint, it joins the stamp's
    programs, so that two builds sharing one folder (the plug-in and the standalone app) do not
    take turns rewriting it. */
struct FactoryStamp
{
    struct File
    {
        juce::String path; // below the presets folder, '/' between folder and file name
        juce::uint64 digest = 0; // of the file's bytes (digestOf)
        PresetFiles::FileSignature signature;
    };

    juce::uint64 fingerprint = 0;
    juce::StringArray programs; // programSignature of each program known to write these files
    std::vector<File> files;

    /** The stamp's text, and back; a text that is not a whole stamp reads as an empty one. */
    juce::String toText() const;
    static FactoryStamp fromText(const juce::String& text);

    /** True when this program is among the stamp's programs and every file still has the
        signature recorded (and the fingerprint is that of the files' digests). */
    bool showsCurrentInstallation(const juce::File& presetsFolder, const juce::String& program) const;

    /** The digest of a file's bytes: 64-bit FNV-1a. For telling contents apart, not a guard
        against anyone forging them. */
    static juce::uint64 digestOf(const void* data, size_t size) noexcept;
    /** The fingerprint of files with these paths and digests, in this order. */
    static juce::uint64 fingerprintOf(const std::vector<File>& files);

    /** Which program this is: the path and signature of the file this code was loaded from (the
        plug-in's module, or the application). Empty where that cannot be told. */
    static juce::String programSignature();

    /** The most programs a stamp keeps: the latest builds that wrote the same files. */
    static constexpr int maximumPrograms = 4;
};
} // namespace Kordo::AI
