/*
 * Draws and runs the rack's patching page: a two-row toolbar above a scrolled rack holding module
 * panels, with the cables over them and a face layer on top. The order of `moduleContainer.panels`
 * is the rack order: `layoutRack` turns it into positions, dragging a panel reorders it, and
 * `saveModuleOrder` writes it to the parameter state. Changes to that state post a rebuild, which
 * destroys all panels and makes new ones from the graph's nodes. A timer tick rebuilds when a node
 * has been replaced and repaints while levels move. Panels hold plain node pointers, so a panel
 * must not outlast its node.
 */
#include "ui/routing/BacksideCanvas.h"

#include "engine/SignalGraph.h"
#include "engine/SignalNode.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PatchController.h"
#include "ui/routing/RackOrder.h"
#include "ui/routing/RoutingProperties.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace Kordo::UI::Backside
{
namespace
{
using namespace RoutingProperties;

const juce::Colour accent(0xffffb040);
constexpr int minimumRackWidth = 260;
constexpr int rightMargin = 60;
// Wide enough for a mixer's or mult's two columns of jacks with their labels ("SUM OUT").
constexpr int utilityPanelWidth = 110;

/** Cuts a slot of the stated width (or what is left) off the row's left and insets it. */
juce::Rectangle<int> takeSlot(juce::Rectangle<int>& row, int width, int insetX, int insetY)
{
    // Taking the slot shortens `row`, so successive calls lay controls out from left to right. A
    // width of 100 with insets of 5 in a 40-pixel row gives a 90 by 30 control.
    return row.removeFromLeft(width).reduced(insetX, insetY);
}
} // namespace

//==================================================================================================
BacksideCanvas::ModuleContainer::ModuleContainer(PatchController& patchController) : controller(patchController)
{
    // The container covers the whole rack, so it lets clicks on empty space fall through to the
    // rack while its panels still receive theirs.
    setInterceptsMouseClicks(false, true);
}

BacksideCanvas::ModuleContainer::~ModuleContainer()
{
    clearPanels();
}

// Appends a panel, so the order of calls becomes the rack order. The node is borrowed, not owned.
// The listener also hears events from the panel's nested children, which is how the canvas can
// start a drag from anywhere on a panel.
void BacksideCanvas::ModuleContainer::addModulePanel(Kordo::Engine::SignalNode* node, juce::MouseListener* listener)
{
    panels.push_back(std::make_unique<ModuleBackPanel>(node, controller));
    auto& panel = *panels.back();
    panel.faceDrawnAbove = true;
    panel.addMouseListener(listener, true);
    addAndMakeVisible(panel);
}

void BacksideCanvas::ModuleContainer::clearPanels()
{
    while (! panels.empty())
        panels.pop_back();
}

//==================================================================================================
BacksideCanvas::RackContainer::RackContainer(BacksideCanvas& owner, PatchController& patchController, CableLayer& layer)
    : canvas(owner), controller(patchController), cableLayer(layer)
{
    setName("RackContainer");
}

// A right click on empty rack offers the two utility modules. Result 0 means the menu was
// dismissed.
void BacksideCanvas::RackContainer::mouseDown(const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    juce::PopupMenu menu;
    menu.addItem(1, "Add Mixer (3-in Sum)");
    menu.addItem(2, "Add Mult (1-in Split)");
    // The answer may come after the editor has closed: it must then reach nothing.
    menu.showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                       [safeCanvas = juce::Component::SafePointer<BacksideCanvas>(&canvas)](int result)
                       {
                           if (safeCanvas == nullptr || result == 0)
                               return;
                           safeCanvas->addUtilityNode(result == 1 ? "mixer" : "mult");
                       });
}

// Follows a cable being dragged and snaps its loose end to the centre of a jack under the pointer.
// The jack's centre is converted into rack coordinates, which the cable layer shares because
// `layoutRack` gives it the rack's full bounds.
void BacksideCanvas::RackContainer::mouseDrag(const juce::MouseEvent& event)
{
    if (! controller.dragActive)
        return;
    if (auto* jack = controller.findJackAt(event.getPosition(), this))
    {
        controller.snapActive = true;
        const auto centre = juce::Point<int>(jack->getWidth() / 2, jack->getHeight() / 2);
        controller.snapPoint = getLocalPoint(jack, centre).toFloat();
    }
    else
    {
        controller.snapActive = false;
    }
    cableLayer.repaint();
}

void BacksideCanvas::RackContainer::mouseUp(const juce::MouseEvent& event)
{
    if (! controller.dragActive)
        return;
    // Released over a jack, the cable is completed; released elsewhere, it is dropped. Both cases
    // then clear the drag flags and send the change message, on which the canvas repaints the
    // cables.
    if (auto* jack = controller.findJackAt(event.getPosition(), this))
        controller.completeCableDrag(jack->node, jack->portIndex, jack->isInput);
    controller.dragActive = false;
    controller.snapActive = false;
    controller.sendChangeMessage();
}

void BacksideCanvas::RackContainer::paint(juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();
    g.fillAll(juce::Colour(0xff0a0a0a));
    if (backgroundTexture.isValid())
        g.drawImageAt(backgroundTexture, 0, 0);

    g.setColour(juce::Colour(0xff1a1a1a));
    for (int y = 0; y < h; y += 40)
        g.fillRect(0, y, w, 1);

    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.fillRect(0, 0, 40, h);

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff222222), 0.0f, 0.0f, juce::Colours::black, 20.0f, 0.0f, false));
    g.fillRect(0, 0, 20, h);
    g.setGradientFill(juce::ColourGradient(juce::Colours::black, static_cast<float>(w - 20), 0.0f, juce::Colour(0xff222222),
                                           static_cast<float>(w), 0.0f, false));
    g.fillRect(w - 20, 0, 20, h);
}

void BacksideCanvas::RackContainer::resized()
{
    // An image needs a width and height above zero, and the rack can be laid out before it has
    // either.
    if (getWidth() <= 0 || getHeight() <= 0)
        return;
    if (backgroundTexture.isValid() && backgroundTexture.getBounds() == getLocalBounds())
        return; // the same size draws the same texture

    // Fixed seed: the dust pattern stays put from one layout to the next. Each speck is a
    // rectangle: a filled path gets an edge table as tall as the whole texture, so 5000 tiny
    // ellipses cost hundreds of megabytes of table per layout where a rectangle costs its pixels.
    backgroundTexture = juce::Image(juce::Image::ARGB, getWidth(), getHeight(), true);
    juce::Graphics g(backgroundTexture);
    g.setColour(juce::Colours::white.withAlpha(0.015f));
    juce::Random random(42);
    for (int i = 0; i < 5000; ++i)
    {
        const float x = random.nextFloat() * static_cast<float>(getWidth());
        const float y = random.nextFloat() * static_cast<float>(getHeight());
        g.fillRect(x, y, 1.2f, 0.8f);
    }
}

//==================================================================================================
const juce::StringArray& BacksideCanvas::defaultRackOrder()
{
    return Kordo::UI::Backside::defaultRackOrder();
}

// Panel width follows from its kind and from whether it has inputs, outputs or both. A compact
// panel with one direction is 105 wide and with both 150; a standard one is 140 and 150, because
// its minimum of 140 outweighs 105.
int BacksideCanvas::panelWidth(const ModuleBackPanel& panel)
{
    bool hasInputs = false, hasOutputs = false;
    // The conditional picks which of the two flags is set, so one pass over the jacks finds both
    // directions.
    for (const auto& jack : panel.jacks)
        (jack->isInput ? hasInputs : hasOutputs) = true;
    const int directions = (hasInputs ? 1 : 0) + (hasOutputs ? 1 : 0);

    switch (panel.kind)
    {
        case PanelKind::Utility: return utilityPanelWidth;
        case PanelKind::Wide: return 200;
        case PanelKind::Compact: return std::max(95, 60 + 45 * directions);
        case PanelKind::Standard: break;
    }
    return std::max(140, 60 + 45 * directions);
}

// Flows panels of the given widths into rows and reports the top of the last row. Both
// `layoutRack` and `getDropIndex` use it, so the drop positions measured during a drag match the
// slots that panels are laid out in.
std::vector<juce::Rectangle<int>> BacksideCanvas::rackSlots(const std::vector<int>& widths, int canvasWidth, int& lastRowTop)
{
    // A canvas narrower than the minimum is treated as 260 wide, so the right limit never falls
    // below 200.
    const int rightLimit = std::max(canvasWidth, minimumRackWidth) - rightMargin;
    std::vector<juce::Rectangle<int>> slots;
    slots.reserve(widths.size());
    int x = rackLeft;
    int y = rackTop;
    for (const int w : widths)
    {
        // A panel that is first in its row stays there even when it is too wide. Without the
        // second test it would wrap and leave an empty row above it.
        if (x + w > rightLimit && x > rackLeft)
        {
            x = rackLeft;
            y += rowPitch;
        }
        slots.emplace_back(x, y, w, panelHeight);
        x += w + panelGap;
    }
    // With no panels this is still `rackTop`.
    lastRowTop = y;
    return slots;
}

//==================================================================================================
BacksideCanvas::BacksideCanvas(PatchController& patchController, Kordo::Engine::SignalGraph& signalGraph)
    : controller(patchController), graph(signalGraph), cableLayer(patchController, signalGraph),
      moduleContainer(patchController), rack(*this, patchController, cableLayer)
{
    // The cables lie over the panels, so the layer must let the mouse through for jacks and panels
    // to be reached.
    cableLayer.setInterceptsMouseClicks(false, false);

    // Both registrations are undone in the destructor, so the controller has to outlive this
    // canvas.
    controller.addChangeListener(this);
    controller.parameterState.state.addListener(this);
    setOpaque(true);
    setWantsKeyboardFocus(true);

    for (auto* button : { &addMixerButton, &addMultButton, &resetButton, &clearButton })
    {
        addAndMakeVisible(*button);
        button->setColour(juce::TextButton::buttonColourId, juce::Colour(0xff2e2e36));
        button->setColour(juce::TextButton::textColourOffId, accent.withAlpha(0.8f));
        button->setColour(juce::TextButton::buttonOnColourId, accent.withAlpha(0.2f));
        button->setColour(juce::TextButton::textColourOnId, accent);
    }
    resetButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff441111));
    clearButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff442211));
    addMixerButton.onClick = [this] { addUtilityNode("mixer"); };
    addMultButton.onClick = [this] { addUtilityNode("mult"); };
    resetButton.onClick = [this] { controller.resetToFactoryRouting(); };
    clearButton.onClick = [this] { controller.clearAllCables(); };

    addAndMakeVisible(routingPresetBox);
    routingPresetBox.setTextWhenNothingSelected("-- Routing Preset --");
    routingPresetBox.setTextWhenNoChoicesAvailable("(No Saved Presets)");
    routingPresetBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff111422));
    routingPresetBox.setColour(juce::ComboBox::outlineColourId, accent.withAlpha(0.35f));
    routingPresetBox.setColour(juce::ComboBox::textColourId, accent);
    routingPresetBox.setColour(juce::ComboBox::arrowColourId, accent.withAlpha(0.7f));

    addAndMakeVisible(optionsButton);
    optionsButton.setButtonText(juce::String::fromUTF8("\xe2\x9a\x99") + " Options");
    optionsButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff141820));
    optionsButton.setColour(juce::TextButton::textColourOffId, accent.withAlpha(0.8f));
    routingPresetBox.onChange = [this] { onRoutingPresetSelected(); };
    optionsButton.onClick = [this] { showRoutingOptionsMenu(); };

    addAndMakeVisible(viewport);
    viewport.setScrollBarsShown(true, false, false, false);
    addMouseListener(&pointerWatch, true);
    // `false` leaves ownership with this class: the rack is a member, and the viewport must not
    // delete it.
    viewport.setViewedComponent(&rack, false);
    // Children added later are drawn above earlier ones, which puts the cables over the panels and
    // the faces over the cables.
    rack.addAndMakeVisible(moduleContainer);
    rack.addAndMakeVisible(cableLayer);
    rack.addAndMakeVisible(faceLayer);

    rebuildModules();
}

// Ends an open save dialog and detaches every listener registered in the constructor before the
// members go, so no callback arrives at a half-destroyed canvas.
BacksideCanvas::~BacksideCanvas()
{
    stopTimer();
    removeMouseListener(&pointerWatch);
    if (saveDialog != nullptr)
    {
        saveDialog->setLookAndFeel(nullptr);
        saveDialog->exitModalState(0);
    }
    controller.removeChangeListener(this);
    controller.parameterState.state.removeListener(this);
    draggedPanel = nullptr;
}

void BacksideCanvas::addUtilityNode(const juce::String& type)
{
    controller.addUtilityNode(type);
}

// Puts the rebuild off until the message loop runs again. `mouseUp` saves the module order, which
// calls the tree listener at once; rebuilding there would destroy the panel whose mouse event is
// still being delivered. The safe pointer covers a canvas deleted before the call arrives.
void BacksideCanvas::postRebuild()
{
    juce::MessageManager::callAsync([safeCanvas = juce::Component::SafePointer<BacksideCanvas>(this)]
                                    {
                                        if (safeCanvas != nullptr)
                                            safeCanvas->rebuildModules();
                                    });
}

// Replaces all panels with new ones matching the graph and the saved order. The steps matter:
// drags end first, then the old panels go, then nodes are collected, ordered, given panels and
// laid out, and last the scroll position returns.
void BacksideCanvas::rebuildModules()
{
    auto& state = controller.parameterState.state;
    // Removing before adding keeps this canvas registered exactly once, however often a rebuild
    // runs.
    state.removeListener(this);
    state.addListener(this);

    const int scrollY = viewport.getViewPositionY();

    // The panels are about to go: a drag in progress ends here rather than move a freed panel.
    // A cable drag ends too, as if released over empty rack: its jack, which would have handed
    // the release to the rack, is destroyed with its panel.
    draggedPanel = nullptr;
    cableLayer.holdRoutes = false;
    readingsStale = true; // new panels, new jacks
    if (controller.dragActive)
    {
        controller.dragActive = false;
        controller.snapActive = false;
        controller.sendChangeMessage();
    }
    moduleContainer.clearPanels();

    // Every node gets one panel: the fixed ones the graph has, then the mixers and mults listed.
    std::map<juce::String, Kordo::Engine::SignalNode*> nodes;
    juce::StringArray fixedIds, utilityIds;
    // Ids in the default order that the graph has no node for are passed over, so they get no
    // panel.
    for (const auto& id : defaultRackOrder())
        if (auto* node = graph.getNode(id))
        {
            nodes[id] = node;
            fixedIds.add(id);
        }
    for (const auto& entry : arrayFrom(state.getProperty(utilityNodesId)))
    {
        // An entry that is not an object or has no id cannot name a node, and is skipped.
        if (! entry.isObject() || ! entry.hasProperty("id"))
            continue;
        auto* node = graph.getNode(entry.getProperty("id", {}).toString());
        // A utility entry named like a fixed node finds the fixed node: it is shown once.
        if (node == nullptr || nodes.count(node->getId()) > 0)
            continue;
        // The key is the node's own id, the same text that goes into `utilityIds`, so the lookup
        // by id below finds it.
        nodes[node->getId()] = node;
        utilityIds.add(node->getId());
    }

    // `nodes.at` throws for an unknown id, so `arrangeRack` must return only ids from the two
    // lists passed to it.
    std::vector<Kordo::Engine::SignalNode*> order;
    for (const auto& id : arrangeRack(fixedIds, utilityIds, arrayFrom(state.getProperty(moduleOrderId))))
        order.push_back(nodes.at(id));

    for (auto* node : order)
        moduleContainer.addModulePanel(node, this);

    // The layout comes first because the viewport limits its position to the size of its content.
    resized();
    viewport.setViewPosition(0, scrollY);
}

// Stores the panels' ids, in rack order, as JSON text, with no undo step. If the text differs from
// what was stored, the property change posts a rebuild through `valueTreePropertyChanged`.
void BacksideCanvas::saveModuleOrder()
{
    juce::Array<juce::var> ids;
    for (const auto& panel : moduleContainer.panels)
        ids.add(panel->getNodeId());
    controller.parameterState.state.setProperty(moduleOrderId, juce::JSON::toString(juce::var(ids), false, 15), nullptr);
}

// Finds the slot whose centre is nearest the panel's centre, and returns its index. Squared
// distances are enough for comparing: a slot 30 across and 40 down scores 2500 and beats one 60
// across, which scores 3600. Equal distances go to the earlier slot.
int BacksideCanvas::getDropIndex(ModuleBackPanel* panel) const
{
    const auto& panels = moduleContainer.panels;
    if (panels.empty() || panel == nullptr)
        return 0;

    const auto bounds = panel->getBounds();
    const juce::Point<int> centre { bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2 };

    std::vector<int> widths;
    for (const auto& p : panels)
        widths.push_back(panelWidth(*p));
    int lastRowTop = 0;
    const auto slots = rackSlots(widths, getWidth(), lastRowTop);

    int best = 0;
    // A negative value means no slot has been measured yet, so the first one is always taken.
    long long bestDistance = -1;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        const long long dx = slots[i].getX() + slots[i].getWidth() / 2 - centre.x;
        const long long dy = slots[i].getY() + panelHeight / 2 - centre.y;
        const long long distance = dx * dx + dy * dy;
        if (bestDistance < 0 || distance < bestDistance)
        {
            bestDistance = distance;
            best = static_cast<int>(i);
        }
    }
    return best;
}

//==================================================================================================
void BacksideCanvas::mouseDown(const juce::MouseEvent& event)
{
    // The canvas also hears presses on jacks, through the listener set in `addModulePanel`. Those
    // must not pick up the whole panel.
    if (dynamic_cast<JackComponent*>(event.eventComponent) != nullptr || ! event.mods.isLeftButtonDown())
        return;

    // The press may land on a nested child, so the search climbs the parents to the panel around
    // it. A press outside any panel climbs to the top and finds none.
    ModuleBackPanel* panel = nullptr;
    for (auto* c = event.eventComponent; c != nullptr && panel == nullptr; c = c->getParentComponent())
        panel = dynamic_cast<ModuleBackPanel*>(c);
    if (panel == nullptr)
        return;

    draggedPanel = panel;
    panel->isBeingDragged = true;
    // Measured in the container, not the panel, because the panel moves with the pointer and its
    // own coordinates would shift during the drag.
    dragStartPoint = event.getEventRelativeTo(&moduleContainer).getPosition();
    panelStartPoint = panel->getPosition();
    panel->toFront(false);
    // Stays set until the button is released or a rebuild ends the drag.
    cableLayer.holdRoutes = true;
    cableLayer.repaint();
}

void BacksideCanvas::mouseDrag(const juce::MouseEvent& event)
{
    if (draggedPanel == nullptr)
        return;

    // The panel moves as far as the pointer has since the press. Pressed at (100, 100) with the
    // panel at (80, 90), a pointer now at (130, 100) asks for (110, 90), which is then limited to
    // the container.
    const auto p = event.getEventRelativeTo(&moduleContainer).getPosition();
    const auto wanted = panelStartPoint + (p - dragStartPoint);
    const int maxX = std::max(1, moduleContainer.getWidth() - draggedPanel->getWidth());
    const int maxY = std::max(1, moduleContainer.getHeight() - draggedPanel->getHeight());
    draggedPanel->setTopLeftPosition(std::max(0, std::min(wanted.x, maxX)), std::max(0, std::min(wanted.y, maxY)));

    auto& panels = moduleContainer.panels;
    const auto current = std::find_if(panels.begin(), panels.end(), [this](const auto& owned) { return owned.get() == draggedPanel; });
    if (current != panels.end())
    {
        const int d = getDropIndex(draggedPanel);
        const int c = static_cast<int>(current - panels.begin());
        if (d != c)
        {
            // Moving the owning pointer leaves the panel itself in place, so `draggedPanel` stays
            // valid. The index also holds after the erase: with A, B, C, D and B moving to index
            // 2, the erase leaves A, C, D and the insert gives A, C, B, D.
            auto moving = std::move(*current);
            panels.erase(current);
            panels.insert(panels.begin() + d, std::move(moving));
            // The other panels close up around the new order at once, while `layoutRack` leaves
            // the dragged one under the pointer.
            resized();
        }
    }
    cableLayer.repaint();
}

void BacksideCanvas::mouseUp(const juce::MouseEvent&)
{
    if (draggedPanel == nullptr)
        return;
    draggedPanel->isBeingDragged = false;
    // Cleared before `resized`, because `layoutRack` skips the dragged panel; with the pointer
    // still set, it would stay where it was dropped instead of settling into its slot.
    draggedPanel = nullptr;
    cableLayer.holdRoutes = false;
    resized();
    saveModuleOrder();
    cableLayer.repaint();
}

// Catches up when the page is shown: the controller reloads from the state first, so the panels
// and the preset list are then refreshed against current routing. Hiding the page does nothing
// here.
void BacksideCanvas::visibilityChanged()
{
    if (isVisible())
    {
        controller.reloadFromState();
        rebuildModules();
        refreshRoutingPresetList();
    }
}

void BacksideCanvas::paint(juce::Graphics& g)
{
    const int w = getWidth();
    g.fillAll(juce::Colour(0xff0d0d0d));

    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff1a1a1a), 0.0f, 0.0f, juce::Colour(0xff080808), 0.0f, 40.0f, false));
    g.fillRect(0, 0, w, 40);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff121622), 0.0f, 40.0f, juce::Colour(0xff0a0e18), 0.0f, 78.0f, false));
    g.fillRect(0, 40, w, 38);

    // Pairs of dark and light lines one pixel high, at the lower edge of each toolbar row, given
    // as a y position and a colour.
    const std::pair<int, juce::Colour> lines[] { { 39, juce::Colours::black.withAlpha(0.5f) },
                                                 { 40, juce::Colours::white.withAlpha(0.05f) },
                                                 { 77, accent.withAlpha(0.08f) },
                                                 { 78, juce::Colours::black.withAlpha(0.4f) } };
    for (const auto& [y, colour] : lines)
    {
        g.setColour(colour);
        g.fillRect(0, y, w, 1);
    }

    for (const auto& text : getDrawnTexts())
        text.draw(g);
}

std::vector<Kordo::UI::DrawnText> BacksideCanvas::getDrawnTexts() const
{
    // The caption in a quieter amber than the controls, still clearly readable on the toolbar.
    return { { "ROUTING", juce::Font(10.5f, juce::Font::plain), { 6, 40, 50, 38 }, juce::Justification::centredLeft,
               accent.withAlpha(0.75f) } };
}

void BacksideCanvas::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    // The first row is 40 high and the second the 38 below it, matching the bands drawn in
    // `paint`.
    auto row1 = juce::Rectangle<int>(0, 0, w, 40);
    addMixerButton.setBounds(takeSlot(row1, 100, 5, 5));
    addMultButton.setBounds(takeSlot(row1, 100, 5, 5));
    resetButton.setBounds(takeSlot(row1, 140, 5, 5));
    clearButton.setBounds(takeSlot(row1, 120, 5, 5));

    auto row2 = juce::Rectangle<int>(0, 40, w, 38);
    // Leaves room for the "ROUTING" caption, which ends at x 56.
    row2.removeFromLeft(58);
    routingPresetBox.setBounds(takeSlot(row2, 220, 4, 5));
    optionsButton.setBounds(takeSlot(row2, 100, 4, 5));

    // A canvas shorter than the toolbar gets a viewport of height 0 rather than a negative one.
    viewport.setBounds(0, toolbarHeight, w, std::max(0, h - toolbarHeight));
    layoutRack();
}

// Places the panels in their slots and fits the rack and its three layers around them. It runs on
// each resize, rebuild and reorder, and while a panel is being dragged leaves that one alone.
void BacksideCanvas::layoutRack()
{
    const auto& panels = moduleContainer.panels;
    std::vector<int> widths;
    widths.reserve(panels.size());
    for (const auto& panel : panels)
        widths.push_back(panelWidth(*panel));

    int lastRowTop = rackTop;
    const auto slots = rackSlots(widths, getWidth(), lastRowTop);
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i].get() != draggedPanel)
            panels[i]->setBounds(slots[i]);

    // The rack reaches 320 below the top of its last row and is at least as tall as the canvas. A
    // last row at 400 gives 720 in a canvas 600 high, and 900 in one 900 high.
    const int rackHeight = panels.empty() ? std::max(370, getHeight()) : std::max(lastRowTop + 320, getHeight());
    rack.setSize(getWidth(), rackHeight);
    moduleContainer.setBounds(rack.getLocalBounds());
    cableLayer.setBounds(rack.getLocalBounds());
    faceLayer.setBounds(rack.getLocalBounds());
    // The faces are raised after the cables, so they end on top.
    cableLayer.toFront(false);
    faceLayer.toFront(false);
}

void BacksideCanvas::timerCallback()
{
    // A node the graph has re-created (oversampling change) or retired must not be read by a
    // panel again: the graph frees it soon after. Only a change of the registry can do that; the
    // count is read before the nodes are, so a change made during the comparison is seen next tick.
    if (const auto registry = graph.getRegistryChangeCount(); registry != registryChecked)
    {
        registryChecked = registry;
        if (panelsOutlivedTheirNodes())
            rebuildModules();
    }

    // With no level moving there is nothing new to draw, and an idle page costs no drawing. (The
    // cable under the pointer is drawn again as the pointer's own events tell: PointerWatch.)
    if (levelsMoving())
    {
        cableLayer.repaint();
        moduleContainer.repaint();
    }
}

void BacksideCanvas::PointerWatch::moved(const juce::MouseEvent& event)
{
    // The position is taken in the cable layer's coordinates, so scrolling the rack under a
    // resting pointer counts as a move too.
    const auto pointer = event.getEventRelativeTo(&layer).getPosition();
    if (pointer == lastPointer)
        return;
    lastPointer = pointer;
    layer.repaint();
}

// Tells the timer whether to repaint: true while readings change and for 60 ticks after the last
// change.
bool BacksideCanvas::levelsMoving()
{
    // Long enough for every readout and cable glow to fall to rest (0.8 per paint from full scale).
    constexpr int ticksToComeToRest = 60;
    // A level changes only in a pass of the graph: while none has run since the jacks were last
    // read (no audio, or the host has stopped), the readings stand, and reading every node's
    // level again cost an idle page more than all else it did.
    const auto passes = graph.getPassCount();
    // A rebuild sets `readingsStale`, so new jacks are read even if the graph has not run since.
    const bool readAgain = readingsStale || passes != passesRead;
    readingsStale = false;
    passesRead = passes;
    bool moved = false;
    if (readAgain)
    {
        size_t reading = 0;
        for (const auto& panel : moduleContainer.panels)
            for (const auto& jack : panel->jacks)
            {
                const float level = jack->node != nullptr ? jack->node->getPeakLevel(jack->portIndex) : 0.0f;
                // Readings sit in one flat list, in panel and then jack order. A jack beyond its
                // end is new, and counts as movement only if its level is above zero. For a known
                // jack, two NaN readings in a row count as equal; NaN never equals itself, so the
                // page would otherwise repaint for ever.
                if (reading == lastReadings.size())
                {
                    lastReadings.push_back(level);
                    moved = moved || level > 0.0f;
                }
                else if (const float last = lastReadings[reading]; last != level && ! (std::isnan(last) && std::isnan(level)))
                {
                    lastReadings[reading] = level;
                    moved = true;
                }
                ++reading;
            }
        // Drops readings left over from a rack that had more jacks.
        lastReadings.resize(reading);
    }
    // Movement resets the count to 0. Quiet ticks 1 to 60 still return true and the 61st returns
    // false; the cap at 61 keeps the count from growing on an idle page.
    quietTicks = moved ? 0 : std::min(quietTicks + 1, ticksToComeToRest + 1);
    return quietTicks <= ticksToComeToRest;
}

// Compares addresses only, without reading through the old node pointer. A node re-created under
// the same id has a new address, and one no longer registered does not match either.
bool BacksideCanvas::panelsOutlivedTheirNodes() const
{
    for (const auto& panel : moduleContainer.panels)
        if (graph.getNode(panel->getNodeId()) != panel->node)
            return true;
    return false;
}

// Utility nodes and module order decide which panels exist and where, so a change to either
// rebuilds the rack. A change to the cables alone needs no new panels and affects just the preset
// box.
void BacksideCanvas::valueTreePropertyChanged(juce::ValueTree&, const juce::Identifier& property)
{
    if (property == utilityNodesId || property == moduleOrderId)
        postRebuild();
    // Once the routing is no longer what a preset made, the box stops naming that preset.
    if (loadedRoutingPreset.isNotEmpty() && (property == signalGraphId || property == utilityNodesId || property == moduleOrderId))
        showLoadedRoutingPreset();
}

// The whole tree has been swapped for another, so any property may differ and no single one can be
// checked.
void BacksideCanvas::valueTreeRedirected(juce::ValueTree&)
{
    postRebuild();
    if (loadedRoutingPreset.isNotEmpty())
        showLoadedRoutingPreset();
}

void BacksideCanvas::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source == &controller)
        cableLayer.repaint();
}
} // namespace Kordo::UI::Backside
