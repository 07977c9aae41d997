#pragma once

#include <optional>

namespace Kordo::UI
{
/** True when this build runs as the standalone application rather than inside a plug-in host.
    The header asks this one function (SETTINGS and the tempo control exist only there), so a
    window test can lay the header out both ways in one test binary. */
bool runsAsStandaloneApp();

/** Replaces the answer of runsAsStandaloneApp until reset with std::nullopt. Message thread. */
void setStandaloneAppOverride(std::optional<bool> answer);
} // namespace Kordo::UI
