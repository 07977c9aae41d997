#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace Kordo::UI
{
/** The row of eight tab buttons under the preset bar. It knows nothing of the pages: it marks the
    active tab and reports every choice, a repeated one included, through onTabChanged. The
    buttons never toggle themselves; their toggle state is only what setActiveTab gives them. */
class NavigationComponent : public juce::Component
{
public:
    enum Tab
    {
        aiGlobal = 0,
        profiler,
        synth,
        rig,
        fx,
        cabinet,
        mod,
        routing
    };

    NavigationComponent();
    ~NavigationComponent() override;

    void addButton(const juce::String& text, Tab tab);
    /** Lights the button of `tab`, greys the others, then calls onTabChanged when set. */
    void setActiveTab(int tab);

    void resized() override;

    std::function<void(Tab)> onTabChanged;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NavigationComponent)
};
} // namespace Kordo::UI
