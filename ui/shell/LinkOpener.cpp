#include "ui/shell/LinkOpener.h"

namespace VarnAmp
{
namespace
{
std::function<void(const juce::String&)>& overrideSlot()
{
    static std::function<void(const juce::String&)> opener;
    return opener;
}
} // namespace

void openLink(const juce::String& url)
{
    if (const auto& opener = overrideSlot())
    {
        opener(url);
        return;
    }
    // A browser that fails to start is the system's business; the user sees nothing open.
    juce::URL(url).launchInDefaultBrowser();
}

void setLinkOpenerOverride(std::function<void(const juce::String&)> opener) { overrideSlot() = std::move(opener); }
} // namespace VarnAmp
