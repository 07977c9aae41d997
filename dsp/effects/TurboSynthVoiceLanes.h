#pragma once

// The first four voice slots of the synthesizer laid out lane by lane: a chord sounds at most four
// voices, so one four-lane vector holds a field of every voice, and a sample of the whole chord
// costs about what one voice costs one at a time.

#include <array>

namespace Kordo::DSP
{
/** One oscillator of each of the four voices; field k belongs to voice k. */
struct OscillatorLanes
{
    alignas(16) std::array<float, 4> phase {};
    alignas(16) std::array<float, 4> phase2 {};
    alignas(16) std::array<float, 4> phase3 {};
    alignas(16) std::array<float, 4> frequency {};
    alignas(16) std::array<float, 4> increment {};
    alignas(16) std::array<float, 4> inverseIncrement {};
    alignas(16) std::array<float, 4> increment2 {};
    alignas(16) std::array<float, 4> inverseIncrement2 {};
    alignas(16) std::array<float, 4> increment3 {};
    alignas(16) std::array<float, 4> inverseIncrement3 {};
};

/** The oscillators and the poly-modulation memory of the voices a block sounds, with the pans
    they sound at. Loaded from the voices at a block's start and written back at its end. */
struct VoiceLanes
{
    static constexpr int width = 4;

    OscillatorLanes osc1, osc2, sub;
    alignas(16) std::array<float, 4> lastOsc2 {};
    alignas(16) std::array<float, 4> osc1Left {};
    alignas(16) std::array<float, 4> osc1Right {};
    alignas(16) std::array<float, 4> osc2Left {};
    alignas(16) std::array<float, 4> osc2Right {};
    int count = 0; // voices that sound, from slot 0 on
};
} // namespace Kordo::DSP
