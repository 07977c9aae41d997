#include "presets/ZipEndRecord.h"

#include <cstring>

namespace Kordo::AI::ZipEndRecord
{
namespace
{
constexpr juce::uint32 endSignature = 0x06054b50, directorySignature = 0x02014b50;
constexpr int recordBytes = 22, longestComment = 0xffff;

juce::uint32 readUInt(const juce::uint8* p) { return juce::ByteOrder::littleEndianInt(p); }
juce::uint32 readUShort(const juce::uint8* p) { return juce::ByteOrder::littleEndianShort(p); }
} // namespace

std::optional<Directory> find(const juce::File& archive)
{
    juce::FileInputStream in(archive);
    const auto fileBytes = in.openedOk() ? in.getTotalLength() : juce::int64(0);
    if (fileBytes < recordBytes)
        return std::nullopt;

    const auto tailBytes = static_cast<int>(juce::jmin(fileBytes, juce::int64(recordBytes + longestComment)));
    const auto tailStart = fileBytes - tailBytes;
    juce::HeapBlock<juce::uint8> tail(static_cast<size_t>(tailBytes));
    if (! in.setPosition(tailStart) || in.read(tail.get(), tailBytes) != tailBytes)
        return std::nullopt;

    // The record the framework's reader takes: it steps back from the end 22 bytes at a time and
    // takes the first signature in the first step that holds one.
    int at = -1;
    for (int stepEnd = tailBytes; stepEnd > 0 && at < 0;)
    {
        const int stepStart = juce::jmax(0, stepEnd - recordBytes);
        for (int i = stepStart; i < stepStart + recordBytes && i + 4 <= tailBytes && at < 0; ++i)
            if (readUInt(tail + i) == endSignature)
                at = i;
        stepEnd = stepStart;
    }
    if (at < 0 || at + recordBytes > tailBytes)
        return std::nullopt;

    const auto* record = tail + at;
    const auto recordPosition = tailStart + at;
    Directory directory;
    directory.entries = static_cast<int>(readUShort(record + 10));
    directory.size = static_cast<juce::int64>(readUInt(record + 12));
    directory.offset = static_cast<juce::int64>(readUInt(record + 16));
    const auto commentBytes = static_cast<int>(readUShort(record + 20));
    if (at + recordBytes + commentBytes > tailBytes || directory.offset + directory.size > recordPosition)
        return std::nullopt;
    if (directory.entries == 0)
        return directory;

    // A directory that starts with no directory entry is bytes that happen to hold the signature.
    // (Some writers point just past the entry's signature; the framework's reader allows that.)
    const auto from = juce::jmax(juce::int64(0), directory.offset - 4);
    juce::uint8 start[8] {};
    const auto startBytes = static_cast<int>(juce::jmin(juce::int64(sizeof(start)), fileBytes - from));
    if (from >= tailStart && from + startBytes <= fileBytes)
        std::memcpy(start, tail + (from - tailStart), static_cast<size_t>(startBytes));
    else if (! in.setPosition(from) || in.read(start, startBytes) != startBytes)
        return std::nullopt;
    const auto signatureAt = [&](juce::int64 position) {
        return position >= from && position + 4 <= from + startBytes && readUInt(start + (position - from)) == directorySignature;
    };
    if (! signatureAt(directory.offset) && ! signatureAt(directory.offset - 4))
        return std::nullopt;
    return directory;
}
} // namespace Kordo::AI::ZipEndRecord
