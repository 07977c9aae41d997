#include "dsp/amp/NoiseGate.h"

#include "AmpDynamicsSignals.h"
#include "ShortBlockStream.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using Kordo::DSP::NoiseGate;

namespace
{
std::unique_ptr<NoiseGate> makeGate(double sampleRate, float thresholdDb = -60.0f, float attackMs = 1.0f,
                                    float releaseMs = 50.0f)
{
    auto gate = std::make_unique<NoiseGate>();
    gate->updateParameters(thresholdDb, attackMs, releaseMs, true, sampleRate);
    gate->reset();
    return gate;
}

void feed(NoiseGate& gate, std::vector<float> signal)
{
    gate.process(signal.data(), static_cast<int>(signal.size()));
}
} // namespace

TEST(NoiseGateSettings, ThresholdsAndHoldFollowTheRate)
{
    struct Case
    {
        double rate;
        float thresholdDb;
        float open;
        float close;
        int hold;
    };
    const Case cases[] = {
        { 44100.0, -60.0f, 0.001f, 5.957e-4f, 661 },
        { 48000.0, -60.0f, 0.001f, 5.957e-4f, 720 },
        { 96000.0, -40.0f, 0.01f, 5.957e-3f, 1440 },
        { 44100.0, -100.0f, 1.0e-5f, 5.957e-6f, 661 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.thresholdDb << " dB");
        auto gate = makeGate(c.rate, c.thresholdDb);
        EXPECT_NEAR(gate->getOpenThreshold(), c.open, c.open * 1.0e-5f);
        EXPECT_NEAR(gate->getCloseThreshold(), c.close, c.close * 1.0e-3f);
        EXPECT_EQ(gate->getHoldSamples(), c.hold);
    }
}

TEST(NoiseGateProcess, SteadyToneOpensTheGateFully)
{
    auto gate = makeGate(48000.0);
    auto tone = ampdyn::sine(440.0, 48000.0, 48000, 0.1f);
    auto out = tone;
    gate->process(out.data(), static_cast<int>(out.size()));

    EXPECT_TRUE(gate->isOpen());
    EXPECT_NEAR(gate->getCurrentGain(), 1.0f, 1.0e-4f);
    for (int i = 40000; i < 48000; ++i)
        ASSERT_NEAR(out[static_cast<size_t>(i)], tone[static_cast<size_t>(i)], 1.0e-5f);
}

TEST(NoiseGateProcess, StaysOpenForTheHoldThenClosesAndReleases)
{
    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE(rate);
        auto gate = makeGate(rate);
        feed(*gate, ampdyn::sine(220.0, rate, static_cast<int>(rate / 2), 0.5f));
        ASSERT_TRUE(gate->isOpen());

        // Silence, one sample at a time, noting the last sample at which the envelope still
        // reached the open threshold and the sample at which the gate closed.
        const int hold = gate->getHoldSamples();
        int lastAboveOpen = -1;
        int closedAt = -1;
        for (int i = 0; i < static_cast<int>(rate) && closedAt < 0; ++i)
        {
            float x = 0.0f;
            gate->process(&x, 1);
            if (gate->getEnvelope() >= gate->getOpenThreshold())
                lastAboveOpen = i;
            if (! gate->isOpen())
                closedAt = i;
        }
        ASSERT_GE(lastAboveOpen, 0);
        // The envelope falls below the close threshold well inside 15 ms here, so the hold decides.
        EXPECT_EQ(closedAt, lastAboveOpen + hold + 1);

        // Then the gain falls with the release time (50 ms) rather than at once.
        const float gainAtClose = gate->getCurrentGain();
        EXPECT_GT(gainAtClose, 0.9f);
        std::vector<float> tail(static_cast<size_t>(rate * 0.05), 0.0f);
        feed(*gate, tail);
        EXPECT_NEAR(gate->getCurrentGain(), gainAtClose * std::exp(-1.0f), 0.02f);
    }
}

TEST(NoiseGateProcess, LevelBetweenTheThresholdsKeepsTheStateItFinds)
{
    const double rate = 48000.0;
    // RMS of -62 dB: below the -60 dB open threshold, above the -64.5 dB close threshold.
    const float between = std::pow(10.0f, -62.0f / 20.0f) * std::sqrt(2.0f);

    auto closedGate = makeGate(rate);
    feed(*closedGate, ampdyn::sine(300.0, rate, 96000, between));
    EXPECT_FALSE(closedGate->isOpen());
    EXPECT_LT(closedGate->getCurrentGain(), 1.0e-6f);

    auto openGate = makeGate(rate);
    feed(*openGate, ampdyn::sine(300.0, rate, 24000, 0.5f));
    feed(*openGate, ampdyn::sine(300.0, rate, 96000, between));
    EXPECT_TRUE(openGate->isOpen());
    EXPECT_GT(openGate->getCurrentGain(), 0.999f);
}

TEST(NoiseGateProcess, DisabledGatePassesTheSignalAndFreezesItsGain)
{
    auto gate = makeGate(48000.0);
    feed(*gate, ampdyn::sine(300.0, 48000.0, 300, 0.5f)); // half-way through opening
    const float frozen = gate->getCurrentGain();
    ASSERT_GT(frozen, 0.0f);
    ASSERT_LT(frozen, 1.0f);

    gate->updateParameters(-60.0f, 1.0f, 50.0f, false, 48000.0);
    const auto in = ampdyn::noise(4096, 0.3f);
    auto out = in;
    gate->process(out.data(), static_cast<int>(out.size()));
    EXPECT_EQ(out, in);
    EXPECT_EQ(gate->getCurrentGain(), frozen);
}

TEST(NoiseGateProcess, NonFiniteSampleRestartsTheDetectorClosed)
{
    for (const float bad : { std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() })
    {
        SCOPED_TRACE(bad);
        auto gate = makeGate(48000.0);
        feed(*gate, ampdyn::sine(300.0, 48000.0, 9600, 0.5f));
        ASSERT_TRUE(gate->isOpen());

        float x = bad;
        gate->process(&x, 1);
        EXPECT_FALSE(gate->isOpen());
        EXPECT_EQ(gate->getCurrentGain(), 0.0f);
        EXPECT_FALSE(std::isfinite(x) && x != 0.0f); // the node's scrubbing turns this into 0

        // The bad sample must not linger in the window: silence keeps the gate shut ...
        std::vector<float> silence(4096, 0.0f);
        gate->process(silence.data(), 4096);
        EXPECT_FALSE(gate->isOpen());
        EXPECT_TRUE(ampdyn::allFinite(silence.data(), 4096));
        for (const float s : silence)
            ASSERT_EQ(s, 0.0f);

        // ... and a tone opens it again as from a reset.
        feed(*gate, ampdyn::sine(300.0, 48000.0, 9600, 0.5f));
        EXPECT_TRUE(gate->isOpen());
    }
}

TEST(NoiseGateProcess, ClosesInSilenceAfterAnHourOfFullScaleNoise)
{
    const double rate = 44100.0;
    // The lowest threshold the parameter allows: any residual of the running sum above about
    // 6e-6 RMS would keep it open.
    auto gate = makeGate(rate, -100.0f);
    // With this noise a float running sum is left about -26 dBFS above digital silence.
    auto noiseBlock = ampdyn::noise(4099, 1.0f, 1u);
    std::vector<float> work(noiseBlock.size());
    const long long hour = static_cast<long long>(rate) * 3600;
    for (long long done = 0; done < hour; done += static_cast<long long>(work.size()))
    {
        work = noiseBlock;
        gate->process(work.data(), static_cast<int>(work.size()));
    }
    ASSERT_TRUE(gate->isOpen());

    std::vector<float> silence(static_cast<size_t>(rate), 0.0f);
    gate->process(silence.data(), static_cast<int>(silence.size()));
    EXPECT_FALSE(gate->isOpen());
    EXPECT_LT(gate->getEnvelope(), 1.0e-7f);
    EXPECT_LT(gate->getCurrentGain(), 1.0e-3f);
}

TEST(NoiseGateProcess, ParameterChangesKeepTheDetector)
{
    auto gate = makeGate(48000.0);
    feed(*gate, ampdyn::sine(300.0, 48000.0, 9600, 0.5f));
    const float envelope = gate->getEnvelope();
    const float gain = gate->getCurrentGain();

    gate->updateParameters(-30.0f, 20.0f, 300.0f, true, 48000.0);
    EXPECT_EQ(gate->getEnvelope(), envelope);
    EXPECT_EQ(gate->getCurrentGain(), gain);
    EXPECT_TRUE(gate->isOpen());

    gate->reset();
    EXPECT_EQ(gate->getEnvelope(), 0.0f);
    EXPECT_EQ(gate->getCurrentGain(), 0.0f);
    EXPECT_FALSE(gate->isOpen());
    EXPECT_NEAR(gate->getOpenThreshold(), std::pow(10.0f, -30.0f / 20.0f), 1.0e-6f);
}

TEST(NoiseGateProcess, SplitBlocksGateExactlyAsOneBlock)
{
    // Bursts and gaps, over several laps of the detector's ring: the gate opens, holds, closes
    // and releases inside the pieces; then new settings with the state carried over.
    std::vector<float> input;
    for (int burst = 0; burst < 6; ++burst)
    {
        const auto tone = ampdyn::sine(220.0 + 90.0 * burst, 48000.0, 1500 + 300 * burst, 0.3f);
        input.insert(input.end(), tone.begin(), tone.end());
        input.insert(input.end(), static_cast<size_t>(1200 + 500 * burst), 0.0f);
    }
    auto whole = makeGate(48000.0, -40.0f, 2.0f, 20.0f);
    auto split = makeGate(48000.0, -40.0f, 2.0f, 20.0f);
    const float difference = shortBlockStreamDifference(*whole, *split, input,
                                                        [](NoiseGate& gate)
                                                        { gate.updateParameters(-25.0f, 0.5f, 80.0f, true, 48000.0); });
    EXPECT_EQ(difference, 0.0f);
    EXPECT_EQ(whole->isOpen(), split->isOpen());
    EXPECT_EQ(whole->getEnvelope(), split->getEnvelope());
}
