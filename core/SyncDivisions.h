#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace varn
{
/** The tempo divisions every sync-division choice offers, in choice-index order. */
inline constexpr int numSyncDivisions = 14;

inline constexpr std::array<const char*, numSyncDivisions> syncDivisionLabels {
    "1/1", "1/2", "1/2 D", "1/2 T", "1/4", "1/4 D", "1/4 T",
    "1/8", "1/8 D", "1/8 T", "1/16", "1/16 D", "1/16 T", "1/32"
};

/** Lengths in beats (quarter notes). The triplets are the truncated decimals 1.333, 0.666, 0.333
    and 0.166 rather than exact thirds: synced times and rates are expected to land on exactly
    these values, so do not "fix" them. */
inline constexpr std::array<float, numSyncDivisions> syncDivisionBeatLengths {
    4.0f, 2.0f, 3.0f, 1.333f, 1.0f, 1.5f, 0.666f,
    0.5f, 0.75f, 0.333f, 0.25f, 0.375f, 0.166f, 0.125f
};

/** Beats of a division; an index outside the table counts as one beat. */
inline constexpr float getSyncDivisionBeats(int index) noexcept
{
    return (index >= 0 && index < numSyncDivisions) ? syncDivisionBeatLengths[(size_t) index] : 1.0f;
}

/** 60 x beats: a synced rate in Hz is the tempo divided by this. */
inline constexpr float getSyncDivisionDivisor(int index) noexcept
{
    return 60.0f * getSyncDivisionBeats(index);
}

/** Synced time in ms; a tempo of 0 or below counts as 120 beats per minute. */
inline float getSyncedTimeMs(float bpm, int index) noexcept
{
    const float msPerBeat = bpm > 0.0f ? 60000.0f / bpm : 500.0f;
    return msPerBeat * getSyncDivisionBeats(index);
}

/** Synced rate in Hz; a tempo of 0 or below counts as 120 beats per minute. */
inline float getSyncedRateHz(float bpm, int index) noexcept
{
    return (bpm > 0.0f ? bpm : 120.0f) / getSyncDivisionDivisor(index);
}

/** The labels as the choice parameters take them. */
inline juce::StringArray getSyncDivisionChoices()
{
    juce::StringArray choices;
    for (auto* label : syncDivisionLabels)
        choices.add(label);
    return choices;
}
} // namespace varn
