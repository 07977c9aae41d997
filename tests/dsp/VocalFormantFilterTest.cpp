#include "dsp/effects/VocalFormantFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

TEST(VocalFormantFilterPieces, SameSamplesWhateverTheBlockLength)
{
    // A plucked note swept through the vowels by its level and a fast LFO, with a NaN and an
    // infinity (each restarts what it reaches), at a rate on the polynomial tangent and one below
    // it: blocks of any length, shorter, equal to or across the filter's own pieces, give the
    // same bits and the same state as one long block.
    std::vector<float> signal(24000);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.9f * std::exp(-static_cast<float>(i % 6000) / 1800.0f) * std::sin(0.03f * static_cast<float>(i));
    signal[5000] = std::numeric_limits<float>::quiet_NaN();
    signal[9001] = std::numeric_limits<float>::infinity();
    for (const double rate : { 8000.0, 48000.0 })
    {
        const auto render = [&signal, rate](int blockSize, Kordo::DSP::VocalFormantFilter& formant)
        {
            formant.prepare(rate, blockSize);
            formant.enabled = true;
            formant.vowel = 1.5f;
            formant.sensitivity = 0.9f;
            formant.lfoRate = 7.0f;
            formant.mix = 0.8f;
            auto out = signal;
            for (int start = 0; start < static_cast<int>(out.size()); start += blockSize)
                formant.process(out.data() + start, std::min(blockSize, static_cast<int>(out.size()) - start));
            return out;
        };
        auto whole = std::make_unique<Kordo::DSP::VocalFormantFilter>();
        const auto reference = render(static_cast<int>(signal.size()), *whole);
        for (const int blockSize : { 1, 7, 16, 17, 100, 512 })
        {
            SCOPED_TRACE(testing::Message() << rate << " Hz in blocks of " << blockSize);
            auto formant = std::make_unique<Kordo::DSP::VocalFormantFilter>();
            const auto out = render(blockSize, *formant);
            ASSERT_EQ(std::memcmp(out.data(), reference.data(), out.size() * sizeof(float)), 0);
            EXPECT_EQ(formant->envelope, whole->envelope);
            EXPECT_EQ(formant->formant1.s1, whole->formant1.s1);
            EXPECT_EQ(formant->formant2.s2, whole->formant2.s2);
            EXPECT_EQ(formant->formant2.getCutoffFrequency(), whole->formant2.getCutoffFrequency());
        }
    }
}
