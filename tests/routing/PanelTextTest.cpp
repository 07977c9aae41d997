// What a module's back panel says about its node: kind, title, jack labels, level readout, serial
// lines, and the hold-then-fall of a peak that stops changing.
#include "ui/routing/PanelKind.h"
#include "ui/routing/PanelText.h"

#include <gtest/gtest.h>

using namespace Kordo::UI::Backside;

TEST(PanelText, KindAndTitleComeFromTheNodeId)
{
    struct Case
    {
        const char* id;
        PanelKind kind;
        const char* title;
    };
    const Case cases[] {
        { "util_mixer_1a2b3c4d", PanelKind::Utility, "MIX" },
        { "util_mult_1a2b3c4d", PanelKind::Utility, "MLT" },
        // "util_" anywhere wins over the names of the other kinds.
        { "preamp_util_x", PanelKind::Utility, "MLT" },
        { "gate", PanelKind::Compact, "GATE" },
        { "limiter", PanelKind::Compact, "LIMITER" },
        { "master_in", PanelKind::Compact, "MASTER IN" },
        { "master_out", PanelKind::Compact, "MASTER OUT" },
        { "synth", PanelKind::Wide, "SYNTH" },
        { "preamp", PanelKind::Wide, "PREAMP" },
        { "post_eq", PanelKind::Wide, "POST_EQ" },
        { "stereo_suite", PanelKind::Wide, "STEREO_SUITE" },
        { "comp", PanelKind::Standard, "COMP" },
        { "delay2", PanelKind::Standard, "DELAY2" },
        { "profiler", PanelKind::Standard, "PROFILER / TRIM" },
        { "dual_cab", PanelKind::Standard, "DUAL MIC STUDIO" },
        { "dyn_eq", PanelKind::Standard, "DYNAMIC EQ" },
        { "Gate", PanelKind::Standard, "GATE" }, // ids compare exactly
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(panelKindForId(c.id), c.kind);
        EXPECT_EQ(panelTitleForId(c.id), c.title);
    }
}

TEST(PanelText, JackLabelsDropTheChannelNoteAndKeepTheOversamplingRate)
{
    const std::pair<const char*, const char*> cases[] {
        { "In (Mono)", "IN" },
        { "Out (Stereo)", "OUT" },
        { "In (Mono @ 4x)", "IN 4X" },
        { "Out (Stereo @ 2x)", "OUT 2X" },
        { "Out (Mono @ 16x)", "OUT 16X" },
        { "In (Sidechain)", "IN (SIDECHAIN)" },
        { "Sum Out", "SUM OUT" },
        { "In 3", "IN 3" },
    };
    for (const auto& [label, shown] : cases)
        EXPECT_EQ(jackLabelForPort(label), shown) << label;
}

TEST(PanelText, ReadoutInDecibelsWithOneDecimalOrSilence)
{
    const std::pair<float, const char*> cases[] {
        { 1.0f, "0.0 dB" },        { 0.5f, "-6.0 dB" },   { 0.00012f, "-78.4 dB" },
        { 0.000112f, "SILENCE" },  { 0.0f, "SILENCE" },   { 10.0f, "20.0 dB" },
        { -1.0f, "SILENCE" },
    };
    for (const auto& [level, text] : cases)
        EXPECT_EQ(levelReadoutText(level), text) << level;
}

TEST(PanelText, SerialAndReferenceLines)
{
    EXPECT_EQ(serialLineForId("gate"), "SN:304CCB");
    EXPECT_EQ(referenceLineForId("gate"), "REF: KL-MOD-GAT-V1.1");
    // A hash past 2^31 is shown unsigned, not as a negative number.
    EXPECT_EQ(serialLineForId("stereo_suite"),
              "SN:" + juce::String::toHexString(static_cast<juce::int64>(static_cast<juce::uint32>(juce::String("stereo_suite").hashCode()))).toUpperCase());
    EXPECT_FALSE(serialLineForId("stereo_suite").contains("-"));
    EXPECT_EQ(referenceLineForId("fx"), "REF: KL-MOD-FX-V1.1");
}

TEST(PanelText, AStalePeakHoldsForFourReadingsThenFallsByAFifthEachTime)
{
    StaleLevelDecay decay;
    const float expected[] { 0.5f, 0.5f, 0.5f, 0.5f, 0.4f, 0.32f, 0.256f };
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_NEAR(decay.next(0.5f), expected[i], 1.0e-6f) << "reading " << i + 1;

    // A reading that moves by 0.0001 or more is fresh: shown as it is, and held afresh; one that
    // moves by less is the same stale value.
    EXPECT_FLOAT_EQ(decay.next(0.5002f), 0.5002f);
    EXPECT_FLOAT_EQ(decay.next(0.50015f), 0.50015f);
    EXPECT_FLOAT_EQ(decay.next(0.50015f), 0.50015f);
    EXPECT_FLOAT_EQ(decay.next(0.50015f), 0.50015f);
    EXPECT_NEAR(decay.next(0.50015f), 0.50015f * 0.8f, 1.0e-6f) << "the fifth reading within 0.0001 falls";

    // The first reading always counts as a change, silence included.
    StaleLevelDecay fresh;
    EXPECT_FLOAT_EQ(fresh.next(0.0f), 0.0f);
}
