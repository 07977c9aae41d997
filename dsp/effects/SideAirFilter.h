#pragma once

#include "dsp/amp/IirFilterPair.h"

#include <juce_dsp/juce_dsp.h>

namespace Kordo::DSP
{
/** The mid/side balance and the high shelf that adds "air" to the side signal in the stereo
    suite. The engine writes msBalance and msSideAir during configuration and then recomputes the
    shelf. */
class SideAirFilter
{
public:
    SideAirFilter();

    /** Stores the rate, sizes and clears the filter state and designs the shelf from the stored
        side-air amount. */
    void prepare(const juce::dsp::ProcessSpec& spec);

    /** The shelf for the stored amount: 8500 Hz, Q 0.707, gain 10^(9 x msSideAir / 20) (0 at
        -100 dB or lower). Replaces the coefficients in place; message thread. */
    void updateHighShelf();

    double sampleRate = 44100.0;
    float msBalance = 0.0f; // -1 .. 1
    float msSideAir = 0.0f; // 0 .. 1
    /** The framework's biquad arithmetic run inline by the suite (its left state; the shelf
        filters the side signal only), instead of a call per sample. */
    IirFilterPair highShelf;
};
} // namespace Kordo::DSP

using Kordo::DSP::SideAirFilter;
