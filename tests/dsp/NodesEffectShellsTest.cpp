// What the engine relies on of the effect modules before their sound arrives: the settings it
// hands them are stored with the conversions and limits it expects, and prepare sizes what the
// modules need.
#include "dsp/effects/GraphicEq.h"
#include "dsp/effects/PitchShifterPedal.h"
#include "dsp/effects/PostEQNode.h"
#include "dsp/effects/StereoDelay.h"
#include "dsp/effects/StereoReverb.h"
#include "dsp/effects/StereoSuiteNode.h"
#include "dsp/effects/SubOctavePedal.h"
#include "core/ParameterSnapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using namespace Kordo::DSP;

// Drives updateParameters on a delay that is never prepared here, so these conversions rest on the
// rate passed in with the call rather than on anything prepare sets up.
TEST(NodesEffectShells, DelaySettingsBecomeSamplesAndLimits)
{
    auto delay = std::make_unique<StereoDelay>();
    auto s = std::make_unique<ParameterSnapshot>();
    struct Case
    {
        float timeMs, feedback;
        // Expected delays in samples; the right side sits 120 samples, 2.5 ms at 48 kHz, behind
        // the left in each case.
        int left, right;
        float storedFeedback;
    };
    // 500 ms x 48 samples per ms gives 24000. Both 0 ms and 0.01 ms (0.48 samples) end at the
    // floor of 1, while 5000 ms would be 240000 and stops at 182000. The right side keeps its 120
    // extra even there, so a delay line must reach 182120. Feedback is held between 0 and 0.985,
    // which keeps the repeats decaying even when 1.0 is asked for.
    for (const auto& c : { Case { 500.0f, 0.5f, 24000, 24120, 0.5f }, Case { 0.0f, -0.2f, 1, 121, 0.0f },
                           Case { 5000.0f, 1.0f, 182000, 182120, 0.985f }, Case { 0.01f, 0.99f, 1, 121, 0.985f } })
    {
        s->delayTime = c.timeMs;
        s->delayFeedback = c.feedback;
        delay->updateParameters(*s, 48000.0);
        EXPECT_EQ(delay->baseDelayLeft, c.left) << c.timeMs;
        EXPECT_EQ(delay->baseDelayRight, c.right) << c.timeMs;
        EXPECT_EQ(delay->feedback, c.storedFeedback) << c.feedback;
    }

    s->delayModDepth = 0.5f;
    s->delayModRate = 2.0f;
    s->delayShimmer = 3.0f;
    s->delayType = 4;
    s->delayCrystalOffset = false;
    delay->updateParameters(*s, 48000.0);
    // 288 samples are 6 ms at 48 kHz, for a depth setting of 0.5.
    EXPECT_FLOAT_EQ(delay->modulationDepth, 288.0f);
    // The phase step is in radians per sample: 2 Hz x 2 pi / 48000.
    EXPECT_FLOAT_EQ(delay->modulationIncrement, static_cast<float>(2.0 * 6.283185307 / 48000.0));
    EXPECT_EQ(delay->shimmer, 1.0f);
    EXPECT_EQ(delay->type, 4);
    EXPECT_FALSE(delay->crystalStagger);
}

// The ramp length is zero until prepare sets it, so an earlier mix change has nothing to ramp over
// and lands at once. After prepare the same call only sets a target, a step count and an
// increment.
TEST(NodesEffectShells, DelayMixJumpsBeforePrepareAndRampsAfter)
{
    auto delay = std::make_unique<StereoDelay>();
    auto s = std::make_unique<ParameterSnapshot>();
    s->delayMix = 0.4f;
    delay->updateParameters(*s, 48000.0);
    EXPECT_EQ(delay->mixCurrent, 0.4f);
    EXPECT_EQ(delay->mixRampSteps, 0);

    delay->prepare(48000.0);
    // 20 ms at 48 kHz. Prepare must also keep the mix already set, or the first block would start
    // from the wrong level.
    EXPECT_EQ(delay->mixRampLength, 960);
    EXPECT_EQ(delay->mixCurrent, 0.4f);
    s->delayMix = 1.5f; // limited to 1
    delay->updateParameters(*s, 48000.0);
    EXPECT_EQ(delay->mixTarget, 1.0f);
    EXPECT_EQ(delay->mixRampSteps, 960);
    // The increment spans the distance from the current mix to the limited target, 1.0 - 0.4, not
    // to the requested 1.5.
    EXPECT_FLOAT_EQ(delay->mixRampIncrement, 0.6f / 960.0f);

    // The same value again leaves the running ramp alone.
    delay->mixRampSteps = 500;
    // The parameters can be handed over again while a ramp runs; restarting it each time would put
    // the count back to 960 and stretch the ramp out.
    delay->updateParameters(*s, 48000.0);
    EXPECT_EQ(delay->mixRampSteps, 500);

    // Prepare sets the shimmer voice up for the rate: the left diffusion chain, then the right one.
    EXPECT_EQ(delay->crystalVoice.shifterLeft.grainLength, 4464);
    EXPECT_EQ(delay->crystalVoice.shifterRight.grainLength, 4464);
    std::array<int, CrystalVoice::numAllPasses> lengths {};
    for (size_t i = 0; i < lengths.size(); ++i)
        lengths[i] = delay->crystalVoice.allPasses[i].length;
    EXPECT_EQ(lengths, (std::array<int, 8> { 227, 563, 443, 347, 307, 673, 557, 449 }));
    // A one-pole coefficient for a 5 kHz corner, as 31415.928 is 2 pi x 5000.
    EXPECT_FLOAT_EQ(delay->crystalVoice.lowPassCoefficient, static_cast<float>(std::exp(-31415.928 / 48000.0)));
}

TEST(NodesEffectShells, ReverbSettingsAndDecay)
{
    auto reverb = std::make_unique<StereoReverb>();
    auto s = std::make_unique<ParameterSnapshot>();
    s->reverbType = 3;
    s->reverbSize = 1.0f;
    s->reverbDamp = 0.4f;
    s->reverbModDepth = 0.5f;
    // The pre-delay runs from 1 sample to 95999, one short of two seconds at 48 kHz: 125 ms gives
    // 6000, and 5000 ms would give 240000 but is limited.
    for (const auto& [ms, samples] : { std::pair { 0.0f, 1 }, std::pair { 125.0f, 6000 }, std::pair { 5000.0f, 95999 } })
    {
        s->reverbPreDelay = ms;
        reverb->updateParameters(*s, 48000.0);
        EXPECT_EQ(reverb->preDelay, samples) << ms;
    }
    EXPECT_FLOAT_EQ(reverb->sizeFactor, 2.0f);
    // The ceiling depends on the reverb type: 0.94 for type 3 here, 0.92 for type 1 below.
    EXPECT_FLOAT_EQ(reverb->decayCeiling, 0.94f);
    EXPECT_FLOAT_EQ(reverb->decay, 0.94f * 0.98f);
    EXPECT_FLOAT_EQ(reverb->damping, 0.18f);
    EXPECT_FLOAT_EQ(reverb->modulationDepth, 9.0f * 48000.0f / 44100.0f); // 9 samples at 44.1 kHz

    s->reverbType = 1;
    s->reverbSize = -10.0f; // not clamped, but the decay is
    reverb->updateParameters(*s, 48000.0);
    // However small the size, the decay stops at a floor of 0.1.
    EXPECT_FLOAT_EQ(reverb->decay, 0.1f);
    EXPECT_FLOAT_EQ(reverb->decayCeiling, 0.92f);

    reverb->prepare(48000.0);
    EXPECT_EQ(reverb->crystal.shifter.grainLength, 4464);
    // The smoothing time constant is 7200 samples, 150 ms at 48 kHz.
    EXPECT_FLOAT_EQ(reverb->cloud.gainSmoothing, static_cast<float>(1.0 - std::exp(-1.0 / 7200.0)));
    EXPECT_EQ(reverb->mixRampLength, 960);
}

TEST(NodesEffectShells, PitchAndSubOctaveRampsTakeTheirTargets)
{
    auto pitch = std::make_unique<PitchShifterPedal>();
    pitch->updateParameters(0, 12, 0.5f); // before prepare: no ramp length, the values jump
    // Twelve semitones up double the ratio, 2^(12/12); the -12 further down halves it.
    EXPECT_DOUBLE_EQ(pitch->ratio.getCurrentValue(), 2.0);
    pitch->prepare(48000.0);
    EXPECT_EQ(pitch->delayBuffer.size(), 96000u);
    EXPECT_EQ(pitch->semitones, 0);
    pitch->updateParameters(0, -12, 0.25f);
    EXPECT_DOUBLE_EQ(pitch->ratio.getTargetValue(), 0.5);
    // With a ramp length in place the ratio now glides to its target; reset then ends the glide by
    // jumping to that target, not back to a ratio of 1.
    EXPECT_TRUE(pitch->ratio.isSmoothing());
    EXPECT_FLOAT_EQ(pitch->mixSmoothed.getTargetValue(), 0.25f);
    pitch->reset();
    EXPECT_DOUBLE_EQ(pitch->ratio.getCurrentValue(), 0.5);
    EXPECT_FALSE(pitch->ratio.isSmoothing());

    auto sub = std::make_unique<SubOctavePedal>();
    sub->prepare(512, 0.0);
    // A rate of zero falls back to 44100, so later divisions by the rate stay finite.
    EXPECT_EQ(sub->sampleRate, 44100.0);
    sub->updateParameters(true, 2.0f, -1.0f, 0.5f, 10000.0f);
    EXPECT_TRUE(sub->enabled);
    // Levels are held between 0 and 1 and the tone at no more than 2500 Hz. The targets are read
    // because the current values may still be ramping.
    EXPECT_EQ(sub->octaveDownLevel.getTargetValue(), 1.0f);
    EXPECT_EQ(sub->twoOctavesDownLevel.getTargetValue(), 0.0f);
    EXPECT_EQ(sub->octaveUpLevel.getTargetValue(), 0.5f);
    EXPECT_EQ(sub->toneHz.getTargetValue(), 2500.0f);
}

TEST(NodesEffectShells, GraphicEqDesignsBellsOnlyWhileEnabled)
{
    GraphicEq eq;
    // At this rate the 16 kHz band falls exactly on half the sample rate, where tan(pi x f / rate)
    // has no finite value; the limit of 0.49 keeps the coefficient usable.
    eq.sampleRate = 32000.0;
    std::array<float, GraphicEq::numBands> gains {};
    gains[0] = 6.0f;
    gains[9] = -120.0f;
    eq.updateParameters(true, gains);
    EXPECT_EQ(eq.bands[0].response, MultiModeSvf::bell);
    EXPECT_FLOAT_EQ(eq.bands[0].g, static_cast<float>(std::tan(3.141592653589793 * 31.25 / 32000.0)));
    EXPECT_FLOAT_EQ(eq.bands[0].k, 0.625f);
    // 10^(6 / 20) = 1.9953.
    EXPECT_NEAR(eq.bandGains[0], 1.9953f, 1.0e-4f);
    // 16 kHz lies above 0.49 x 32 kHz and is limited there; -120 dB is silence.
    EXPECT_FLOAT_EQ(eq.bands[9].g, static_cast<float>(std::tan(3.141592653589793 * 0.49)));
    EXPECT_EQ(eq.bandGains[9], 0.0f);

    gains[0] = -6.0f;
    eq.updateParameters(false, gains);
    EXPECT_FALSE(eq.enabled);
    // Had the disabled call designed the band, -6 dB would have given about 0.501; the gain from
    // the last enabled call stays instead.
    EXPECT_NEAR(eq.bandGains[0], 1.9953f, 1.0e-4f);
}

TEST(NodesEffectShells, PostEqAndStereoSuiteNodesShowTheirPortsAndPassAudio)
{
    // The processors are declared ahead of the nodes, which take plain pointers to them, so they
    // are destroyed after the nodes.
    GraphicEq left, right;
    auto widener = std::make_unique<StereoWidener>();
    widener->spread = 0.0f; // no all-pass blend: the suite then passes audio unchanged
    SideAirFilter sideAir;
    Kordo::Engine::PostEQNode postEq(&left, &right);
    Kordo::Engine::StereoSuiteNode suite(widener.get(), &sideAir);
    juce::MidiBuffer midi;

    for (Kordo::Engine::SignalNode* node : std::initializer_list<Kordo::Engine::SignalNode*> { &postEq, &suite })
    {
        SCOPED_TRACE(node->getId().toStdString());
        EXPECT_EQ(node->getPeakLevel(0), 0.0f);
        EXPECT_FALSE(node->isBypassed());
        const auto ports = node->getPorts();
        ASSERT_EQ(ports.size(), 2u);
        EXPECT_EQ(ports[0].label, "In (Stereo)");
        EXPECT_EQ(ports[1].label, "Out (Stereo)");

        node->prepare(48000.0, 64);
        node->getInputBuffer(0)->setSample(1, 5, -0.75f);
        node->process(64, midi, 120.0f, 0.0);
        EXPECT_EQ(node->getOutputBuffer()->getSample(1, 5), -0.75f);
        // The peak is an absolute value, and index 0 takes in the right channel too, since the
        // only sample set is on channel 1.
        EXPECT_EQ(node->getPeakLevel(0), 0.75f);
    }
    EXPECT_EQ(postEq.getId(), "post_eq");
    EXPECT_EQ(suite.getId(), "stereo_suite");
}
