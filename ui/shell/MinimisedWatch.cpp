/*
 * Keeps one record per top-level window of whether it is minimised. The constructor takes the
 * first reading; after that, native window events and component callbacks lead to check, which
 * asks the peer again and tells listeners only of a change. `followed` must match the handle last
 * given to follow, because forget needs that same handle.
 */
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

MinimisedWatch::MinimisedWatch(juce::Component& topLevel) : window(&topLevel), events(WindowStateEvents::get())
{
    topLevel.addComponentListener(this);
    followPeer();
    if (auto* peer = topLevel.getPeer())
    {
        ++questionsAsked;
        minimised = peer->isMinimised();
    }
}

MinimisedWatch::~MinimisedWatch()
{
    // The callback given to follow captures this, so it has to be withdrawn before the watch goes.
    if (events != nullptr && followed != 0)
        events->forget(followed, this);
    if (window != nullptr)
        window->removeComponentListener(this);
}

void MinimisedWatch::componentBeingDeleted(juce::Component& component)
{
    component.removeComponentListener(this);
    if (events != nullptr && followed != 0)
        events->forget(followed, this);
    // A display may hold the watch after its window is gone; zero keeps the destructor from
    // forgetting the handle a second time.
    followed = 0;
}

void MinimisedWatch::followPeer()
{
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    const auto handle = peer != nullptr ? reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle()) : 0;
    if (handle == followed || events == nullptr)
        return;
    if (followed != 0)
        events->forget(followed, this);
    if (handle != 0)
        events->follow(handle, this, [this] { check(); });
    followed = handle;
}

void MinimisedWatch::check()
{
    // Comes first because the window may have a new peer, with another native handle, since the
    // last check.
    followPeer();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer != nullptr)
        ++questionsAsked;
    // A window without a peer counts as not minimised.
    const bool nowMinimised = peer != nullptr && peer->isMinimised();
    if (nowMinimised == minimised)
        return;
    minimised = nowMinimised;
    // A listener told may add or remove listeners: each one still listening is told once.
    const auto told = listeners;
    for (auto* listener : told)
        if (listeners.contains(listener))
            listener->windowMinimisedChanged();
}
} // namespace Kordo::UI
