// Per-block cost of the pedals and the two cabinets at a typical host setting. The cabinets run
// with a factory-sized response (1024 stereo frames at 48 kHz), built in memory.
#include "dsp/amp/BoostPedal.h"
#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/FuzzPedal.h"
#include "dsp/amp/OverdrivePedal.h"
#include "dsp/amp/WahPedal.h"
#include "core/ParameterSnapshot.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr double benchRate = 48000.0;

std::vector<float> guitarBlock(int n)
{
    std::vector<float> block(static_cast<size_t>(n));
    // At 48 kHz the two sines lie near 82 Hz and 329 Hz, and their sum stays within 0.4 of zero.
    for (int i = 0; i < n; ++i)
        block[static_cast<size_t>(i)] = 0.3f * std::sin(0.0108f * static_cast<float>(i)) + 0.1f * std::sin(0.0431f * static_cast<float>(i));
    return block;
}

// Drops log messages so that writing them neither costs time nor clutters the results. The logger
// is set for the whole process and is not owned by JUCE, so each user must unset it before its
// SilentLog goes out of scope.
struct SilentLog : juce::Logger
{
    void logMessage(const juce::String&) override {}
};

// A decaying stereo response as a WAV file in memory; it must outlive the node that reads it.
const juce::MemoryBlock& factorySizedResponse()
{
    // Built once, on first use, and kept until the program ends; the fixed seed below gives the
    // same response in each run.
    static const juce::MemoryBlock bytes = [] {
        juce::AudioBuffer<float> ir(2, 1024);
        juce::Random random(3);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 1024; ++i)
                ir.setSample(ch, i, std::exp(-static_cast<float>(i) / 200.0f) * (2.0f * random.nextFloat() - 1.0f));
        juce::MemoryBlock block;
        {
            // The inner scope destroys the writer, and with it the stream it owns, before the
            // block is returned. Only then is the WAV header final and the block trimmed to the
            // bytes written.
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer(
                wav.createWriterFor(new juce::MemoryOutputStream(block, false), 48000.0, 2, 24, {}, 0));
            writer->writeFromAudioSampleBuffer(ir, 0, 1024);
        }
        return block;
    }();
    return bytes;
}

// Expects a node already prepared for blocks of n samples, with its response load already
// requested.
void runNode(benchmark::State& state, Kordo::Engine::SignalNode& node, int n)
{
    const auto block = guitarBlock(n);
    juce::MidiBuffer midi;
    // Let the loader thread install the response before timing starts.
    for (int i = 0; i < 50; ++i)
    {
        node.process(n, midi, 120.0f, 0.0);
        // 50 rounds of 2 ms give the loader at least 100 ms, whatever the block length. This comes
        // before the state loop, so it is not timed.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (auto _ : state)
    {
        // Clearing and refilling the inputs is part of the timed work, and both channels get the
        // same signal.
        node.clearInputs();
        node.getInputBuffer(0)->copyFrom(0, 0, block.data(), n);
        node.getInputBuffer(0)->copyFrom(1, 0, block.data(), n);
        node.process(n, midi, 120.0f, 0.0);
        benchmark::DoNotOptimize(node.getOutputBuffer()->getReadPointer(0));
    }
    // Counts sample frames, not samples per channel: 4.8 million items a second would be 100 times
    // real time at 48 kHz.
    state.SetItemsProcessed(state.iterations() * n);
}

void CabinetNodeBlock(benchmark::State& state)
{
    SilentLog log;
    juce::Logger::setCurrentLogger(&log);
    const int n = static_cast<int>(state.range(0));
    auto node = std::make_unique<Kordo::Engine::CabinetNode>();
    node->prepare(benchRate, n);
    ParameterSnapshot s;
    s.cabThump = 0.5f;
    s.cabTilt = 0.7f;
    s.binauralEnabled = true;
    node->updateParameters(s);
    const auto& ir = factorySizedResponse();
    node->loadStereoIR(ir.getData(), ir.getSize());
    runNode(state, *node, n);
    // Must come before the return, since log is a local and the logger pointer would otherwise
    // outlive it.
    juce::Logger::setCurrentLogger(nullptr);
}

void DualCabinetNodeBlock(benchmark::State& state)
{
    SilentLog log;
    juce::Logger::setCurrentLogger(&log);
    const int n = static_cast<int>(state.range(0));
    auto node = std::make_unique<Kordo::Engine::DualCabinetNode>();
    node->setBypassed(false);
    node->prepare(benchRate, n);
    for (int slot = 0; slot < 2; ++slot)
    {
        node->_micType[static_cast<size_t>(slot)] = slot == 0 ? Kordo::Engine::DualCabinetNode::sm57 : Kordo::Engine::DualCabinetNode::r121;
        node->_micDistance[static_cast<size_t>(slot)] = 0.2f;
        // Called once the slot's microphone type and distance are both written, as those are plain
        // fields set directly. The slots differ in microphone but load the same response.
        node->updateMicFilters(slot);
        const auto& ir = factorySizedResponse();
        node->loadSlotIR(slot, ir.getData(), ir.getSize());
    }
    runNode(state, *node, n);
    juce::Logger::setCurrentLogger(nullptr);
}

// Mono chain without a loader thread, so it needs no settling time and does not go through
// runNode.
void PedalChainBlock(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Kordo::DSP::WahPedal wah;
    Kordo::DSP::BoostPedal boost;
    Kordo::DSP::FuzzPedal fuzz;
    Kordo::DSP::OverdrivePedal drive;
    wah.prepare({ benchRate, static_cast<juce::uint32>(n), 1 });
    boost.prepare(benchRate);
    fuzz.prepare(benchRate);
    ParameterSnapshot s;
    s.driveEnabled = true;
    drive.updateParameters(s, benchRate);
    wah.updateParameters(0.5f, 0.5f, 1000.0f);
    boost.updateParameters(6.0f);
    fuzz.updateParameters(0.5f, 0.5f);

    const auto input = guitarBlock(n);
    std::vector<float> block(input);
    for (auto _ : state)
    {
        // The pedals work in place, so without this copy each iteration would process the previous
        // one's output, gain upon gain. The copy is timed too, but allocates nothing as the sizes
        // match.
        std::copy(input.begin(), input.end(), block.begin());
        wah.process(block.data(), nullptr, n);
        boost.process(block.data(), n);
        fuzz.process(block.data(), n);
        drive.process(block.data(), n);
        benchmark::DoNotOptimize(block.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
} // namespace

// The block lengths run from a sixteenth of the 1024-frame response up to its full length.
BENCHMARK(CabinetNodeBlock)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(DualCabinetNodeBlock)->Arg(64)->Arg(256)->Arg(1024);
BENCHMARK(PedalChainBlock)->Arg(256);
