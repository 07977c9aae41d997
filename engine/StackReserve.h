#pragma once

#include <cstddef>
#include <cstdint>

namespace Kordo::Engine
{
/** How far below its caller the rig's block processing reaches into the stack, with room to
    spare: the deepest modules (the shimmer voices, the synth's voice lanes) reach about 22 KB. */
inline constexpr std::size_t stackReserveBytes = 64 * 1024;

/** At the start of every block: writes one byte of every page of the stackReserveBytes below the
    caller, unless the last call (whose frame `touchedAt` remembers) ran on the same stack within
    a page of here. So the first block a thread plays takes whatever stack pages the thread never
    used before, instead of the block in which a delay or reverb is switched on and the
    processing first reaches deeper; a host that moves the blocks to another thread gets that
    thread's pages written the same way. The writes, a page apart, would share one set of the
    cache: every other block costs one comparison. `touchedAt` belongs to the caller's blocks. */
void touchStackReserve(std::uintptr_t& touchedAt) noexcept;
} // namespace Kordo::Engine
