#pragma once

// Shared pieces of the cabinet node tests: a log recorder, impulse-response files written on the
// spot, and a driver that feeds a stereo node block by block.

#include "engine/SignalNode.h"
#include "tests/dsp/PedalSignalKit.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace cab_kit
{
/** Installs itself as the current logger for its lifetime and keeps every line. */
class LogRecorder : public juce::Logger
{
public:
    LogRecorder() { juce::Logger::setCurrentLogger(this); }
    ~LogRecorder() override { juce::Logger::setCurrentLogger(nullptr); }

    void logMessage(const juce::String& message) override
    {
        const juce::ScopedLock sl(lock);
        lines.add(message);
    }

    bool contains(const juce::String& line) const
    {
        const juce::ScopedLock sl(lock);
        return lines.contains(line);
    }

    bool containsStartingWith(const juce::String& prefix) const
    {
        const juce::ScopedLock sl(lock);
        for (const auto& l : lines)
            if (l.startsWith(prefix))
                return true;
        return false;
    }

    void clear()
    {
        const juce::ScopedLock sl(lock);
        lines.clear();
    }

    juce::StringArray snapshot() const
    {
        const juce::ScopedLock sl(lock);
        return lines;
    }

private:
    juce::CriticalSection lock;
    juce::StringArray lines;
};

/** A folder of its own under the test HOME, removed afterwards. */
class TempFolder
{
public:
    TempFolder()
        : folder(juce::File::getSpecialLocation(juce::File::userHomeDirectory).getNonexistentChildFile("cab-irs", ""))
    {
        folder.createDirectory();
    }
    ~TempFolder() { folder.deleteRecursively(); }

    juce::File file(const juce::String& name) const { return folder.getChildFile(name); }

private:
    juce::File folder;
};

/** Writes a 24-bit WAV with one vector per channel. */
inline juce::File writeWav(const juce::File& file, const std::vector<std::vector<float>>& channels, double sampleRate = 48000.0)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(new juce::FileOutputStream(file), sampleRate, static_cast<unsigned>(channels.size()), 24, {}, 0));
    EXPECT_NE(writer, nullptr);
    if (writer == nullptr)
        return file;
    juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), static_cast<int>(channels[0].size()));
    for (size_t ch = 0; ch < channels.size(); ++ch)
        buffer.copyFrom(static_cast<int>(ch), 0, channels[ch].data(), static_cast<int>(channels[ch].size()));
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

inline juce::MemoryBlock readBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return block;
}

struct Stereo
{
    std::vector<float> left, right;
};

/** Feeds one block into the node and returns what it produced. */
inline Stereo processBlock(Kordo::Engine::SignalNode& node, const float* left, const float* right, int n)
{
    node.clearInputs();
    auto* in = node.getInputBuffer(0);
    in->copyFrom(0, 0, left, n);
    in->copyFrom(1, 0, right, n);
    juce::MidiBuffer midi;
    node.process(n, midi, 120.0f, 0.0);
    const auto* out = node.getOutputBuffer();
    return { std::vector<float>(out->getReadPointer(0), out->getReadPointer(0) + n),
             std::vector<float>(out->getReadPointer(1), out->getReadPointer(1) + n) };
}

/** Runs whole signals through the node in blocks of blockSize. */
inline Stereo run(Kordo::Engine::SignalNode& node, const std::vector<float>& left, const std::vector<float>& right, int blockSize)
{
    Stereo result;
    for (size_t start = 0; start < left.size(); start += static_cast<size_t>(blockSize))
    {
        const int n = static_cast<int>(std::min(left.size() - start, static_cast<size_t>(blockSize)));
        const auto block = processBlock(node, left.data() + start, right.data() + start, n);
        result.left.insert(result.left.end(), block.left.begin(), block.left.end());
        result.right.insert(result.right.end(), block.right.begin(), block.right.end());
    }
    return result;
}

inline Stereo run(Kordo::Engine::SignalNode& node, const std::vector<float>& mono, int blockSize)
{
    return run(node, mono, mono, blockSize);
}

/** Gain in dB of the left output against the input for a sine (steady state, second half). */
inline double sineGainDb(Kordo::Engine::SignalNode& node, double frequency, double sampleRate, float amplitude)
{
    const int n = static_cast<int>(sampleRate / 2);
    const auto in = pedal_kit::sine(frequency, sampleRate, n, amplitude);
    const auto out = run(node, in, 512);
    return pedal_kit::toDb(pedal_kit::rms(out.left, static_cast<size_t>(n / 2)) / pedal_kit::rms(in, static_cast<size_t>(n / 2)));
}

using BlockCheck = std::function<bool(const std::vector<float>& out, const std::vector<float>& in)>;

/** The left output's block level is within 0.3 dB of `gain` times the input's. */
inline BlockCheck levelNear(double gain)
{
    return [gain](const std::vector<float>& out, const std::vector<float>& in) {
        return std::abs(pedal_kit::toDb(pedal_kit::rms(out, 0) / (gain * pedal_kit::rms(in, 0)))) < 0.3;
    };
}

/** The left output is the input turned upside down (at whatever level). */
inline BlockCheck inverted()
{
    return [](const std::vector<float>& out, const std::vector<float>& in) {
        double correlation = 0.0;
        for (size_t i = 0; i < out.size(); ++i)
            correlation += static_cast<double>(out[i]) * in[i];
        return correlation < 0.0;
    };
}

/** A loaded response is crossfaded in over the audio blocks that follow. Keeps processing a steady sine (two whole periods per
    block, pausing between blocks so that the loader gets to run) until `check` has held for
    eight blocks in a row, and returns every left output sample produced on the way; `inputSeen`
    receives the matching input. */
inline std::vector<float> processUntil(Kordo::Engine::SignalNode& node, double sampleRate, const BlockCheck& check,
                                       std::vector<float>* inputSeen = nullptr)
{
    const int block = 512;
    const auto input = pedal_kit::sine(2.0 * sampleRate / block, sampleRate, block * 4000, 0.2f);
    std::vector<float> all;
    int heldFor = 0;
    for (size_t start = 0; start + block <= input.size(); start += block)
    {
        const std::vector<float> in(input.begin() + static_cast<long>(start), input.begin() + static_cast<long>(start) + block);
        const auto out = processBlock(node, in.data(), in.data(), block);
        all.insert(all.end(), out.left.begin(), out.left.end());
        if (inputSeen != nullptr)
            inputSeen->insert(inputSeen->end(), in.begin(), in.end());
        heldFor = check(out.left, in) ? heldFor + 1 : 0;
        if (heldFor >= 8)
            return all;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the node's output never reached the expected state";
    return all;
}
} // namespace cab_kit
