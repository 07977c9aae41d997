#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::UI
{
/** The editor's alert window: when it closes, the windows it stood over repaint the area it
    covered. An X server without a compositor keeps a closed window's last picture on the screen
    until the window below draws there again, and the framework's windows are not asked to when a
    box above them goes: without this the box stays painted behind the next one, or over the page. */
class RepaintingAlertWindow : public juce::AlertWindow
{
public:
    using juce::AlertWindow::AlertWindow;
    ~RepaintingAlertWindow() override;

    void visibilityChanged() override;

private:
    void repaintWhatItCovers();
};
} // namespace Kordo::UI
