#pragma once

#include "ui/routing/CableLayer.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PanelFaceLayer.h"
#include "ui/shell/TimerWhileShowing.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace Kordo::Engine
{
class SignalGraph;
class SignalNode;
}

namespace Kordo::UI::Backside
{
class PatchController;

/** The ROUTING page: a two-row toolbar over a vertically scrolling rack that shows every node of
    the graph as a back panel with its jacks, with the patch cables drawn on top. The user reorders
    the rack by dragging panels; the order is kept in the state's `module_order`.

    It is a view: cables and drag state belong to the controller, nodes to the graph. A panel only
    points at its node, so the page rebuilds its panels whenever the graph may have retired one
    (a routing or order change, a restored state, a re-created oversampled node) before the graph
    frees it. Message thread only. */
class BacksideCanvas : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ValueTree::Listener,
                       public juce::Timer,
                       public Kordo::UI::DrawsTexts
{
public:
    using CableLayer = Kordo::UI::Backside::CableLayer;

    /** Owns the panels in rack order; lets clicks on empty space through to the rack. Their faces
        and jacks are drawn by the face layer, above the cables. */
    class ModuleContainer : public juce::Component
    {
    public:
        explicit ModuleContainer(PatchController& controller);
        ~ModuleContainer() override;

        void addModulePanel(Kordo::Engine::SignalNode* node, juce::MouseListener* listener);
        /** Destroys the panels from the last to the first. */
        void clearPanels();

        PatchController& controller;
        std::vector<std::unique_ptr<ModuleBackPanel>> panels;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleContainer)
    };

    /** The scrolled content: paints the rack, follows cable drags handed on by the jacks and
        offers the add menu on a right-click. Jacks find it by its name, "RackContainer". */
    class RackContainer : public juce::Component
    {
    public:
        RackContainer(BacksideCanvas& canvas, PatchController& controller, CableLayer& cableLayer);

        void mouseDown(const juce::MouseEvent& event) override;
        void mouseDrag(const juce::MouseEvent& event) override;
        void mouseUp(const juce::MouseEvent& event) override;
        void paint(juce::Graphics& g) override;
        void resized() override;

        BacksideCanvas& canvas;
        PatchController& controller;
        CableLayer& cableLayer;
        juce::Image backgroundTexture;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RackContainer)
    };

    static constexpr int toolbarHeight = 78;
    static constexpr int panelHeight = 220;
    static constexpr int rowPitch = 245;
    static constexpr int rackLeft = 60;
    static constexpr int rackTop = 50;
    static constexpr int panelGap = 12;

    /** The 33 fixed node ids in the rack's default order. */
    static const juce::StringArray& defaultRackOrder();

    /** A panel's width in the rack, from its kind and whether it has inputs, outputs or both. */
    static int panelWidth(const ModuleBackPanel& panel);

    /** The rack's slots for panels of these widths in a canvas this wide, and the top of the last
        row (the first row's top with no panels). */
    static std::vector<juce::Rectangle<int>> rackSlots(const std::vector<int>& widths, int canvasWidth, int& lastRowTop);

    BacksideCanvas(PatchController& controller, Kordo::Engine::SignalGraph& graph);
    ~BacksideCanvas() override;

    /** Recreates every panel from the graph, `utility_nodes` and `module_order`, keeping the
        vertical scroll; ends a panel drag in progress. */
    void rebuildModules();
    /** Writes the current panel order into `module_order`. */
    void saveModuleOrder();
    /** The rack index whose slot centre lies nearest the panel's centre (lower index on ties). */
    int getDropIndex(ModuleBackPanel* panel) const;
    /** Adds a mixer ("mixer") or splitter ("mult"); its panel arrives with the posted rebuild. */
    void addUtilityNode(const juce::String& type);

    /** Refills the routing preset box from the folder, item ids from 1, showing the preset last
        loaded while the routing is still what it made, otherwise nothing selected. */
    void refreshRoutingPresetList();
    /** The preset box's change handler: asks whether the chosen preset replaces only the
        delay/reverb cables or the whole routing, then applies it. The box then shows the loaded
        preset's name until the routing changes; a cancelled or refused load shows what it showed
        before. */
    void onRoutingPresetSelected();
    /** The options button's menu, answered by `handleRoutingOptionsMenuResult`. */
    void showRoutingOptionsMenu();
    /** The options menu as it stands now (items 1 to 6), and what choosing an item does (0: the
        menu was dismissed); kept apart from showing it, so either can run without a menu window. */
    juce::PopupMenu buildRoutingOptionsMenu() const;
    void handleRoutingOptionsMenuResult(int itemId);
    /** The preset "Delete Selected Preset" deletes: the selected item, else the one last chosen in
        the box while the list still holds it (answering the load dialog clears the selection, so
        without this the item could never be reached). Empty when there is none. */
    juce::String routingPresetToDelete() const;

    void mouseDown(const juce::MouseEvent& event) override;
    void mouseDrag(const juce::MouseEvent& event) override;
    void mouseUp(const juce::MouseEvent& event) override;
    void visibilityChanged() override;
    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void valueTreePropertyChanged(juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded(juce::ValueTree&, juce::ValueTree&) override {}
    void valueTreeChildRemoved(juce::ValueTree&, juce::ValueTree&, int) override {}
    void valueTreeChildOrderChanged(juce::ValueTree&, int, int) override {}
    void valueTreeParentChanged(juce::ValueTree&) override {}
    /** A restored state replaces the tree and every utility node without a property change. */
    void valueTreeRedirected(juce::ValueTree& tree) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    /** The toolbar's caption. */
    std::vector<Kordo::UI::DrawnText> getDrawnTexts() const override;

    PatchController& controller;
    Kordo::Engine::SignalGraph& graph;
    juce::Viewport viewport;
    CableLayer cableLayer;
    ModuleContainer moduleContainer;
    PanelFaceLayer faceLayer { moduleContainer, controller };
    RackContainer rack;
    juce::TextButton addMixerButton { "+ MIXER", "+ MIXER" };
    juce::TextButton addMultButton { "+ MULT", "+ MULT" };
    juce::TextButton resetButton { "RESET ROUTING", "RESET ROUTING" };
    juce::TextButton clearButton { "CLEAR ALL", "CLEAR ALL" };
    juce::ComboBox routingPresetBox;
    juce::TextButton optionsButton;
    ModuleBackPanel* draggedPanel = nullptr;
    juce::Point<int> dragStartPoint;
    juce::Point<int> panelStartPoint;

private:
    void answerLoadDialog(const juce::String& name, int answer);
    /** Only Affected could not swap the delay/reverb section, for `reason`: offers Replace All. */
    void showRoutingWarning(const juce::String& name, const juce::String& reason);
    /** Replace All; a file that cannot be used is named with its reason in a message. */
    void replaceAllWith(const juce::String& name);
    void showRoutingPresetProblem(const juce::String& problem);
    void showSaveRoutingPresetDialog();
    void confirmRoutingPresetDeletion(const juce::String& name);
    /** Selects the loaded preset in the box while the routing is what it made; otherwise forgets
        it and shows the placeholder. */
    void showLoadedRoutingPreset();
    void routingPresetLoaded(const juce::String& name);
    /** The three routing properties as one text, to tell whether the routing changed. */
    juce::String currentRouting() const;

    juce::String lastChosenRoutingPreset;
    juce::String loadedRoutingPreset;
    juce::String routingAsLoaded;
    /** Open while the user types a name; closed with the page, as it draws with the page's look. */
    juce::Component::SafePointer<juce::AlertWindow> saveDialog;

    /** One rebuild on the message thread, dropped when the page is gone by then. */
    void postRebuild();
    /** True when some panel's node is no longer the one the graph holds under its id. */
    bool panelsOutlivedTheirNodes() const;
    /** True while some shown node's level reading changes, and for a while after the last did:
        the jacks, cables and readouts move only then (a readout keeps falling once its reading
        stands still, as a node no longer processed, or every node while the host has stopped
        the audio, keeps its last peak). */
    bool levelsMoving();

    int quietTicks = 1 << 16; // at rest: nothing has moved yet
    // The graph's registry count when the panels' nodes were last compared with it: an idle page
    // does not look every node up by name thirty times a second.
    std::uint32_t registryChecked = ~std::uint32_t {};
    std::vector<float> lastReadings; // every jack's, in panel order, as last read
    std::uint32_t passesRead = 0;    // the graph's pass count when the jacks were last read
    bool readingsStale = true;       // the jacks must be read whatever the count (new panels)
    void layoutRack();

    /** The cables near the pointer are drawn highlighted: the layer is drawn again when the pointer
        moves over the page or anything on it, or leaves it (a scroll draws the rack anew anyway).
        Told by those events, the page never asks the window system where the pointer is while
        it rests. */
    struct PointerWatch : juce::MouseListener
    {
        explicit PointerWatch(CableLayer& cables) : layer(cables) {}
        void mouseMove(const juce::MouseEvent& event) override { moved(event); }
        void mouseEnter(const juce::MouseEvent& event) override { moved(event); }
        void mouseExit(const juce::MouseEvent& event) override { moved(event); }
        void mouseDrag(const juce::MouseEvent& event) override { moved(event); }
        void moved(const juce::MouseEvent& event);

        CableLayer& layer;
        juce::Point<int> lastPointer;
    };
    PointerWatch pointerWatch { cableLayer };

    // Ticks while the page is on screen, on the displays' shared tick. Coming back it looks at
    // once whether a panel's node was retired meanwhile, before anything paints it.
    TimerWhileShowing ticking { *this, *this, 1000 / 30, [this] { timerCallback(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BacksideCanvas)
};
} // namespace Kordo::UI::Backside
