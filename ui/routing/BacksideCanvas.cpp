#include "ui/routing/BacksideCanvas.h"

namespace Kordo::UI::Backside
{
BacksideCanvas::BacksideCanvas(PatchController& patchController, Kordo::Engine::SignalGraph& signalGraph)
    : PagePlaceholder("ROUTING"), controller(patchController), graph(signalGraph)
{
    setWantsKeyboardFocus(true);
}

BacksideCanvas::~BacksideCanvas() = default;
} // namespace Kordo::UI::Backside
