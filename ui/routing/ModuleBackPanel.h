#pragma once

#include "ui/routing/PanelKind.h"
#include "ui/routing/PanelText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace Kordo::Engine
{
class SignalNode;
}

namespace Kordo::UI::Backside
{
class JackComponent;
class PatchController;

/** One node of the graph seen from behind: a metal plate with the module's name, a level readout,
    screws, serial lines and one jack per port. It reads its node only through getId, getPorts and
    getPeakLevel; the canvas destroys it before the graph frees the node. */
class ModuleBackPanel : public juce::Component
{
public:
    ModuleBackPanel(Kordo::Engine::SignalNode* node, PatchController& controller);
    ~ModuleBackPanel() override;

    /** Right press on a utility panel: the "Unmount Utility Node" menu. */
    void mouseDown(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;
    void resized() override;

    const juce::String& getNodeId() const noexcept { return nodeId; }
    const juce::String& getLevelText() const noexcept { return levelText; }

    /** Where the title is written, and the font it is written in: the panel's title size, made
        smaller where the whole title would not fit that width otherwise. */
    juce::Rectangle<int> getTitleArea() const;
    juce::Font getTitleFont() const;

    bool isBeingDragged = false;
    Kordo::Engine::SignalNode* node = nullptr;
    PatchController& controller;
    std::vector<std::unique_ptr<JackComponent>> jacks;
    const PanelKind kind;

private:
    void updateLevelReadout();
    void drawTexts(juce::Graphics& g, float w, float h);

    // A copy of the id, so a menu answered after a routing change never asks a retired node.
    const juce::String nodeId;
    juce::String levelText;
    StaleLevelDecay readout;
    int paintCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleBackPanel)
};

/** A rack screw centred on (x, y). */
void drawRackScrew(juce::Graphics& g, float x, float y);
} // namespace Kordo::UI::Backside
