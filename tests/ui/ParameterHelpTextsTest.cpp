/*
 * Checks the parameter help texts against the processor's real parameter layout and against fixed
 * wordings. One test builds a processor, walks its parameter IDs and asks for a well-formed text
 * for each; the others need no processor and probe the lookup with known IDs, near misses and a
 * text holding a non-ASCII character. The tests share no state, so their order does not matter.
 */
#include "tests/processor/ParamsTestProcessor.h"

#include "ui/shell/ParameterHelpTexts.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
// Keeps the parameters that cast to RangedAudioParameter and copies their ID strings into the
// array, so the result outlives the processor, which is destroyed on return. A parameter that
// fails the cast is left out and shows up as a wrong count in the caller.
juce::StringArray layoutIds()
{
    // The processor owns 368 parameters; a small one is enough to walk the real layout.
    auto processor = std::make_unique<ParamsTestProcessor>();
    juce::StringArray ids;
    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            ids.add(ranged->getParameterID());
    return ids;
}
} // namespace

TEST(ParameterHelpTexts, OneOneLineTextForEachParameterAndNoOther)
{
    const auto ids = layoutIds();
    // Adding or removing a parameter means changing this number along with the help texts.
    ASSERT_EQ(ids.size(), 368);

    // A label without a colon, then a colon, exactly one space and a non-blank character, with no
    // line break anywhere. "Tuner: Mutes" matches, the same text with two spaces does not; further
    // colons later in the text are allowed.
    const std::regex oneLine("^[^:\\r\\n]+: \\S[^\\r\\n]*$");
    for (const auto& id : ids)
    {
        const auto text = getParameterTooltip(id);
        EXPECT_FALSE(text.isEmpty()) << id;
        EXPECT_TRUE(std::regex_match(text.toStdString(), oneLine)) << id << ": " << text;
        // The pattern lets trailing blanks through, so the comparison with the trimmed text has to
        // catch them.
        EXPECT_EQ(text, text.trim()) << id;
    }
    // Every layout ID has its own entry, and there are exactly as many entries: no stray keys.
    EXPECT_EQ(getNumParameterTooltips(), ids.size());
}

TEST(ParameterHelpTexts, QuotedTextsComeBackVerbatim)
{
    // The comparison is character by character: rewording one of these help texts means changing
    // it here too.
    const std::pair<const char*, const char*> rows[] = {
        { "masterVol", "Preset Level: Internal rig volume before the limiter. Use this to balance your rigs so they hit the limiter consistently without changing your gain." },
        { "outGain", "Master Out: Final clean gain stage after the safety limiter. Use this to set the definitive loudness of the plugin output." },
        { "masterPan", "Stereo Pan: Places your guitar's final output in the left/right stereo field." },
        { "masterLimiter", "Output Limiter: A safety net at the very end of your chain to catch wild peaks and prevent digital clipping." },
        { "masterBypass", "Master Bypass: Completely bypasses all DSP processing in the plugin, passing pure dry direct input signal." },
        { "ampBypass", "Amp Bypass: Stops the preamp's clip stages and the power amp (gain, bias, stages, sag and its shelves); the pre-EQ, the engine's input stage and the tone stack keep shaping the clean signal into the cabinet." },
        { "preampBypass", "Preamp Bypass: Stops the preamp's clip stages, so gain, bias, stages and the inter-stage low-pass rest; the pre-EQ, the engine's input stage, the tone stack and Deep keep playing into the power amp." },
        { "powerAmpBypass", "PowerAmp Bypass: Bypasses the power amp tube sag, bias excursion, and resonance stages." },
        { "tunerEnabled", "Tuner: Mutes your audio and brings up the high-precision chromatic tuner." },
        { "standaloneBpm", "Standalone BPM: Master tempo setting (20.0 to 300.0 BPM) used when running in Standalone mode or free-running." },
        { "aiTemperature", "AI Creativity: At 0.0, the AI gives safe, standard tones. Push it toward 1.0 for more experimental and wild results." },
        { "masterInputGain", "Master Input: Global hardware calibration. Use this to normalize your audio interface levels so your meters peak in the yellow zone regardless of which preset is loaded." },
        { "inputGain", "Input Trim: Calibrates input signal level into front-end pedals and amplifier (locked globally across presets)." },
        { "gateEnabled", "Noise Gate: Essential for high-gain tones to keep noise and hum dead silent when you aren't playing." },
        { "gateThreshold", "Gate Threshold: Set this just barely above your guitar's natural background noise for the tightest rhythmic response." },
        { "driveType", "Drive Flavor: 0 is Standard, 1 is a classic 'Green' mid-bump, and 2 is a tight, aggressive hard-clipper." },
        { "cabType", "Cabinet: The physical speaker. 0 is Bypass. 1 is your modern standard, 11 is a massive arena stack." },
        { "oversampleFactor", "Oversampling: Increases internal math resolution to kill digital aliasing artifacts on ultra-high-gain tones." },
        { "modLfo1Rate", "Mod LFO 1 Rate: Sets the rate/frequency of the first modulation LFO (0.05 to 30 Hz)." },
        { "modSlot1Source", "Mod Slot 1 Source: Selects which control source (LFO 1/2, Env Follower, ADSR) modulates destination 1." },
        { "modSlot1Dest", "Mod Slot 1 Destination: Selects the target DSP parameter for slot 1 (e.g. Preamp Gain, Drive Gain, Wah, Delay Mix)." },
        { "modSlot1Depth", "Mod Slot 1 Depth: Bipolar depth (-1.0 to +1.0) controlling how strongly the source modulates destination 1." },
    };
    // juce::String's const char* constructor expects plain ASCII, so a row with other characters
    // would need CharPointer_UTF8, as in the last test.
    for (const auto& [id, text] : rows)
        EXPECT_EQ(getParameterTooltip(id), juce::String(text)) << id;

    // Slot 1 has longer texts of its own in the table above; slots 2 to 8 share one pattern, e.g.
    // "modSlot2Depth" gives "Mod Slot 2 Depth: Bipolar modulation depth for slot 2."
    for (int slot = 2; slot <= 8; ++slot)
    {
        // The number has to be a juce::String: adding an int to a literal would be pointer
        // arithmetic, not concatenation.
        const juce::String n(slot);
        EXPECT_EQ(getParameterTooltip("modSlot" + n + "Source"), "Mod Slot " + n + " Source: Selects the modulator source for slot " + n + ".");
        EXPECT_EQ(getParameterTooltip("modSlot" + n + "Dest"), "Mod Slot " + n + " Destination: Selects the target parameter for slot " + n + ".");
        EXPECT_EQ(getParameterTooltip("modSlot" + n + "Depth"), "Mod Slot " + n + " Depth: Bipolar modulation depth for slot " + n + ".");
    }
}

TEST(ParameterHelpTexts, LookupsAreExact)
{
    // Near misses: empty, wrong case, a blank at either end, an ID cut short, and slot 9, one past
    // the last. An unknown ID gives an empty string.
    for (const char* notAnId : { "", "MasterVol", "masterVol ", " masterVol", "modSlot1", "modSlot9Depth", "master" })
        EXPECT_TRUE(getParameterTooltip(notAnId).isEmpty()) << "'" << notAnId << "'";
}

TEST(ParameterHelpTexts, NonAsciiCharactersKeepTheirCodePoints)
{
    const auto text = getParameterTooltip("acousticEq31Hz");
    const juce::juce_wchar plusMinus = 0x00b1;
    EXPECT_GE(text.indexOfChar(plusMinus), 0) << text;
    // The literal is split after \xb1 because a hex escape swallows every hex digit that follows,
    // so the 1 and 2 of "12 dB" would become part of it.
    EXPECT_TRUE(text.contains(juce::String(juce::CharPointer_UTF8("\xc2\xb1" "12 dB"))));
}
