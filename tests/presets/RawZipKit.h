#pragma once

// Zip archives written byte by byte, as a hostile or careless packer would: links, device files,
// paths outside the archive and sizes that lie, which the framework's writer cannot make.

#include <juce_core/juce_core.h>

#include <vector>

namespace varn::test
{
/** One entry of a hand-written archive. The framework's writer cannot make links, device files,
    paths outside the archive or sizes that lie; this one writes what it is told. */
struct RawEntry
{
    juce::String path;
    juce::MemoryBlock data;
    juce::uint32 unixType = 0x8; // 0x8 regular file, 0xA link, 0x1 FIFO
    bool deflated = false;
    juce::int64 declaredSize = -1; // -1: the true size
};

inline juce::MemoryBlock bytesOf(const juce::String& text) { return { text.toRawUTF8(), text.getNumBytesAsUTF8() }; }

inline juce::MemoryBlock zeros(size_t bytes)
{
    juce::MemoryBlock block(bytes, true);
    return block;
}

inline juce::MemoryBlock deflate(const juce::MemoryBlock& data)
{
    juce::MemoryOutputStream out;
    {
        juce::GZIPCompressorOutputStream compressor(out, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
        compressor.write(data.getData(), data.getSize());
    }
    return out.getMemoryBlock();
}

/** A minimal zip: local headers with their data, the central directory, its end record. The CRC
    fields stay 0: the framework's reader does not check them. */
inline juce::MemoryBlock rawZip(const std::vector<RawEntry>& entries)
{
    juce::MemoryOutputStream out, directory;
    const auto header = [](juce::MemoryOutputStream& to, const RawEntry& entry, juce::int64 stored) {
        to.writeShort(20);                                     // version needed
        to.writeShort(0);                                      // flags
        to.writeShort(entry.deflated ? 8 : 0);                 // method
        to.writeShort(0);                                      // time
        to.writeShort((1 << 5) | 1);                           // date: 1 January 1980
        to.writeInt(0);                                        // CRC
        to.writeInt(static_cast<int>(stored));
        to.writeInt(static_cast<int>(entry.declaredSize >= 0 ? entry.declaredSize : static_cast<juce::int64>(entry.data.getSize())));
        to.writeShort(static_cast<short>(entry.path.getNumBytesAsUTF8()));
        to.writeShort(0);                                      // extra field
    };
    for (const auto& entry : entries)
    {
        const auto stored = entry.deflated ? deflate(entry.data) : entry.data;
        const auto offset = static_cast<int>(out.getPosition());
        out.writeInt(0x04034b50);
        header(out, entry, static_cast<juce::int64>(stored.getSize()));
        out.write(entry.path.toRawUTF8(), entry.path.getNumBytesAsUTF8());
        out.write(stored.getData(), stored.getSize());

        directory.writeInt(0x02014b50);
        directory.writeShort((3 << 8) | 20); // made on Unix, so the attributes carry the file type
        header(directory, entry, static_cast<juce::int64>(stored.getSize()));
        directory.writeShort(0); // comment
        directory.writeShort(0); // disk
        directory.writeShort(0); // internal attributes
        directory.writeInt(static_cast<int>((entry.unixType << 28) | (0644u << 16)));
        directory.writeInt(offset);
        directory.write(entry.path.toRawUTF8(), entry.path.getNumBytesAsUTF8());
    }
    const auto directoryOffset = static_cast<int>(out.getPosition());
    out << directory.getMemoryBlock();
    out.writeInt(0x06054b50);
    out.writeShort(0);
    out.writeShort(0);
    out.writeShort(static_cast<short>(entries.size()));
    out.writeShort(static_cast<short>(entries.size()));
    out.writeInt(static_cast<int>(directory.getDataSize()));
    out.writeInt(directoryOffset);
    out.writeShort(0);
    return out.getMemoryBlock();
}

} // namespace varn::test
