#pragma once

// Sends this process's standard error to a temporary file while the object lives, so a test can
// read what reached it: juce::Logger writes there whenever no logger is installed, and so does
// any plug-in instance loaded into the process.

#include <juce_core/juce_core.h>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace varn::test
{
class StandardErrorCapture
{
public:
    StandardErrorCapture()
    {
        std::fflush(stderr);
        std::cerr.flush();
        saved = ::dup(STDERR_FILENO);
        file = std::tmpfile();
        if (saved >= 0 && file != nullptr)
            ::dup2(::fileno(file), STDERR_FILENO);
    }

    ~StandardErrorCapture()
    {
        std::fflush(stderr);
        std::cerr.flush();
        if (saved >= 0)
        {
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
        if (file != nullptr)
            std::fclose(file);
    }

    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    /** Everything written to standard error since construction. */
    juce::String text() const
    {
        std::fflush(stderr);
        std::cerr.flush();
        if (file == nullptr)
            return {};
        juce::MemoryBlock read;
        char chunk[4096];
        std::rewind(file);
        for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            read.append(chunk, n);
        std::fseek(file, 0, SEEK_END);
        return read.toString();
    }

private:
    int saved = -1;
    std::FILE* file = nullptr;
};
} // namespace varn::test
