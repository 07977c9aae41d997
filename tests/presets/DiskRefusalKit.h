#pragma once

// Two ways to make the disk refuse what the preset library writes, both real and both holding
// whether the tests run as a user or as root: a folder that takes no change, and a full disk.

#include <juce_core/juce_core.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__linux__)
 #include <linux/capability.h>
 #include <sys/syscall.h>
#endif

namespace varn::test
{
/** A folder nothing can be added to, removed from or renamed in, for the calling thread, while this
    lives: its write bits are cleared, and where the tests run as root (whom write bits do not stop)
    the thread also sets aside the capability that passes over them. Only the calling thread is
    touched, and the preset library works on it. */
class ReadOnlyFolder
{
public:
    explicit ReadOnlyFolder(const juce::File& folderToLock) : folder(folderToLock)
    {
        struct stat info {};
        if (::stat(path(), &info) != 0)
            return;
        originalMode = info.st_mode & 07777;
        ::chmod(path(), originalMode & ~static_cast<mode_t>(0222));
#if defined(__linux__)
        if (::geteuid() == 0)
        {
            header.version = _LINUX_CAPABILITY_VERSION_3;
            header.pid = 0; // this thread
            if (::syscall(SYS_capget, &header, saved) == 0)
            {
                __user_cap_data_struct reduced[2] = { saved[0], saved[1] };
                reduced[0].effective &= ~(1u << CAP_DAC_OVERRIDE);
                capabilitiesReduced = ::syscall(SYS_capset, &header, reduced) == 0;
            }
        }
#endif
    }

    ~ReadOnlyFolder()
    {
#if defined(__linux__)
        if (capabilitiesReduced)
            ::syscall(SYS_capset, &header, saved);
#endif
        ::chmod(path(), originalMode);
    }

    /** Whether the folder truly refuses a new file (a test that needs it skips otherwise). */
    bool holds() const
    {
        const auto probe = folder.getChildFile(".probe");
        const bool made = probe.create().wasOk();
        if (made)
            probe.deleteFile();
        return ! made;
    }

    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

private:
    const char* path() const { return folder.getFullPathName().toRawUTF8(); }

    juce::File folder;
    mode_t originalMode = 0755;
#if defined(__linux__)
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool capabilitiesReduced = false;
#endif
};

/** A disk as full as can be, for this process while this lives: no file may grow past a few bytes,
    and a write past that fails ("File too large") as one on a full disk does, instead of the signal
    that would end the process. Keep it to the operation under test: every file write of the
    process is held to it. */
class FullDisk
{
public:
    FullDisk()
    {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        auto limit = saved;
        limit.rlim_cur = 16;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }

    ~FullDisk()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, previousHandler);
    }

    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

private:
    struct rlimit saved {};
    void (*previousHandler)(int) = nullptr;
};
} // namespace varn::test
