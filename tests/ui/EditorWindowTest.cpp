// The editor window as a player meets it: a real window over a real processor, its pixels read
// back from the X server, its tabs clicked and its status line fed by the real pointer.
#include "EditorTestRig.h"

#include "ui/shell/ParameterHelpTexts.h"

#include <algorithm>
#include <gtest/gtest.h>

using varn::test::EditorTestRig;
using varn::test::over;
using varn::test::PixelProbe;
using varn::test::WindowHarness;

namespace
{
const juce::Colour background(0xff121215);
const juce::Colour accent(0xffffb040);
const juce::String defaultStatus = "Varn Amp | Hover over a parameter for details.";

// Compares the rows from firstRow to lastRow (exclusive); says where they differ.
testing::AssertionResult sameRows(const juce::Image& a, const juce::Image& b, int firstRow, int lastRow)
{
    if (a.getBounds() != b.getBounds())
        return testing::AssertionFailure() << "the two captures differ in size";
    juce::Rectangle<int> differing;
    juce::String firstDifference;
    for (int y = firstRow; y < std::min(lastRow, a.getHeight()); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
            {
                if (differing.isEmpty())
                    firstDifference << " (" << x << ", " << y << "): " << a.getPixelAt(x, y).toDisplayString(false)
                                    << " then " << b.getPixelAt(x, y).toDisplayString(false);
                differing = differing.isEmpty() ? juce::Rectangle<int>(x, y, 1, 1)
                                                : differing.getUnion(juce::Rectangle<int>(x, y, 1, 1));
            }
    if (differing.isEmpty())
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "they differ within " << differing.toString() << firstDifference;
}

} // namespace

TEST(EditorWindow, OpensAtItsSizeWithEveryPartWhereThePlayerExpectsIt)
{
    EditorTestRig rig;
    auto& editor = *rig.editor;
    WindowHarness harness(editor);
    harness.snapshot();

    EXPECT_EQ(editor.getWidth(), 1100);
    EXPECT_EQ(editor.getHeight(), 880);
    auto* limits = editor.getConstrainer();
    ASSERT_NE(limits, nullptr);
    EXPECT_EQ(juce::Rectangle<int>(limits->getMinimumWidth(), limits->getMinimumHeight(), limits->getMaximumWidth(),
                                   limits->getMaximumHeight()),
              juce::Rectangle<int>(1000, 750, 2000, 1400));

    EXPECT_EQ(rig.child<Kordo::UI::HeaderComponent>().getBounds(), juce::Rectangle<int>(0, 0, 1100, 85));
    EXPECT_EQ(rig.child<Kordo::UI::PresetBar>().getBounds(), juce::Rectangle<int>(325, 87, 450, 31));
    EXPECT_EQ(rig.navigation().getBounds(), juce::Rectangle<int>(20, 125, 1060, 38));
    EXPECT_EQ(rig.statusLine().getBounds(), juce::Rectangle<int>(15, 850, 1070, 30));
    // A page taller than the area scrolls, its bar in the 15 px margin beside it.
    const auto expectPageArea = [&rig](juce::Rectangle<int> area) {
        for (auto* page : rig.tabPages())
        {
            auto* viewport = dynamic_cast<juce::Viewport*>(page);
            const bool scrolls = viewport != nullptr && viewport->getViewedComponent()->getHeight() > area.getHeight();
            const int bar = scrolls ? viewport->getScrollBarThickness() : 0;
            EXPECT_LT(bar, 15);
            EXPECT_EQ(page->getBounds(), area.withWidth(area.getWidth() + bar)) << typeid(*page).name();
        }
    };
    expectPageArea({ 15, 183, 1070, 652 });
    // Scrolled pages take the content width and the height they ask for.
    EXPECT_EQ(rig.child<Kordo::UI::RigView>().getBounds(), juce::Rectangle<int>(0, 0, 1070, 1167));
    EXPECT_EQ(rig.child<Kordo::UI::ProfilerView>().getBounds(), juce::Rectangle<int>(0, 0, 1070, 737));
    EXPECT_EQ(rig.child<Kordo::UI::SynthPanel>().getBounds(), juce::Rectangle<int>(0, 0, 1070, 1100));
    EXPECT_EQ(rig.child<Kordo::UI::PostFxView>().getBounds(), juce::Rectangle<int>(0, 0, 1070, 1019));
    // The cabinet page fills the page area where it fits and otherwise scrolls down to its last row.
    EXPECT_EQ(rig.child<Kordo::UI::CabinetView>().getBounds(), juce::Rectangle<int>(0, 0, 1070, 684));
    EXPECT_EQ(rig.child<Kordo::UI::PresetBrowserModal>().getBounds(), editor.getLocalBounds());
    EXPECT_FALSE(rig.child<Kordo::UI::PresetBrowserModal>().isVisible());
    EXPECT_EQ(rig.statusLine().getText(), defaultStatus);

    // Background under the header's shadow line, the accent line and the status strip, away from
    // the preset bar, the status text and the resize corner.
    const auto shadow = over(juce::Colours::black.withAlpha(0.6f), background);
    const auto glow = over(accent.withAlpha(0.12f), background);
    const auto strip = over(juce::Colours::black.withAlpha(0.5f), background);
    harness.expectPixels({ { "row 85 left", { 5, 85 }, shadow, 4 },
                           { "row 85 right", { 1090, 85 }, shadow, 4 },
                           { "row 86 left", { 5, 86 }, glow, 4 },
                           { "row 86 right", { 1090, 86 }, glow, 4 },
                           { "status strip left", { 5, 865 }, strip, 4 },
                           { "status strip right", { 1070, 865 }, strip, 4 } });

    // The grain comes from a fixed seed, so a full repaint gives the same background. The header's
    // meters and the chat page's blinking caret move on their own, so only the rows between the
    // header and the pages (preset bar, tab bar) and the status strip are compared.
    const auto first = harness.capture();
    editor.repaint();
    harness.waitUntilPainted();
    const auto second = harness.capture();
    EXPECT_TRUE(sameRows(first, second, 85, 183)) << "two paints of the rows above the pages differ";
    EXPECT_TRUE(sameRows(first, second, 835, 880)) << "two paints of the status strip differ";

    editor.setSize(1000, 750);
    harness.window().setSize(1000, 750);
    harness.waitUntilPainted();
    harness.snapshot("smallest");
    expectPageArea({ 15, 183, 970, 522 });
    for (int tab = 0; tab < 8; ++tab)
        EXPECT_EQ(rig.tabButton(tab).getBounds(), juce::Rectangle<int>(tab * 120 + 2, 2, 116, 34)) << tab;
    EXPECT_EQ(rig.child<Kordo::UI::PresetBar>().getBounds(), juce::Rectangle<int>(275, 87, 450, 31));
}

TEST(EditorWindow, EachTabShowsExactlyItsPageAndLightsItsButton)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    const auto pages = rig.tabPages();
    const auto lit = over(accent.withAlpha(0.9f), background);
    const juce::Colour unlit(0xff2e2e36);

    // Every tab in an order that leaves and revisits, ending on the chat page.
    for (const int tab : { 3, 1, 2, 4, 5, 6, 7, 0 })
    {
        SCOPED_TRACE("tab " + std::to_string(tab));
        harness.click(rig.tabButton(tab));
        harness.waitUntilPainted();
        for (int t = 0; t < 8; ++t)
        {
            EXPECT_EQ(pages[static_cast<size_t>(t)]->isVisible(), t == tab) << "page of tab " << t;
            EXPECT_EQ(rig.tabButton(t).getToggleState(), t == tab) << "button of tab " << t;
            // Left of the caption, inside the rounded outline.
            harness.expectPixel(rig.tabButton(t), PixelProbe { "tab body", { 8, 17 }, t == tab ? lit : unlit, 10 });
        }
        if (tab == 3)
            harness.snapshot("rig");
    }
    harness.snapshot("chat");
}

TEST(EditorWindow, ChoosingATabHandsTheKeysToItsPageEvenWhenItIsActive)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& message = rig.child<Kordo::UI::ExpertView>().chatInput.messageEditor;
    auto& routing = rig.child<Kordo::UI::Backside::BacksideCanvas>();

    harness.click(rig.tabButton(7));
    EXPECT_TRUE(routing.hasKeyboardFocus(false));

    harness.click(rig.tabButton(0));
    EXPECT_TRUE(message.hasKeyboardFocus(false));

    // Choosing the active tab runs the tab change again: the cursor returns to the message box.
    rig.editor->grabKeyboardFocus();
    ASSERT_FALSE(message.hasKeyboardFocus(false));
    int changes = 0;
    auto& navigation = rig.navigation();
    navigation.onTabChanged = [&changes, forward = navigation.onTabChanged](Kordo::UI::NavigationComponent::Tab t) {
        ++changes;
        forward(t);
    };
    harness.click(rig.tabButton(0));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(message.hasKeyboardFocus(false));
    EXPECT_TRUE(rig.tabButton(0).getToggleState());
}

TEST(EditorWindow, StatusLineShowsTheTooltipUnderThePointerOnEverySecondTick)
{
    EditorTestRig rig;
    auto& editor = *rig.editor;
    editor.holdTicks(); // the test runs the ticks itself, counted from the opening
    WindowHarness harness(editor);
    auto& status = rig.statusLine();
    const auto& inputKnob = rig.child<Kordo::UI::HeaderComponent>().getInputKnob();

    harness.movePointer(inputKnob.getScreenBounds().getCentre());
    ASSERT_EQ(juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &inputKnob)
        << "the X pointer did not reach the INPUT knob";
    editor.timerCallback();
    EXPECT_EQ(status.getText(), defaultStatus) << "the first tick only feeds the meters";
    editor.timerCallback();
    EXPECT_EQ(status.getText(), getParameterTooltip("masterInputGain"));
    harness.waitUntilPainted();
    harness.snapshot("input");

    // A component without a tooltip (a page's frame) brings the default back, and so does the
    // pointer leaving the window.
    harness.movePointer(rig.child<Kordo::UI::ExpertView>().getScreenBounds().getCentre().translated(0, -100));
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ(status.getText(), defaultStatus);

    harness.movePointer(inputKnob.getScreenBounds().getCentre());
    editor.timerCallback();
    editor.timerCallback();
    ASSERT_EQ(status.getText(), getParameterTooltip("masterInputGain"));
    harness.movePointer(editor.getScreenBounds().getBottomRight() + juce::Point<int>(60, 60));
    editor.timerCallback();
    editor.timerCallback();
    EXPECT_EQ(status.getText(), defaultStatus);
}

TEST(EditorWindow, MetersReactWhenSoundStartsAfterAnIdleSpellAndRestWhileTheWindowIsClosed)
{
    // The meters tick on the window's vertical blank, not on a timer of their own: after a quiet
    // spell they still pick up the first sound within a few frames, and with the window closed
    // nothing ticks.
    EditorTestRig rig;
    auto& meter = rig.child<Kordo::UI::HeaderComponent>().getMeter(0);
    auto& meters = rig.processor->engine.meters;
    {
        WindowHarness harness(*rig.editor);
        harness.waitForFrames(8); // two ticks of the meters at least
        EXPECT_LT(meter.level, 0.01f) << "silence reads as silence";

        meters.inputLevel.store(0.5f);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return meter.level > 0.45f; }))
            << "the input meter did not follow the sound";
        meters.inputLevel.store(0.0f);
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return meter.level < 0.45f; }));
    }

    const float closedLevel = meter.level;
    meters.inputLevel.store(0.9f);
    WindowHarness::pump(200);
    EXPECT_EQ(meter.level, closedLevel) << "a closed editor still ticked";
    meters.inputLevel.store(0.0f);
}

TEST(EditorWindow, PresetNameOpensTheBrowserInFrontAndCloseHidesIt)
{
    EditorTestRig rig;
    WindowHarness harness(*rig.editor);
    auto& browser = rig.child<Kordo::UI::PresetBrowserModal>();
    auto& nameButton = *rig.child<Kordo::UI::PresetBar>().getChildComponent(0);

    harness.click(nameButton);
    EXPECT_TRUE(browser.isVisible());
    // In front of every child; only the host's resize corner stays on top of everything.
    const auto& children = rig.editor->getChildren();
    for (auto* c : children)
        if (c != &browser && ! c->isAlwaysOnTop())
        {
            EXPECT_GT(children.indexOf(&browser), children.indexOf(c)) << typeid(*c).name() << " is above the browser";
        }
    const auto countShown = [&browser] {
        return varn::test::findChild<juce::Label>(browser, [](juce::Label& label) { return label.getText().endsWith(" Presets"); });
    };
    ASSERT_NE(countShown(), nullptr);
    const int countAtFirstOpening = countShown()->getText().getIntValue();
    harness.waitUntilPainted();
    harness.snapshot("open");

    // A click on the backdrop closes it, and so does CLOSE.
    harness.click(browser, { 10, 10 });
    EXPECT_FALSE(browser.isVisible());

    // Each opening reads the library again.
    const auto added = Kordo::AI::PresetManager::getPresetsFolder().getChildFile("User").getChildFile("Opened Twice.json");
    ASSERT_TRUE(added.replaceWithText("{}"));
    harness.click(nameButton);
    ASSERT_TRUE(browser.isVisible());
    EXPECT_EQ(countShown()->getText().getIntValue(), countAtFirstOpening + 1);
    added.deleteFile();
    harness.click(*varn::test::findChildWithText(browser, "CLOSE"));
    EXPECT_FALSE(browser.isVisible());

    // Opened, it has the keys, so Escape closes it too.
    harness.click(nameButton);
    ASSERT_TRUE(browser.isVisible());
    harness.pressKey(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(browser.isVisible());
}

TEST(EditorWindow, TunerSwitchedOnBeforeOpeningShowsTheTunerInsteadOfTheLogo)
{
    EditorTestRig rig;
    varn::test::setParameterValue(*rig.processor, "tunerEnabled", 1.0f);
    rig.open();
    WindowHarness harness(*rig.editor);
    auto& header = rig.child<Kordo::UI::HeaderComponent>();
    EXPECT_TRUE(header.getTunerButton().getToggleState());
    EXPECT_TRUE(header.getTunerDisplay().isVisible());
    EXPECT_FALSE(header.getLogo().isVisible());
    harness.snapshot();
}

TEST(EditorWindow, OpensSwitchesEveryTabAndClosesTwiceOverAPlayingProcessor)
{
    auto processor = varn::test::makeProcessor();
    processor->prepareToPlay(48000.0, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;

    for (int round = 0; round < 2; ++round)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor(processor->createEditor());
        {
            WindowHarness harness(*editor);
            auto* navigation = varn::test::findChild<Kordo::UI::NavigationComponent>(*editor);
            ASSERT_NE(navigation, nullptr);
            for (int tab = 0; tab < 8; ++tab)
            {
                buffer.clear();
                processor->processBlock(buffer, midi);
                harness.click(*navigation->getChildComponent(tab));
            }
            WindowHarness::pump(100); // a few timer ticks over the running meters
        }
        editor.reset();
        processor->processBlock(buffer, midi);
    }
}
