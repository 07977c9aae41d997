#include "ui/shell/DesktopPointerPoll.h"

#include <type_traits>

namespace Kordo::UI
{
namespace
{
/** The poll is the desktop's timer, a base class the framework keeps private; an explicit cast
    reaches a private base as the language allows. Were the desktop no longer to derive from the
    timer, the same cast would compile as a reinterpretation and write into whatever the desktop
    holds there: the build stops instead. */
static_assert(std::is_base_of_v<juce::Timer, juce::Desktop>,
              "the desktop's pointer poll is no longer its timer base: DesktopPointerPoll must find it anew");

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
