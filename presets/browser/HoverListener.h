#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** Puts a control's help text into the browser's status line while the pointer is over the
    control (or any of its children), and the browser's own hint once it leaves. */
class HoverListener : public juce::MouseListener
{
public:
    /** Registers itself on `target` and its nested children until it is destroyed. */
    HoverListener(juce::Component& target, juce::String text, std::function<void(const juce::String&)> onHover);
    ~HoverListener() override;

    void mouseEnter(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;

    static const juce::String idleText;

    juce::String text;
    std::function<void(const juce::String&)> onHover;

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HoverListener)
};
} // namespace Kordo::UI
