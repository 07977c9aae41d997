#pragma once

#include "engine/NodePort.h"
#include "ui/routing/PanelKind.h"
#include "ui/routing/PanelText.h"
#include "ui/shell/DrawnText.h"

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
    getPeakLevel; the canvas destroys it before the graph frees the node.

    What a player reads on it (the name, the readout, the jack labels) is its face: each text on a
    dark plate of its own, so it reads the same on the pale steel and over anything else. On the
    routing page cables run between the plates and the faces: the page's face layer draws every
    panel's face and jacks over the cables, and the panel then draws only its plate. */
class ModuleBackPanel : public juce::Component, public Kordo::UI::DrawsTexts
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

    /** Where the title is written (its name plate, as wide as the title), and the font it is
        written in: the panel's title size, made smaller where the whole title would not fit the
        panel otherwise. */
    juce::Rectangle<int> getTitleArea() const;
    juce::Font getTitleFont() const;
    /** How the title sits on its plate: a module's from the top, a mixer's or mult's centred. */
    juce::Justification titleJustification() const;

    /** The plate of a jack's label, right above the jack, in panel coordinates. */
    juce::Rectangle<int> getJackLabelArea(const JackComponent& jack) const;

    /** The face's texts in panel coordinates: the title, the level readout and one label per jack,
        each with the dark plate it is written on as its area. */
    std::vector<Kordo::UI::DrawnText> getFaceTexts() const;
    /** The face's texts while the panel draws its face itself; none while a layer above does. */
    std::vector<Kordo::UI::DrawnText> getDrawnTexts() const override;

    /** The steel with its brushing, screws and serial lines. */
    void paintPlate(juce::Graphics& g);
    /** The face's texts on their plates (the jacks are not part of it). */
    void paintFace(juce::Graphics& g) const;
    /** The amber outline of a panel the user is moving. */
    void paintDragOutline(juce::Graphics& g) const;

    bool isBeingDragged = false;
    /** Set by the routing page, whose face layer draws this panel's face and jacks above the
        cables: the panel and its jacks then leave them out. */
    bool faceDrawnAbove = false;
    Kordo::Engine::SignalNode* node = nullptr;
    PatchController& controller;
    std::vector<std::unique_ptr<JackComponent>> jacks;
    const PanelKind kind;

private:
    void updateLevelReadout();
    juce::Rectangle<int> readoutArea() const;
    juce::String jackLabel(const JackComponent& jack, const std::vector<Kordo::Engine::NodePort>& ports) const;
    juce::Rectangle<int> labelPlate(const JackComponent& jack, const std::vector<Kordo::Engine::NodePort>& ports) const;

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
