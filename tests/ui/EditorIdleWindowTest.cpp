// An editor left alone: no audio, no parameter moving, the pointer elsewhere. Nothing on any page
// changes, so nothing is drawn again; what an idle page costs in CPU is measured by the
// EditorIdle benchmark.
#include "EditorTestRig.h"

#include "support/GuitarRender.h"
#include "support/ProcessorRigs.h"
#include "support/WindowManagerStates.h"
#include "support/XlibQueue.h"
#include "OverlayTestSupport.h"
#include "ui/shell/AboutModal.h"
#include "ui/shell/DesktopPointerPoll.h"
#include "ui/shell/FieldCaret.h"
#include "ui/shell/MinimisedWatch.h"
#include "ui/shell/QueuedXEventWake.h"
#include "ui/shell/TimerWhileShowing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

using varn::test::EditorTestRig;
using varn::test::WindowHarness;

namespace
{
const char* const idlePageNames[] { "chat", "profiler", "synth", "rig", "fx", "cabinet", "mod", "routing" };
} // namespace

namespace
{
/** Everything a page shows as its own control or display: each direct child of the page (a
    control passes up the repaints of its knob, switch and caption), and inside the panels that
    hold several controls (an EQ, the dual-microphone panel) each of those too. */
std::vector<juce::Component*> displaysOf(juce::Component& page)
{
    std::vector<juce::Component*> displays;
    for (auto* child : page.getChildren())
    {
        displays.push_back(child);
        const bool holdsControls = dynamic_cast<Kordo::UI::ParameterControl*>(child) == nullptr
                                   && child->getNumChildComponents() > 1;
        if (holdsControls)
            for (auto* inner : child->getChildren())
                displays.push_back(inner);
    }
    return displays;
}

juce::String nameOf(juce::Component& display)
{
    if (auto* control = dynamic_cast<Kordo::UI::ParameterControl*>(&display))
        return control->parameterId;
    if (auto* label = dynamic_cast<juce::Label*>(&display))
        return "label \"" + label->getText() + "\"";
    if (auto* button = dynamic_cast<juce::Button*>(&display))
        return "button \"" + button->getButtonText() + "\"";
    return juce::String(typeid(display).name()) + " " + display.getBounds().toString();
}

/** Every component of `root`'s tree that is a framework timer and runs, by type. */
juce::StringArray runningTimersOf(juce::Component& root)
{
    juce::StringArray running;
    if (auto* timer = dynamic_cast<juce::Timer*>(&root); timer != nullptr && timer->isTimerRunning())
        running.add(typeid(root).name());
    for (auto* child : root.getChildren())
        running.addArray(runningTimersOf(*child));
    return running;
}

/** Whether a button's own timer, which the framework keeps private, still runs: it ends a flash
    and repeats the clicks of a held button. Given a repeat speed (and no repeat delay, which
    would start it), each of its ticks sets the button's state to what the pointer says, so a
    state the pointer does not give (over, with the pointer elsewhere) stays only where no tick
    comes. Thirty frames of the window hold three of its 100 ms ticks at least. The button is left
    as it was found: no repeat, at rest. */
bool buttonTimerRuns(juce::Button& button, WindowHarness& harness)
{
    button.setState(juce::Button::buttonOver);
    button.setRepeatSpeed(-1, 100);
    harness.waitForFrames(30);
    const bool ticked = button.getState() != juce::Button::buttonOver;
    button.setRepeatSpeed(-1, 0);
    button.setState(juce::Button::buttonNormal);
    return ticked;
}

/** The editor as the standalone app shows it, over a device manager with no device open, the
    pointer off the window. */
struct StandaloneEditor
{
    StandaloneEditor() { harness.mouseExit(); }

    varn::test::UserFilesScope files;
    juce::AudioDeviceManager devices;
    varn::test::StandaloneScope standalone { true, &devices };
    EditorTestRig rig;
    WindowHarness harness { *rig.editor };
};

/** The chat page's text field, its page shown by a click on its tab. */
juce::TextEditor& showChatField(EditorTestRig& rig, WindowHarness& harness)
{
    harness.click(rig.tabButton(Kordo::UI::NavigationComponent::Tab::aiGlobal));
    return rig.child<Kordo::UI::ExpertView>().chatInput.messageEditor;
}

/** The routing page shown, the pointer off the window and no text field with the keys: a page
    left alone. */
Kordo::UI::Backside::BacksideCanvas& showRoutingPageAlone(EditorTestRig& rig, WindowHarness& harness)
{
    harness.click(rig.tabButton(Kordo::UI::NavigationComponent::Tab::routing));
    harness.mouseExit();
    rig.editor->grabKeyboardFocus();
    return rig.child<Kordo::UI::Backside::BacksideCanvas>();
}

struct IdleRig
{
    const char* name;
    bool everyModuleOn;
};
const IdleRig idleRigs[] { { "default rig", false }, { "every module on", true } };
} // namespace

// With the default rig and with every module switched on (where each page's refresh has the most
// controls to decide), a page left alone draws nothing: not the window, not one control; and it
// neither asks the X server about the window nor keeps a timer running.
TEST(EditorIdle, NoPageAndNoControlIsDrawnAgainWhileNothingChanges)
{
    for (const auto& idle : idleRigs)
    {
        SCOPED_TRACE(idle.name);
        EditorTestRig rig;
        if (idle.everyModuleOn)
        {
            ASSERT_EQ(varn::test::applyEveryModuleOn(*rig.processor), juce::StringArray());
        }
        WindowHarness harness(*rig.editor);
        const auto pages = rig.tabPages();
        for (int tab = 0; tab < 8; ++tab)
        {
            SCOPED_TRACE(idlePageNames[tab]);
            harness.click(rig.tabButton(tab));
            harness.mouseExit();
            // No text field has the keys, so no caret blinks (typing is a change).
            rig.editor->grabKeyboardFocus();
            auto* page = pages[static_cast<size_t>(tab)];
            if (auto* viewport = dynamic_cast<juce::Viewport*>(page))
                page = viewport->getViewedComponent();
            std::vector<std::unique_ptr<varn::test::RepaintCounter>> counters;
            for (auto* display : displaysOf(*page))
                counters.push_back(std::make_unique<varn::test::RepaintCounter>(*display));

            // What still moves after the tab change comes to rest: the page's first refreshes, the
            // routing page's readouts, and the framework lets go of the window's paint buffer
            // three seconds after its last paint (frames come at most a hundred a second). On a
            // loaded machine a first refresh can come late, and the buffer goes three seconds
            // after it: the wait lasts until 360 frames passed with no paint (a page that never
            // stops is caught below all the same).
            for (int round = 0; round < 4; ++round)
            {
                const int paintsBefore = harness.paintCount();
                harness.waitForFrames(360);
                if (harness.paintCount() == paintsBefore)
                    break;
            }
            std::vector<int> counted;
            for (const auto& counter : counters)
                counted.push_back(counter->count());

            const int before = harness.paintCount();
            const auto questions = Kordo::UI::MinimisedWatch::questionsSoFar();
            const auto locks = Kordo::UI::QueuedXEventWake::locksSoFar();
            const auto requests = varn::test::requestsSentToXServer();
            harness.waitForFrames(120); // thirty of the editor's ticks at least, fifteen refreshes
            EXPECT_EQ(harness.paintCount(), before) << "an idle " << idlePageNames[tab] << " page was drawn again";
            // Nor is the X server asked anything (whether the window was minimised, where the
            // pointer is: each question a round trip that wakes the server and the program), and
            // every display ticks on the window's frames rather than on a timer of its own.
            EXPECT_EQ(Kordo::UI::MinimisedWatch::questionsSoFar(), questions) << "the window's state was asked for";
            EXPECT_EQ(varn::test::requestsSentToXServer() - requests, 0u) << "requests were sent to the X server";
            // Nor does a frame take the X lock to look for events nothing brought.
            EXPECT_EQ(Kordo::UI::QueuedXEventWake::locksSoFar(), locks) << "frames took the X lock";
            EXPECT_EQ(runningTimersOf(*rig.editor).joinIntoString(", "), juce::String()) << "timers run";
            for (size_t i = 0; i < counters.size(); ++i)
                EXPECT_EQ(counters[i]->count(), counted[i])
                    << nameOf(counters[i]->component()) << " asked to be drawn again";
        }
    }
}

// Minimised, the editor ticks not at all: no display of it is given a tick and no timer of it
// runs, while the window's own frames, messages of the loop, keep coming; so the meters stand
// still however the levels move, the update badge does not pulse, nothing is drawn. Restored, it
// shows the levels again.
TEST(EditorIdle, NothingTicksWhileTheWindowIsMinimised)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    harness.click(rig.tabButton(Kordo::UI::NavigationComponent::Tab::rig));
    auto& header = rig.child<Kordo::UI::HeaderComponent>();
    auto& logo = header.getLogo();
    auto& meter = header.getMeter(0);
    auto& levels = rig.processor->engine.meters;
    auto& checker = rig.processor->updateChecker;
    checker.updateAvailableFlag = true;
    ASSERT_TRUE(WindowHarness::pumpUntil([&] { return logo.isPulsing(); }));
    const auto handle = reinterpret_cast<juce::pointer_sized_uint>(harness.window().getPeer()->getNativeHandle());
    // On screen the displays tick on the window's frames: the count below can move.
    auto ticks = Kordo::UI::TimerWhileShowing::ticksSoFar();
    harness.waitForFrames(12);
    ASSERT_GT(Kordo::UI::TimerWhileShowing::ticksSoFar(), ticks) << "no display ticked on screen";

    varn::test::minimiseLikeAWindowManager(handle);
    // The window's watch hears of it from the X server.
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return ! logo.isPulsing(); }));
    harness.waitForFrames(4); // what was asked for before the watch saw the icon is drawn
    const float shown = meter.level;
    const int paints = harness.paintCount();
    ticks = Kordo::UI::TimerWhileShowing::ticksSoFar();
    levels.inputLevel.store(0.8f);
    // The frames come as the message loop handles them: a loop that handled nothing would not
    // get past this wait. Sixty frames hold fifteen of the editor's ticks at least.
    harness.waitForFrames(60);
    EXPECT_EQ(Kordo::UI::TimerWhileShowing::ticksSoFar(), ticks) << "a display ticked behind the icon";
    EXPECT_EQ(runningTimersOf(*rig.editor).joinIntoString(", "), juce::String()) << "timers ran behind the icon";
    EXPECT_FLOAT_EQ(meter.level, shown) << "the meters ticked behind the icon";
    EXPECT_EQ(harness.paintCount(), paints);

    varn::test::restoreLikeAWindowManager(handle);
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return meter.level > shown; })) << "restored, the meters move again";
    EXPECT_TRUE(logo.isPulsing());
    checker.updateAvailableFlag = false;
}

// A text field's caret blinks while the field has the keys, and only then: the fields of a hidden
// overlay and a field that gave the keys away neither blink nor keep a timer of their own.
TEST(EditorIdle, OnlyTheFieldWithTheKeysBlinks)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& field = showChatField(rig, harness);
    field.grabKeyboardFocus();
    ASSERT_TRUE(field.hasKeyboardFocus(false));
    auto* caret = varn::test::findChild<Kordo::UI::FieldCaret>(field);
    ASSERT_NE(caret, nullptr) << "the field's caret is not the look-and-feel's";
    EXPECT_TRUE(caret->isBlinking());

    // Lit, dark, lit again: three blinks, each a few frames apart.
    for (const bool lit : { true, false, true })
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return caret->isVisible() == lit; }, 60000)) << (lit ? "lit" : "dark");

    auto& browser = rig.child<Kordo::UI::PresetBrowserModal>();
    ASSERT_FALSE(browser.isVisible());
    int hiddenCarets = 0;
    varn::test::findChild<Kordo::UI::FieldCaret>(browser, [&](Kordo::UI::FieldCaret& hidden) {
        ++hiddenCarets;
        EXPECT_FALSE(hidden.isBlinking()) << "a field of the hidden preset browser blinks";
        return false; // on to the next
    });
    // The search box; the metadata fields are read-only, without a caret, until a preset is chosen.
    EXPECT_GE(hiddenCarets, 1);

    rig.editor->grabKeyboardFocus();
    EXPECT_FALSE(caret->isVisible()) << "the caret stays where the keys left";
    harness.waitForFrames(120);
    EXPECT_FALSE(caret->isVisible());
}

// Every text field registers with the framework's desktop as a global mouse listener, which left
// the desktop asking the X server where the pointer was ten times a second for as long as the
// field lived. With that look kept off, the chat field still takes the pointer and the keys as a
// player uses it: a click gives it the keys, typing lands at the caret, Shift with the arrows and
// a drag of the pointer select, and what is typed replaces the selection.
TEST(EditorIdle, TextFieldsWorkWithoutTheDesktopAskingWhereThePointerIs)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& field = showChatField(rig, harness);
    field.clear();
    harness.click(field, { 8, field.getHeight() / 2 });
    ASSERT_TRUE(field.hasKeyboardFocus(false)) << "a click did not give the field the keys";

    for (const auto c : juce::String("riff"))
        harness.pressKey(juce::KeyPress(0, juce::ModifierKeys(), c));
    EXPECT_EQ(field.getText(), "riff");
    EXPECT_EQ(field.getCaretPosition(), 4);
    const auto shiftLeft = juce::KeyPress(juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0);
    harness.pressKey(shiftLeft);
    harness.pressKey(shiftLeft);
    EXPECT_EQ(field.getHighlightedText(), "ff");
    harness.pressKey(juce::KeyPress(0, juce::ModifierKeys(), 'g'));
    EXPECT_EQ(field.getText(), "rig");

    // A drag along the text's line from past its end to its start selects all of it.
    const int middle = field.getCaretRectangle().getCentreY();
    harness.pressAndHold(field, { field.getWidth() - 4, middle });
    harness.dragTo(field, { field.getWidth() / 2, middle });
    harness.dragTo(field, { 1, middle });
    harness.release(field, { 1, middle });
    EXPECT_EQ(field.getHighlightedText(), "rig");
    harness.pressKey(juce::KeyPress(0, juce::ModifierKeys(), 'x'));
    EXPECT_EQ(field.getText(), "x");

    // Each of those events started the desktop's look again; the next frame stops it.
    harness.mouseExit();
    harness.waitForFrames(4);
    EXPECT_FALSE(Kordo::UI::DesktopPointerPoll::isRunning()) << "the desktop asks where the pointer is";
}

// A host that stops its transport stops calling the plug-in: every node keeps the last level it
// published. The routing page shows those levels falling to silence and then comes to rest,
// rather than drawing the same silence thirty times a second for as long as the host stands.
TEST(EditorIdle, TheRoutingPageComesToRestWhenTheHostStopsTheAudio)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& canvas = showRoutingPageAlone(rig, harness);

    varn::test::renderGuitar(*rig.processor, 48000.0, 512, 1.0);
    bool heldLevel = false;
    for (const auto& panel : canvas.moduleContainer.panels)
        heldLevel = heldLevel || (panel->node != nullptr && panel->node->getPeakLevel(0) > 0.0f);
    ASSERT_TRUE(heldLevel) << "no node holds a level after the guitar stopped";

    // Sixty of the page's ticks fall from the loudest level to rest; four frames each at most.
    harness.waitForFrames(400);
    // The page's own layers: cables, panels, faces. (The header's meters hold the stopped levels
    // too; their peak line keeps its own rhythm.)
    std::vector<std::unique_ptr<varn::test::RepaintCounter>> layers;
    for (auto* layer : canvas.getChildren())
        layers.push_back(std::make_unique<varn::test::RepaintCounter>(*layer));
    harness.waitForFrames(120);
    for (const auto& layer : layers)
        EXPECT_EQ(layer->count(), 0) << typeid(layer->component()).name()
                                     << " kept drawing levels that stand still";
    // And what the player reads on the panels in view is silence, not the last level.
    for (const auto& panel : canvas.moduleContainer.panels)
    {
        if (harness.boundsInWindow(*panel).intersects(harness.window().getLocalBounds()))
        {
            EXPECT_EQ(panel->getLevelText(), "SILENCE") << panel->getNodeId();
        }
    }
}

// A routing page at rest reads no node's level again while no pass of the graph runs (no audio
// comes); the host playing again, be it a single pass of the graph, brings the page back to life:
// the panels and cables are drawn again, and the player reads that pass's level on MASTER IN.
TEST(EditorIdle, TheRoutingPageAtRestFollowsTheLevelsAgainWhenTheAudioComesBack)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& canvas = showRoutingPageAlone(rig, harness);
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    varn::test::prepareAndSettle(*rig.processor, rate, block, static_cast<int>(rate) / block);
    // Sixty of the page's ticks bring it to rest; four frames each at most.
    harness.waitForFrames(400);

    // The rack's layers that show levels: the cables and the panels.
    std::vector<std::unique_ptr<varn::test::RepaintCounter>> layers;
    for (juce::Component* layer : { static_cast<juce::Component*>(&canvas.cableLayer), static_cast<juce::Component*>(&canvas.moduleContainer) })
        layers.push_back(std::make_unique<varn::test::RepaintCounter>(*layer));
    harness.waitForFrames(40);
    int drawn = 0;
    for (const auto& layer : layers)
        drawn += layer->count();
    ASSERT_EQ(drawn, 0) << "the page was not at rest";

    const Kordo::UI::Backside::ModuleBackPanel* input = nullptr;
    for (const auto& panel : canvas.moduleContainer.panels)
        if (panel->getNodeId() == "master_in")
            input = panel.get();
    ASSERT_NE(input, nullptr);
    ASSERT_NE(input->node, nullptr);

    // A loud tone, as a host that starts playing again gives it, until a block has run the graph
    // (a block that meets the engine's worker busy plays silence and runs nothing): one pass.
    juce::AudioBuffer<float> tone(2, block);
    juce::MidiBuffer midi;
    for (int played = 0; input->node->getPeakLevel(0) <= 0.0f; ++played)
    {
        ASSERT_LT(played, 1000) << "no block ran the graph";
        for (int i = 0; i < block; ++i)
            tone.setSample(0, i, 0.5f * std::sin(juce::MathConstants<float>::twoPi * 220.0f * static_cast<float>(i) / static_cast<float>(rate)));
        tone.copyFrom(1, 0, tone, 0, 0, block);
        rig.processor->processBlock(tone, midi);
        if (input->node->getPeakLevel(0) <= 0.0f)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    EXPECT_TRUE(WindowHarness::pumpUntil([&] { return input->getLevelText() != "SILENCE"; }))
        << "MASTER IN still reads " << input->getLevelText() << " after a block of the tone";
    for (const auto& layer : layers)
        EXPECT_GT(layer->count(), 0) << typeid(layer->component()).name() << " was not drawn again";
}

// The standalone app's audio settings, opened once and closed (as a player with no device does at
// the first start): while open the device selector's input meter polls the device on a timer of
// its own; once closed no timer of the editor runs and no display ticks for the settings. That
// includes the CLOSE button's own: a click quicker than a frame flashes the button, as a key
// press does, and the overlay it hid never paints it again.
TEST(EditorIdle, ClosedAudioSettingsLeaveNoTimerRunning)
{
    StandaloneEditor app;
    auto& rig = app.rig;
    auto& harness = app.harness;
    EXPECT_EQ(runningTimersOf(*rig.editor).joinIntoString(", "), juce::String()) << "before the settings open";

    harness.click(rig.child<Kordo::UI::HeaderComponent>().getSettingsButton());
    auto& settings = rig.child<VarnAmp::AudioSettingsModal>();
    ASSERT_TRUE(settings.isVisible());
    harness.waitForFrames(4);
    // What the check below looks for, seen while the settings are open.
    ASSERT_TRUE(runningTimersOf(*rig.editor).joinIntoString(" ").contains("InputLevelMeter"))
        << "the device selector shows no input meter: " << runningTimersOf(*rig.editor).joinIntoString(", ");

    harness.click(settings.closeButton);
    ASSERT_FALSE(settings.isVisible());
    harness.mouseExit();
    harness.waitForFrames(30);
    EXPECT_EQ(runningTimersOf(*rig.editor).joinIntoString(", "), juce::String()) << "after the settings closed";
    EXPECT_FALSE(buttonTimerRuns(settings.closeButton, harness)) << "CLOSE's timer runs after the settings closed";

    // Opened again, the settings show their selector as before.
    harness.click(rig.child<Kordo::UI::HeaderComponent>().getSettingsButton());
    ASSERT_NE(settings.deviceSelector, nullptr);
    EXPECT_TRUE(settings.deviceSelector->isVisible());
    EXPECT_EQ(settings.deviceSelector->getBounds().getY(), settings.subtitleLabel.getBottom() + 12);
}

// An accessibility client's press on an overlay's CLOSE button (or Return on the focused button)
// clicks it with a flash: the button shows itself pressed and keeps a timer of its own running
// until it has been painted so. The click hides the overlay, so the button is not painted again:
// it stood pressed behind the closed overlay, and was drawn so when the overlay opened again, with
// its timer waking the program ten times a second meanwhile. (Return leaves the button's state at
// rest as the keys leave it, but not its timer.) Both are checked: the state, and the timer.
TEST(EditorIdle, AnOverlayClosedByAPressLeavesItsCloseButtonAtRest)
{
    StandaloneEditor app;
    auto& rig = app.rig;
    auto& harness = app.harness;
    auto& header = rig.child<Kordo::UI::HeaderComponent>();
    struct Overlay
    {
        const char* name;
        std::function<void()> open;
        std::function<juce::Component&()> overlay; // the settings are made when first opened
        const char* closeText;
    };
    const Overlay overlays[] {
        { "settings", [&] { harness.click(header.getSettingsButton()); }, 
          [&]() -> juce::Component& { return rig.child<VarnAmp::AudioSettingsModal>(); }, "CLOSE" },
        { "about", [&] { harness.click(header.getLogo()); }, 
          [&]() -> juce::Component& { return rig.child<VarnAmp::AboutModal>(); }, "Close" },
        { "preset browser", [&] { rig.child<Kordo::UI::PresetBar>().onOpenBrowser(); },

          [&]() -> juce::Component& { return rig.child<Kordo::UI::PresetBrowserModal>(); }, "CLOSE" },
    };
    for (const auto& overlay : overlays)
    {
        SCOPED_TRACE(overlay.name);
        overlay.open();
        auto& shown = overlay.overlay();
        ASSERT_TRUE(WindowHarness::pumpUntil([&] { return shown.isShowing(); }));
        harness.waitForFrames(4);
        auto* close = dynamic_cast<juce::Button*>(varn::test::findChildWithText(shown, overlay.closeText));
        ASSERT_NE(close, nullptr);
        ASSERT_NE(close->getAccessibilityHandler(), nullptr);
        close->getAccessibilityHandler()->getActions().invoke(juce::AccessibilityActionType::press);
        ASSERT_TRUE(WindowHarness::pumpUntil([&] { return ! shown.isVisible(); }))
            << "pressing CLOSE did not close the overlay";
        harness.waitForFrames(12); // a tick of the button's timer at least: where the flash ended, its last
        EXPECT_EQ(close->getState(), juce::Button::buttonNormal) << "CLOSE stands pressed behind the closed overlay";
        EXPECT_FALSE(buttonTimerRuns(*close, harness)) << "CLOSE's timer wakes the program behind the closed overlay";
    }
}
