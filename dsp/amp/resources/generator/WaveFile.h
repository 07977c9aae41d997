#pragma once

#include <cstdint>
#include <vector>

namespace varngen
{
/** Encodes a stereo response as a plain 44-byte-header RIFF/WAVE file: integer PCM, 24-bit,
    two channels, 48 kHz, with no other chunks. Samples are in [-1, 1]; 1 becomes the largest
    positive 24-bit code. */
std::vector<std::uint8_t> encodeStereoWave24(const std::vector<double>& left, const std::vector<double>& right,
                                             int sampleRate);
} // namespace varngen
