#include "processor/BlockSilence.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace
{
// A waiting holder looks whether blocks still come at least this often; the blocks' own signal
// wakes it as soon as they are silent.
constexpr int waitSliceMs = 5;
} // namespace

BlockSilence::Hold BlockSilence::hold() noexcept
{
    Hold hold;
    hold.onBlocksThread = blocksThread.load(std::memory_order_relaxed) == std::this_thread::get_id();
    if (hold.onBlocksThread)
        holdersOnBlocksThread.fetch_add(1, std::memory_order_acq_rel);
    const auto before = state.fetch_add(1, std::memory_order_acq_rel);
    hold.silent = (before & silentBit) != 0;
    if (hold.silent || ! blocksMayArrive())
        return hold;

    using Clock = std::chrono::steady_clock;
    const auto window = std::chrono::nanoseconds(arrivalWindowNs.load(std::memory_order_relaxed));
    auto seen = blocksSeen.load(std::memory_order_acquire);
    auto lastArrival = Clock::now();
    for (;;)
    {
        // Counted before the look, as the blocks set the silence before they count the waiters:
        // either this look finds the silence or the blocks find this waiter and wake it.
        waiters.fetch_add(1, std::memory_order_seq_cst);
        const bool silent = (state.load(std::memory_order_seq_cst) & silentBit) != 0;
        if (! silent)
            silentSignal.waitFor(waitSliceMs);
        waiters.fetch_sub(1, std::memory_order_acq_rel);
        if (silent || isAcknowledged())
        {
            hold.silent = true;
            return hold;
        }
        if (! blocksMayArrive())
            return hold;

        const auto now = Clock::now();
        const auto count = blocksSeen.load(std::memory_order_acquire);
        if (count != seen)
        {
            seen = count;
            lastArrival = now;
        }
        else if (now - lastArrival >= window)
        {
            // The host stopped calling without saying so: the next holders do not wait for it.
            stopped.store(true, std::memory_order_release);
            giveUps.fetch_add(1, std::memory_order_relaxed);
            return hold;
        }
    }
}

bool BlockSilence::blocksMayArrive() const noexcept
{
    return ! stopped.load(std::memory_order_acquire) && ! offline.load(std::memory_order_acquire)
        && holdersOnBlocksThread.load(std::memory_order_acquire) == 0;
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

void BlockSilence::prepared(double blockSeconds) noexcept
{
    state.fetch_and(~silentBit, std::memory_order_acq_rel);
    const double window = std::max(minimumArrivalWindowSeconds, arrivalWindowBlocks * blockSeconds);
    arrivalWindowNs.store(static_cast<std::int64_t>(std::llround(window * 1.0e9)), std::memory_order_relaxed);
    stopped.store(true, std::memory_order_release);
}
