#pragma once

// The routing page's panels and cable layer over a signal graph of test nodes whose ports and
// peaks the test sets (a real node keeps glowing long after its input stops), with a patch
// controller bound to a real processor's parameter tree. The panels sit in a rack named like the
// canvas's, so jacks hand their drags and releases to it.

#include "support/ProcessorTestSupport.h"
#include "support/WindowHarness.h"
#include "tests/engine/GraphFakeNode.h"
#include "ui/routing/CableLayer.h"
#include "ui/routing/JackComponent.h"
#include "ui/routing/ModuleBackPanel.h"
#include "ui/routing/PanelFaceLayer.h"
#include "ui/routing/PatchController.h"
#include "ui/shell/KelvarisLookAndFeel.h"

#include <atomic>
#include <memory>
#include <vector>

namespace varn::test
{
using Kordo::Engine::NodePort;
using Kordo::UI::Backside::CableLayer;
using Kordo::UI::Backside::JackComponent;
using Kordo::UI::Backside::ModuleBackPanel;
using Kordo::UI::Backside::PanelFaceLayer;
using Kordo::UI::Backside::PatchController;

inline std::vector<NodePort> modulePorts(const juce::String& in = "In (Stereo)", const juce::String& out = "Out (Stereo)")
{
    return { { 0, 0, 0, in }, { 0, 1, 0, out } };
}
inline std::vector<NodePort> inputsOnly() { return { { 0, 0, 0, "In (Stereo)" } }; }
inline std::vector<NodePort> outputsOnly() { return { { 0, 1, 0, "Out (Stereo)" } }; }
inline std::vector<NodePort> mixerPorts()
{
    return { { 0, 0, 0, "In 1" }, { 0, 0, 1, "In 2" }, { 0, 0, 2, "In 3" }, { 0, 1, 0, "Sum Out" } };
}
inline std::vector<NodePort> multPorts()
{
    return { { 0, 0, 0, "In" }, { 0, 1, 0, "Out 1" }, { 0, 1, 1, "Out 2" }, { 0, 1, 2, "Out 3" } };
}

/** A graph node that reports the ports and the peak the test gives it. */
class PeakNode : public GraphTesting::GraphFakeNode
{
public:
    PeakNode(juce::String nodeId, std::vector<NodePort> nodePorts)
        : GraphFakeNode(std::move(nodeId)), ports(std::move(nodePorts))
    {
    }

    std::vector<NodePort> getPorts() const override { return ports; }
    float getPeakLevel(int) const override { return peak.load(); }

    std::vector<NodePort> ports;
    std::atomic<float> peak { 0.0f };
};

/** Stands in for the canvas's rack, which jacks find by its name: it notes the drags and the
    release that jacks hand on to it, in its own coordinates. */
struct RackStandIn : juce::Component
{
    void mouseDrag(const juce::MouseEvent& event) override { drags.push_back(event.getPosition()); }
    void mouseUp(const juce::MouseEvent& event) override { releases.push_back(event.getPosition()); }

    std::vector<juce::Point<int>> drags;
    std::vector<juce::Point<int>> releases;
};

class RoutingTestRig
{
public:
    static constexpr int panelHeight = 220;

    explicit RoutingTestRig(int width = 900, int height = 300)
    {
        rack.setName("RackContainer");
        rack.setLookAndFeel(&laf);
        rack.setSize(width, height);
        parkPointer();
    }

    ~RoutingTestRig()
    {
        faces.reset();
        layer.reset();
        panels.clear();
        rack.setLookAndFeel(nullptr);
    }

    /** A node with these ports and peak; one left out of the graph still gets a panel. */
    PeakNode& addNode(const juce::String& id, std::vector<NodePort> ports, float peak = 0.0f, bool inGraph = true)
    {
        nodes.push_back(std::make_unique<PeakNode>(id, std::move(ports)));
        nodes.back()->peak = peak;
        if (inGraph)
            graph.registerNode(id, nodes.back().get());
        return *nodes.back();
    }

    /** A panel for `node` at (x, y), as wide as the rack makes it, 220 px high. */
    ModuleBackPanel& addPanel(PeakNode& node, int x, int width, int y = 10)
    {
        panels.push_back(std::make_unique<ModuleBackPanel>(&node, controller));
        rack.addAndMakeVisible(*panels.back());
        panels.back()->setBounds(x, y, width, panelHeight);
        panels.back()->faceDrawnAbove = faces != nullptr;
        if (layer != nullptr)
            layer->toFront(false);
        if (faces != nullptr)
            faces->toFront(false);
        return *panels.back();
    }

    /** The cable layer over the whole rack, above the panels, and the panels' faces and jacks
        above it, as the canvas places them. */
    CableLayer& addCableLayer()
    {
        layer = std::make_unique<CableLayer>(controller, graph);
        rack.addAndMakeVisible(*layer);
        layer->setBounds(rack.getLocalBounds());
        faces = std::make_unique<PanelFaceLayer>(rack, controller);
        rack.addAndMakeVisible(*faces);
        faces->setBounds(rack.getLocalBounds());
        for (auto& panel : panels)
            panel->faceDrawnAbove = true;
        return *layer;
    }

    JackComponent& jack(const juce::String& nodeId, int port, bool isInput)
    {
        return *controller.jackRegistry.at({ nodeId, port, isInput });
    }

    /** A jack's centre in the rack's (and the cable layer's) coordinates. */
    juce::Point<int> jackCentre(const juce::String& nodeId, int port, bool isInput)
    {
        auto& j = jack(nodeId, port, isInput);
        return rack.getLocalPoint(&j, juce::Point<int>(j.getWidth() / 2, j.getHeight() / 2));
    }

    /** Stores the cables. The processor keeps only cables whose nodes its own graph has, so every
        mixer or mult the cables name is first declared in its utility list. */
    void setCables(const juce::String& json)
    {
        juce::Array<juce::var> utilities;
        const auto parsed = juce::JSON::parse(json);
        if (const auto* cables = parsed.getArray())
            for (const auto& cable : *cables)
                for (const int end : { 0, 2 })
                {
                    const auto id = cable.isArray() ? cable[end].toString() : juce::String();
                    if (! id.startsWith("util_"))
                        continue;
                    auto* entry = new juce::DynamicObject();
                    entry->setProperty("type", id.startsWith("util_mixer") ? "mixer" : "mult");
                    entry->setProperty("id", id);
                    utilities.add(juce::var(entry));
                }
        if (! utilities.isEmpty())
            processor->apvts.state.setProperty("utility_nodes", juce::JSON::toString(juce::var(utilities)), nullptr);
        processor->apvts.state.setProperty("signal_graph", json, nullptr);
    }

    /** The stored cables in one line, without the list's format marker. */
    juce::String storedCables() const
    {
        juce::Array<juce::var> cables;
        const auto stored = juce::JSON::parse(processor->apvts.state.getProperty("signal_graph").toString());
        if (const auto* list = stored.getArray())
            for (const auto& element : *list)
                if (element.isArray())
                    cables.add(element);
        return juce::JSON::toString(juce::var(cables), true);
    }

    /** Paints the rack once into an image, as one frame of the page's timer would. */
    juce::Image paintOnce()
    {
        juce::Image image(juce::Image::RGB, rack.getWidth(), rack.getHeight(), true);
        juce::Graphics g(image);
        g.fillAll(juce::Colour(0xff121215));
        rack.paintEntireComponent(g, true);
        return image;
    }

    /** Puts the X server's pointer (which the cable layer reads) at a point of the rack. */
    void pointerAt(juce::Point<int> inRack)
    {
        juce::Desktop::setMousePosition(rack.localPointToGlobal(inRack));
    }

    /** Out of every window, so no cable is near it. */
    static void parkPointer() { juce::Desktop::setMousePosition({ 1270, 1010 }); }

    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    PatchController controller { processor->apvts, processor->presetManager.get() };
    std::vector<std::unique_ptr<PeakNode>> nodes;
    Kordo::Engine::SignalGraph graph;
    KelvarisLookAndFeel laf;
    RackStandIn rack;
    std::vector<std::unique_ptr<ModuleBackPanel>> panels;
    std::unique_ptr<CableLayer> layer;
    std::unique_ptr<PanelFaceLayer> faces;
};
} // namespace varn::test
