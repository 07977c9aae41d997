#pragma once

#include <cstddef>
#include <vector>

namespace Kordo::DSP::AcousticBodyResponse
{
/** The acoustic guitar body the profiler's acoustic mode convolves with: a RIFF/WAVE file in
    memory (PCM, mono, 44.1 kHz, 16 bit, 16384 samples). It is synthesised by our own code on
    first use (from the profiler's prepare, on the message thread), deterministically, and then
    lives for the program's lifetime. */
constexpr int numSamples = 16384;
constexpr int sampleRate = 44100;
constexpr std::size_t headerBytes = 44;
constexpr std::size_t totalBytes = headerBytes + 2 * static_cast<std::size_t>(numSamples);

/** The whole file. The first call builds it (message thread, from the profiler's prepare). */
const unsigned char* getWavData();

/** Builds a fresh copy of the file; getWavData keeps the one it built first. */
std::vector<unsigned char> buildWavFile();
constexpr std::size_t getWavSize() noexcept { return totalBytes; }
} // namespace Kordo::DSP::AcousticBodyResponse
