/*
 * Draws each visible panel's face and jacks in a layer above the cables, reading panels and patch
 * state afresh on every paint. A paint first collects the plugged jacks, then walks the holder's
 * children, moving the origin to each panel and from there to each of its jacks. Panels must have
 * faceDrawnAbove set, or they draw their own faces as well. The text query makes the same walk and
 * shifts each face's texts into this layer's coordinates.
 */
#include "ui/routing/PanelFaceLayer.h"

#include "ui/routing/CableLayer.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PatchController.h"

#include <set>

namespace Kordo::UI::Backside
{
namespace
{
/** The jacks a cable ends in: both ends of every cable, and the end a dragged cable stays
    plugged into. */
std::set<const JackComponent*> pluggedJacks(const PatchController& controller)
{
    std::set<const JackComponent*> plugged;
    const auto& registry = controller.jackRegistry;
    // An end whose jack isn't registered is skipped, so a cable to an absent node marks nothing
    // there.
    const auto add = [&](const JackKey& key) {
        if (const auto found = registry.find(key); found != registry.end() && found->second != nullptr)
            plugged.insert(found->second);
    };
    for (const auto& cable : controller.connections)
    {
        add({ cable.sourceId, cable.sourcePort, false });
        add({ cable.destinationId, cable.destinationPort, true });
    }
    // Grabbing a cable removes it from connections, so its fixed end is known only from the drag
    // fields.
    if (controller.dragActive)
        add({ controller.dragNodeId, controller.dragPort, controller.dragFromInput });
    return plugged;
}
} // namespace

PanelFaceLayer::PanelFaceLayer(juce::Component& panelHolder, PatchController& patchController)
    : panels(panelHolder), controller(patchController)
{
    setInterceptsMouseClicks(false, false);
}

void PanelFaceLayer::paint(juce::Graphics& g)
{
    const auto plugged = pluggedJacks(controller);
    // The dragged cable's loose end shows its plug in the jack it snaps to.
    const auto snapped = controller.dragActive && controller.snapActive;

    for (auto* child : panels.getChildren())
    {
        auto* panel = dynamic_cast<ModuleBackPanel*>(child);
        if (panel == nullptr || ! panel->isVisible() || ! g.clipRegionIntersects(getLocalArea(&panels, panel->getBounds())))
            continue;

        // Within the panel, as its own paint would be: the steel picture overhangs a narrow plate.
        juce::Graphics::ScopedSaveState panelState(g);
        g.setOrigin(getLocalPoint(&panels, panel->getPosition()));
        g.reduceClipRegion(panel->getLocalBounds());
        if (panel->isBeingDragged)
        {
            // One group for plate, face and jacks fades them as a single picture; it closes before
            // the outline, which keeps its own opacity.
            g.beginTransparencyLayer(0.7f);
            panel->paintPlate(g);
        }
        // The readout is the text stored by the panel's own paint, which returns early during a
        // move, so the reading stands still until the drop.
        panel->paintFace(g);
        for (const auto& jack : panel->jacks)
        {
            juce::Graphics::ScopedSaveState jackState(g);
            g.setOrigin(jack->getPosition());
            jack->drawSocket(g);
            const auto centre = juce::Point<int>(jack->getWidth() / 2, jack->getHeight() / 2);
            // The match is exact, so snapPoint has to be this jack's centre in this layer's
            // coordinates.
            const bool snappedHere = snapped && getLocalPoint(jack.get(), centre).toFloat() == controller.snapPoint;
            if (plugged.count(jack.get()) > 0 || snappedHere)
                drawPlug(g, centre.toFloat());
        }
        if (panel->isBeingDragged)
        {
            g.endTransparencyLayer();
            panel->paintDragOutline(g);
        }
    }
}

std::vector<Kordo::UI::DrawnText> PanelFaceLayer::getDrawnTexts() const
{
    std::vector<Kordo::UI::DrawnText> texts;
    for (auto* child : panels.getChildren())
    {
        auto* panel = dynamic_cast<ModuleBackPanel*>(child);
        if (panel == nullptr || ! panel->isVisible() || panel->isBeingDragged)
            continue;
        const auto offset = getLocalPoint(&panels, panel->getPosition());
        for (auto text : panel->getFaceTexts())
        {
            text.area += offset;
            texts.push_back(text);
        }
    }
    return texts;
}
} // namespace Kordo::UI::Backside
