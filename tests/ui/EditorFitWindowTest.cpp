// The whole editor as a player sees it at the smallest, the default and the largest window, inside
// a plug-in host and as the standalone app: on every page and overlay each text fits where it is
// drawn, each knob shows its value at any setting, and no control covers another. Every page is
// snapshotted at every size and layout (<build>/gui-snapshots/EditorFit_*).
#include "EditorTestRig.h"
#include "tests/ui/EditorWindowSizes.h"
#include "OverlayTestSupport.h"
#include "support/TextReadability.h"

#include "ui/shell/AboutModal.h"
#include "ui/shell/AudioSettingsModal.h"

#include <gtest/gtest.h>

#include <tuple>

using varn::test::EditorTestRig;
using varn::test::EditorWindowSize;
using varn::test::editorWindowSizes;
using varn::test::sizeName;
using varn::test::StandaloneScope;
using varn::test::WindowHarness;

namespace
{
const char* const fitPageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing" };

class EditorFit : public ::testing::TestWithParam<std::tuple<bool, int>>
{
protected:
    bool standalone() const { return std::get<0>(GetParam()); }
    EditorWindowSize windowSize() const { return editorWindowSizes[std::get<1>(GetParam())]; }
    juce::String layoutName() const
    {
        return (standalone() ? "standalone_" : "plugin_") + sizeName(windowSize());
    }

    juce::AudioDeviceManager devices;
    StandaloneScope scope { standalone(), &devices };
};
} // namespace

TEST_P(EditorFit, EveryPageFitsItsWindow)
{
    EditorTestRig rig;
    rig.editor->setSize(windowSize().width, windowSize().height);
    WindowHarness harness(*rig.editor);
    ASSERT_EQ(rig.editor->getBounds().getWidth(), windowSize().width);

    for (int tab = 0; tab < 8; ++tab)
    {
        harness.click(rig.tabButton(tab));
        harness.waitUntilPainted();
        harness.snapshot(fitPageNames[tab]);
        varn::test::expectEverythingFits(*rig.editor, juce::String(fitPageNames[tab]) + " page, " + layoutName());
        // Texts a page draws itself (the routing page's panel names, readouts and jack labels):
        // whole and readable on what the snapshot shows behind them.
        varn::test::expectTextsReadable(harness, *rig.editor, juce::String(fitPageNames[tab]) + " page, " + layoutName());
    }
}

TEST_P(EditorFit, EveryOverlayFitsItsWindow)
{
    EditorTestRig rig;
    rig.editor->setSize(windowSize().width, windowSize().height);
    WindowHarness harness(*rig.editor);
    auto& header = rig.child<Kordo::UI::HeaderComponent>();

    struct Overlay
    {
        const char* name;
        std::function<void()> open;
        std::function<juce::Component*()> find;
    };
    std::vector<Overlay> overlays {
        { "about", [&] { header.onLogoClicked(); }, [&] { return &rig.child<VarnAmp::AboutModal>(); } },
        { "presets", [&] { rig.child<Kordo::UI::PresetBar>().onOpenBrowser(); },
          [&] { return &rig.child<Kordo::UI::PresetBrowserModal>(); } },
    };
    if (standalone())
        overlays.push_back({ "audio_settings", [&] { header.onSettingsClicked(); },
                             [&] { return &rig.child<VarnAmp::AudioSettingsModal>(); } });

    for (auto& overlay : overlays)
    {
        overlay.open();
        auto* shown = overlay.find();
        ASSERT_TRUE(shown != nullptr && shown->isVisible()) << overlay.name;
        harness.waitUntilPainted();
        harness.snapshot(overlay.name);
        varn::test::expectEverythingFits(*shown, juce::String(overlay.name) + " overlay, " + layoutName());
        shown->setVisible(false);
    }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, EditorFit, ::testing::Combine(::testing::Bool(), ::testing::Values(0, 1, 2)),
                         [](const ::testing::TestParamInfo<std::tuple<bool, int>>& param) {
                             return std::string(std::get<0>(param.param) ? "standalone_" : "plugin_")
                                    + sizeName(editorWindowSizes[std::get<1>(param.param)]).toStdString();
                         });
