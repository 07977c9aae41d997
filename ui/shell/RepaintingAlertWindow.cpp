#include "ui/shell/RepaintingAlertWindow.h"

namespace Kordo::UI
{
namespace
{
// Room for a drop shadow around the box.
constexpr int shadowReach = 16;
} // namespace

RepaintingAlertWindow::~RepaintingAlertWindow()
{
    repaintWhatItCovers();
}

void RepaintingAlertWindow::visibilityChanged()
{
    juce::AlertWindow::visibilityChanged();
    if (! isVisible())
        repaintWhatItCovers();
}

void RepaintingAlertWindow::repaintWhatItCovers()
{
    if (! isOnDesktop())
        return;
    // The repaints reach the server after the request that takes this window away, so they draw
    // where it was.
    const auto covered = getScreenBounds().expanded(shadowReach);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent(i);
        if (window == nullptr || window == this || ! window->isShowing())
            continue;
        const auto area = window->getLocalArea(nullptr, covered).getIntersection(window->getLocalBounds());
        if (! area.isEmpty())
            window->repaint(area);
    }
}
} // namespace Kordo::UI
