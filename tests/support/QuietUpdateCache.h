#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace varn::test
{
/** Stamps the update checker's cache as checked just now under the current HOME, so a processor
    created by a test or benchmark never asks the update feed (nothing may reach the network). */
inline void writeFreshUpdateCache()
{
    const char* home = std::getenv("HOME");
    if (home == nullptr)
        return;
    const auto folder = std::filesystem::path(home) / ".config" / "VarnAmp";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    std::ofstream(folder / ".update_cache") << "{\"lastCheckTimestamp\": " << now << ", \"autoCheckEnabled\": true}";
}
} // namespace varn::test
