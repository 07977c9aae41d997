#include "ui/shell/MinimisedWatch.h"

namespace Kordo::UI
{
namespace
{
// Where a window keeps its watch: the watch lives as long as the window or the last display
// that holds it, whichever goes later.
const juce::Identifier watchProperty("varnMinimisedWatch");
} // namespace

MinimisedWatch::Ptr MinimisedWatch::of(juce::Component& component)
{
    auto& topLevel = *component.getTopLevelComponent();
    if (auto* kept = dynamic_cast<MinimisedWatch*>(topLevel.getProperties()[watchProperty].getObject()))
        return kept;
    Ptr watch(new MinimisedWatch(topLevel));
    topLevel.getProperties().set(watchProperty, juce::var(watch.get()));
    return watch;
}

MinimisedWatch::MinimisedWatch(juce::Component& topLevel) : window(&topLevel)
{
    topLevel.addComponentListener(this);
    vBlank = std::make_unique<juce::VBlankAttachment>(&topLevel, [this] { onVBlank(); });
    if (auto* peer = topLevel.getPeer())
        minimised = peer->isMinimised();
    lastCheckMs = juce::Time::getMillisecondCounterHiRes();
}

MinimisedWatch::~MinimisedWatch()
{
    vBlank.reset();
    if (window != nullptr)
        window->removeComponentListener(this);
}

void MinimisedWatch::componentBeingDeleted(juce::Component& component)
{
    // The attachment may not outlive the component it is attached to.
    vBlank.reset();
    component.removeComponentListener(this);
}

void MinimisedWatch::onVBlank()
{
    if (juce::Time::getMillisecondCounterHiRes() - lastCheckMs >= checkIntervalMs)
        check();
}

void MinimisedWatch::check()
{
    lastCheckMs = juce::Time::getMillisecondCounterHiRes();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const bool nowMinimised = peer != nullptr && peer->isMinimised();
    if (nowMinimised == minimised)
        return;
    minimised = nowMinimised;
    listeners.call([](Listener& l) { l.windowMinimisedChanged(); });
}
} // namespace Kordo::UI
