// The labelled control the module pages are built from, on the real processor's parameters:
// which widget each kind of parameter gets, how it is bound and laid out, and the destination
// button with its menu in a real window.
#include "support/ProcessorTestSupport.h"
#include "tests/ui/PopupMenuTestKit.h"

#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/ParameterControl.h"
#include "ui/shell/ParameterHelpTexts.h"

#include <gtest/gtest.h>

using Kordo::UI::ParameterComboBox;
using Kordo::UI::ParameterControl;
using namespace varn::test;

namespace
{
// Member order matters here: state is a reference into *processor, so processor must be declared
// first. Members are built top down and destroyed bottom up, and a control made in a test body is
// gone before the processor whose parameters it is attached to.
struct ParameterControlTest : ::testing::Test
{
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    juce::AudioProcessorValueTreeState& state = processor->apvts;
};

// Adds the look and feel for tests that open a real window. The tests set it on their root
// component and clear it again before they end, so no component still refers to it when the
// fixture is torn down.
struct ParameterControlWindowTest : ParameterControlTest
{
    KelvarisLookAndFeel laf;
};

enum class Kind
{
    slider,
    toggle,
    combo,
    destination,
    // Expected for an id that names no parameter: no widget is added and no attachment made, but
    // the caption still shows.
    captionOnly
};

/** The kind a page reads off a control: which widget is its child and which attachment is set. */
Kind kindOf(ParameterControl& control)
{
    // The four widgets are members of the control and exist whatever the kind, so their existence
    // tells nothing. The one in use is recognised by having the control as its direct parent.
    const bool slider = control.slider.getParentComponent() == &control;
    const bool toggle = control.toggleButton.getParentComponent() == &control;
    const bool combo = control.comboBox.getParentComponent() == &control;
    const bool destination = control.destinationButton.getParentComponent() == &control;
    // The bools add up to the number of widgets shown: 1 for a real parameter, 0 for a bare
    // caption. These checks are EXPECT because a function that returns a value cannot use the
    // ASSERT macros.
    EXPECT_LE(int(slider) + int(toggle) + int(combo) + int(destination), 1) << "more than one widget shown";
    EXPECT_EQ(control.sliderAttachment != nullptr, slider);
    EXPECT_EQ(control.buttonAttachment != nullptr, toggle);
    // A destination is bound through the combo box's attachment although the button is what shows.
    // The combo box stays out of the control's children and still carries the parameter's choice.
    EXPECT_EQ(control.comboAttachment != nullptr, combo || destination);
    return slider ? Kind::slider : toggle ? Kind::toggle : combo ? Kind::combo : destination ? Kind::destination : Kind::captionOnly;
}
} // namespace

// Builds one control per kind, including an id with no parameter behind it, and has kindOf check
// that widget and attachments agree before the kind itself is compared.
TEST_F(ParameterControlTest, EachKindOfParameterGetsItsWidgetBindingAndHelpText)
{
    struct Case
    {
        const char* id;
        Kind kind;
        // False for a switch, which shows the caption as its own button text instead.
        bool labelShown;
    };
    for (const auto& c : { Case { "modSlot3Dest", Kind::destination, true }, Case { "modSlot3Source", Kind::combo, true },
                           Case { "modSlot3Depth", Kind::slider, true }, Case { "gateEnabled", Kind::toggle, false },
                           Case { "notAParameter", Kind::captionOnly, true } })
    {
        SCOPED_TRACE(c.id);
        ParameterControl control(state, c.id, "Caption");
        EXPECT_EQ(kindOf(control), c.kind);
        EXPECT_EQ(control.label.isVisible(), c.labelShown);
        EXPECT_EQ(control.label.getText(), "Caption");
        EXPECT_TRUE(control.label.getTooltip().isEmpty());
        EXPECT_EQ(control.parameterId, c.id);

        const auto help = getParameterTooltip(c.id);
        // Compares two bools, so it fails both when a real parameter has no help text and when the
        // unknown id has one.
        EXPECT_EQ(help.isEmpty(), c.kind == Kind::captionOnly);
        // The casts give the list one element type. Help text is expected on the widgets that are
        // not shown as well, and for the unknown id they must all be empty.
        for (juce::SettableTooltipClient* widget : { static_cast<juce::SettableTooltipClient*>(&control.slider),
                                                     static_cast<juce::SettableTooltipClient*>(&control.toggleButton),
                                                     static_cast<juce::SettableTooltipClient*>(&control.comboBox),
                                                     static_cast<juce::SettableTooltipClient*>(&control.destinationButton) })
            EXPECT_EQ(widget->getTooltip(), help);
    }
}

TEST_F(ParameterControlTest, WidgetsAreSetUpForTheirKind)
{
    ParameterControl depth(state, "modSlot3Depth", "Depth");
    EXPECT_EQ(depth.slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ(depth.slider.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ(depth.slider.valueTreeState, &state) << "the knob's routing menu is not armed";
    EXPECT_EQ(depth.slider.parameterId, "modSlot3Depth");
    EXPECT_DOUBLE_EQ(depth.slider.getMinimum(), -1.0);
    EXPECT_DOUBLE_EQ(depth.slider.getMaximum(), 1.0);

    ParameterControl source(state, "modSlot3Source", "Source");
    // Stops the test on a wrong count, since the loop below reads items by index.
    ASSERT_EQ(source.comboBox.getNumItems(), 5);
    const char* sources[] { "None", "LFO 1", "LFO 2", "Envelope Follower", "ADSR Env" };
    for (int i = 0; i < 5; ++i)
    {
        // Item ids start at 1 because a juce::ComboBox uses 0 for "nothing selected": index 0,
        // "None", has id 1.
        EXPECT_EQ(source.comboBox.getItemId(i), i + 1);
        EXPECT_EQ(source.comboBox.getItemText(i), sources[i]);
    }
    EXPECT_EQ(source.comboBox.getName(), juce::String());

    ParameterControl gate(state, "gateEnabled", "Noise Gate");
    EXPECT_EQ(gate.toggleButton.getButtonText(), "Noise Gate");
    EXPECT_TRUE(gate.toggleButton.getClickingTogglesState());
    // The gate's label is hidden, yet its font and justification are set all the same.
    EXPECT_FLOAT_EQ(gate.label.getFont().getHeight(), 10.5f);
    EXPECT_TRUE(gate.label.getFont().isBold());
    EXPECT_EQ(gate.label.getJustificationType(), juce::Justification::centredTop);
}

TEST_F(ParameterControlTest, DestinationButtonShowsTheStoredDestinationWhoeverSetsIt)
{
    ParameterControl control(state, "modSlot3Dest", "Destination");
    EXPECT_EQ(control.destinationButton.getButtonText(), "None");
    // The full destination list sits in the combo box even though it is not shown. Adding or
    // removing a destination changes this count.
    EXPECT_EQ(control.comboBox.getNumItems(), 177);

    setParameterValue(*processor, "modSlot3Dest", 104.0f); // host automation, a preset, another page
    EXPECT_EQ(control.destinationButton.getButtonText(), "Delay 1 Mix");
    // The item id is the stored value plus one: 104 is stored, so item 105 is selected, and the
    // button shows that item's text.
    EXPECT_EQ(control.comboBox.getSelectedId(), 105);

    // A control built while a destination is already stored shows it from the start.
    ParameterControl second(state, "modSlot3Dest", {});
    EXPECT_EQ(second.destinationButton.getButtonText(), "Delay 1 Mix");
}

TEST_F(ParameterControlTest, LayoutGivesTheCaptionItsStripAndCentresTheWidget)
{
    using R = juce::Rectangle<int>;
    struct Case
    {
        const char* what;
        const char* id;
        const char* caption;
        int height;
        R labelBounds; // only checked when the label shows
        R widgetBounds;
    };
    // Worked from a width of 100: a caption takes the top 15 pixels and a knob is inset by 2 on
    // each side, so at height 40 it gets y 17 and height 40 - 15 - 4 = 21. At height 10 the
    // caption takes everything and the knob's height stops at 0 rather than going negative. A
    // switch is 24 high and centred, (40 - 24) / 2 = 8, but fills the control at height 25. A
    // choice is 32 high in the 45 left under its caption: 15 + 6 = 21.
    const Case cases[] {
        { "knob with caption", "preampGain", "Gain", 40, { 0, 0, 100, 15 }, { 2, 17, 96, 21 } },
        { "knob without caption", "preampGain", "", 40, {}, { 2, 2, 96, 36 } },
        { "knob with only room for the caption", "preampGain", "Gain", 10, { 0, 0, 100, 10 }, { 2, 12, 96, 0 } },
        { "switch", "gateEnabled", "Gate", 40, {}, { 2, 8, 96, 24 } },
        { "short switch", "gateEnabled", "Gate", 25, {}, { 0, 0, 100, 25 } },
        { "choice", "modSlot3Source", "Source", 60, { 0, 0, 100, 15 }, { 2, 21, 96, 32 } },
        { "destination", "modSlot3Dest", "Target", 60, { 0, 0, 100, 15 }, { 2, 21, 96, 32 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ParameterControl control(state, c.id, c.caption);
        control.setSize(100, c.height);
        // The combo box is the fallback because its attachment cannot tell a choice from a
        // destination: both have one. The destination is told apart by its visible button.
        juce::Component* widget = &control.comboBox;
        if (control.sliderAttachment != nullptr)
            widget = &control.slider;
        else if (control.buttonAttachment != nullptr)
            widget = &control.toggleButton;
        else if (control.destinationButton.isVisible())
            widget = &control.destinationButton;
        EXPECT_EQ(widget->getBounds(), c.widgetBounds);
        if (control.label.isVisible())
        {
            EXPECT_EQ(control.label.getBounds(), c.labelBounds);
        }
    }
}

TEST_F(ParameterControlTest, AFaderGetsTheInsetAreaAndTheCaptionStaysCentred)
{
    ParameterControl control(state, "postEq1kHz", "1k");
    control.slider.setSliderStyle(juce::Slider::LinearVertical);
    control.label.setJustificationType(juce::Justification::left);
    // The size comes last because setting it runs the layout, which must see the new slider style
    // and put the caption's justification back from left to centred. The fader gets 30 - 4 = 26 by
    // 140 - 15 - 4 = 121.
    control.setSize(30, 140);
    EXPECT_EQ(control.slider.getBounds(), juce::Rectangle<int>(2, 17, 26, 121));
    EXPECT_EQ(control.label.getJustificationType(), juce::Justification::centredTop);
}

TEST_F(ParameterControlWindowTest, APanelOfControlsReadsCleanlyAndTheSwitchTogglesItsParameter)
{
    juce::Component panel;
    panel.setLookAndFeel(&laf);
    // The panel does not own its children. The controls are held by pointer so their addresses
    // stay put as the vector grows, and, declared after the panel, they are destroyed before it.
    std::vector<std::unique_ptr<ParameterControl>> controls;
    struct Spec
    {
        const char* id;
        const char* caption;
        int width;
    };
    int x = 4;
    for (const auto& s : { Spec { "preampGain", "GAIN", 64 }, Spec { "tsBass", "BASS", 64 }, Spec { "gateEnabled", "Noise Gate", 100 },
                           Spec { "modSlot3Source", "SOURCE", 140 }, Spec { "modSlot3Dest", "DESTINATION", 150 },
                           Spec { "modSlot3Depth", "DEPTH", 64 } })
    {
        auto& control = *controls.emplace_back(std::make_unique<ParameterControl>(state, s.id, s.caption));
        control.setBounds(x, 4, s.width, 72);
        panel.addAndMakeVisible(control);
        // Leaves a gap of 6, so the controls start at 4, 74, 144, 250, 396 and 552, and x ends at
        // 622, the panel's width.
        x += s.width + 6;
    }
    setParameterValue(*processor, "modSlot3Dest", 171.0f);
    panel.setSize(x, 80);
    WindowHarness harness(panel);
    harness.snapshot("before");

    for (size_t i = 0; i < controls.size(); ++i)
    {
        expectInside(*controls[i], panel);
        if (i > 0)
            expectNoOverlap(*controls[i - 1], *controls[i]);
        for (auto* child : controls[i]->getChildren())
            expectInside(*child, *controls[i]);
    }
    // These indices follow the order of the Spec list above.
    auto& gate = *controls[2];
    auto& destination = *controls[4];
    EXPECT_EQ(destination.destinationButton.getButtonText(), "Post-EQ 1kHz");
    // The destination's text fits its button rather than being cut to "Post-EQ 1...".
    const juce::Font buttonFont(juce::jmin(15.0f, destination.destinationButton.getHeight() * 0.6f));
    // The control is 150 wide, so its button is 146 and the text must measure less than 138.
    EXPECT_LT(buttonFont.getStringWidth("Post-EQ 1kHz"), destination.destinationButton.getWidth() - 8);

    // The gate's starting state is read, not assumed, so the checks hold whichever way the click
    // switches it.
    const bool before = getParameterValue(*processor, "gateEnabled") > 0.5f;
    harness.click(gate.toggleButton);
    EXPECT_NE(getParameterValue(*processor, "gateEnabled") > 0.5f, before);
    // The pointer leaves the switch and the window repaints before the capture, so no hover
    // highlight tints the pixel compared below.
    harness.mouseExit();
    harness.waitUntilPainted();
    harness.snapshot("gate_toggled");
    const bool now = getParameterValue(*processor, "gateEnabled") > 0.5f;
    const juce::Colour background(KelvarisLookAndFeel::windowBackground);
    // The switch body is translucent, so the expected pixel is its colour blended over the window
    // background, not the plain colour.
    const auto body = now ? over(juce::Colour(KelvarisLookAndFeel::accent).withAlpha(0.9f), background)
                          : over(juce::Colour(KelvarisLookAndFeel::buttonBody).withAlpha(0.8f), background);
    harness.expectPixel(gate.toggleButton, { now ? "lit switch body" : "dark switch body", { 6, gate.toggleButton.getHeight() / 2 }, body, 4 });
    panel.setLookAndFeel(nullptr);
}

TEST_F(ParameterControlWindowTest, DestinationButtonChoosesThroughItsMenuAndADismissChangesNothing)
{
    ParameterControl control(state, "modSlot3Dest", "DESTINATION");
    control.setLookAndFeel(&laf);
    control.setSize(160, 60);
    WindowHarness harness(control);
    focusWindow(harness.window());
    auto& button = control.destinationButton;

    struct Step
    {
        const char* what;
        int chosenItem; // 0: the user presses Escape
        float stored;
        const char* shown;
    };
    // The steps share one stored value, so their order counts: the dismissal and the repeated
    // choice must both leave the 171 of the first step in place, and "None" then clears it. The
    // item chosen is the stored value plus one.
    for (const auto& step : { Step { "Post-EQ 1kHz", 172, 171.0f, "Post-EQ 1kHz" }, Step { "dismissed", 0, 171.0f, "Post-EQ 1kHz" },
                              Step { "the ticked entry again", 172, 171.0f, "Post-EQ 1kHz" }, Step { "None", 1, 0.0f, "None" } })
    {
        SCOPED_TRACE(step.what);
        harness.click(button);
        auto* menu = openMenuWindow();
        ASSERT_NE(menu, nullptr) << "the button opened no menu";
        if (step.chosenItem == 0)
        {
            // Up from nothing lands on the last category; right opens it, showing the tick.
            pressInMenu(*menu, juce::KeyPress(juce::KeyPress::upKey));
            pressInMenu(*menu, juce::KeyPress(juce::KeyPress::rightKey));
            harness.snapshotOf(*menu, "menu");
            // An open submenu is a window of its own and takes over as the modal component. Had
            // the key opened nothing, this would still be the first menu.
            auto* submenu = juce::Component::getCurrentlyModalComponent();
            ASSERT_NE(submenu, menu) << "the category did not open";
            harness.snapshotOf(*submenu, "submenu");
            pressInMenu(*submenu, juce::KeyPress(juce::KeyPress::escapeKey));
            // Escape in the submenu must close the parent menu too, or the next step's click would
            // meet a menu still open.
            ASSERT_TRUE(waitUntilMenusClosed());
        }
        else
        {
            closeMenuWith(*menu, step.chosenItem);
        }
        EXPECT_FLOAT_EQ(getParameterValue(*processor, "modSlot3Dest"), step.stored);
        EXPECT_EQ(button.getButtonText(), step.shown);
    }
    harness.mouseExit();
    harness.waitUntilPainted();
    harness.snapshot();
    control.setLookAndFeel(nullptr);
}

TEST_F(ParameterControlWindowTest, ControlDestroyedWhileItsDestinationMenuIsOpenIgnoresTheLateChoice)
{
    juce::Component holder;
    holder.setSize(160, 60);
    auto control = std::make_unique<ParameterControl>(state, "modSlot5Dest", "DESTINATION");
    control->setBounds(holder.getLocalBounds());
    holder.addAndMakeVisible(*control);
    WindowHarness harness(holder);
    focusWindow(harness.window());
    // Set up after the control is built, so anything logged comes from the menu or from the
    // control's destruction.
    auto log = ParameterChangeLog(state, { "modSlot5Dest" });

    harness.click(control->destinationButton);
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    // Destroying the control might take the menu with it, so the menu is watched through a pointer
    // that turns null if it is deleted.
    juce::Component::SafePointer<juce::Component> menuAlive(menu);
    // Deletes the control, which also leaves its parent, while the menu it opened is still waiting
    // for an answer.
    control.reset();
    ASSERT_NE(menuAlive, nullptr);
    // Item 172 would store 171 if the control were alive. The answer now arrives with no control
    // left to receive it.
    closeMenuWith(*menuAlive, 172);
    EXPECT_TRUE(waitUntilMenusClosed());
    // The log would also show a value written and then put back, which the final value alone would
    // hide.
    EXPECT_TRUE(log.changes.isEmpty()) << log.changes.joinIntoString(", ");
    EXPECT_FLOAT_EQ(getParameterValue(*processor, "modSlot5Dest"), 0.0f);
}
