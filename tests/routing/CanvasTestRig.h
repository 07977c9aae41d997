#pragma once

// The routing page on its own over a real processor: its graph, its parameter tree and a patch
// controller bound to it, with the editor's look-and-feel. Posted rebuilds run when the test pumps
// the message loop, as they would between two events of a real session.

#include "support/ProcessorTestSupport.h"
#include "support/WindowHarness.h"
#include "ui/routing/BacksideCanvas.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <memory>
#include <vector>

namespace varn::test
{
using Kordo::UI::Backside::BacksideCanvas;
using Kordo::UI::Backside::ModuleBackPanel;
using Kordo::UI::Backside::PatchController;

/** Every cable the page drew last that passes over the socket of a jack it is not plugged into,
    or behind a plate of a panel's face: a jack's label (its own jacks' too: a cable coming into
    its jack from behind the label seems to end at the label) or a panel's name. The face layer
    draws the plates over the cables, so a cable behind one seems to end there. Each as
    "start -> end over|behind ...". */
inline std::vector<juce::String> cablesAcrossJacks(BacksideCanvas& canvas)
{
    // Closer than this to a jack's centre, a cable runs across its socket; within this of a
    // plate, its core (3.5 px wide) runs under the plate's edge.
    constexpr float socketReach = 16.0f;
    constexpr float plateReach = 2.0f;
    auto& layer = canvas.cableLayer;
    std::vector<juce::String> crossings;
    for (const auto& cable : layer.lastDrawn)
    {
        const auto curve = cable.route.toPath();
        const auto what = cable.start.toString() + " -> " + cable.end.toString();
        const auto behind = [&](juce::Rectangle<float> plate, const juce::String& name) {
            plate = plate.expanded(plateReach);
            for (juce::PathFlatteningIterator segment(curve, {}, 0.2f); segment.next();)
                if (plate.intersects(juce::Line<float>(segment.x1, segment.y1, segment.x2, segment.y2)))
                {
                    crossings.push_back(what + " behind " + name);
                    return;
                }
        };
        for (const auto& panel : canvas.moduleContainer.panels)
            behind(layer.getLocalArea(panel.get(), panel->getTitleArea()).toFloat(), "the name of " + panel->getNodeId());
        for (const auto& [key, jack] : canvas.controller.jackRegistry)
        {
            const auto jackName = key.nodeId + (key.isInput ? " in " : " out ") + juce::String(key.port);
            if (auto* panel = dynamic_cast<ModuleBackPanel*>(jack->getParentComponent()))
                behind(layer.getLocalArea(panel, panel->getJackLabelArea(*jack)).toFloat(), "the label of " + jackName);

            const auto centre = layer.getLocalPoint(jack, juce::Point<int>(jack->getWidth() / 2, jack->getHeight() / 2)).toFloat();
            if (centre.getDistanceFrom(cable.start) < 1.0f || centre.getDistanceFrom(cable.end) < 1.0f)
                continue;
            juce::Point<float> nearest;
            curve.getNearestPoint(centre, nearest);
            if (nearest.getDistanceFrom(centre) < socketReach)
                crossings.push_back(what + " over " + jackName);
        }
    }
    return crossings;
}

/** Every cable the page drew last that leaves the rack it is drawn on, glow included: the layer
    covers the rack and no more, so the part outside is cut off and the cable seems to end at the
    rack's edge. Each as "start -> end reaches (x, y, w, h)". */
inline std::vector<juce::String> cablesOutsideTheRack(BacksideCanvas& canvas)
{
    // Half the glow of a cable at full level (8 px wide).
    constexpr float halfGlow = 4.0f;
    auto& layer = canvas.cableLayer;
    // What of the rack the page shows: the scroll bar covers its right edge.
    const auto rack = layer.getLocalBounds().toFloat().withWidth(static_cast<float>(canvas.viewport.getMaximumVisibleWidth()));
    std::vector<juce::String> outside;
    for (const auto& cable : layer.lastDrawn)
    {
        const auto curve = cable.route.toPath();
        std::vector<juce::Point<float>> points;
        for (juce::PathFlatteningIterator segment(curve, {}, 0.2f); segment.next();)
            points.insert(points.end(), { { segment.x1, segment.y1 }, { segment.x2, segment.y2 } });
        const auto reach = juce::Rectangle<float>::findAreaContainingPoints(points.data(), static_cast<int>(points.size()))
                               .expanded(halfGlow);
        if (! rack.contains(reach))
            outside.push_back(cable.start.toString() + " -> " + cable.end.toString() + " reaches ("
                              + reach.toString() + ") outside (" + rack.toString() + ")");
    }
    return outside;
}

/** The default rack order with `first` moved to the front, as a partial `module_order` gives it. */
inline juce::StringArray defaultOrderAfter(const juce::StringArray& first)
{
    auto ids = first;
    for (const auto& id : BacksideCanvas::defaultRackOrder())
        if (! first.contains(id))
            ids.add(id);
    return ids;
}

class CanvasTestRig
{
public:
    explicit CanvasTestRig(int width = 1070, int height = 700)
    {
        canvas = std::make_unique<BacksideCanvas>(controller, processor->engine.graph);
        canvas->setLookAndFeel(&laf);
        canvas->setSize(width, height);
    }

    ~CanvasTestRig()
    {
        canvas->setLookAndFeel(nullptr);
        canvas.reset();
    }

    /** Sets a routing property and lets the page's posted rebuild run. */
    void setProperty(const juce::Identifier& id, const juce::var& value)
    {
        processor->apvts.state.setProperty(id, value, nullptr);
        settle();
    }

    static void settle() { WindowHarness::pump(30); }

    juce::StringArray panelIds() const
    {
        juce::StringArray ids;
        for (const auto& panel : canvas->moduleContainer.panels)
            ids.add(panel->getNodeId());
        return ids;
    }

    ModuleBackPanel& panel(const juce::String& id)
    {
        for (auto& owned : canvas->moduleContainer.panels)
            if (owned->getNodeId() == id)
                return *owned;
        throw std::runtime_error(("no panel " + id).toStdString());
    }

    /** Paints the page once into an image, as one frame of its timer would. */
    void paintOnce()
    {
        juce::Image image(juce::Image::RGB, canvas->getWidth(), canvas->getHeight(), true);
        juce::Graphics g(image);
        canvas->rack.paintEntireComponent(g, true);
    }

    juce::String moduleOrder() const { return processor->apvts.state.getProperty("module_order").toString(); }

    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    PatchController controller { processor->apvts, processor->presetManager.get() };
    KelvarisLookAndFeel laf;
    std::unique_ptr<BacksideCanvas> canvas;
};
} // namespace varn::test
