#pragma once

#include "ui/shell/PagePlaceholder.h"

namespace Kordo::Engine
{
class SignalGraph;
}

namespace Kordo::UI::Backside
{
class PatchController;

/** The ROUTING page. Until the rack and the cables arrive it is a titled placeholder over the
    routing model and the engine's graph; it takes the keyboard focus when its tab is chosen. */
class BacksideCanvas : public PagePlaceholder
{
public:
    BacksideCanvas(PatchController& controller, Kordo::Engine::SignalGraph& graph);
    ~BacksideCanvas() override;

private:
    PatchController& controller;
    Kordo::Engine::SignalGraph& graph;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BacksideCanvas)
};
} // namespace Kordo::UI::Backside
