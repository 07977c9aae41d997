#pragma once

// Every node the engine's factory builds (the 23 module wrappers with the channels and factors
// the engine uses), plus the node classes of the effects subsystem and the utility nodes, over
// real modules prepared and configured the way the engine does it. Shared by the node checks of
// the unit tests and the allocation tests. Everything lives on the heap: the delay and reverb
// modules alone are tens of megabytes.

#include "dsp/amp/BoostPedal.h"
#include "dsp/amp/FuzzPedal.h"
#include "dsp/amp/NoiseGate.h"
#include "dsp/amp/OutputLimiter.h"
#include "dsp/amp/OverdrivePedal.h"
#include "dsp/amp/ParametricPreamp.h"
#include "dsp/amp/PowerAmpSimulator.h"
#include "dsp/amp/ResonanceTamer.h"
#include "dsp/amp/SourceProfiler.h"
#include "dsp/amp/WahPedal.h"
#include "dsp/effects/FlangerPedal.h"
#include "dsp/effects/GraphicEq.h"
#include "dsp/effects/MicroPitchDoubler.h"
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/PostEQNode.h"
#include "dsp/effects/SideAirFilter.h"
#include "dsp/effects/StereoDelay.h"
#include "dsp/effects/StereoReverb.h"
#include "dsp/effects/StereoSuiteNode.h"
#include "dsp/effects/StereoWidener.h"
#include "dsp/effects/SubOctavePedal.h"
#include "dsp/effects/TremoloPedal.h"
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/VocalFormantFilter.h"
#include "engine/MixerNode.h"
#include "engine/MultNode.h"
#include "engine/NodeFactory.h"
#include "engine/PassThroughNode.h"
#include "core/ParameterSnapshot.h"

#include <memory>
#include <vector>

struct NodesFactoryRig
{
    NodesFactoryRig(double rate, int maximumBlockSize, int oversamplingFactor = 4)
        : sampleRate(rate), blockSize(maximumBlockSize), oversampling(oversamplingFactor < 2 ? 1 : oversamplingFactor)
    {
        using namespace Kordo::Engine;
        auto add = [this](auto* module, const char* id, int channels, int factor = 1)
        {
            nodes.push_back(createModuleNode(module, snapshot.get(), id, channels, factor));
        };
        add(profiler.get(), "profiler", 1);
        add(gate.get(), "gate", 1);
        add(pitch.get(), "pitch", 1);
        add(synth.get(), "synth", 2);
        add(wah.get(), "wah", 1);
        add(boost.get(), "boost", 1);
        add(fuzz.get(), "fuzz", 1);
        add(drive.get(), "drive", 1);
        add(preamp.get(), "preamp", 1, oversamplingFactor);
        add(powerAmp.get(), "poweramp", 1, oversamplingFactor);
        add(chorus.get(), "chorus", 2);
        add(phaser.get(), "phaser", 2);
        add(flanger.get(), "flanger", 2);
        add(tremolo.get(), "tremolo", 2);
        add(delay.get(), "delay", 2);
        add(reverb.get(), "reverb", 2);
        add(delay2.get(), "delay2", 2);
        add(reverb2.get(), "reverb2", 2);
        add(limiter.get(), "limiter", 2);
        add(subOctave.get(), "sub_octave", 1);
        add(formant.get(), "vocal_formant", 1);
        add(resonanceTamer.get(), "resonance_tamer", 2);
        add(microPitch.get(), "micro_pitch", 2);
        nodes.push_back(std::make_unique<PostEQNode>(eqLeft.get(), eqRight.get()));
        nodes.push_back(std::make_unique<StereoSuiteNode>(widener.get(), sideAir.get()));
        nodes.push_back(std::make_unique<PassThroughNode>("rig_trim", 2, PassThroughNode::InputAndOutput));
        nodes.push_back(std::make_unique<MixerNode>("util_mixer_rig"));
        nodes.push_back(std::make_unique<MultNode>("util_mult_rig"));

        for (auto& node : nodes)
            node->prepare(sampleRate, blockSize);
        prepareModulesLikeTheEngine();
        configureFromSnapshot();
    }

    /** What the engine's own preparation does for the modules the wrappers leave alone. */
    void prepareModulesLikeTheEngine()
    {
        const juce::dsp::ProcessSpec stereo { sampleRate, static_cast<juce::uint32>(blockSize), 2 };
        profiler->prepare(blockSize, sampleRate);
        gate->reset();
        resonanceTamer->prepare(blockSize, sampleRate);
        formant->prepare(sampleRate, blockSize);
        microPitch->sampleRate = sampleRate;
        microPitch->bufferA.assign(static_cast<size_t>(0.05 * sampleRate), 0.0f);
        microPitch->bufferB.assign(static_cast<size_t>(0.05 * sampleRate), 0.0f);
        for (auto* eq : { eqLeft.get(), eqRight.get() })
        {
            eq->sampleRate = sampleRate;
            eq->scratch.setSize(1, juce::jmax(1024, blockSize));
        }
        sideAir->prepare(stereo);
        widener->prepare(stereo);
        synth->prepare(stereo);
    }

    /** The settings the engine's configuration gives every module from a default snapshot. */
    void configureFromSnapshot()
    {
        const auto& s = *snapshot;
        const double oversampledRate = sampleRate * oversampling;
        gate->updateParameters(s.gateThreshold, s.gateAttack, s.gateRelease, true, sampleRate);
        boost->updateParameters(s.boostGain);
        fuzz->updateParameters(s.fuzzGain, s.fuzzTone);
        drive->updateParameters(s, sampleRate);
        preamp->updateParameters(s, oversampledRate);
        powerAmp->updateParameters(s, oversampledRate);
        delay->updateParameters(s, sampleRate);
        delay2->updateParameters(s, sampleRate);
        {
            // The reverbs' default mix of 0 would pass every block untouched: give them a wet share
            // so the checks run the tanks, the first as "Plate", the second as "Room".
            auto wet = std::make_unique<ParameterSnapshot>(s);
            wet->reverbMix = 0.5f;
            reverb->updateParameters(*wet, sampleRate);
            wet->reverbType = 2;
            reverb2->updateParameters(*wet, sampleRate);
        }
        pitch->updateParameters(s.pitchType, 7, s.pitchMix); // an interval: at 0 the shifter only passes through
        subOctave->updateParameters(true, 0.7f, 0.4f, 0.2f, 800.0f);
        // These carry a switch of their own besides the node's bypass: on, so the checks hear them.
        flanger->enabled = true;
        formant->enabled = true;
        snapshot->synthEnabled = true;
        // A four-voice chord of supersaws under the arpeggiator, with sync, FM, ring, fold and
        // noise, so the checks run every voice stage at once.
        snapshot->synthChordMode = 4;
        snapshot->synthOsc1Wave = 7;
        snapshot->synthOsc2Wave = 1;
        snapshot->synthOsc2Level = snapshot->synthSubLevel = 0.5f;
        snapshot->synthHardSync = snapshot->synthArpEnabled = true;
        snapshot->synthFmDepth = snapshot->synthRingMod = snapshot->synthWavefold = 0.3f;
        snapshot->synthNoiseLevel = 0.1f;
        snapshot->synthVoicePanSpread = 0.5f;
        microPitch->enabled = true;
        // A flat EQ and a suite at its defaults only copy: bands that cut and boost, and every
        // stage of the suite (swept all-passes, cross-fed delay, balance, side air) in play.
        const std::array<float, 10> shaped { 3.0f, 0.0f, -6.0f, 0.0f, 4.0f, 0.0f, 0.0f, -3.0f, 0.0f, 6.0f };
        eqLeft->updateParameters(true, shaped);
        eqRight->updateParameters(true, shaped);
        sideAir->msBalance = 0.2f;
        sideAir->msSideAir = 0.5f;
        sideAir->updateHighShelf();
        widener->spread = 0.6f;
        widener->haas = 0.5f;
        widener->modulationDepth = 0.15f * widener->spread;
        widener->updateFilters();
    }

    double sampleRate;
    int blockSize;
    int oversampling;
    std::unique_ptr<ParameterSnapshot> snapshot = std::make_unique<ParameterSnapshot>();

    std::unique_ptr<Kordo::DSP::SourceProfiler> profiler = std::make_unique<Kordo::DSP::SourceProfiler>();
    std::unique_ptr<Kordo::DSP::NoiseGate> gate = std::make_unique<Kordo::DSP::NoiseGate>();
    std::unique_ptr<Kordo::DSP::PitchShifterPedal> pitch = std::make_unique<Kordo::DSP::PitchShifterPedal>();
    std::unique_ptr<Kordo::DSP::TurboSynth> synth = std::make_unique<Kordo::DSP::TurboSynth>();
    std::unique_ptr<Kordo::DSP::WahPedal> wah = std::make_unique<Kordo::DSP::WahPedal>();
    std::unique_ptr<Kordo::DSP::BoostPedal> boost = std::make_unique<Kordo::DSP::BoostPedal>();
    std::unique_ptr<Kordo::DSP::FuzzPedal> fuzz = std::make_unique<Kordo::DSP::FuzzPedal>();
    std::unique_ptr<Kordo::DSP::OverdrivePedal> drive = std::make_unique<Kordo::DSP::OverdrivePedal>();
    std::unique_ptr<Kordo::DSP::ParametricPreamp> preamp = std::make_unique<Kordo::DSP::ParametricPreamp>();
    std::unique_ptr<Kordo::DSP::PowerAmpSimulator> powerAmp = std::make_unique<Kordo::DSP::PowerAmpSimulator>();
    std::unique_ptr<juce::dsp::Chorus<float>> chorus = std::make_unique<juce::dsp::Chorus<float>>();
    std::unique_ptr<juce::dsp::Phaser<float>> phaser = std::make_unique<juce::dsp::Phaser<float>>();
    std::unique_ptr<Kordo::DSP::FlangerPedal> flanger = std::make_unique<Kordo::DSP::FlangerPedal>();
    std::unique_ptr<Kordo::DSP::TremoloPedal> tremolo = std::make_unique<Kordo::DSP::TremoloPedal>();
    std::unique_ptr<Kordo::DSP::StereoDelay> delay = std::make_unique<Kordo::DSP::StereoDelay>();
    std::unique_ptr<Kordo::DSP::StereoReverb> reverb = std::make_unique<Kordo::DSP::StereoReverb>();
    std::unique_ptr<Kordo::DSP::StereoDelay> delay2 = std::make_unique<Kordo::DSP::StereoDelay>();
    std::unique_ptr<Kordo::DSP::StereoReverb> reverb2 = std::make_unique<Kordo::DSP::StereoReverb>();
    std::unique_ptr<Kordo::DSP::OutputLimiter::Processor> limiter = std::make_unique<Kordo::DSP::OutputLimiter::Processor>();
    std::unique_ptr<Kordo::DSP::SubOctavePedal> subOctave = std::make_unique<Kordo::DSP::SubOctavePedal>();
    std::unique_ptr<Kordo::DSP::VocalFormantFilter> formant = std::make_unique<Kordo::DSP::VocalFormantFilter>();
    std::unique_ptr<Kordo::DSP::ResonanceTamer> resonanceTamer = std::make_unique<Kordo::DSP::ResonanceTamer>();
    std::unique_ptr<Kordo::DSP::MicroPitchDoubler> microPitch = std::make_unique<Kordo::DSP::MicroPitchDoubler>();
    std::unique_ptr<GraphicEq> eqLeft = std::make_unique<GraphicEq>();
    std::unique_ptr<GraphicEq> eqRight = std::make_unique<GraphicEq>();
    std::unique_ptr<SideAirFilter> sideAir = std::make_unique<SideAirFilter>();
    std::unique_ptr<Kordo::DSP::StereoWidener> widener = std::make_unique<Kordo::DSP::StereoWidener>();

    std::vector<std::unique_ptr<Kordo::Engine::SignalNode>> nodes;
};
