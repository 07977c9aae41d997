#pragma once

// The EditorIdle benchmark's side of its empty-window process (bench/idle/EmptyWindowPartner.cpp):
// started at the first use, it inherits the benchmark's core and X display and runs until the
// benchmark ends.
#include "IdleProcessRun.h"

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>

extern char** environ;

namespace varn::bench
{
class EmptyWindowPartner
{
public:
    /** The one partner of this run, started on first use; null when it could not be started. */
    static EmptyWindowPartner* get()
    {
        static const std::unique_ptr<EmptyWindowPartner> partner = start();
        return partner != nullptr && partner->alive() ? partner.get() : nullptr;
    }

    ~EmptyWindowPartner()
    {
        ::close(commands); // the end of its input ends it
        ::close(answers);
        for (int waited = 0; waited < 100; ++waited)
        {
            if (::waitpid(pid, nullptr, WNOHANG) == pid)
                return;
            ::usleep(50 * 1000);
        }
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }

    /** Sends a command ("none", "show W H", "minimise W H") and waits until it was carried out. */
    bool tell(const juce::String& command)
    {
        const auto line = (command + "\n").toStdString();
        if (::write(commands, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return false;
        std::string reply;
        char c = 0;
        pollfd ready { answers, POLLIN, 0 };
        while (c != '\n')
        {
            if (::poll(&ready, 1, 30000) != 1 || ::read(answers, &c, 1) != 1)
                return false;
            reply += c;
        }
        return reply == "done\n";
    }

    /** What its threads have run so far. */
    ProcessRun run() const { return ProcessRun::of(tasks); }

private:
    EmptyWindowPartner(pid_t child, int toChild, int fromChild)
        : pid(child), commands(toChild), answers(fromChild), tasks("/proc/" + std::to_string(child) + "/task")
    {
    }

    bool alive() const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }

    static std::unique_ptr<EmptyWindowPartner> start()
    {
        // A partner that died is told by a failed write, not by the signal that would end the benchmark.
        ::signal(SIGPIPE, SIG_IGN);
        int toChild[2], fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0)
            return nullptr;
        if (::pipe2(fromChild, O_CLOEXEC) != 0)
        {
            ::close(toChild[0]);
            ::close(toChild[1]);
            return nullptr;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        char program[] = VARN_IDLE_PARTNER_PROGRAM;
        char* const arguments[] { program, nullptr };
        pid_t child = 0;
        const int failed = posix_spawn(&child, program, &actions, nullptr, arguments, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        if (failed != 0)
        {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            return nullptr;
        }
        return std::unique_ptr<EmptyWindowPartner>(new EmptyWindowPartner(child, toChild[1], fromChild[0]));
    }

    const pid_t pid;
    const int commands, answers;
    const std::string tasks;

    JUCE_DECLARE_NON_COPYABLE(EmptyWindowPartner)
};
} // namespace varn::bench
