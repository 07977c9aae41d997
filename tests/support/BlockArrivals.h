#pragma once

// The blocks a test's audio thread played, as they arrived: when each started and how long it
// lasts. A change made while they play waits for their fade only while they keep coming; the
// engine's holders stop waiting once none came for an arrival window, judged from the blocks as
// they last arrived (BlockSilence). A run in which this thread itself went that long without a
// block is the scheduler's doing, not the engine's, and is told apart here by the same rule.

#include "processor/BlockSilence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <iostream>
#include <vector>

namespace varn::test
{
class BlockArrivals
{
public:
    using Clock = std::chrono::steady_clock;

    explicit BlockArrivals(double blockSecondsToNote, std::size_t expectedBlocks = 0) : blockSeconds(blockSecondsToNote)
    {
        starts.reserve(expectedBlocks);
    }

    /** The audio thread, as a block starts. */
    void noteStart() { starts.push_back(Clock::now()); }
    std::size_t count() const noexcept { return starts.size(); }
    Clock::time_point startOf(std::size_t block) const { return starts[block]; }

    /** The window a holder waiting after block `block` judges by, as the engine works it out
        from the same blocks (BlockSilence): every arrivalWindowBlocks blocks counted from the
        first, how long the last ones took to come or last, whichever is longer, the pause of a
        host that paused not credited; the longest of the last numSpans such spans. */
    double windowAfter(std::size_t block) const
    {
        constexpr std::size_t group = BlockSilence::arrivalWindowBlocks;
        double longest = 0.0;
        for (std::size_t spans = 0, end = block / group * group; spans < BlockSilence::numSpans && end >= group;
             ++spans, end -= group)
        {
            const double lasting = static_cast<double>(group) * blockSeconds;
            const double took = std::chrono::duration<double>(starts[end] - starts[end - group]).count();
            longest = std::max(longest, std::max(lasting, std::min(took, lasting + BlockSilence::longestCreditedPauseSeconds)));
        }
        return BlockSilence::arrivalWindowSecondsFor(longest);
    }

    /** Whether some block from `from` up to (not including) `to` came a whole window (less a
        millisecond, the distance between this thread's clock and the engine's) after the one
        before it: a holder waiting then took the blocks for stopped. */
    bool stalledBetween(std::size_t from, std::size_t to) const
    {
        for (std::size_t b = std::max<std::size_t>(from, 1); b < std::min(to, starts.size()); ++b)
            if (std::chrono::duration<double>(starts[b] - starts[b - 1]).count() >= windowAfter(b - 1) - 0.001)
                return true;
        return false;
    }

private:
    double blockSeconds;
    std::vector<Clock::time_point> starts;
};

/** The changes of one test that were judged and those exempt because their blocks stalled: a test
    fails when it judged none, or when more than a third were exempt (a change that stopped waiting
    on every run would otherwise pass as the scheduler's doing). */
struct ExemptChanges
{
    int judged = 0;
    int exempt = 0;

    void expectMostJudged() const
    {
        const int all = judged + exempt;
        EXPECT_GT(judged, 0) << "no change was judged: every one of " << all << " ran while its blocks stalled";
        EXPECT_LE(3 * exempt, all) << exempt << " of " << all << " changes ran while their blocks stalled";
        if (exempt > 0)
            std::cout << "[ note     ] " << exempt << " of " << all
                      << " changes ran while the audio thread was held off for an arrival window" << std::endl;
    }
};
} // namespace varn::test
