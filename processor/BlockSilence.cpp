#include "processor/BlockSilence.h"

#include <algorithm>
#include <cmath>

namespace
{
// A waiting holder looks whether blocks still come at least this often; the blocks' own signal
// wakes it as soon as they are silent.
constexpr std::int64_t waitSliceNs = 5000000;
} // namespace

BlockSilence::Hold BlockSilence::hold(Change change) noexcept
{
    Hold hold;
    hold.onBlocksThread = blocksThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    if (hold.onBlocksThread)
        holdersOnBlocksThread.fetch_add(1, std::memory_order_acq_rel);
    const auto before = state.fetch_add(1, std::memory_order_acq_rel);
    hold.silent = (before & silentBit) != 0;
    if (hold.silent)
        return hold;

    // The last block's arrival: stamped when it ended a span, else as this holder first sees it.
    const auto stamped = stampedBlock.load(std::memory_order_acquire);
    const auto stampedAt = stampedNs.load(std::memory_order_relaxed);
    auto seen = blocksSeen.load(std::memory_order_acquire);
    auto lastArrival = seen == stamped ? stampedAt : nowNs();
    for (;;)
    {
        if (! blocksMayArrive())
        {
            silenceBlocksToCome(hold, change);
            return hold;
        }

        // Counted before the look, as the blocks set the silence before they count the waiters:
        // either this look finds the silence or the blocks find this waiter and wake it.
        waiters.fetch_add(1, std::memory_order_seq_cst);
        bool silent = (state.load(std::memory_order_seq_cst) & silentBit) != 0;
        bool gone = false;
        if (! silent)
        {
            if (const auto count = blocksSeen.load(std::memory_order_acquire); count != seen)
            {
                seen = count;
                lastArrival = nowNs();
            }
            // The blocks count as stopped once none came for a window after the last one; the
            // wait ends there, not a slice later.
            const auto left = lastArrival + arrivalWindowNs() - nowNs();
            gone = left <= 0;
            if (! gone)
            {
                const auto slice = std::min(left, waitSliceNs);
                silentSignal.waitFor(static_cast<int>((slice + 999999) / 1000000));
            }
        }
        waiters.fetch_sub(1, std::memory_order_acq_rel);
        if (silent || isAcknowledged())
        {
            hold.silent = true;
            return hold;
        }
        if (gone)
        {
            // The host stopped calling without saying so: the next holders do not wait for it.
            stopped.store(true, std::memory_order_release);
            giveUps.fetch_add(1, std::memory_order_relaxed);
        }
    }
}

void BlockSilence::noteGroup(std::uint64_t count) noexcept
{
    const auto now = nowNs();
    if (stopped.load(std::memory_order_relaxed))
    {
        // The first block after a stop starts the spans afresh: the pause before it tells nothing
        // of how often blocks come.
        stopped.store(false, std::memory_order_relaxed);
    }
    else
    {
        // Four blocks stand for as long as they took to come, or as long as they last when they
        // came faster (blocks rendered ahead), but not for a pause longer than a host's pace.
        constexpr auto longestPause = static_cast<std::int64_t>(longestCreditedPauseSeconds * 1.0e9);
        const auto lasting = groupSamples * nsPerSample.load(std::memory_order_relaxed);
        const auto took = std::min(now - stampedNs.load(std::memory_order_relaxed), lasting + longestPause);
        spans[spansNoted++ % numSpans].store(std::max(took, lasting), std::memory_order_relaxed);
    }
    stampedNs.store(now, std::memory_order_relaxed);
    stampedBlock.store(count, std::memory_order_release);
    groupBlocks = 0;
    groupSamples = 0;
}

std::int64_t BlockSilence::arrivalWindowNs() const noexcept
{
    std::int64_t longest = 0;
    for (const auto& span : spans)
        longest = std::max(longest, span.load(std::memory_order_relaxed));
    return longest + static_cast<std::int64_t>(arrivalSlackSeconds * 1.0e9);
}

bool BlockSilence::blocksMayArrive() const noexcept
{
    return ! stopped.load(std::memory_order_acquire) && ! offline.load(std::memory_order_acquire)
        && holdersOnBlocksThread.load(std::memory_order_acquire) == 0;
}

void BlockSilence::silenceBlocksToCome(Hold& hold, Change change) noexcept
{
    // Offline and between the blocks' own calls the blocks go on from where they are and fade
    // through the change; only blocks that stopped coming have nothing to fade out.
    if (change != Change::rig || ! stopped.load(std::memory_order_acquire) || offline.load(std::memory_order_acquire))
        return;
    state.fetch_or(silentBit, std::memory_order_acq_rel);
    hold.silent = true;
}

void BlockSilence::acknowledge() noexcept
{
    state.fetch_or(silentBit, std::memory_order_seq_cst);
    for (int n = waiters.load(std::memory_order_seq_cst); n > 0; --n)
        silentSignal.post();
}

bool BlockSilence::tryLeave(bool regardless) noexcept
{
    auto s = state.load(std::memory_order_acquire);
    for (;;)
    {
        if ((s & silentBit) == 0)
            return true;
        if (! regardless && (s & holderMask) != 0)
            return false;
        if (state.compare_exchange_weak(s, s & ~silentBit, std::memory_order_acq_rel))
            return true;
    }
}

void BlockSilence::prepared(double sampleRate) noexcept
{
    state.fetch_and(~silentBit, std::memory_order_acq_rel);
    nsPerSample.store(sampleRate > 0.0 ? static_cast<std::int64_t>(std::llround(1.0e9 / sampleRate)) : 0,
                      std::memory_order_relaxed);
    for (auto& span : spans)
        span.store(0, std::memory_order_relaxed);
    stopped.store(true, std::memory_order_release);
}
