/*
 * Turns two channels of doubles into the bytes of a WAVE file in memory. Small helpers append
 * little-endian numbers and four-character tags, and the encoder calls them in file order, so the
 * order of the calls is the file layout. Sizes are worked out first, since nothing is patched
 * afterwards.
 */
#include "WaveFile.h"

#include <algorithm>
#include <cmath>

namespace varngen
{
namespace
{
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putTag(std::vector<std::uint8_t>& out, const char* tag)
{
    out.insert(out.end(), tag, tag + 4);
}
} // namespace

std::vector<std::uint8_t> encodeStereoWave24(const std::vector<double>& left, const std::vector<double>& right,
                                             int sampleRate)
{
    // With channels of unequal length the longer one is cut to the shorter.
    const std::uint32_t frames = static_cast<std::uint32_t>(std::min(left.size(), right.size()));
    const std::uint16_t channels = 2, bytesPerSample = 3;
    const std::uint32_t dataBytes = frames * channels * bytesPerSample;

    std::vector<std::uint8_t> out;
    out.reserve(44 + dataBytes);
    putTag(out, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 of the 44 header bytes.
    put32(out, 36 + dataBytes);
    putTag(out, "WAVE");
    putTag(out, "fmt ");
    put32(out, 16);
    put16(out, 1);  // integer PCM
    put16(out, channels);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * channels * bytesPerSample);
    put16(out, channels * bytesPerSample);
    put16(out, 8 * bytesPerSample);
    putTag(out, "data");
    put32(out, dataBytes);

    const double fullScale = 8388607.0;
    for (std::uint32_t n = 0; n < frames; ++n)
        for (const auto* channel : { &left, &right })
        {
            // 0.5 becomes 4194304, stored as 00 00 40; -1 becomes -8388607, so the code -8388608
            // does not occur.
            const double scaled = std::round(std::clamp((*channel)[n], -1.0, 1.0) * fullScale);
            // The step through int32 keeps the two's complement bits; a negative double converted
            // straight to unsigned is undefined.
            const auto code = static_cast<std::uint32_t>(static_cast<std::int32_t>(scaled));
            out.push_back(static_cast<std::uint8_t>(code));
            out.push_back(static_cast<std::uint8_t>(code >> 8));
            out.push_back(static_cast<std::uint8_t>(code >> 16));
        }
    return out;
}
} // namespace varngen
