#include "dsp/amp/CabinetNode.h"
#include "core/ParameterSnapshot.h"
#include "engine/SvfCascade.h"
#include "tests/dsp/CabinetTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>

namespace
{
using Kordo::Engine::CabinetNode;
using Kordo::Engine::MultiModeSvf;

// Defaults the node sees from a freshly pushed rig: flat tilt, no thump, full-range cuts.
ParameterSnapshot cabSnapshot()
{
    ParameterSnapshot s;
    s.cabLowCut = 20.0f;
    s.cabHighCut = 20000.0f;
    s.cabTilt = 0.5f;
    s.cabThump = 0.0f;
    s.binauralEnabled = false;
    return s;
}

std::unique_ptr<CabinetNode> preparedCab(double sampleRate, int blockSize, const ParameterSnapshot& s = cabSnapshot())
{
    auto node = std::make_unique<CabinetNode>();
    node->prepare(sampleRate, blockSize);
    node->updateParameters(s);
    return node;
}

// A one-sample response; the convolution normalises it to 0.125 (sign kept).
juce::File impulseFile(const cab_kit::TempFolder& folder, const juce::String& name, float value, double sampleRate)
{
    return cab_kit::writeWav(folder.file(name), { { value }, { value } }, sampleRate);
}

class CabinetNodeTest : public ::testing::Test
{
protected:
    cab_kit::LogRecorder log;
    cab_kit::TempFolder folder;
};
} // namespace

TEST_F(CabinetNodeTest, BypassedOutputIsExactlyHalfTheInput)
{
    auto s = cabSnapshot();
    s.cabTilt = 1.0f;
    s.binauralEnabled = true;
    auto node = preparedCab(44100.0, 512, s);
    node->setBypassed(true);

    const auto left = pedal_kit::noise(2000, 1.5f, 1);
    const auto right = pedal_kit::noise(2000, 1.5f, 2);
    const auto out = cab_kit::run(*node, left, right, 512);
    for (size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ(out.left[i], 0.5f * left[i]) << i;
        ASSERT_EQ(out.right[i], 0.5f * right[i]) << i;
    }
    EXPECT_EQ(node->getLatencySamples(), 0);
    // The meter shows the last block's (464 samples) largest output sample.
    const size_t lastBlock = left.size() - 464;
    EXPECT_EQ(node->getPeakLevel(0), std::max(pedal_kit::peak(out.left, lastBlock), pedal_kit::peak(out.right, lastBlock)));
}

TEST_F(CabinetNodeTest, WithoutAResponseTheChainIsDualMonoIntoTheSoftClipper)
{
    auto node = preparedCab(44100.0, 512);
    // Amplitude 2 is 1.0 after the pad; the filters are flat at 1 kHz, so the clipper's 1 / 1.15
    // is what comes out at the peaks.
    const auto left = pedal_kit::sine(1000.0, 44100.0, 22050, 2.0f);
    const auto right = pedal_kit::noise(22050, 0.3f);
    const auto out = cab_kit::run(*node, left, right, 512);
    EXPECT_EQ(out.left, out.right);
    EXPECT_NEAR(pedal_kit::peak(out.left, 11025), 1.0f / 1.15f, 2.0e-3f);
}

TEST_F(CabinetNodeTest, TiltTradesLowsForHighs)
{
    struct Case
    {
        float tilt;
        double frequency;
        double expectedDb;
    };
    // The shelves are second-order with Q 0.5 at 650 Hz and 2800 Hz, so the full +-6 dB is
    // reached an octave or so beyond them: at 100 Hz the low shelf is at about -5.1 dB, and the
    // high-shelf cut falls short of -6 dB below the 20 kHz low-pass.
    struct Range
    {
        double low, high;
    };
    const Case cases[] = {
        { 0.5f, 100.0, 0.0 }, { 0.5f, 12000.0, 0.0 },
        { 1.0f, 50.0, -6.0 }, { 1.0f, 10000.0, 6.0 }, { 1.0f, 15000.0, 6.0 },
        { 0.0f, 50.0, 6.0 }, { 0.0f, 100.0, 6.0 },
    };
    for (const auto& c : cases)
    {
        auto s = cabSnapshot();
        s.cabTilt = c.tilt;
        auto node = preparedCab(44100.0, 512, s);
        // Relative to the fixed -6 dB pad; quiet enough for the clipper to stay linear.
        const double gain = cab_kit::sineGainDb(*node, c.frequency, 44100.0, 0.02f) + pedal_kit::toDb(2.0);
        EXPECT_NEAR(gain, c.expectedDb, 0.7) << "tilt " << c.tilt << " at " << c.frequency << " Hz";
    }

    struct PartialCase
    {
        float tilt;
        double frequency;
        Range expectedDb;
    };
    for (const auto& c : { PartialCase { 1.0f, 100.0, { -6.7, -5.0 } }, PartialCase { 0.0f, 12000.0, { -6.7, -4.5 } } })
    {
        auto s = cabSnapshot();
        s.cabTilt = c.tilt;
        auto node = preparedCab(44100.0, 512, s);
        const double gain = cab_kit::sineGainDb(*node, c.frequency, 44100.0, 0.02f) + pedal_kit::toDb(2.0);
        EXPECT_GT(gain, c.expectedDb.low) << "tilt " << c.tilt << " at " << c.frequency << " Hz";
        EXPECT_LT(gain, c.expectedDb.high) << "tilt " << c.tilt << " at " << c.frequency << " Hz";
    }
}

TEST_F(CabinetNodeTest, CutsAreButterworthAndLimitedToTheAudioBand)
{
    struct Case
    {
        float lowCut, highCut;
        double frequency;
        double expectedDb;
    };
    for (const auto& c : { Case { 500.0f, 20000.0f, 500.0, -3.0 }, Case { 20.0f, 2000.0f, 2000.0, -3.0 }, Case { 500.0f, 2000.0f, 1000.0, -0.5 } })
    {
        auto s = cabSnapshot();
        s.cabLowCut = c.lowCut;
        s.cabHighCut = c.highCut;
        auto node = preparedCab(44100.0, 512, s);
        const double gain = cab_kit::sineGainDb(*node, c.frequency, 44100.0, 0.02f) + pedal_kit::toDb(2.0);
        EXPECT_NEAR(gain, c.expectedDb, 0.4) << "cuts " << c.lowCut << " / " << c.highCut;
    }

    // Below 20 Hz and above 20 kHz the cuts stay where they are.
    const auto input = pedal_kit::noise(8192, 0.5f);
    auto reference = preparedCab(44100.0, 512);
    auto s = cabSnapshot();
    s.cabLowCut = 5.0f;
    s.cabHighCut = 30000.0f;
    auto outOfRange = preparedCab(44100.0, 512, s);
    EXPECT_EQ(cab_kit::run(*outOfRange, input, 512).left, cab_kit::run(*reference, input, 512).left);
}

TEST_F(CabinetNodeTest, BinauralDelaysAndOffsetsTheRightChannel)
{
    struct Case
    {
        double sampleRate;
        int delay;
    };
    for (const auto& c : { Case { 44100.0, 18 }, Case { 48000.0, 19 }, Case { 192000.0, 77 } })
    {
        auto dualMono = preparedCab(c.sampleRate, 256);
        auto s = cabSnapshot();
        s.binauralEnabled = true;
        auto binaural = preparedCab(c.sampleRate, 256, s);

        // With identical channels the right chain equals the left one, which dual mono shows.
        const auto input = pedal_kit::noise(1500, 0.8f);
        const auto plain = cab_kit::run(*dualMono, input, 256);
        const auto wide = cab_kit::run(*binaural, input, 256);
        for (size_t i = 0; i < input.size(); ++i)
        {
            ASSERT_EQ(wide.left[i], plain.left[i] * 1.189f) << i;
            const float expectedRight = i < static_cast<size_t>(c.delay) ? 0.0f : plain.left[i - static_cast<size_t>(c.delay)] * 0.841f;
            ASSERT_EQ(wide.right[i], expectedRight) << "sample " << i << " at " << c.sampleRate;
        }
    }
}

TEST_F(CabinetNodeTest, ThumpLiftsTheLowsOnly)
{
    auto s = cabSnapshot();
    s.cabThump = 1.0f;
    auto thump = preparedCab(44100.0, 512, s);
    auto plain = preparedCab(44100.0, 512);

    // A quiet input keeps the shelf near cabThump x 6 dB at 80 Hz.
    const double lowLift = cab_kit::sineGainDb(*thump, 30.0, 44100.0, 0.02f) - cab_kit::sineGainDb(*plain, 30.0, 44100.0, 0.02f);
    EXPECT_GT(lowLift, 4.5);
    EXPECT_LT(lowLift, 6.5);
    const double midLift = cab_kit::sineGainDb(*thump, 2000.0, 44100.0, 0.02f) - cab_kit::sineGainDb(*plain, 2000.0, 44100.0, 0.02f);
    EXPECT_NEAR(midLift, 0.0, 0.1);
}

TEST_F(CabinetNodeTest, UserFileBeforeTheFirstPrepareIsLoadedByPrepare)
{
    const auto first = impulseFile(folder, "first.wav", 1.0f, 44100.0);
    const auto second = impulseFile(folder, "second.wav", 1.0f, 44100.0);

    CabinetNode node;
    node.loadStereoIR(first);
    node.loadStereoIR(second); // only the latest deferred path survives
    EXPECT_TRUE(log.contains("CabinetNode::loadStereoIR (File) - SR <= 0, deferring IR path: " + second.getFullPathName()));

    node.prepare(44100.0, 512);
    node.updateParameters(cabSnapshot());
    EXPECT_TRUE(log.contains("CabinetNode::prepare: loading pending IR: " + second.getFullPathName()));
    EXPECT_FALSE(log.contains("CabinetNode::prepare: loading pending IR: " + first.getFullPathName()));
    EXPECT_TRUE(log.contains("CabinetNode::loadStereoIR (File) - calling loadImpulseResponse, isStereo=1"));

    // The normalised one-sample response plays at 0.125 after the 0.5 pad.
    cab_kit::processUntil(node, 44100.0, cab_kit::levelNear(0.0625));
}

TEST_F(CabinetNodeTest, DataBeforeThePrepareIsDropped)
{
    const auto bytes = cab_kit::readBytes(impulseFile(folder, "data.wav", 1.0f, 44100.0));
    CabinetNode node;
    node.loadStereoIR(bytes.getData(), bytes.getSize());
    EXPECT_TRUE(log.contains("CabinetNode::loadStereoIR (Data) - SR <= 0, skipping load"));

    node.prepare(44100.0, 512);
    node.updateParameters(cabSnapshot());
    cab_kit::processUntil(node, 44100.0, cab_kit::levelNear(0.5));

    // After the prepare the same bytes do load.
    node.loadStereoIR(bytes.getData(), bytes.getSize());
    EXPECT_TRUE(log.contains("CabinetNode::loadStereoIR (Data) - loadImpulseResponse finished"));
    cab_kit::processUntil(node, 44100.0, cab_kit::levelNear(0.0625));
}

TEST_F(CabinetNodeTest, UnreadableFileKeepsThePreviousResponse)
{
    auto node = preparedCab(44100.0, 512);
    node->loadStereoIR(impulseFile(folder, "good.wav", 1.0f, 44100.0));
    cab_kit::processUntil(*node, 44100.0, cab_kit::levelNear(0.0625));

    const auto junk = folder.file("junk.wav");
    junk.replaceWithText("this is not audio");
    log.clear();
    node->loadStereoIR(junk);
    node->loadStereoIR(folder.file("missing.wav"));
    const juce::MemoryBlock garbage("not a wave file at all", 22);
    node->loadStereoIR(garbage.getData(), garbage.getSize());

    EXPECT_TRUE(log.containsStartingWith("CabinetNode::loadStereoIR (File) ERROR: cannot read impulse response"));
    EXPECT_TRUE(log.containsStartingWith("CabinetNode::loadStereoIR (Data) ERROR: cannot read impulse response"));
    EXPECT_FALSE(log.containsStartingWith("CabinetNode::loadStereoIR (File) - calling loadImpulseResponse"));

    // Give the loader thread time to do anything it might have been asked to; the response stays.
    std::vector<float> levels;
    for (int i = 0; i < 40; ++i)
    {
        const auto in = pedal_kit::sine(2.0 * 44100.0 / 512, 44100.0, 512, 0.2f);
        const auto out = cab_kit::processBlock(*node, in.data(), in.data(), 512);
        ASSERT_TRUE(cab_kit::levelNear(0.0625)(out.left, in)) << "block " << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST_F(CabinetNodeTest, SwappingResponsesWhileRunningCrossfades)
{
    auto node = preparedCab(44100.0, 512);
    node->loadStereoIR(impulseFile(folder, "up.wav", 1.0f, 44100.0));
    cab_kit::processUntil(*node, 44100.0, cab_kit::levelNear(0.0625));

    // A polarity flip: switched hard, the output would jump by twice its amplitude.
    node->loadStereoIR(impulseFile(folder, "down.wav", -1.0f, 44100.0));
    std::vector<float> input;
    const auto out = cab_kit::processUntil(*node, 44100.0, cab_kit::inverted(), &input);
    EXPECT_LE(pedal_kit::largestStep(out), pedal_kit::largestStep(input));
}

TEST_F(CabinetNodeTest, PrepareLifecycle)
{
    CabinetNode node;
    EXPECT_TRUE(log.contains("CabinetNode::Constructor - START"));
    EXPECT_TRUE(log.contains("CabinetNode::Constructor - END"));

    node.prepare(44100.0, 256);
    node.updateParameters(cabSnapshot());
    EXPECT_TRUE(log.contains("CabinetNode::prepare - START. SR: " + juce::String(44100.0) + ", BlockSize: 256"));
    EXPECT_TRUE(log.contains("CabinetNode::prepare: calling _conv->prepare (spec changed)"));

    // A second prepare with the same rate and block size keeps the running filter states: the output carries on
    // exactly as from a node that was never prepared again.
    auto twin = preparedCab(44100.0, 256);
    const auto input = pedal_kit::noise(2048, 0.5f);
    std::vector<float> firstHalf(input.begin(), input.begin() + 1024), secondHalf(input.begin() + 1024, input.end());
    cab_kit::run(node, firstHalf, 256);
    cab_kit::run(*twin, firstHalf, 256);
    log.clear();
    node.prepare(44100.0, 256);
    EXPECT_TRUE(log.contains("CabinetNode::prepare: skipping inner prepare (spec unchanged)"));
    EXPECT_TRUE(log.contains("CabinetNode::prepare - END"));
    EXPECT_EQ(cab_kit::run(node, secondHalf, 256).left, cab_kit::run(*twin, secondHalf, 256).left);

    // A block longer than the prepared size is not processed.
    const auto before = *node.getOutputBuffer();
    const float peakBefore = node.getPeakLevel(0);
    node.getInputBuffer(0)->clear();
    juce::MidiBuffer midi;
    node.process(257, midi, 120.0f, 0.0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(node.getOutputBuffer()->getSample(ch, i), before.getSample(ch, i));
    EXPECT_EQ(node.getPeakLevel(0), peakBefore);
}

TEST_F(CabinetNodeTest, NodeDescription)
{
    CabinetNode node;
    EXPECT_EQ(node.getId(), "cab");
    EXPECT_EQ(node.getNumInputs(), 1);
    EXPECT_FALSE(node.isBypassed());
    const auto ports = node.getPorts();
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].direction, 0);
    EXPECT_EQ(ports[0].label, "In (Stereo)");
    EXPECT_EQ(ports[1].direction, 1);
    EXPECT_EQ(ports[1].label, "Out (Stereo)");
    EXPECT_EQ(node.getGainReduction(), 1.0f);
    EXPECT_EQ(node.getLatencySamples(), 0);
}

TEST_F(CabinetNodeTest, ShelvesComingToRestAndLeavingItFollowTheirSettings)
{
    // The shelves resting at 0 dB at the head of the chain are worked out once per setting and
    // left out meanwhile. Against the whole chain run filter by filter (no response loaded: the
    // convolution passes the padded input on), while the tilt comes to rest and leaves it and a
    // NaN runs the whole chain, in blocks of 1 and 7 samples.
    const float tilts[] = { 0.5f, 0.8f, 0.5f, 0.2f, 0.2f, 0.5f };
    constexpr size_t stretch = 700;
    auto input = pedal_kit::noise(std::size(tilts) * stretch, 0.4f, 3);
    input[2 * stretch + 5] = std::numeric_limits<float>::quiet_NaN();
    constexpr double rate = 48000.0;

    for (const int blockSize : { 1, 7 })
    {
        auto node = preparedCab(rate, 64);
        std::array<MultiModeSvf, 5> chain {};
        for (size_t start = 0; start < input.size(); start += static_cast<size_t>(blockSize))
        {
            if (start % stretch == 0)
            {
                auto s = cabSnapshot();
                s.cabTilt = tilts[start / stretch];
                node->updateParameters(s);
                chain[0].setup(MultiModeSvf::lowShelf, 650.0, 0.5, (0.5f - s.cabTilt) * 12.0f, rate);
                chain[1].setup(MultiModeSvf::highShelf, 2800.0, 0.5, (s.cabTilt - 0.5f) * 12.0f, rate);
                chain[2].setup(MultiModeSvf::lowPass, 20000.0, 0.707, 0.0, rate);
                chain[3].setup(MultiModeSvf::highPass, 20.0, 0.707, 0.0, rate);
                chain[4].setup(MultiModeSvf::lowPass, 20000.0, 0.707, 0.0, rate);
            }
            const float* x = input.data() + start;
            const auto out = cab_kit::processBlock(*node, x, x, blockSize);
            for (int i = 0; i < blockSize; ++i)
            {
                float expected = std::isfinite(x[i]) ? x[i] * CabinetNode::inputPad : 0.0f;
                for (auto& filter : chain)
                    filter.process(&expected, 1);
                expected /= 1.0f + std::abs(0.15f * expected);
                const auto at = static_cast<size_t>(i);
                ASSERT_NEAR(out.left[at], expected, 1.0e-6f) << "block " << blockSize << ", sample " << start + at;
                ASSERT_EQ(out.right[at], out.left[at]);
            }
        }
    }
}

TEST_F(CabinetNodeTest, OneSampleBlocksKeepTheGeneralPathsSamplesAndMeter)
{
    // A host splitting at every sample takes a shorter path through the node while it is mono and
    // at rest. Against the general path's steps written out (pad, scrub, the chain without the
    // shelves resting at its head, the clipper, the image, the scrub and meter of the output), bit
    // for bit, while the image, the bypass and the filters' settings move and NaN, infinities,
    // huge values and subnormals come in. No response is loaded: the convolution passes on.
    constexpr double rate = 48000.0;
    struct Stretch
    {
        float tilt, lowCut, highCut;
        bool binaural, bypassed;
    };
    const Stretch stretches[] = {
        { 0.5f, 20.0f, 20000.0f, false, false }, { 0.8f, 120.0f, 20000.0f, false, false },
        { 0.8f, 120.0f, 6000.0f, true, false },  { 0.5f, 20.0f, 20000.0f, true, false },
        { 0.5f, 20.0f, 20000.0f, false, false }, { 0.3f, 60.0f, 9000.0f, false, true },
        { 0.3f, 60.0f, 9000.0f, false, false },  { 0.5f, 20.0f, 20000.0f, false, false },
    };
    constexpr size_t stretch = 300;
    auto input = pedal_kit::noise(static_cast<int>(std::size(stretches) * stretch), 0.5f, 11);
    const float odd[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::denorm_min(),
                          -1.0e-39f, -0.0f, 1.0e30f };
    for (size_t s = 0; s < std::size(stretches); ++s)
        for (size_t k = 0; k < std::size(odd); ++k)
            input[s * stretch + 37 + 30 * k] = odd[k];

    auto node = preparedCab(rate, 512);
    // The left chain in its order, thump (at 0 dB) first.
    std::array<MultiModeSvf, 6> chain {};
    chain[0].setup(MultiModeSvf::lowShelf, 80.0, 0.707, 0.0, rate);
    bool binaural = false, bypassed = false;
    for (size_t at = 0; at < input.size(); ++at)
    {
        if (at % stretch == 0)
        {
            const auto& settings = stretches[at / stretch];
            auto s = cabSnapshot();
            s.cabTilt = settings.tilt;
            s.cabLowCut = settings.lowCut;
            s.cabHighCut = settings.highCut;
            s.binauralEnabled = binaural = settings.binaural;
            node->updateParameters(s);
            node->setBypassed(bypassed = settings.bypassed);
            chain[1].setup(MultiModeSvf::lowShelf, 650.0, 0.5, (0.5f - s.cabTilt) * 12.0f, rate);
            chain[2].setup(MultiModeSvf::highShelf, 2800.0, 0.5, (s.cabTilt - 0.5f) * 12.0f, rate);
            chain[3].setup(MultiModeSvf::lowPass, 20000.0, 0.707, 0.0, rate);
            chain[4].setup(MultiModeSvf::highPass, std::max(s.cabLowCut, 20.0f), 0.707, 0.0, rate);
            chain[5].setup(MultiModeSvf::lowPass, std::min(s.cabHighCut, 20000.0f), 0.707, 0.0, rate);
        }
        const auto out = cab_kit::processBlock(*node, &input[at], &input[at], 1);

        float left = input[at] * CabinetNode::inputPad;
        if (! std::isfinite(left))
            left = 0.0f;
        if (! bypassed)
        {
            size_t first = 0;
            for (; first < chain.size() && chain[first].passesUnchanged(); ++first)
                chain[first].reset();
            std::array<MultiModeSvf*, 6> running {};
            for (size_t f = first; f < chain.size(); ++f)
                running[f - first] = &chain[f];
            Kordo::Engine::processSvfCascadeOne(running.data(), static_cast<int>(chain.size() - first), &left);
            left /= 1.0f + std::abs(0.15f * left);
            if (binaural)
                left *= CabinetNode::binauralLeftGain;
            if (! std::isfinite(left))
                left = 0.0f;
        }
        ASSERT_EQ(std::memcmp(&out.left[0], &left, sizeof left), 0) << "sample " << at << ": " << out.left[0] << " against " << left;
        if (! binaural)
        {
            ASSERT_EQ(std::memcmp(&out.right[0], &left, sizeof left), 0) << "sample " << at;
        }
        ASSERT_EQ(node->getPeakLevel(0), std::max(std::abs(out.left[0]), std::abs(out.right[0]))) << "sample " << at;
    }
}
