// The pedals and both cabinets run inside every audio block, and their settings are applied on
// the audio thread too when parameters move during playback: none of that may touch the heap, not
// even while a new impulse response is swapped in.
#include "dsp/amp/BoostPedal.h"
#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"
#include "dsp/amp/FuzzPedal.h"
#include "dsp/amp/OverdrivePedal.h"
#include "dsp/amp/WahPedal.h"
#include "core/ParameterSnapshot.h"
#include "realtime/AllocationCounter.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The phase follows from the block index, so consecutive indices give one unbroken sine: with 256
// samples, block 2 starts at sample 512, right after block 1 ends at 511.
void fillSine(std::vector<float>& block, int blockIndex)
{
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = 0.4f * std::sin(0.05f * static_cast<float>(static_cast<size_t>(blockIndex) * block.size() + i));
}

// Puts the same mono block on both input channels and runs the node once. It is called while
// allocations are counted, so it must not allocate itself; the MidiBuffer stays empty and needs no
// heap memory. The node must be prepared for at least block.size() samples and have two input
// channels.
void feed(Kordo::Engine::SignalNode& node, const std::vector<float>& block)
{
    node.clearInputs();
    auto* in = node.getInputBuffer(0);
    in->copyFrom(0, 0, block.data(), static_cast<int>(block.size()));
    in->copyFrom(1, 0, block.data(), static_cast<int>(block.size()));
    juce::MidiBuffer midi;
    node.process(static_cast<int>(block.size()), midi, 120.0f, 0.0);
}

// A one-sample stereo response of the given sign, written next to the test HOME.
juce::File writeImpulse(const juce::String& name, float value)
{
    auto file = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile(name);
    // FileOutputStream appends to an existing file, so a leftover from an earlier run has to go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destruction on return completes the WAV header and
    // closes the file, so the caller can load it at once.
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(new juce::FileOutputStream(file), 44100.0, 2, 24, {}, 0));
    juce::AudioBuffer<float> buffer(2, 1);
    buffer.setSample(0, 0, value);
    buffer.setSample(1, 0, value);
    writer->writeFromAudioSampleBuffer(buffer, 0, 1);
    return file;
}

// Keeps the nodes' progress lines out of the test output.
struct QuietLog : juce::Logger
{
    // The current logger is global to the process, and the destructor sets it to none instead of
    // the previous one, so these objects must not be nested.
    QuietLog() { juce::Logger::setCurrentLogger(this); }
    ~QuietLog() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String&) override {}
};
} // namespace

TEST(PedalsCabinetsRealtime, PedalBlocksAndMovingParametersAllocateNothing)
{
    auto wah = std::make_unique<Kordo::DSP::WahPedal>();
    auto boost = std::make_unique<Kordo::DSP::BoostPedal>();
    auto fuzz = std::make_unique<Kordo::DSP::FuzzPedal>();
    auto drive = std::make_unique<Kordo::DSP::OverdrivePedal>();
    auto snapshot = std::make_unique<ParameterSnapshot>();
    wah->prepare({ 44100.0, 256, 1 });
    boost->prepare(44100.0);
    fuzz->prepare(44100.0);
    snapshot->driveEnabled = true;
    // The drive gets its sample rate through updateParameters, and this first call falls before
    // the counter starts, so only later updates are held to zero.
    drive->updateParameters(*snapshot, 44100.0);
    std::vector<float> block(256);

    varn::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        // Every parameter moves on every block, as under an LFO.
        const float phase = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(b));
        // phase swings between 0 and 1 about once every 628 blocks, so 2000 blocks make some three
        // sweeps. The last argument covers 100 to 3000 and starts at 1550, where phase is 0.5.
        wah->updateParameters(phase, phase, 100.0f + 2900.0f * phase);
        boost->updateParameters(20.0f * phase);
        fuzz->updateParameters(phase, phase);
        // The type changes every 200 blocks: 0, 1, 2, then 0 again from block 600. As the sweep
        // has a different period, each type meets different settings when it returns.
        snapshot->driveType = (b / 200) % 3;
        snapshot->driveGain = phase;
        snapshot->driveTone = phase;
        snapshot->driveHpf = 100.0f + 1900.0f * phase;
        snapshot->driveMidFreq = 400.0f + 2600.0f * phase;
        snapshot->driveMidGain = -12.0f + 36.0f * phase;
        snapshot->driveMidQ = 0.1f + 3.9f * phase;
        drive->updateParameters(*snapshot, 44100.0);

        fillSine(block, b);
        // The pedals work in place on one buffer, so each takes the output of the one before it.
        wah->process(block.data(), nullptr, 256);
        boost->process(block.data(), 256);
        fuzz->process(block.data(), 256);
        drive->process(block.data(), 256);
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(PedalsCabinetsRealtime, CabinetBlocksWithMovingSettingsAllocateNothing)
{
    // Declared before the nodes and therefore destroyed after them, so it also swallows lines
    // logged during their teardown.
    QuietLog quiet;
    auto cab = std::make_unique<Kordo::Engine::CabinetNode>();
    auto dual = std::make_unique<Kordo::Engine::DualCabinetNode>();
    auto snapshot = std::make_unique<ParameterSnapshot>();
    cab->prepare(44100.0, 256);
    dual->prepare(44100.0, 256);
    dual->setBypassed(false);
    std::vector<float> block(256);

    varn::test::ScopedAllocationCounter counter;
    for (int b = 0; b < 2000; ++b)
    {
        const float phase = 0.5f + 0.5f * std::sin(0.01f * static_cast<float>(b));
        snapshot->cabTilt = phase;
        snapshot->cabThump = phase;
        // The low cut stays within 20 to 420 and the high cut within 2000 to 20000, so the two
        // never cross and the upper one stays below 22050, half the sample rate.
        snapshot->cabLowCut = 20.0f + 400.0f * phase;
        snapshot->cabHighCut = 2000.0f + 18000.0f * phase;
        snapshot->binauralEnabled = b % 2 == 0;
        cab->updateParameters(*snapshot);

        for (int slot = 0; slot < 2; ++slot)
        {
            // The slots always hold different types, and both step on every 100 blocks: 0 and 1 at
            // block 0, 5 and 0 at block 500. The fields are written directly, before
            // updateMicFilters runs for that slot.
            dual->_micType[static_cast<size_t>(slot)] = (b / 100 + slot) % 6;
            dual->_micTilt[static_cast<size_t>(slot)] = phase;
            dual->_micDistance[static_cast<size_t>(slot)] = 1.0f - phase;
            dual->updateMicFilters(slot);
            dual->setMicLevel(slot, phase);
            dual->setMicPan(slot, 2.0f * phase - 1.0f);
            dual->_micPhase[static_cast<size_t>(slot)] = b % 3 == 0;
        }
        dual->_blendTarget = phase;

        fillSine(block, b);
        feed(*cab, block);
        feed(*dual, block);
    }
    EXPECT_EQ(counter.getCount(), 0);
}

TEST(PedalsCabinetsRealtime, SwappingImpulseResponsesAllocatesNothingOnTheAudioThread)
{
    QuietLog quiet;
    auto cab = std::make_unique<Kordo::Engine::CabinetNode>();
    auto dual = std::make_unique<Kordo::Engine::DualCabinetNode>();
    cab->prepare(44100.0, 256);
    dual->prepare(44100.0, 256);
    dual->setBypassed(false);
    const juce::File responses[] = { writeImpulse("rt-up.wav", 1.0f), writeImpulse("rt-down.wav", -1.0f) };
    std::vector<float> block(256);

    long long audioThreadAllocations = 0;
    int b = 0;
    for (int swap = 0; swap < 6; ++swap)
    {
        // The loads are message-thread work; only the blocks are counted.
        cab->loadStereoIR(responses[swap % 2]);
        // The cabinet alternates between the two responses, while each slot keeps its own: slot 0
        // reloads rt-up.wav on swaps 0, 2 and 4, slot 1 reloads rt-down.wav on swaps 1, 3 and 5.
        dual->loadSlotIR(swap % 2, responses[swap % 2]);

        // Long enough for the loader thread to build the engine and for the 50 ms crossfade.
        for (int i = 0; i < 60; ++i, ++b)
        {
            fillSine(block, b);
            {
                // A fresh counter per block keeps the loads, the sine and the sleep out of the
                // sum. Its count must be added before the scope ends.
                varn::test::ScopedAllocationCounter counter;
                feed(*cab, block);
                feed(*dual, block);
                audioThreadAllocations += counter.getCount();
            }
            // The loader thread needs real time, not just blocks: 60 pauses give it at least 120
            // ms per swap. The 60 blocks themselves hold 15360 samples, about 348 ms of audio,
            // well beyond the crossfade.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    EXPECT_EQ(audioThreadAllocations, 0);

    for (const auto& f : responses)
        f.deleteFile();
}
