/*
 * Maps arpeggiator steps and chord choices to pitch offsets without keeping any state between
 * calls. Patterns reduce the step to a slot, which majorArpeggioInterval() turns into semitones,
 * while chords come ready-made as frequency ratios from a constant table.
 */
#include "dsp/effects/Arpeggiator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kordo::DSP::Arpeggiator
{
namespace
{
constexpr std::array<float, 4> majorArpeggio { 0.0f, 4.0f, 7.0f, 12.0f };
constexpr std::array<float, 4> burst { 0.0f, 12.0f, 7.0f, 24.0f };

float ratioOf(int semitones) noexcept
{
    return static_cast<float>(std::exp2(semitones / 12.0));
}

ChordShape shapeOf(int voices, std::array<int, 4> semitones) noexcept
{
    ChordShape shape { voices, {} };
    for (size_t k = 0; k < semitones.size(); ++k)
        shape.ratios[k] = ratioOf(semitones[k]);
    return shape;
}

// Computed once at start-up, so choosing a chord costs no exp2. Slots beyond the voice count hold
// 0 semitones, a ratio of 1.
const std::array<ChordShape, 8> chordShapes {
    shapeOf(1, { 0, 0, 0, 0 }),   // "Off (Single Note)"
    shapeOf(3, { 0, 7, 12, 0 }),  // "Power Chord (1-5-8)"
    shapeOf(3, { 0, 4, 7, 0 }),   // "Major Triad (1-3-5)"
    shapeOf(3, { 0, 3, 7, 0 }),   // "Minor Triad (1-b3-5)"
    shapeOf(4, { 0, 4, 7, 10 }),  // "Dominant 7th (1-3-5-b7)"
    shapeOf(4, { 0, 4, 7, 11 }),  // "Major 7th (1-3-5-7)"
    shapeOf(4, { 0, 3, 7, 10 }),  // "Minor 7th (1-b3-5-b7)"
    shapeOf(3, { 0, 12, 24, 0 }), // "Octave Stack (1-8-15)"
};
} // namespace

int octaveCount(int octaveSetting) noexcept
{
    return octaveSetting < 0 ? 1 : std::min(octaveSetting, 2) + 1;
}

// j must not be negative, as it indexes the array. Slot 5 gives 12 + 4 = 16; slots 3 and 4 both
// give 12, the top of one octave being the root of the next.
float majorArpeggioInterval(int j) noexcept
{
    return 12.0f * static_cast<float>(j / 4) + majorArpeggio[static_cast<size_t>(j % 4)];
}

float patternInterval(int pattern, int octaveSetting, int step) noexcept
{
    const int n = octaveCount(octaveSetting);
    const int length = 4 * n;
    switch (pattern)
    {
        case up:
            return majorArpeggioInterval(step % length);
        case down:
            return majorArpeggioInterval(length - 1 - step % length);
        case upDown:
        {
            // Both turning notes sound once: up through every slot, down without the ends.
            const int period = 8 * n - 2;
            // With one octave the period is 6 and the slots run 0, 1, 2, 3, 2, 1, which gives 0,
            // 4, 7, 12, 7, 4.
            const int q = step % period;
            return majorArpeggioInterval(q < length ? q : period - q);
        }
        case asPlayed:
            return 12.0f * static_cast<float>(step % n);
        case chordBurst:
            return burst[static_cast<size_t>(step % 4)];
        default:
            return 0.0f;
    }
}

float randomInterval(int octaveSetting, float r) noexcept
{
    const int m = 4 * octaveCount(octaveSetting);
    // The cast drops the fraction and abs folds the sign: with m = 8, r = -0.6 gives -4, then slot
    // 4. At r = 1 or -1 the product is m itself, which the remainder brings back to slot 0.
    const int j = std::abs(static_cast<int>(static_cast<float>(m) * r)) % m;
    return majorArpeggioInterval(j);
}

const ChordShape& chordShape(int chordMode) noexcept
{
    return chordShapes[static_cast<size_t>(std::clamp(chordMode, 0, 7))];
}
} // namespace Kordo::DSP::Arpeggiator
