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

    /** Hover: near when the pointer is within the socket's hole (9.36 px on a 32 px jack). */
    void mouseMove(const juce::MouseEvent& event) override;
    void mouseExit(const juce::MouseEvent& event) override;
    /** Any button: picks up the newest cable plugged in here, or starts a new one. */
    void mouseDown(const juce::MouseEvent& event) override;
    /** The rack ("RackContainer") snaps and completes cables; drags and releases go to it. */
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    /** Draws the jack unless its panel's face is drawn above the cables, which then draws it. */
    void paint(juce::Graphics& g) override;
    /** The socket with its activity light, in the jack's own coordinates. */
    void drawSocket(juce::Graphics& g) const;

    /** Squared radius around the centre that counts as "on" the jack for hovering. */
    float hoverRadiusSquared() const noexcept;

    Kordo::Engine::SignalNode* node = nullptr;
    int portIndex = 0;
    bool isInput = false;
    PatchController& controller;

private:
    void setHover(bool near);
    void forwardToRack(const juce::MouseEvent& event, bool release);

    // Taken once at construction: the destructor must not ask a node the graph may already have
    // deleted for its id.
    juce::String registeredNodeId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(JackComponent)
};
} // namespace Kordo::UI::Backside
