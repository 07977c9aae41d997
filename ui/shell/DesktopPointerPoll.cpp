#include "ui/shell/DesktopPointerPoll.h"

namespace Kordo::UI
{
namespace
{
/** The poll is the desktop's timer, a base class the framework keeps private; an explicit cast
    reaches a private base as the language allows. The framework here is a fixed version. */
juce::Timer& desktopTimer()
{
    return (juce::Timer&) juce::Desktop::getInstance();
}
} // namespace

DesktopPointerPoll::DesktopPointerPoll(juce::Component& window) : vBlank(&window, [this] { onVBlank(); }) {}

bool DesktopPointerPoll::isRunning() { return desktopTimer().isTimerRunning(); }

void DesktopPointerPoll::onVBlank()
{
    if (auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
        modal != nullptr && modal->getNumModalComponents() > 0)
        return;
    if (auto& timer = desktopTimer(); timer.isTimerRunning())
        timer.stopTimer();
}
} // namespace Kordo::UI
