#pragma once

// A module switched on by host automation in real time, rendered as a live host plays it: blocks
// on an audio thread of their own, the automation set on that thread before the block that carries
// it, and the calling (message) thread blocked until the render is over, so nothing it would serve
// can reach the render. Written once for any instance: the processor built in this binary and an
// instance of the built VST3 bundle (tests/host/) run the same renders.
//
// What these renders assert holds in audio time, whatever the machine's speed: the block that
// carries the switch plays nothing of the module, nor does any block before the plug-in's work off
// the audio thread (its engine's worker mapping the module's memory) is done, and the first block
// after that work starts the dip the module comes in at (a switch lands at the dip's silent point). How long a listener waits for that work, with blocks paced at the wall
// clock and the worker left alone, is measured by bench/RealtimeSwitchBench.cpp against its 10 ms.

#include "support/RealtimeSwitchModules.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

namespace varn::test::switching
{
/** Renders guitar() with `automation` on an audio thread of its own; `betweenBlocks` runs on that
    thread before each block, with the block's first sample, after the block's automation is set. */
inline std::vector<std::vector<float>> renderOnAnAudioThread(juce::AudioProcessor& processor,
                                                             const std::vector<AutomationPoint>& automation,
                                                             const std::function<void(int)>& betweenBlocks)
{
    std::vector<std::vector<float>> out;
    std::thread audio([&] {
        out = renderWithAutomation(processor, guitar(), BlockPattern::fixed(blockSize), automation, betweenBlocks);
    });
    audio.join();
    return out;
}

/** Where `rendered` first departs from `reference` (the dip the module comes in at): not before the
    block starting at `dryUntil`, and within the block starting at `heardFrom`, the first after the
    plug-in's work was done. */
inline void expectHeardFromBlock(const std::vector<std::vector<float>>& reference,
                                 const std::vector<std::vector<float>>& rendered, int dryUntil, int heardFrom,
                                 const char* what)
{
    const int first = firstDifferenceBetween(reference, rendered);
    EXPECT_GE(first, dryUntil) << what << " was heard " << (dryUntil - first) << " samples before block " << dryUntil;
    EXPECT_LT(first, heardFrom + blockSize) << what << " was not heard in the first block after the worker's pass, at "
                                            << heardFrom << ", but from sample " << first;
}
} // namespace varn::test::switching
