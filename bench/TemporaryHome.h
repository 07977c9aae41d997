#pragma once

// A temporary HOME of its own for the length of one benchmark case, so the bench never touches a
// real presets folder or settings file.
#include "tests/support/QuietUpdateCache.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

namespace varn::bench
{
class TemporaryHome
{
public:
    TemporaryHome()
    {
        char pattern[] = "/tmp/varn-bench-home-XXXXXX";
        if (const char* made = mkdtemp(pattern))
        {
            home = made;
            previousHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
            previousConfig = std::getenv("XDG_CONFIG_HOME") != nullptr ? std::getenv("XDG_CONFIG_HOME") : "";
            setenv("HOME", made, 1);
            setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
            varn::test::writeFreshUpdateCache();
        }
    }

    ~TemporaryHome()
    {
        if (home.empty())
            return;
        juce::File(home).deleteRecursively();
        setenv("HOME", previousHome.c_str(), 1);
        setenv("XDG_CONFIG_HOME", previousConfig.c_str(), 1);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    bool ready() const { return ! home.empty(); }

private:
    std::string home, previousHome, previousConfig;
};
} // namespace varn::bench
