#pragma once

#include <array>

namespace Kordo::DSP
{
/** The pitch patterns of the synthesizer's arpeggiator and chord voicing: pure functions of the
    step and the settings, so the synthesizer keeps only the step clock. */
namespace Arpeggiator
{
/** The pattern choices, in choice order; any other value stays on the root. */
enum Pattern
{
    up,
    down,
    upDown,
    random,
    asPlayed,
    chordBurst
};

/** Octaves the pattern spans for the octave setting: 1 to 3 (a negative setting gives 1). */
int octaveCount(int octaveSetting) noexcept;

/** Interval in semitones of slot j of the major arpeggio climbing through the octaves:
    0, 4, 7, 12, then the same an octave higher. */
float majorArpeggioInterval(int j) noexcept;

/** Interval of step s (never negative) of `pattern`; "Random" is drawn apart, see below. */
float patternInterval(int pattern, int octaveSetting, int step) noexcept;

/** Interval of a new "Random" step from a uniform value r in [-1, 1]. */
float randomInterval(int octaveSetting, float r) noexcept;

/** One chord voicing: how many voices sound and the frequency ratio of each. */
struct ChordShape
{
    int voices;
    std::array<float, 4> ratios;
};

/** The voicing of a chord choice; 0 and below plays one voice, above 7 counts as 7. */
const ChordShape& chordShape(int chordMode) noexcept;
} // namespace Arpeggiator
} // namespace Kordo::DSP
