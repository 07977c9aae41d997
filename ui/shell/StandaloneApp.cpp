// The standalone application: the framework's plain app, but with our own window (see
// StandaloneWindow), which the build selects with JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP.
#include "ui/shell/StandaloneWindow.h"

namespace Kordo::UI
{
namespace
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // Where the framework's app keeps them, so a player's device set-up, input mute and
        // last rig carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#else
        options.folderName = "";
#endif
        appProperties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        mainWindow = std::make_unique<StandaloneWindow>(getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible(true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->getPluginHolder().savePluginState();
        // An open dialog closes first; the quit is asked again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        else
            quit();
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};
} // namespace
} // namespace Kordo::UI

// The framework's standalone entry point asks for the application here.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new Kordo::UI::StandaloneApp(); }
