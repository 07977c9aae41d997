#include "assistant/SettingsFile.h"

#include <algorithm>
#include <vector>

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
#endif

namespace Kordo::AI
{
namespace
{
std::vector<SettingsFile::Listener*>& listeners()
{
    static std::vector<SettingsFile::Listener*> registered;
    return registered;
}

void restrictMode(const juce::File& file, int mode)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    ::chmod(file.getFullPathName().toRawUTF8(), static_cast<mode_t>(mode));
#else
    juce::ignoreUnused(file, mode);
#endif
}

/** The folder is private from its creation on, so the file is never readable by others, not
    even for the moment between the framework's write and the mode change below. */
void createPrivateFolder(const juce::File& folder)
{
    if (folder.isDirectory())
        return;
    folder.createDirectory();
    restrictMode(folder, 0700);
}
} // namespace

juce::PropertiesFile::Options SettingsFile::options()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Varn Amp";
    options.folderName = "Varn Amp";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = -1; // written by `write` itself, never later
    return options;
}

juce::File SettingsFile::location()
{
    return options().getDefaultFile();
}

void SettingsFile::read(const std::function<void(juce::PropertiesFile&)>& reader)
{
    juce::PropertiesFile file(options());
    reader(file);
}

bool SettingsFile::write(const std::function<void(juce::PropertiesFile&)>& editor, Listener* writer)
{
    const auto target = location();
    createPrivateFolder(target.getParentDirectory());

    bool saved = false;
    {
        juce::PropertiesFile file(options());
        // A file that exists but does not parse would lose every other writer's keys to this
        // save; a private copy beside it keeps them for the user to recover.
        if (! file.isValidFile() && target.existsAsFile())
        {
            const auto copy = target.getSiblingFile(target.getFileName() + ".unreadable");
            if (target.copyFileTo(copy))
                restrictMode(copy, 0600);
        }
        editor(file);
        saved = file.save();
    }
    if (target.existsAsFile())
        restrictMode(target, 0600);

    if (saved)
    {
        // A copy: a listener may remove itself (or another) while it is told.
        const auto toTell = listeners();
        for (auto* listener : toTell)
            if (listener != writer && std::find(listeners().begin(), listeners().end(), listener) != listeners().end())
                listener->settingsFileChanged();
    }
    return saved;
}

void SettingsFile::addListener(Listener* listener)
{
    auto& all = listeners();
    if (listener != nullptr && std::find(all.begin(), all.end(), listener) == all.end())
        all.push_back(listener);
}

void SettingsFile::removeListener(Listener* listener)
{
    auto& all = listeners();
    all.erase(std::remove(all.begin(), all.end(), listener), all.end());
}
} // namespace Kordo::AI
