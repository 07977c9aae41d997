#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace Kordo::AI::ZipEndRecord
{
/** Where a zip archive says its directory lies. */
struct Directory
{
    juce::int64 offset = 0, size = 0;
    int entries = 0;
};

/** The archive's end record, read with one look at the file's end (at most the record and the
    longest comment a zip may carry, 64 KiB + 22 bytes), and checked against the file: the record
    the framework's reader would take (the last one), a comment that fits, a directory that lies
    before the record and starts with a directory entry. Nothing for a file that is no zip archive,
    which the framework's reader would otherwise search 22 bytes at a time, a megabyte deep. */
std::optional<Directory> find(const juce::File& archive);
} // namespace Kordo::AI::ZipEndRecord
