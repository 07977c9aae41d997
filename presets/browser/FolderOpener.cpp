#include "presets/browser/FolderOpener.h"

#if JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <string>
 #include <sys/wait.h>
 #include <unistd.h>
#endif

namespace Kordo::UI::FolderOpener
{
juce::File findOpener()
{
#if JUCE_LINUX || JUCE_BSD
    const auto path = juce::SystemStats::getEnvironmentVariable("PATH", "/usr/local/bin:/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens(path, ":", {}))
        if (juce::File::isAbsolutePath(folder))
            if (const auto opener = juce::File(folder).getChildFile("xdg-open"); opener.existsAsFile()
                && ::access(opener.getFullPathName().toRawUTF8(), X_OK) == 0)
                return opener;
#endif
    return {};
}

bool open(const juce::File& folder)
{
#if JUCE_LINUX || JUCE_BSD
    const auto opener = findOpener();
    if (opener == juce::File())
        return false;

    // Everything the child needs is made before the fork: after it, only exec and exit.
    std::string program = opener.getFullPathName().toStdString(), argument = folder.getFullPathName().toStdString();
    char* const arguments[] { program.data(), argument.data(), nullptr };
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        // The opener runs as a grandchild that nobody waits for: when this child ends at once,
        // the system takes the grandchild over, and no finished process lingers in ours.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0)
        {
            ::execv(arguments[0], arguments);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
#else
    return folder.startAsProcess();
#endif
}
} // namespace Kordo::UI::FolderOpener
