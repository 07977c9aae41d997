#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace Kordo::Engine
{
class SignalNode;
}

namespace Kordo::UI::Backside
{
class PatchController;

/** One port of a node on a module panel, where cables start and end. A jack is in the
    controller's registry for exactly as long as it exists, so hit testing never meets a
    destroyed jack. */
class JackComponent : public juce::Component
{
public:
    JackComponent(Kordo::Engine::SignalNode* node, int portIndex, bool isInput, PatchController& controller);
    ~JackComponent() override;

    Kordo::Engine::SignalNode* node = nullptr;
    int portIndex = 0;
    bool isInput = false;
    PatchController& controller;

private:
    // Taken once at construction: the destructor must not ask a node the graph may already have
    // deleted for its id.
    juce::String registeredNodeId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackComponent)
};
} // namespace Kordo::UI::Backside
