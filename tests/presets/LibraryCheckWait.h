#pragma once

namespace varn::test
{
/** How long a test waits for the library check. The check runs at a low priority on purpose (the
    player's clicks and keys come first): on a two-core machine with a CPU-bound process on each
    core it gets about a tenth of a core, and under a sanitizer reading a library of thousands then
    takes minutes. The limit only ends a check that hangs. */
constexpr int libraryCheckTimeoutMs = 10 * 60 * 1000;
} // namespace varn::test
