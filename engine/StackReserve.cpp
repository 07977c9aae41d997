#include "engine/StackReserve.h"

namespace Kordo::Engine
{
namespace
{
constexpr std::uintptr_t pageStep = 4096; // the smallest page of every system we run on

// Not inlined: the reserve is this function's own frame, given back when it returns.
[[gnu::noinline]] void writeReserve() noexcept
{
    [[maybe_unused]] volatile unsigned char reserve[stackReserveBytes];
    for (std::size_t i = 0; i < stackReserveBytes; i += pageStep)
        reserve[i] = 0;
    reserve[stackReserveBytes - 1] = 0;
}
} // namespace

void touchStackReserve(std::uintptr_t& touchedAt) noexcept
{
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (here - touchedAt + pageStep <= 2 * pageStep) // within a page above or below
        return;
    writeReserve();
    touchedAt = here;
}
} // namespace Kordo::Engine
