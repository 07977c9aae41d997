// Guards the rig's sound while its inner loops are made cheaper: the default rig and the heavy
// rig render five seconds of plucked-string guitar at 48 kHz / 128, and the result must match a
// stored render of the same input within -60 dB (energy of the difference relative to the energy
// of the stored render, per channel).
//
// The stored renders live in tests/processor/sound/<rig>.ref. Each holds a fixed, jittered subset
// of the output samples (one in eight, at a pseudo-random offset within every group of eight), so
// the file stays small while the difference energy over the kept samples still estimates the
// difference over the whole render. Samples are 16-bit, scaled by the render's peak, which keeps
// the quantisation well below the -60 dB bound.
//
// A change that alters the sound on purpose regenerates the renders and says so in its commit:
//     VARN_WRITE_SOUND_REFERENCE=1 ./build/tests/varn_tests --gtest_filter='RigSoundReference*'
// then commit the rewritten .ref files.
#include "support/GuitarRender.h"
#include "support/ProcessorRigs.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
constexpr double referenceRate = 48000.0;
constexpr int referenceBlock = 128;
constexpr double referenceSeconds = 5.0;
constexpr int keepOneIn = 8;
constexpr std::uint32_t referenceMagic = 0x56524546; // "VREF"

struct KeptSamples
{
    float peak = 0.0f;
    std::vector<float> channels[2];
};

/** Offsets of the kept samples: one per group of eight, at a fixed pseudo-random place. */
std::vector<int> keptIndices(int length)
{
    std::vector<int> indices;
    std::uint32_t state = 0x9e3779b9u;
    for (int group = 0; group + keepOneIn <= length; group += keepOneIn)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        indices.push_back(group + static_cast<int>(state % keepOneIn));
    }
    return indices;
}

std::vector<std::vector<float>> renderRig(bool heavy)
{
    auto processor = varn::test::makeProcessor();
    if (heavy)
    {
        const auto missing = varn::test::applyHeavyRig(*processor);
        EXPECT_TRUE(missing.isEmpty()) << missing.joinIntoString(", ");
    }
    return varn::test::renderGuitar(*processor, referenceRate, referenceBlock, referenceSeconds);
}

KeptSamples keep(const std::vector<std::vector<float>>& render)
{
    KeptSamples kept;
    const auto indices = keptIndices(static_cast<int>(render[0].size()));
    for (int ch = 0; ch < 2; ++ch)
        for (const int i : indices)
            kept.channels[ch].push_back(render[static_cast<size_t>(ch)][static_cast<size_t>(i)]);
    for (const auto& channel : kept.channels)
        for (const float s : channel)
            kept.peak = std::max(kept.peak, std::abs(s));
    return kept;
}

juce::File referenceFile(const char* rig)
{
    return juce::File(VARN_TEST_SOURCE_DIR).getChildFile("processor/sound").getChildFile(juce::String(rig) + ".ref");
}

bool writeReference(const juce::File& file, const KeptSamples& kept)
{
    juce::MemoryOutputStream out;
    out.writeInt(static_cast<int>(referenceMagic));
    out.writeInt(static_cast<int>(kept.channels[0].size()));
    out.writeFloat(kept.peak);
    const float scale = kept.peak > 0.0f ? 32767.0f / kept.peak : 0.0f;
    for (const auto& channel : kept.channels)
        for (const float s : channel)
            out.writeShort(static_cast<short>(std::lround(s * scale)));
    return file.replaceWithData(out.getData(), out.getDataSize());
}

bool readReference(const juce::File& file, KeptSamples& kept)
{
    juce::FileInputStream in(file);
    if (! in.openedOk() || static_cast<std::uint32_t>(in.readInt()) != referenceMagic)
        return false;
    const int count = in.readInt();
    kept.peak = in.readFloat();
    if (count <= 0 || in.getTotalLength() != 12 + 2 * 2 * static_cast<juce::int64>(count))
        return false;
    for (auto& channel : kept.channels)
        for (int i = 0; i < count; ++i)
            channel.push_back(static_cast<float>(in.readShort()) * kept.peak / 32767.0f);
    return true;
}

class RigSoundReference : public ::testing::TestWithParam<const char*>
{
};

TEST_P(RigSoundReference, MatchesTheStoredRenderWithinMinus60Db)
{
    const bool heavy = juce::String(GetParam()) == "heavy";
    const auto kept = keep(renderRig(heavy));
    ASSERT_GT(kept.peak, 1.0e-3f) << "the rig rendered silence";

    const auto file = referenceFile(GetParam());
    if (std::getenv("VARN_WRITE_SOUND_REFERENCE") != nullptr)
    {
        ASSERT_TRUE(writeReference(file, kept)) << file.getFullPathName();
        GTEST_SKIP() << "reference written: " << file.getFullPathName();
    }

    KeptSamples stored;
    ASSERT_TRUE(readReference(file, stored)) << "missing or damaged reference " << file.getFullPathName();
    ASSERT_EQ(stored.channels[0].size(), kept.channels[0].size());

    for (int ch = 0; ch < 2; ++ch)
    {
        double signal = 0.0, difference = 0.0;
        for (size_t i = 0; i < stored.channels[ch].size(); ++i)
        {
            const double ref = stored.channels[ch][i];
            const double got = kept.channels[ch][i];
            signal += ref * ref;
            difference += (got - ref) * (got - ref);
        }
        ASSERT_GT(signal, 0.0);
        const double db = 10.0 * std::log10(std::max(difference, 1.0e-30) / signal);
        std::printf("[ sound    ] %s rig, channel %d: difference %.1f dB\n", GetParam(), ch, db);
        EXPECT_LT(db, -60.0) << GetParam() << " rig, channel " << ch;
    }
}

INSTANTIATE_TEST_SUITE_P(Rigs, RigSoundReference, ::testing::Values("default", "heavy"),
                         [](const auto& rig) { return std::string(rig.param); });
} // namespace
