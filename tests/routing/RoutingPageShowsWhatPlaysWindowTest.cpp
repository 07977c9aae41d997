// The routing page in the real editor draws exactly the connections the graph runs, after every
// kind of routing edit: a module unplugged by hand, a factory routing replacing everything, a
// mixer unmounted with its cables, the rack cleared and patched afresh, a state saved before the
// newest modules existed, an assistant's routing and a rig preset loaded with the routing locked.
#include "support/GuitarRender.h"
#include "tests/routing/CanvasTestRig.h"
#include "tests/ui/EditorTestRig.h"
#include "tests/ui/PopupMenuTestKit.h"
#include "ui/routing/JackComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

using namespace varn::test;
using Kordo::UI::Backside::JackComponent;

namespace shows_what_plays
{
using Cable = std::tuple<juce::String, int, juce::String, int>;

std::string describe(const std::set<Cable>& cables)
{
    std::string text;
    for (const auto& [source, sourcePort, destination, destinationPort] : cables)
        text += (source + ":" + juce::String(sourcePort) + "->" + destination + ":" + juce::String(destinationPort) + " ").toStdString();
    return text;
}

/** Level of one frequency in a signal (a single-bin Fourier sum), linear. */
double toneLevel(const std::vector<float>& signal, double hz, double rate)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double phase = 2.0 * juce::MathConstants<double>::pi * hz * static_cast<double>(i) / rate;
        re += signal[i] * std::cos(phase);
        im += signal[i] * std::sin(phase);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(signal.size());
}

class RoutingPageShowsWhatPlays : public ::testing::Test
{
protected:
    RoutingPageShowsWhatPlays() : harness(*rig.editor)
    {
        harness.click(rig.tabButton(7));
        harness.waitUntilPainted();
    }

    BacksideCanvas& canvas() { return rig.child<BacksideCanvas>(); }
    PatchController& controller() { return canvas().controller; }
    juce::ValueTree state() { return rig.processor->apvts.state; }
    JackComponent& jack(const juce::String& id, int port, bool isInput)
    {
        return *controller().jackRegistry.at({ id, port, isInput });
    }

    /** The cables the page drew in its latest paint, each named by the jacks at its two ends. */
    std::set<Cable> drawn()
    {
        CanvasTestRig::settle();
        harness.waitUntilPainted();
        auto& layer = canvas().cableLayer;
        auto jackAt = [&](juce::Point<float> centre, bool isInput) -> std::pair<juce::String, int> {
            for (const auto& [key, j] : controller().jackRegistry)
                if (key.isInput == isInput
                    && layer.getLocalPoint(j, juce::Point<int>(j->getWidth() / 2, j->getHeight() / 2)).toFloat().getDistanceFrom(centre) < 0.5f)
                    return { key.nodeId, key.port };
            return { "?", -1 };
        };
        std::set<Cable> cables;
        for (const auto& info : layer.lastDrawn)
        {
            const auto [source, sourcePort] = jackAt(info.start, false);
            const auto [destination, destinationPort] = jackAt(info.end, true);
            cables.insert({ source, sourcePort, destination, destinationPort });
        }
        return cables;
    }

    /** The edges of the order the audio thread walks. */
    std::set<Cable> runs()
    {
        std::set<Cable> cables;
        for (const auto& entry : *rig.processor->engine.graph.getProcessingOrder())
            for (const auto& edge : entry.inputs)
                cables.insert({ edge.source->getId(), edge.sourcePort, entry.node->getId(), edge.destinationPort });
        return cables;
    }

    void expectDrawnIsWhatRuns(const char* step)
    {
        SCOPED_TRACE(step);
        const auto page = drawn();
        const auto graph = runs();
        EXPECT_EQ(page, graph) << "drawn: " << describe(page) << "\nruns: " << describe(graph);
        harness.snapshot(juce::String(step).replaceCharacter(' ', '_'));
    }

    bool runsThrough(const juce::String& id)
    {
        for (const auto& [source, sourcePort, destination, destinationPort] : runs())
            if (source == id || destination == id)
                return true;
        return false;
    }

    /** The 110 Hz part of what a 220 Hz tone becomes through the rig, against its 220 Hz part. */
    double subOctaveShare()
    {
        auto& processor = *rig.processor;
        constexpr double rate = 48000.0;
        constexpr int block = 512;
        prepareAndSettle(processor, rate, block, 20);
        juce::AudioBuffer<float> buffer(2, block);
        juce::MidiBuffer midi;
        std::vector<float> out;
        for (int b = 0; b < 200; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                const auto t = static_cast<double>(b * block + i) / rate;
                const auto s = static_cast<float>(0.3 * std::sin(2.0 * juce::MathConstants<double>::pi * 220.0 * t));
                buffer.setSample(0, i, s);
                buffer.setSample(1, i, s);
            }
            processor.processBlock(buffer, midi);
            if (b % 8 == 0)
                WindowHarness::pump(1);
            if (b >= 100)
                out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return toneLevel(out, 110.0, rate) / toneLevel(out, 220.0, rate);
    }

    EditorTestRig rig;
    WindowHarness harness;
};

TEST_F(RoutingPageShowsWhatPlays, AModuleUnpluggedByHandLeavesTheSound)
{
    setParameterValue(*rig.processor, "subOctaveEnabled", 1.0f);
    WindowHarness::pump(50);
    const double plugged = subOctaveShare();
    ASSERT_GT(plugged, 0.05) << "the sub-octave sounds while it is patched";

    // The cable into SUB_OCTAVE IN is picked up at its input and plugged into SYNTH IN instead.
    auto& rack = canvas().rack;
    auto& subIn = jack("sub_octave", 0, true);
    auto& synthIn = jack("synth", 0, true);
    harness.pressAndHold(subIn, { 16, 16 });
    ASSERT_TRUE(controller().dragActive);
    const auto from = rack.getLocalPoint(&subIn, juce::Point<int>(16, 16));
    const auto to = rack.getLocalPoint(&synthIn, juce::Point<int>(16, 16));
    for (int step = 1; step <= 4; ++step)
        harness.dragTo(rack, from + (to - from) * step / 5);
    harness.release(synthIn, { 16, 16 });

    expectDrawnIsWhatRuns("unplugged sub octave");
    EXPECT_FALSE(runsThrough("sub_octave"));
    EXPECT_LT(subOctaveShare(), plugged * 0.1) << "unplugged, the sub-octave is out of the sound";

    // ...and it stays out after the session is saved and opened again.
    auto reopened = makeProcessor();
    restore(*reopened, saveState(*rig.processor));
    for (const auto& c : reopened->engine.graph.getConnections())
        EXPECT_TRUE(c.sourceId != "sub_octave" && c.destinationId != "sub_octave");
}

TEST_F(RoutingPageShowsWhatPlays, AfterEveryKindOfEditTheCablesDrawnAreTheOnesThatPlay)
{
    expectDrawnIsWhatRuns("default");
    controller().saveRoutingPreset("Plain Chain");

    for (const char* name : { "Parallel Reverbs", "Parallel Delays" })
    {
        ASSERT_TRUE(controller().applyRoutingPreset(name, false));
        expectDrawnIsWhatRuns(name);
        for (const char* newer : { "sub_octave", "vocal_formant", "resonance_tamer", "micro_pitch" })
            EXPECT_TRUE(runsThrough(newer)) << name << ": " << newer << " is placed, and drawn";
    }

    // A mixer added with its button and fed from the delay's output beside the chain, then
    // unmounted from its menu: its cables go with it, and the chain is the plain one again.
    controller().resetToFactoryRouting();
    WindowHarness::pump(600); // past the reset guard
    harness.click(canvas().addMixerButton);
    CanvasTestRig::settle();
    auto& mixer = *canvas().moduleContainer.panels.back();
    const auto mixerId = mixer.getNodeId();
    ASSERT_TRUE(mixerId.startsWith("util_mixer_"));
    controller().addConnection("delay", 0, mixerId, 1);
    expectDrawnIsWhatRuns("mixer patched");
    canvas().viewport.setViewPosition(0, mixer.getY() - 20); // the rack's last row
    harness.waitUntilPainted();
    harness.rightClick(mixer, { 35, 12 });
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    closeMenuWith(*menu, 1);
    CanvasTestRig::settle();
    expectDrawnIsWhatRuns("mixer unmounted");
    EXPECT_FALSE(state().getProperty("signal_graph").toString().contains(mixerId)) << "no hidden cable is left";
    EXPECT_TRUE(controller().applyRoutingPreset("Plain Chain", true)) << "the chain looks like the default and is";

    // Cleared, then patched afresh: nothing is spliced in behind the page's back.
    harness.click(canvas().clearButton);
    CanvasTestRig::settle();
    expectDrawnIsWhatRuns("cleared");
    controller().addConnection("master_in", 0, "pitch", 0);
    controller().addConnection("pitch", 0, "master_out", 0);
    expectDrawnIsWhatRuns("patched afresh");
    EXPECT_FALSE(runsThrough("sub_octave"));

    // An assistant's answer: utility nodes, then cables in its own spelling, one of them twice.
    state().setProperty("utility_nodes", R"([{"type":"mult","id":"util_mult_0000abcd"}])", nullptr);
    state().setProperty("signal_graph", R"([["MASTER_IN",0,"util_mult_0000abcd",0],["util_mult_0000abcd",0,"delay",0],
        ["util_mult_0000abcd",1,"reverb",0],["delay",0,"master_out",0],["reverb",0,"master_out",0],["reverb",0,"master_out",0]])", nullptr);
    expectDrawnIsWhatRuns("assistant routing");

    // A rig preset loaded with the routing locked leaves the routing, drawn and played.
    rig.processor->presetManager->setRoutingLockOnLoad(true);
    ASSERT_TRUE(rig.processor->presetManager->loadPreset("Default Clean", "Clean"));
    expectDrawnIsWhatRuns("preset with routing locked");
    rig.processor->presetManager->setRoutingLockOnLoad(false);

    // A state saved before the newest modules existed.
    juce::ValueTree old("KordoState");
    auto parameters = rig.processor->apvts.copyState();
    parameters.setProperty("utility_nodes", "[]", nullptr);
    parameters.setProperty("signal_graph", R"([["master_in",0,"pitch",0],["pitch",0,"wah",0],["wah",0,"post_eq",0],
        ["post_eq",0,"stereo_suite",0],["stereo_suite",0,"master_out",0]])", nullptr);
    old.appendChild(parameters, nullptr);
    juce::MemoryBlock chunk;
    KordoAudioProcessor::copyXmlToBinary(*old.createXml(), chunk);
    restore(*rig.processor, chunk);
    expectDrawnIsWhatRuns("older state");
    for (const char* newer : { "sub_octave", "vocal_formant", "resonance_tamer", "micro_pitch" })
        EXPECT_TRUE(runsThrough(newer)) << newer;
}
} // namespace shows_what_plays
