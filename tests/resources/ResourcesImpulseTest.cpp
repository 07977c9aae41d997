// The 30 factory cabinet responses: their exact file form, and measured spectra showing that each
// one sounds the way its family and variant name promise.
#include "ResourcesImpulseAnalysis.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace varn::resourcestest;

namespace
{
constexpr int impulseCount = 30;

/** Largest level difference between the two channels between 200 Hz and 10 kHz. */
double largestChannelDifferenceDb(const DecodedImpulse& ir)
{
    const Spectrum left(ir.left), right(ir.right);
    double largest = 0;
    for (size_t k = 1; k < left.power.size(); ++k)
        if (Spectrum::binFrequency(k) >= 200 && Spectrum::binFrequency(k) <= 10000)
            largest = std::max(largest, std::abs(left.levelDb(k) - right.levelDb(k)));
    return largest;
}

/** How fast the left-right level difference swings across frequency, around its own
    octave-wide trend: two microphones combed by different reflections swing hard, two that only
    differ in tone do not. */
double channelDifferenceRippleDb(const DecodedImpulse& ir)
{
    const Spectrum left(ir.left), right(ir.right);
    std::vector<double> difference(left.power.size());
    for (size_t k = 1; k < difference.size(); ++k)
        difference[k] = left.levelDb(k) - right.levelDb(k);

    double sumSquares = 0;
    int count = 0;
    for (size_t k = 1; k < difference.size(); ++k)
    {
        const double f = Spectrum::binFrequency(k);
        if (f < 300 || f > 8000)
            continue;
        double trend = 0;
        int n = 0;
        for (size_t j = 1; j < difference.size(); ++j)
            if (std::abs(std::log2(Spectrum::binFrequency(j) / f)) <= 0.5)
            {
                trend += difference[j];
                ++n;
            }
        const double deviation = difference[k] - trend / n;
        sumSquares += deviation * deviation;
        ++count;
    }
    return std::sqrt(sumSquares / count);
}

/** The frequency scale that best lays the skewed response's 500 Hz - 7 kHz shape over the base
    response's, searched from 0.7 to 1.45. Both are sixth-octave smoothed first, so fixed fine
    detail (the cabinet's own reflection comb) does not pin the match at 1. */
double bestFrequencyScale(const std::vector<int>& skewed, const std::vector<int>& base)
{
    constexpr double gridStart = 200.0, gridRatio = 1.005;
    auto smoothed = [&](const std::vector<int>& samples) {
        const Spectrum spectrum(samples);
        std::vector<double> levels;
        for (double f = gridStart; f <= 12000.0; f *= gridRatio)
            levels.push_back(spectrum.bandDb(f / 1.06, f * 1.06));
        return levels;
    };
    const auto a = smoothed(skewed), b = smoothed(base);
    auto gridIndex = [&](double f) { return static_cast<int>(std::lround(std::log(f / gridStart) / std::log(gridRatio))); };

    double bestScale = 0, bestError = 1e300;
    for (int shift = gridIndex(gridStart * 0.7); shift <= gridIndex(gridStart * 1.45); ++shift)
    {
        std::vector<double> diff;
        for (int k = gridIndex(500.0); k <= gridIndex(7000.0); ++k)
            diff.push_back(a[static_cast<size_t>(k + shift)] - b[static_cast<size_t>(k)]);
        double mean = 0;
        for (double d : diff)
            mean += d;
        mean /= static_cast<double>(diff.size());
        double error = 0;
        for (double d : diff)
            error += (d - mean) * (d - mean);
        if (error < bestError)
        {
            bestError = error;
            bestScale = std::pow(gridRatio, shift);
        }
    }
    return bestScale;
}
} // namespace

TEST(ResourcesImpulse, EveryResponseIsA24BitStereo48kFileOf1024Frames)
{
    // RIFF size 6180, a 16-byte PCM fmt chunk (2 ch, 48000 Hz, 288000 B/s, align 6, 24 bit), 6144 data bytes.
    const unsigned char header[44] { 'R', 'I', 'F', 'F', 0x24, 0x18, 0, 0, 'W', 'A', 'V', 'E',
                                     'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                     0x80, 0xbb, 0, 0, 0x00, 0x65, 0x04, 0, 6, 0, 24, 0,
                                     'd', 'a', 't', 'a', 0x00, 0x18, 0, 0 };
    juce::WavAudioFormat wav;
    for (int i = 0; i < impulseCount; ++i)
    {
        const char* name = BinaryData::namedResourceList[i];
        SCOPED_TRACE(name);
        int size = 0;
        const char* data = BinaryData::getNamedResource(name, size);
        ASSERT_EQ(size, 6188);
        EXPECT_EQ(std::memcmp(data, header, sizeof(header)), 0);

        std::unique_ptr<juce::AudioFormatReader> reader(wav.createReaderFor(
            new juce::MemoryInputStream(data, static_cast<size_t>(size), false), true));
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->numChannels, 2u);
        EXPECT_EQ(reader->sampleRate, 48000.0);
        EXPECT_EQ(reader->bitsPerSample, 24u);
        EXPECT_EQ(reader->lengthInSamples, 1024);

        // The louder channel peaks at full scale; the response dies away inside its length
        // rather than being cut off.
        const auto ir = decodeImpulse(data, size);
        int peak = 0;
        double energy = 0, tailEnergy = 0;
        for (const auto* channel : { &ir.left, &ir.right })
            for (size_t n = 0; n < channel->size(); ++n)
            {
                const double s = (*channel)[n];
                peak = std::max(peak, std::abs((*channel)[n]));
                energy += s * s;
                if (n >= 896)
                    tailEnergy += s * s;
            }
        EXPECT_EQ(peak, 8388607);
        EXPECT_LT(10.0 * std::log10(tailEnergy / energy), -40.0);
        EXPECT_LT(std::abs(ir.left.back()) + std::abs(ir.right.back()), 8388607 / 10000);

        // Two microphones, not one response twice.
        EXPECT_GT(largestChannelDifferenceDb(ir), 1.0);
    }
}

TEST(ResourcesImpulse, FamiliesAndEqVariantsHaveTheirCharacter)
{
    // Each row: response A's level in band 1 relative to its level in band 2 exceeds the same
    // ratio of response B (or, without B, simply exceeds the margin).
    struct Band { double low, high; };
    struct Row
    {
        const char* what;
        const char* a;
        const char* b;
        Band band1, band2;
        double marginDb;
    };
    const Row rows[] {
        { "Vintage Bright is far brighter than Vintage Muffled", "VintageBrightBase_wav", "VintageMuffledBase_wav",
          { 3000, 8000 }, { 200, 1000 }, 10.0 },
        { "Vintage Bright lifts 3-5 kHz", "VintageBrightBase_wav", nullptr, { 3000, 5000 }, { 500, 1500 }, 4.0 },
        { "Vintage Dark rolls off more highs than Vintage Muffled", "VintageMuffledBase_wav",
          "VintageMuffledBaseEQ1_wav", { 2500, 8000 }, { 200, 1000 }, 4.0 },
        { "Stadium has more low end than Open Back", "BigStadiumBase_wav", "OpenBackBase_wav", { 60, 150 },
          { 500, 1500 }, 8.0 },
        { "Open Back is thin below 150 Hz", "OpenBackBase_wav", nullptr, { 500, 1500 }, { 60, 150 }, 6.0 },
        { "Boxy humps at 500 Hz over the low mids", "BoxyBase_wav", nullptr, { 400, 630 }, { 150, 280 }, 4.0 },
        { "Boxy humps at 500 Hz over the upper mids", "BoxyBase_wav", nullptr, { 400, 630 }, { 1200, 2500 }, 4.0 },
        { "Stadium EQ1 adds upper-mid bite", "BigStadiumBaseEQ1_wav", "BigStadiumBase_wav", { 1800, 3000 },
          { 200, 1000 }, 3.0 },
        { "Modern EQ1 scoops the mids", "ModernBase_wav", "ModernBaseEQ1_wav", { 500, 1200 }, { 2000, 4000 }, 1.5 },
        { "Vintage Glass smooths the upper harmonics", "VintageBrightBase_wav", "VintageBrightBaseEQ1_wav",
          { 5500, 8000 }, { 3000, 4500 }, 2.0 },
        { "Wooly is dark and heavy in the low mids", "WoolyBase_wav", nullptr, { 150, 400 }, { 3000, 6000 }, 8.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto a = decodeNamedImpulse(row.a);
        ASSERT_EQ(a.left.size(), 1024u);
        double difference = stereoBandDb(a, row.band1.low, row.band1.high) - stereoBandDb(a, row.band2.low, row.band2.high);
        if (row.b != nullptr)
        {
            const auto b = decodeNamedImpulse(row.b);
            ASSERT_EQ(b.left.size(), 1024u);
            difference -= stereoBandDb(b, row.band1.low, row.band1.high) - stereoBandDb(b, row.band2.low, row.band2.high);
        }
        EXPECT_GT(difference, row.marginDb);
    }
}

TEST(ResourcesImpulse, GeniusStaysNearlyFlatThroughTheGuitarsRange)
{
    // A full-range monitor: flat where the guitar plays, rolling off gently above it so that it
    // is as loud on guitar as the miked speakers.
    for (const char* name : { "GeniusBase_wav", "GeniusBaseEQ1_wav" })
    {
        const auto ir = decodeNamedImpulse(name);
        for (const auto* channel : { &ir.left, &ir.right })
        {
            const Spectrum spectrum(*channel);
            const double reference = spectrum.bandDb(900, 1100);
            for (double f = 80; f <= 6500; f *= 1.26)  // third-octave bands
                EXPECT_NEAR(spectrum.bandDb(f / 1.12, f * 1.12), reference, 2.0) << name << " at " << f << " Hz";
        }
    }
}

TEST(ResourcesImpulse, PhaseyVariantsCombTheTwoMicrophonesApart)
{
    // Every miked response already combs its two microphones apart by where they stand on the
    // cone; the "Phasey" reflections comb them further. The monitor's two microphones stand side
    // by side, so there the reflections alone must show.
    const char* phasey[] { "BigStadiumPhasey3Skew120_wav", "ModernPhasey1Skew120_wav", "VintageBrightPhasey1Skew80_wav",
                           "VintageBrightPhasey3Skew120_wav", "VintageMuffledPhasey1_wav", "VintageMuffledPhasey3Skew120_wav",
                           "OpenBackPhasey1Skew80_wav", "OpenBackPhasey2Skew120_wav", "WoolyPhasey1Skew120_wav",
                           "BoxyPhasey1Skew80_wav" };
    for (const char* name : phasey)
        EXPECT_GT(channelDifferenceRippleDb(decodeNamedImpulse(name)), 6.0) << name;
    for (const char* name : { "GeniusPhasey1Skew130_wav", "GeniusPhasey3Skew120_wav" })
        EXPECT_GT(channelDifferenceRippleDb(decodeNamedImpulse(name)),
                  channelDifferenceRippleDb(decodeNamedImpulse("GeniusBase_wav")) + 1.0) << name;
}

TEST(ResourcesImpulse, SkewMovesTheConeVoicingByItsPercentage)
{
    const struct { const char* skewed; const char* base; double scale; } rows[] {
        { "ModernBaseSkew80_wav", "ModernBase_wav", 0.8 },
        { "BigStadiumBaseSkew120_wav", "BigStadiumBase_wav", 1.2 },
    };
    for (const auto& row : rows)
    {
        const auto skewed = decodeNamedImpulse(row.skewed), base = decodeNamedImpulse(row.base);
        EXPECT_NEAR(bestFrequencyScale(skewed.left, base.left), row.scale, 0.06) << row.skewed;
        EXPECT_NEAR(bestFrequencyScale(skewed.right, base.right), row.scale, 0.06) << row.skewed;
    }
}
