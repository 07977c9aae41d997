/*
 * Compares the cascade calls, which take a whole chain of filters at once, with the same filters
 * run one at a time, and the one-sample calls with the counted ones given a length of 1. Both
 * sides start from identical filter chains and signals and are fed in step, because filters carry
 * values from call to call. The first comparisons allow a small tolerance, while the one-sample
 * test demands equal bits in the outputs and in what the filters hold at the end.
 */
#include "engine/SvfCascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
constexpr double cascadeRate = 192000.0;

// The envelope decays from 0.6 by a factor of e every 3000 samples, and the two sines sum to at
// most 1.3, so the signal stays within 0.78. It has no random part, so every run sees the same
// input.
std::vector<float> pluck(int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = 0.6f * std::exp(-i / 3000.0f) * static_cast<float>(std::sin(0.031 * i) + 0.3 * std::sin(0.47 * i));
    return x;
}

/** One filter of every response, the 0 dB ones included, in a chain longer than one fused loop. */
std::vector<MultiModeSvf> everyResponse()
{
    std::vector<MultiModeSvf> chain;
    auto add = [&chain](int response, double hz, double q, double db) {
        MultiModeSvf f;
        f.setup(response, hz, q, db, cascadeRate);
        chain.push_back(f);
    };
    // Order matters: largestDifference takes the first `length` entries, so a length of 2 stops
    // before the 0 dB shelf and a length of 3 includes it.
    add(MultiModeSvf::highPass, 80.0, 0.707, 0.0);
    add(MultiModeSvf::bell, 700.0, 0.707, 3.0);
    add(MultiModeSvf::lowShelf, 100.0, 0.707, 0.0); // passes unchanged
    add(MultiModeSvf::bell, 2500.0, 2.0, -6.0);
    add(MultiModeSvf::lowShelf, 120.0, 0.707, 4.0);
    add(MultiModeSvf::highShelf, 3000.0, 0.707, -5.0);
    add(MultiModeSvf::notch, 5000.0, 1.0, 0.0);
    add(MultiModeSvf::allPass, 1500.0, 0.707, 0.0);
    add(MultiModeSvf::bandPass, 1000.0, 0.5, 0.0);
    add(MultiModeSvf::lowPass, 16000.0, 0.707, 0.0);
    return chain;
}

/** Runs the first `length` filters of two copies of one chain, separately and as a cascade, in
    blocks of `block` samples, and returns the largest difference between the two outputs. */
float largestDifference(const std::vector<float>& input, int length, int block)
{
    auto separate = everyResponse();
    auto fused = everyResponse();
    std::vector<MultiModeSvf*> pointers;
    // These pointers refer into `fused`, which must not grow or be reassigned while they are in
    // use.
    for (int m = 0; m < length; ++m)
        pointers.push_back(&fused[static_cast<size_t>(m)]);

    auto a = input, b = input;
    const int n = static_cast<int>(input.size());
    for (int start = 0; start < n; start += block)
    {
        // The last block may be short: 6000 samples in blocks of 17 leave 16 for the end.
        const int count = std::min(block, n - start);
        for (int m = 0; m < length; ++m)
            separate[static_cast<size_t>(m)].process(a.data() + start, count);
        Kordo::Engine::processSvfCascade(pointers.data(), length, b.data() + start, count);
    }
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i)
    {
        // std::max keeps `worst` when the difference is NaN, so a sample that is finite on one
        // side only would go unnoticed. Returning infinity makes the caller's limit fail instead.
        if (std::isfinite(a[i]) != std::isfinite(b[i]))
            return std::numeric_limits<float>::infinity();
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    return worst;
}
} // namespace

TEST(SvfCascade, MatchesTheFiltersRunOneAfterAnother)
{
    const auto input = pluck(6000);
    // Chain lengths across the fused loop's size and block lengths across its pieces.
    for (int length : { 1, 2, 3, 5, 8, 10 })
        for (int block : { 1, 4, 7, 17, 64, 128, 1000 })
        {
            SCOPED_TRACE(::testing::Message() << length << " filters, blocks of " << block);
            EXPECT_LT(largestDifference(input, length, block), 2.0e-5f);
        }
}

TEST(SvfCascade, NonFiniteInputIsHandledAsEachFilterHandlesIt)
{
    auto input = pluck(3000);
    // With blocks of 4 both bad samples open a block (100 and 1500 are multiples of 4); with
    // blocks of 128 they fall inside one, at offsets 100 and 92. The samples that follow are
    // compared too, so a differing recovery also shows.
    input[100] = std::numeric_limits<float>::quiet_NaN();
    input[1500] = std::numeric_limits<float>::infinity();
    for (int length : { 1, 3, 10 })
        for (int block : { 1, 4, 128 })
        {
            SCOPED_TRACE(::testing::Message() << length << " filters, blocks of " << block);
            EXPECT_LT(largestDifference(input, length, block), 2.0e-5f);
        }
}

TEST(SvfCascade, OnlyZeroDbFiltersScrubNonFiniteAndSkippedEntriesDoNothing)
{
    MultiModeSvf bell, shelf;
    bell.setup(MultiModeSvf::bell, 700.0, 0.707, 0.0, cascadeRate);
    shelf.setup(MultiModeSvf::highShelf, 3000.0, 0.707, 0.0, cascadeRate);
    // The null entry sits between two filters, so the chain has to carry on past it to reach the
    // shelf.
    MultiModeSvf* const chain[] = { &bell, nullptr, &shelf };

    std::vector<float> x { 0.5f, std::numeric_limits<float>::quiet_NaN(), -0.25f, std::numeric_limits<float>::infinity() };
    Kordo::Engine::processSvfCascade(chain, x.data(), static_cast<int>(x.size()));
    EXPECT_EQ(x, (std::vector<float> { 0.5f, 0.0f, -0.25f, 0.0f }));
}

TEST(SvfCascade, OneSampleEntriesGiveTheSameBitsAsTheCountedOnes)
{
    // Every response (the 0 dB ones too), a NaN and infinities on the way, and a retune half-way
    // through, so the one-sample entries meet the coefficients' refresh and the careful restart.
    auto input = pluck(2000);
    input[3] = std::numeric_limits<float>::quiet_NaN();
    input[700] = std::numeric_limits<float>::infinity();
    input[701] = -std::numeric_limits<float>::infinity();
    input[1500] = std::numeric_limits<float>::quiet_NaN();

    auto countedChain = everyResponse(), oneChain = everyResponse();
    auto countedPair = everyResponse(), onePair = everyResponse();
    std::vector<MultiModeSvf*> counted, one;
    for (size_t m = 0; m < countedChain.size(); ++m)
    {
        counted.push_back(&countedChain[m]);
        one.push_back(&oneChain[m]);
    }
    const int length = static_cast<int>(counted.size());
    auto retune = [](std::vector<MultiModeSvf>& filters) {
        // Each filter keeps its response. Every third gets 0 dB, so the bell at index 3 goes from
        // -6 dB to 0 while the shelf at index 2 goes from 0 to -4.5.
        for (size_t m = 0; m < filters.size(); ++m)
            filters[m].setup(filters[m].response, 400.0 + 900.0 * m, 1.3, m % 3 == 0 ? 0.0 : -4.5, cascadeRate);
    };

    auto a = input, b = input;
    // Side by side: each filter over a signal of its own (the input reversed for every other one).
    std::vector<std::vector<float>> sidesCounted, sidesOne;
    for (int m = 0; m < length; ++m)
    {
        // Reversal moves the bad samples to 499, 1298, 1299 and 1996, so neighbouring filters meet
        // them at different times.
        sidesCounted.push_back(m % 2 == 0 ? input : std::vector<float>(input.rbegin(), input.rend()));
        sidesOne.push_back(sidesCounted.back());
    }
    std::vector<MultiModeSvf*> pairCounted, pairOne;
    for (size_t m = 0; m < countedPair.size(); ++m)
    {
        pairCounted.push_back(&countedPair[m]);
        pairOne.push_back(&onePair[m]);
    }

    for (size_t i = 0; i < input.size(); ++i)
    {
        // All four chains are retuned before sample 1000 is processed; a chain retuned a sample
        // later would no longer match its partner.
        if (i == input.size() / 2)
            for (auto* filters : { &countedChain, &oneChain, &countedPair, &onePair })
                retune(*filters);
        Kordo::Engine::processSvfCascade(counted.data(), length, a.data() + i, 1);
        Kordo::Engine::processSvfCascadeOne(one.data(), length, b.data() + i);

        std::vector<float*> signalsCounted, signalsOne;
        for (int m = 0; m < length; ++m)
        {
            signalsCounted.push_back(sidesCounted[static_cast<size_t>(m)].data() + i);
            signalsOne.push_back(sidesOne[static_cast<size_t>(m)].data() + i);
        }
        Kordo::Engine::processSvfSideBySide(pairCounted.data(), signalsCounted.data(), length, 1);
        Kordo::Engine::processSvfSideBySideOne(pairOne.data(), signalsOne.data(), length);
    }

    auto sameBits = [](const std::vector<float>& x, const std::vector<float>& y) {
        // Comparing bytes lets identical NaNs match and tells 0 from -0, neither of which == would
        // do.
        return x.size() == y.size() && std::memcmp(x.data(), y.data(), x.size() * sizeof(float)) == 0;
    };
    EXPECT_TRUE(sameBits(a, b));
    for (int m = 0; m < length; ++m)
    {
        SCOPED_TRACE(::testing::Message() << "filter " << m);
        EXPECT_TRUE(sameBits(sidesCounted[static_cast<size_t>(m)], sidesOne[static_cast<size_t>(m)]));
        for (auto* pair : { &countedChain, &countedPair })
        {
            const auto& other = pair == &countedChain ? oneChain : onePair;
            const auto& f = (*pair)[static_cast<size_t>(m)];
            const auto& g = other[static_cast<size_t>(m)];
            // Equal outputs alone would not prove that both filters ended up the same, so these
            // are compared by bits as well.
            EXPECT_EQ(std::memcmp(&f.s1, &g.s1, sizeof(float)), 0);
            EXPECT_EQ(std::memcmp(&f.s2, &g.s2, sizeof(float)), 0);
        }
    }
}
