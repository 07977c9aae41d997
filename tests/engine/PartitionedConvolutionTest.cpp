#include "engine/PartitionedConvolution.h"
#include "engine/DotProduct.h"
#include "engine/SampleBits.h"
#include "engine/SplitFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using Kordo::Engine::PartitionedConvolution;

namespace
{
std::vector<float> randomRun(int n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> x(static_cast<size_t>(n));
    for (auto& v : x)
        v = value(random);
    return x;
}

/** A random response whose first and last taps are loud enough to survive trimming. */
std::vector<float> randomResponse(int length, unsigned seed)
{
    auto h = randomRun(length, seed);
    for (auto& v : h)
        v *= 0.5f;
    h.front() = 0.7f;
    h.back() = -0.3f;
    return h;
}

std::vector<float> directConvolution(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<float> y(x.size());
    for (size_t n = 0; n < x.size(); ++n)
    {
        double sum = 0.0;
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            sum += static_cast<double>(h[k]) * x[n - k];
        y[n] = static_cast<float>(sum);
    }
    return y;
}

juce::AudioBuffer<float> responseBuffer(const std::vector<std::vector<float>>& channels)
{
    juce::AudioBuffer<float> buffer(static_cast<int>(channels.size()), static_cast<int>(channels[0].size()));
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom(ch, 0, channels[static_cast<size_t>(ch)].data(), buffer.getNumSamples());
    return buffer;
}

/** Runs both channels of the input through the convolution in host blocks of blockSize; with
    blockSize 0, in blocks of 1 to 300 samples that change from call to call, as a host that
    splits its buffers at automation points sends them. */
std::vector<std::vector<float>> run(PartitionedConvolution& convolution, const std::vector<std::vector<float>>& input,
                                    int blockSize)
{
    auto output = input;
    constexpr int largestVaryingBlock = 300;
    juce::AudioBuffer<float> block(2, blockSize > 0 ? blockSize : largestVaryingBlock);
    std::mt19937 random(7u);
    std::uniform_int_distribution<int> varyingSize(1, largestVaryingBlock);
    const int length = static_cast<int>(input[0].size());
    for (int start = 0, n = 0; start < length; start += n)
    {
        n = std::min(blockSize > 0 ? blockSize : varyingSize(random), length - start);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom(ch, 0, input[static_cast<size_t>(ch)].data() + start, n);
        convolution.process(block, 2, n);
        for (int ch = 0; ch < 2; ++ch)
            std::copy(block.getReadPointer(ch), block.getReadPointer(ch) + n, output[static_cast<size_t>(ch)].begin() + start);
    }
    return output;
}

float largestDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0)
{
    float worst = 0.0f;
    for (size_t i = from; i < a.size(); ++i)
        worst = std::max(worst, std::abs(a[i] - b[i]));
    return worst;
}

std::unique_ptr<PartitionedConvolution> preparedWith(const juce::AudioBuffer<float>& response)
{
    auto convolution = std::make_unique<PartitionedConvolution>();
    convolution->loadImpulseResponse(response);
    convolution->prepare(48000.0);
    return convolution;
}
} // namespace

TEST(SplitFft, MatchesTheDiscreteFourierTransformAndInvertsTimesItsSize)
{
    // Orders 1 and 2 end before the radix-2 stages, 3 has one of them; 6 is the partitions' size.
    for (int order : { 1, 2, 3, 6, 7, 12 })
    {
        const Kordo::Engine::SplitFft fft(order);
        const int n = fft.getSize();
        const auto re = randomRun(n, 1u), im = randomRun(n, 2u);
        std::vector<float> outRe(static_cast<size_t>(n)), outIm(static_cast<size_t>(n));
        fft.forward(re.data(), im.data(), outRe.data(), outIm.data());

        for (int k : { 0, 1, n / 2, n - 1 })
        {
            std::complex<double> expected = 0.0;
            for (int t = 0; t < n; ++t)
                expected += std::complex<double>(re[static_cast<size_t>(t)], im[static_cast<size_t>(t)])
                          * std::polar(1.0, -2.0 * 3.141592653589793 * k * t / n);
            EXPECT_NEAR(outRe[static_cast<size_t>(k)], expected.real(), 1e-4 * n) << "order " << order << " bin " << k;
            EXPECT_NEAR(outIm[static_cast<size_t>(k)], expected.imag(), 1e-4 * n) << "order " << order << " bin " << k;
        }

        std::vector<float> backRe(static_cast<size_t>(n)), backIm(static_cast<size_t>(n));
        fft.inverse(outRe.data(), outIm.data(), backRe.data(), backIm.data());
        for (int t = 0; t < n; ++t)
        {
            ASSERT_NEAR(backRe[static_cast<size_t>(t)] / n, re[static_cast<size_t>(t)], 1e-4) << "order " << order;
            ASSERT_NEAR(backIm[static_cast<size_t>(t)] / n, im[static_cast<size_t>(t)], 1e-4) << "order " << order;
        }
    }
}

namespace
{
/** The same bits, or both not a number (whose payload the compiler may pick either way). */
bool sameValue(float a, float b)
{
    return Kordo::Engine::sameBits(a, b) || (std::isnan(a) && std::isnan(b));
}
} // namespace

// The partitions' 64-point transform runs in registers when its input lies in one run or in
// interleaved pairs; any other layout takes the stage-by-stage loops. Both must give the same bits,
// in either direction, for extreme values and non-finite ones too.
TEST(SplitFft, SixtyFourPointsGiveTheSameBitsWhateverTheInputLayout)
{
    const Kordo::Engine::SplitFft fft(6);
    constexpr int n = 64;
    const auto re = randomRun(n, 4u), im = randomRun(n, 5u);
    // Plain values, tiny ones (down to denormals), huge ones that overflow on the way, a NaN and
    // an infinity (each of which reaches every bin).
    struct Case
    {
        float scale;
        int special;
        float value;
    };
    for (const Case c : { Case { 1.0f, -1, 0.0f }, Case { 1.0e-36f, -1, 0.0f }, Case { 1.0e30f, 3, 3.0e38f },
                          Case { 1.0f, 17, std::numeric_limits<float>::quiet_NaN() },
                          Case { 1.0f, 40, -std::numeric_limits<float>::infinity() } })
    {
        const float scale = c.scale;
        std::vector<float> pairs(2 * n), spread(3 * n), spreadIm(3 * n), x(n), y(n);
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<size_t>(i)] = i == c.special ? c.value : scale * re[static_cast<size_t>(i)];
            y[static_cast<size_t>(i)] = scale * im[static_cast<size_t>(i)];
            pairs[static_cast<size_t>(2 * i)] = spread[static_cast<size_t>(3 * i)] = x[static_cast<size_t>(i)];
            pairs[static_cast<size_t>(2 * i + 1)] = spreadIm[static_cast<size_t>(3 * i)] = y[static_cast<size_t>(i)];
        }
        for (const float sign : { 1.0f, -1.0f })
        {
            std::vector<float> outRe[3], outIm[3];
            for (auto* out : { outRe, outIm })
                for (int layout = 0; layout < 3; ++layout)
                    out[layout].assign(n, 0.0f);
            fft.transform(x.data(), y.data(), 1, outRe[0].data(), outIm[0].data(), sign);
            fft.transform(pairs.data(), pairs.data() + 1, 2, outRe[1].data(), outIm[1].data(), sign);
            fft.transform(spread.data(), spreadIm.data(), 3, outRe[2].data(), outIm[2].data(), sign);
            for (int layout = 0; layout < 2; ++layout)
                for (int k = 0; k < n; ++k)
                {
                    ASSERT_TRUE(sameValue(outRe[layout][static_cast<size_t>(k)], outRe[2][static_cast<size_t>(k)]))
                        << "layout " << layout << ", scale " << scale << ", sign " << sign << ", bin " << k;
                    ASSERT_TRUE(sameValue(outIm[layout][static_cast<size_t>(k)], outIm[2][static_cast<size_t>(k)]))
                        << "layout " << layout << ", scale " << scale << ", sign " << sign << ", bin " << k;
                }
        }
    }
}

// Larger sizes gather each group's inputs in vector lanes where the processor can; a real input
// (no imaginary part) still takes the plain loop. Given as zeros, the imaginary part adds only
// zeros, so both must give the same bits.
TEST(SplitFft, GatheredFirstStagesGiveThePlainLoopsBits)
{
    for (int order : { 5, 7, 11 })
    {
        const Kordo::Engine::SplitFft fft(order);
        const int n = fft.getSize();
        auto x = randomRun(n, 6u);
        x[static_cast<size_t>(n / 3)] = 1.0e-40f;
        const std::vector<float> zeros(static_cast<size_t>(n), 0.0f);
        for (const float sign : { 1.0f, -1.0f })
        {
            std::vector<float> re(static_cast<size_t>(n)), im(re), plainRe(re), plainIm(re);
            fft.transform(x.data(), zeros.data(), 1, re.data(), im.data(), sign);
            fft.transform(x.data(), nullptr, 1, plainRe.data(), plainIm.data(), sign);
            for (int k = 0; k < n; ++k)
            {
                ASSERT_TRUE(sameValue(re[static_cast<size_t>(k)], plainRe[static_cast<size_t>(k)])) << "order " << order << ", bin " << k;
                ASSERT_TRUE(sameValue(im[static_cast<size_t>(k)], plainIm[static_cast<size_t>(k)])) << "order " << order << ", bin " << k;
            }
        }
    }
}

TEST(SplitFft, RealTransformGivesTheLowerHalfSpectrumAndInvertsTimesItsSize)
{
    for (int order : { 2, 3, 4, 5, 7, 12 })
    {
        const Kordo::Engine::RealFft fft(order);
        const int n = fft.getSize();
        const auto x = randomRun(n, 3u);
        std::vector<float> re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), re.data(), im.data());

        for (int k = 0; k <= n / 2; k += std::max(1, n / 64))
        {
            std::complex<double> expected = 0.0;
            for (int t = 0; t < n; ++t)
                expected += static_cast<double>(x[static_cast<size_t>(t)]) * std::polar(1.0, -2.0 * 3.141592653589793 * k * t / n);
            EXPECT_NEAR(re[static_cast<size_t>(k)], expected.real(), 1e-4 * n) << "order " << order << " bin " << k;
            EXPECT_NEAR(im[static_cast<size_t>(k)], expected.imag(), 1e-4 * n) << "order " << order << " bin " << k;
        }

        // The packed form: the same bins bit for bit, the Nyquist bin in the DC bin's imaginary
        // place, and the same samples back.
        std::vector<float> packed(static_cast<size_t>(n));
        fft.forwardPacked(x.data(), packed.data());
        const size_t m = static_cast<size_t>(n / 2);
        EXPECT_TRUE(Kordo::Engine::sameBits(packed[0], re[0])) << "order " << order;
        EXPECT_TRUE(Kordo::Engine::sameBits(packed[m], re[m])) << "order " << order;
        for (size_t k = 1; k < m; ++k)
        {
            ASSERT_TRUE(Kordo::Engine::sameBits(packed[k], re[k])) << "order " << order << " bin " << k;
            ASSERT_TRUE(Kordo::Engine::sameBits(packed[m + k], im[k])) << "order " << order << " bin " << k;
        }

        std::vector<float> back(static_cast<size_t>(n)), packedBack(static_cast<size_t>(n));
        fft.inverse(re.data(), im.data(), back.data());
        fft.inversePacked(packed.data(), packedBack.data());
        for (int t = 0; t < n; ++t)
        {
            ASSERT_NEAR(back[static_cast<size_t>(t)] / n, x[static_cast<size_t>(t)], 1e-4) << "order " << order << " sample " << t;
            ASSERT_TRUE(Kordo::Engine::sameBits(packedBack[static_cast<size_t>(t)], back[static_cast<size_t>(t)]))
                << "order " << order << " sample " << t;
        }
    }
}

TEST(PartitionedConvolution, EqualsDirectConvolutionForAnyResponseLengthAndHostBlock)
{
    const int length = 9000;
    const std::vector<std::vector<float>> input { randomRun(length, 10u), randomRun(length, 11u) };
    // Around the head and partition edges, and a few partitions long.
    for (int responseLength : { 1, 2, 63, 64, 65, 128, 129, 511, 512, 513, 1000 })
    {
        const std::vector<std::vector<float>> stereo { randomResponse(responseLength, 20u), randomResponse(responseLength, 21u) };
        const std::vector<std::vector<float>> expected { directConvolution(input[0], stereo[0]), directConvolution(input[1], stereo[1]) };
        for (int blockSize : { 1, 7, 37, 64, 100, 511, 512, 4096, 0 })
        {
            auto convolution = preparedWith(responseBuffer(stereo));
            EXPECT_EQ(convolution->getResponseLength(), responseLength);
            const auto out = run(*convolution, input, blockSize);
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_LT(largestDifference(out[static_cast<size_t>(ch)], expected[static_cast<size_t>(ch)]), 2e-4f)
                    << "response " << responseLength << ", blocks of " << blockSize << " (0: varying), channel " << ch;
        }
    }
}

TEST(PartitionedConvolution, LongResponsesOnLargerPartitionsEqualDirectConvolution)
{
    // Lengths on both sides of where the larger levels come in and of their partition edges.
    // Each input runs long enough for the largest partitions to have taken several turns.
    for (int responseLength : { 2048, 2049, 4096, 4097, 16384, 16385, 20000 })
    {
        const int length = responseLength + 5 * 4096;
        const std::vector<std::vector<float>> input { randomRun(length, 60u), randomRun(length, 61u) };
        const std::vector<std::vector<float>> stereo { randomResponse(responseLength, 62u), randomResponse(responseLength, 63u) };
        const std::vector<std::vector<float>> expected { directConvolution(input[0], stereo[0]), directConvolution(input[1], stereo[1]) };
        for (int blockSize : { 1, 37, 64, 511, 512, 4096, 0 })
        {
            auto convolution = preparedWith(responseBuffer(stereo));
            const auto out = run(*convolution, input, blockSize);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& y = expected[static_cast<size_t>(ch)];
                double energy = 0.0;
                for (float v : y)
                    energy += static_cast<double>(v) * v;
                const auto rms = static_cast<float>(std::sqrt(energy / static_cast<double>(y.size())));
                // Float rounding of sums over thousands of taps: far below -100 dB of the signal.
                ASSERT_LT(largestDifference(out[static_cast<size_t>(ch)], y), 1.0e-5f * rms)
                    << "response " << responseLength << ", blocks of " << blockSize << " (0: varying), channel " << ch;
            }
        }
    }
}

TEST(PartitionedConvolution, MonoResponseServesBothChannelsAndSilentEndsAreTrimmed)
{
    auto h = randomResponse(300, 30u);
    std::vector<float> padded(100, 0.0f); // below -80 dB: trimmed away, the response starts at once
    padded.push_back(2.0e-4f); // just above -80 dB: kept
    padded.insert(padded.end(), h.begin(), h.end());
    padded.insert(padded.end(), 500, 0.0f);
    std::vector<float> trimmedResponse { 2.0e-4f };
    trimmedResponse.insert(trimmedResponse.end(), h.begin(), h.end());

    auto convolution = preparedWith(responseBuffer({ padded }));
    EXPECT_EQ(convolution->getResponseLength(), 301);
    const std::vector<std::vector<float>> input { randomRun(3000, 31u), randomRun(3000, 32u) };
    const auto out = run(*convolution, input, 128);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT(largestDifference(out[static_cast<size_t>(ch)], directConvolution(input[static_cast<size_t>(ch)], trimmedResponse)), 1e-4f);

    // An all-silent response silences; before any response the input passes unchanged.
    EXPECT_EQ(preparedWith(responseBuffer({ std::vector<float>(50, 0.0f) }))->getResponseLength(), 1);
    PartitionedConvolution fresh;
    EXPECT_EQ(run(fresh, input, 64), input);
}

TEST(PartitionedConvolution, QuietEndsKeptOnRequestStillRing)
{
    // A long tail of taps below -80 dB each adds up to a level a listener hears: a response its
    // loader has already cut where it must end keeps every one of them.
    auto h = randomResponse(300, 33u);
    h.insert(h.end(), 2000, 5.0e-5f);
    const auto response = responseBuffer({ h });
    const std::vector<std::vector<float>> input { randomRun(6000, 34u), randomRun(6000, 35u) };

    auto kept = std::make_unique<PartitionedConvolution>();
    kept->loadImpulseResponse(response, PartitionedConvolution::SilentEnds::keep);
    kept->prepare(48000.0);
    EXPECT_EQ(kept->getResponseLength(), 2300);
    const auto out = run(*kept, input, 0);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_LT(largestDifference(out[static_cast<size_t>(ch)], directConvolution(input[static_cast<size_t>(ch)], h)), 1e-4f);

    auto trimmed = preparedWith(response);
    EXPECT_EQ(trimmed->getResponseLength(), 300);
    EXPECT_GT(largestDifference(run(*trimmed, input, 0)[0], out[0]), 5e-4f) << "the tail the trim cut";

    // Nothing to keep: an empty response becomes a single zero, as a trimmed silent one does.
    PartitionedConvolution empty;
    empty.loadImpulseResponse(juce::AudioBuffer<float>(1, 0), PartitionedConvolution::SilentEnds::keep);
    empty.prepare(48000.0);
    EXPECT_EQ(empty.getResponseLength(), 1);
}

TEST(PartitionedConvolution, NewResponseCrossfadesInAndResetTakesAWaitingOneAtOnce)
{
    const double rate = 48000.0;
    const int fade = static_cast<int>(0.05 * rate);
    const auto a = randomResponse(700, 40u), b = randomResponse(900, 41u), c = randomResponse(200, 42u);
    const std::vector<std::vector<float>> input { randomRun(12000, 43u), randomRun(12000, 44u) };

    auto convolution = preparedWith(responseBuffer({ a }));
    run(*convolution, input, 256);
    convolution->reset();
    // Two loads before the next block: the second replaces the first, which never sounds.
    convolution->loadImpulseResponse(responseBuffer({ c }));
    convolution->loadImpulseResponse(responseBuffer({ b }));
    EXPECT_EQ(convolution->getResponseLength(), 700);
    const auto out = run(*convolution, input, 0);
    EXPECT_EQ(convolution->getResponseLength(), 900);

    // The fade starts on the old response and ends on the new one; once the new response's
    // history has filled, the output is its convolution exactly.
    const auto withA = directConvolution(input[0], a), withB = directConvolution(input[0], b);
    EXPECT_LT(std::abs(out[0][0] - withA[0]), 1e-3f);
    EXPECT_LT(largestDifference(out[0], withB, static_cast<size_t>(fade + 900)), 2e-4f);
    float largestStep = 0.0f;
    for (size_t i = 1; i < out[0].size(); ++i)
        largestStep = std::max(largestStep, std::abs(out[0][i] - out[0][i - 1]));
    float inputStep = 0.0f;
    for (const auto* y : { &withA, &withB })
        for (size_t i = 1; i < y->size(); ++i)
            inputStep = std::max(inputStep, std::abs((*y)[i] - (*y)[i - 1]));
    EXPECT_LE(largestStep, inputStep);

    // After a reset a waiting response sounds from the first sample, from silence.
    convolution->loadImpulseResponse(responseBuffer({ c }));
    convolution->reset();
    EXPECT_LT(largestDifference(run(*convolution, input, 33)[1], directConvolution(input[1], c)), 2e-4f);
}

TEST(PartitionedConvolution, ConcurrencyLoadsWhileAudioRuns)
{
    const auto a = randomResponse(500, 50u), b = randomResponse(3000, 51u);
    const std::vector<std::vector<float>> input { randomRun(48000, 52u), randomRun(48000, 53u) };
    auto convolution = preparedWith(responseBuffer({ a }));

    // A loading thread replaces the response again and again while blocks run; each load may
    // meet a swap, a crossfade or a response still waiting.
    std::atomic<bool> loading { true };
    std::thread loader([&] {
        for (int i = 0; i < 60; ++i)
            convolution->loadImpulseResponse(responseBuffer({ i % 2 == 0 ? b : a }));
        convolution->loadImpulseResponse(responseBuffer({ b }));
        loading = false;
    });
    while (loading)
        run(*convolution, { std::vector<float>(input[0].begin(), input[0].begin() + 300),
                            std::vector<float>(input[1].begin(), input[1].begin() + 300) }, 37);
    loader.join();

    // The last response wins: after a fade still running, its own fade and its length, the
    // output is its convolution.
    const auto out = run(*convolution, input, 128);
    EXPECT_EQ(convolution->getResponseLength(), 3000);
    EXPECT_LT(largestDifference(out[0], directConvolution(input[0], b), static_cast<size_t>(2 * 2400 + 3000)), 2e-4f);
}

// A response that fits the head runs in the time domain alone. Sample by sample, whatever vector
// width the processor offers, each output must be the first tap's product plus the shared dot
// product of the 64 older inputs with taps 64 .. 1, bit for bit: a host that splits its blocks
// into single samples hears the same sound on every machine.
TEST(PartitionedConvolution, SingleSampleBlocksAddTheHeadAsTheSharedDotProduct)
{
    constexpr int headSize = PartitionedConvolution::headSize;
    const auto h = randomResponse(headSize, 21u);
    auto convolution = preparedWith(responseBuffer({ h }));
    std::vector<float> older(headSize, 0.0f); // older[j] meets the input headSize - j samples back
    for (int j = 1; j < headSize; ++j)
        older[static_cast<size_t>(j)] = h[static_cast<size_t>(headSize - j)];

    const auto x = randomRun(1000, 22u);
    std::vector<float> history(headSize + x.size(), 0.0f);
    std::copy(x.begin(), x.end(), history.begin() + headSize);
    const auto y = run(*convolution, { x, x }, 1);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const float expected = h[0] * x[n] + Kordo::Engine::dot(history.data() + n, older.data(), headSize);
        ASSERT_EQ(y[0][n], expected) << "sample " << n;
        ASSERT_EQ(y[1][n], expected) << "sample " << n;
    }
}

TEST(PartitionedConvolution, ChannelsWithTheSameInputGiveWhatEachChannelAloneGives)
{
    // Stretches of equal and of different channels, a new response faded in on equal channels,
    // host blocks of 1 to 300 samples: each channel must come out exactly as a convolution that
    // sees that channel alone (the right one served by the response's right channel).
    const int length = 20000;
    const auto left = randomRun(length, 50u), other = randomRun(length, 51u);
    auto right = left;
    std::copy(other.begin() + 6000, other.begin() + 9000, right.begin() + 6000);
    std::copy(other.begin() + 15000, other.end(), right.begin() + 15000);

    const auto mono = randomResponse(700, 52u), longer = randomResponse(3000, 53u), otherSide = randomResponse(700, 54u);
    struct Case
    {
        std::vector<std::vector<float>> first, second;
    };
    const Case cases[] { { { mono }, { longer } },
                         { { longer, longer }, { mono, mono } },
                         { { mono, otherSide }, { mono } } };
    for (const auto& c : cases)
    {
        auto both = preparedWith(responseBuffer(c.first));
        auto leftAlone = preparedWith(responseBuffer({ c.first.front() }));
        auto rightAlone = preparedWith(responseBuffer({ c.first.back() }));

        juce::AudioBuffer<float> pair(2, 300), single(1, 300);
        std::mt19937 random(55u);
        std::uniform_int_distribution<int> size(1, 300);
        bool loaded = false;
        for (int start = 0, n = 0; start < length; start += n)
        {
            n = std::min(start < 2000 ? 1 : size(random), length - start);
            if (! loaded && start >= 11000)
            {
                loaded = true;
                both->loadImpulseResponse(responseBuffer(c.second));
                leftAlone->loadImpulseResponse(responseBuffer({ c.second.front() }));
                rightAlone->loadImpulseResponse(responseBuffer({ c.second.back() }));
            }
            pair.copyFrom(0, 0, left.data() + start, n);
            pair.copyFrom(1, 0, right.data() + start, n);
            both->process(pair, 2, n);
            const std::vector<float>* inputs[] { &left, &right };
            PartitionedConvolution* alone[] { leftAlone.get(), rightAlone.get() };
            for (int ch = 0; ch < 2; ++ch)
            {
                single.copyFrom(0, 0, inputs[ch]->data() + start, n);
                alone[ch]->process(single, 1, n);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(pair.getSample(ch, i), single.getSample(0, i))
                        << "channel " << ch << ", sample " << start + i << ", response channels " << c.first.size();
            }
        }
    }
}
