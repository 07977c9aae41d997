#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace Kordo::AI
{
/** The plug-in's one settings file ("Varn Amp.settings" in the user's "Varn Amp" folder). It
    holds API keys in plain text, so every writer (assistant controller, provider hub, preset
    library) goes through `write`: the folder is created private (0700) and the file is left
    readable by its owner only (0600) after every save. Each read and write opens the file
    afresh, and a write changes only its writer's keys, so the other writers' keys survive.
    Message thread only. */
class SettingsFile
{
public:
    /** Told after any write, so a writer that keeps copies of settings can re-read them and its
        next save never puts older values back. The writer itself is not told. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void settingsFileChanged() = 0;
    };

    static juce::PropertiesFile::Options options();
    static juce::File location();

    /** Opens the file (missing: empty) and hands it to the reader. */
    static void read(const std::function<void(juce::PropertiesFile&)>& reader);

    /** Opens the file, lets the editor set its keys and writes the whole file back at once.
        False when the file could not be written; nothing already saved is lost then. A file
        that does not parse is first copied to "Varn Amp.settings.unreadable". */
    static bool write(const std::function<void(juce::PropertiesFile&)>& editor, Listener* writer = nullptr);

    static void addListener(Listener* listener);
    static void removeListener(Listener* listener);
};
} // namespace Kordo::AI
