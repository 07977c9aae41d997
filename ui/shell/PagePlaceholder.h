#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace Kordo::UI
{
/** Stand-in for a page whose controls are not built yet: it owns the page's place in the window
    and draws the page's title in a frame, so every tab shows where its page will be. */
class PagePlaceholder : public juce::Component
{
public:
    explicit PagePlaceholder(const juce::String& title);
    ~PagePlaceholder() override;

    void paint(juce::Graphics& g) override;

private:
    juce::String title;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PagePlaceholder)
};

/** What every module page keeps of the refresh the editor calls every second tick: how often and,
    across all pages, in which turn it was last refreshed, so the editor's order of refreshes can
    be seen. */
class ControlStateRefreshLog
{
public:
    virtual ~ControlStateRefreshLog() = default;

    /** Called by a page at each refresh with whether a parameter has changed since its states
        were last decided; returns that answer, the page then deciding them again. A page at rest
        only counts the refresh. */
    bool noteControlStateRefresh(bool parametersChanged);

    int controlStateUpdates = 0;
    /** The refreshes that decided the page's states again. */
    int controlStateDecisions = 0;
    /** The running number of the last refresh among every page's refreshes; 0 before the first. */
    juce::uint64 lastControlStateTurn = 0;
};

/** A placeholder module page with the refresh the editor calls every second tick. */
class ModulePagePlaceholder : public PagePlaceholder, public ControlStateRefreshLog
{
public:
    using PagePlaceholder::PagePlaceholder;

    void updateControlStates(juce::AudioProcessorValueTreeState& parameterState);
};
} // namespace Kordo::UI
