// The cabinet page in the real editor window: its layout, what it dims for which cabinet, and the
// custom impulse-response file going from the page into the processor's state.
#include "EditorTestRig.h"

#include "tests/dsp/CabinetTestKit.h"

#include "ui/pages/CabinetGallery.h"

#include <gtest/gtest.h>

#include <memory>

using namespace varn::test;
using Kordo::UI::CabinetView;

namespace
{
constexpr int pastOneRefresh = 200; // ms: more than two of the editor's 15 Hz refreshes

/** One editor in one window for the whole suite, showing the cabinet tab. */
class CabinetPage : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        rig = new EditorTestRig();
        harness = new WindowHarness(*rig->editor);
        harness->click(rig->tabButton(5));
        folder = new cab_kit::TempFolder();
    }

    static void TearDownTestSuite()
    {
        delete folder;
        delete harness;
        delete rig;
    }

    static CabinetView& page() { return rig->child<CabinetView>(); }
    static KordoAudioProcessor& processor() { return *rig->processor; }

    static Kordo::UI::ParameterControl& control(const juce::String& id)
    {
        if (auto* found = page().findControl(id))
            return *found;
        throw std::runtime_error(("no control for " + id).toStdString());
    }

    static void show(float cabType, float dual)
    {
        setParameterValue(processor(), "cabType", cabType);
        setParameterValue(processor(), "dualMicEnabled", dual);
        WindowHarness::pump(pastOneRefresh);
        // A slow (sanitized, loaded) run may need more than one refresh to dim the page, and the
        // dual switch follows its parameter on a message of its own.
        WindowHarness::pumpUntil([cabType, dual]
        {
            const auto& panel = *page().dualMicPanel;
            return page().loadIrButton.isEnabled() == (cabType != 0.0f)
                   && panel.dualMicToggle.getToggleState() == (dual > 0.5f)
                   && panel.dualActive == (cabType != 0.0f && dual > 0.5f);
        });
    }

    /** A short impulse response as a real WAV file in the suite's folder. */
    static juce::File writeImpulse(const juce::String& name)
    {
        return cab_kit::writeWav(folder->file(name), { { 1.0f, 0.5f, 0.25f, 0.0f } });
    }

    static inline EditorTestRig* rig = nullptr;
    static inline WindowHarness* harness = nullptr;
    static inline cab_kit::TempFolder* folder = nullptr;
};

void expectDimmed(const juce::Component& component, bool dimmed, const juce::String& what)
{
    EXPECT_EQ(component.isEnabled(), ! dimmed) << what;
    EXPECT_FLOAT_EQ(component.getAlpha(), dimmed ? 0.4f : 1.0f) << what;
}
} // namespace

TEST_F(CabinetPage, SectionsStackDownTheColumnAndThePictureTakesTheRoomRightOfIt)
{
    auto& cabinet = page();
    cabinet.setSize(1100, 700);
    ASSERT_EQ(cabinet.sectionBounds.size(), 3u);
    auto& panel = *cabinet.dualMicPanel;
    EXPECT_EQ(panel.getBounds(), juce::Rectangle<int>(15, 389, 440, 280));
    EXPECT_EQ(cabinet.sectionBounds[0], juce::Rectangle<int>(15, 15, 440, 134));
    EXPECT_EQ(cabinet.sectionBounds[1], juce::Rectangle<int>(15, 157, 440, 108));
    EXPECT_EQ(cabinet.sectionBounds[2], juce::Rectangle<int>(15, 273, 440, 108));
    EXPECT_EQ(control("cabType").getBounds(), juce::Rectangle<int>(30, 50, 420, 52));
    EXPECT_EQ(cabinet.loadIrButton.getBounds(), juce::Rectangle<int>(30, 110, 150, 24));
    EXPECT_EQ(cabinet.irNameLabel.getBounds(), juce::Rectangle<int>(190, 110, 260, 24));
    EXPECT_EQ(control("cabDistance").getBounds(), juce::Rectangle<int>(115, 192, 75, 64));
    EXPECT_EQ(control("binauralEnabled").getBounds(), juce::Rectangle<int>(370, 308, 75, 64));
    EXPECT_TRUE(cabinet.gallery->isVisible());
    EXPECT_EQ(cabinet.gallery->getBounds(), juce::Rectangle<int>(582, 150, 400, 400));

    // The panel's columns, from its own corner: A at the left, the blend in the middle, B right.
    EXPECT_EQ(panel.slotWidth, 165);
    EXPECT_EQ(panel.dualMicToggle.getBounds(), juce::Rectangle<int>(340, 4, 90, 22));
    EXPECT_EQ(panel.blendLabel.getBounds(), juce::Rectangle<int>(165, 5, 110, 22));
    EXPECT_EQ(panel.findControl("micAType")->getBounds(), juce::Rectangle<int>(8, 38, 145, 52));
    EXPECT_EQ(panel.findControl("micBDist")->getBounds(), juce::Rectangle<int>(342, 94, 55, 64));
    EXPECT_EQ(panel.findControl("micAPan")->getBounds(), juce::Rectangle<int>(67, 162, 55, 64));
    EXPECT_EQ(panel.findControl("dualMicBlend")->getBounds(), juce::Rectangle<int>(173, 162, 94, 64));
    EXPECT_EQ(panel.phaseBButton->getBounds(), juce::Rectangle<int>(283, 230, 60, 22));
    EXPECT_EQ(panel.loadIrAButton.getBounds(), juce::Rectangle<int>(74, 230, 79, 22));
    EXPECT_EQ(panel.irBLabel.getBounds(), juce::Rectangle<int>(283, 258, 145, 16));
    for (auto* child : panel.getChildren())
        expectInside(*child, panel);

    // A narrow column wraps its knobs into more rows, and the cards grow with them.
    cabinet.setSize(300, 700);
    EXPECT_EQ(control("cabThump").getBounds(), juce::Rectangle<int>(115, 308, 75, 64));
    EXPECT_EQ(control("cabLowCut").getBounds(), juce::Rectangle<int>(30, 377, 75, 64));
    EXPECT_EQ(cabinet.sectionBounds[2].getBottom(), 519);

    const struct
    {
        int width;
        bool shown;
    } widths[] { { 645, false }, { 646, true }, { 1000, true } };
    for (const auto& row : widths)
    {
        cabinet.setSize(row.width, 700);
        EXPECT_EQ(cabinet.gallery->isVisible(), row.shown) << "width " << row.width;
    }
    cabinet.setSize(646, 700);
    EXPECT_EQ(cabinet.gallery->getBounds(), juce::Rectangle<int>(480, 274, 151, 151));

    // In the editor as it opens: every control inside the page, none over another, the picture
    // clear of the control column.
    rig->editor->resized();
    for (const auto& c : cabinet.controls)
    {
        expectInside(*c, cabinet);
        EXPECT_GE(cabinet.gallery->getX(), c->getRight()) << c->parameterId;
    }
    expectInside(*cabinet.gallery, cabinet);
    expectNoOverlap(cabinet.loadIrButton, cabinet.irNameLabel);
    for (const auto& c : cabinet.controls)
        expectNoOverlap(*c, *cabinet.dualMicPanel);
    for (size_t i = 0; i < cabinet.controls.size(); ++i)
        for (size_t j = i + 1; j < cabinet.controls.size(); ++j)
            expectNoOverlap(*cabinet.controls[i], *cabinet.controls[j]);
}

TEST_F(CabinetPage, AWindowTooShortForTheDualPanelScrollsToItsLastRowInsteadOfCuttingItOff)
{
    auto& editor = *rig->editor;
    auto& cabinet = page();
    auto& panel = *cabinet.dualMicPanel;
    auto* viewport = cabinet.findParentComponentOfClass<juce::Viewport>();
    ASSERT_NE(viewport, nullptr);

    // Window height, the page's height and whether it scrolls. The panel ends 669 px down the
    // page, which keeps a 15 px margin under it: 684 px, all of it in view from a 912 px window.
    const struct
    {
        int windowHeight, pageHeight;
        bool scrolls;
    } rows[] { { 750, 684, true }, { 880, 684, true }, { 912, 684, false }, { 1000, 772, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE("window height " + std::to_string(row.windowHeight));
        editor.setSize(1100, row.windowHeight);
        harness->window().setSize(1100, row.windowHeight);
        harness->waitUntilPainted();
        // Scrolling, the bar stands in the margin beside the page.
        const int bar = row.scrolls ? viewport->getScrollBarThickness() : 0;
        EXPECT_EQ(viewport->getBounds(), juce::Rectangle<int>(15, 183, 1070 + bar, row.windowHeight - 228));
        EXPECT_EQ(cabinet.getBounds(), juce::Rectangle<int>(0, 0, 1070, row.pageHeight));
        EXPECT_EQ(viewport->canScrollVertically(), row.scrolls);

        // The player's wheel takes the page down as far as it goes: the panel's last row, the file
        // buttons and their labels, is then all in view.
        for (int turn = 0; turn < 6; ++turn)
            harness->wheel(*viewport, { 700, 300 }, juce::MouseWheelDetails { 0.0f, -0.5f, false, false, false });
        harness->waitUntilPainted();
        const auto shown = harness->boundsInWindow(*viewport);
        const juce::Component* lastRow[] { &panel.loadIrAButton, &panel.loadIrBButton, &panel.irALabel, &panel.irBLabel,
                                           panel.phaseAButton.get(), panel.phaseBButton.get() };
        for (const auto* widget : lastRow)
            EXPECT_TRUE(shown.contains(harness->boundsInWindow(*widget))) << widget->getName() << " "
                                                                          << harness->boundsInWindow(*widget).toString();
        if (row.windowHeight == 880)
            harness->snapshot("scrolled_down");
        viewport->setViewPosition(0, 0);
    }
    editor.setSize(1100, 880);
    harness->window().setSize(1100, 880);
    harness->waitUntilPainted();
}

TEST_F(CabinetPage, TheDualSwitchMovedByAHostLeavesThePairDarkWhileTheCabinetIsBypassed)
{
    show(0.0f, 0.0f);
    auto& panel = *page().dualMicPanel;

    // A host or preset turns the pair on; the switch's attachment then sets the button's state
    // with a click message, as here, on the message thread.
    setParameterValue(processor(), "dualMicEnabled", 1.0f);
    panel.dualMicToggle.setToggleState(true, juce::sendNotificationSync);
    EXPECT_FALSE(panel.dualActive);
    expectDimmed(panel.dualMicToggle, true, "DUAL MIC");
    for (const auto& c : panel.controls)
        expectDimmed(*c, true, c->parameterId);
    expectDimmed(panel.loadIrAButton, true, "Load IR A");

    // Out of Bypass the pair comes up with the switch as it stands.
    show(9.0f, 1.0f);
    EXPECT_TRUE(panel.dualActive);
    expectDimmed(panel.dualMicToggle, false, "DUAL MIC");
    show(0.0f, 0.0f);
}

TEST_F(CabinetPage, BypassDimsAllButTheCabinetChoiceAndDualModeDimsTheSingleMicrophone)
{
    const char* const shaping[] { "cabModernShaping", "cabThump", "cabLowCut", "cabHighCut", "binauralEnabled" };
    const struct
    {
        const char* name;
        float cabType, dual;
        bool cabinetDimmed, singleMicDimmed;
    } cases[] { { "bypass", 0.0f, 0.0f, true, true },
                { "bypass_dual_on", 0.0f, 1.0f, true, true },
                { "factory", 9.0f, 0.0f, false, false },
                { "dual", 9.0f, 1.0f, false, true } };
    auto& cabinet = page();
    for (const auto& row : cases)
    {
        show(row.cabType, row.dual);
        expectDimmed(control("cabType"), false, juce::String(row.name) + " cabType");
        for (const char* id : shaping)
            expectDimmed(control(id), row.cabinetDimmed, juce::String(row.name) + " " + id);
        for (const char* id : { "cabTilt", "cabDistance" })
            expectDimmed(control(id), row.singleMicDimmed, juce::String(row.name) + " " + id);
        expectDimmed(cabinet.loadIrButton, row.cabinetDimmed, juce::String(row.name) + " load button");
        expectDimmed(cabinet.irNameLabel, row.cabinetDimmed, juce::String(row.name) + " file label");
        EXPECT_EQ(cabinet.gallery->cabType, static_cast<int>(row.cabType)) << row.name;

        // The dual panel: its switch lives with the cabinet, everything else with the pair.
        auto& panel = *cabinet.dualMicPanel;
        const bool pairDimmed = row.cabinetDimmed || row.dual == 0.0f;
        EXPECT_EQ(panel.dualActive, ! pairDimmed) << row.name;
        expectDimmed(panel.dualMicToggle, row.cabinetDimmed, juce::String(row.name) + " DUAL MIC");
        for (const auto& c : panel.controls)
            expectDimmed(*c, pairDimmed, juce::String(row.name) + " " + c->parameterId);
        for (const juce::Component* c : { static_cast<juce::Component*>(panel.phaseAButton.get()),
                                          static_cast<juce::Component*>(panel.phaseBButton.get()),
                                          static_cast<juce::Component*>(&panel.loadIrAButton),
                                          static_cast<juce::Component*>(&panel.loadIrBButton),
                                          static_cast<juce::Component*>(&panel.irALabel),
                                          static_cast<juce::Component*>(&panel.irBLabel) })
            expectDimmed(*c, pairDimmed, juce::String(row.name) + " " + c->getName() + " of the pair");
        for (const juce::Label* heading : { &panel.micALabel, &panel.micBLabel, &panel.blendLabel })
            expectDimmed(*heading, false, juce::String(row.name) + " " + heading->getText());

        harness->waitUntilPainted();
        if (juce::String(row.name) != "bypass_dual_on")
            harness->snapshot(row.name);
        // An empty spot of the blend column: the card's fill, darkened while the pair is off.
        const juce::Point<int> blendColumn { panel.slotWidth + panel.blendWidth / 2, panel.headerHeight + 60 };
        const juce::Colour card(0xff151518);
        harness->expectPixel(panel, { "dual panel fill", blendColumn,
                                      pairDimmed ? over(juce::Colours::black.withAlpha(0.55f), card) : card, 3 });
        // The second microphone's cyan shows in the picture exactly while the pair is switched on.
        const int cyanInPicture = harness->countPixels(harness->boundsInWindow(*cabinet.gallery), [](juce::Colour c)
                                                       { return colourDistance(c, juce::Colour(0xff00d4ff)) < 40; });
        if (row.dual != 0.0f)
            EXPECT_GT(cyanInPicture, 50) << row.name;
        else
            EXPECT_EQ(cyanInPicture, 0) << row.name;
    }
    show(1.0f, 0.0f);
}

TEST_F(CabinetPage, ACustomFileBecomesTheCabinetAndTheLabelNamesIt)
{
    auto& cabinet = page();
    const auto file = writeImpulse("Room 4x12.wav");
    const auto path = file.getFullPathName();

    // Cancelled, or a file that has gone: nothing changes.
    const auto labelBefore = cabinet.irNameLabel.getText();
    const auto typeBefore = getParameterValue(processor(), "cabType");
    cabinet.customFileChosen(juce::File());
    cabinet.customFileChosen(folder->file("gone.wav"));
    EXPECT_EQ(cabinet.irNameLabel.getText(), labelBefore);
    EXPECT_EQ(getParameterValue(processor(), "cabType"), typeBefore);
    EXPECT_FALSE(processor().apvts.state.hasProperty("cabFilePath"));

    cabinet.customFileChosen(file);
    EXPECT_EQ(processor().apvts.state["cabFilePath"].toString(), path);
    EXPECT_EQ(getParameterValue(processor(), "cabType"), 31.0f);
    EXPECT_EQ(cabinet.irNameLabel.getText(), "Room 4x12.wav");
    EXPECT_TRUE(readSessionLog().contains("valueTreePropertyChanged: cabFilePath changed to: " + path));

    // A page starts with the name of the file in use, or says there is none.
    const struct
    {
        const char* path;
        const char* shown;
    } starts[] { { "", "No custom IR loaded" }, { "/home/me/irs/V30 Mix.wav", "V30 Mix.wav" }, { "bare.wav", "bare.wav" } };
    for (const auto& row : starts)
    {
        CabinetView fresh(processor().apvts, processor(), row.path, {});
        EXPECT_EQ(fresh.irNameLabel.getText(), row.shown) << row.path;
    }
    processor().apvts.state.removeProperty("cabFilePath", nullptr);
    show(1.0f, 0.0f);
}

TEST_F(CabinetPage, TheDualSwitchAnswersAtOnceAndEachMicrophoneTakesOnlyItsOwnFile)
{
    show(5.0f, 0.0f);
    auto& panel = *page().dualMicPanel;
    harness->click(panel.dualMicToggle);
    EXPECT_EQ(getParameterValue(processor(), "dualMicEnabled"), 1.0f);
    EXPECT_TRUE(panel.dualActive) << "the pair waited for the page's refresh";
    EXPECT_TRUE(panel.loadIrBButton.isEnabled());

    auto& tree = processor().apvts.state;
    tree.setProperty("dualMicIrA", "/keep/a.wav", nullptr);
    panel.irFileChosen(1, juce::File());
    panel.irFileChosen(1, folder->file("gone.wav"));
    EXPECT_FALSE(tree.hasProperty("dualMicIrB"));
    EXPECT_EQ(panel.irBLabel.getText(), "No IR loaded");

    const auto file = writeImpulse("Ribbon B.wav");
    panel.irFileChosen(1, file);
    EXPECT_EQ(tree["dualMicIrB"].toString(), file.getFullPathName());
    EXPECT_EQ(tree["dualMicIrA"].toString(), "/keep/a.wav");
    EXPECT_EQ(panel.irBLabel.getText(), "Ribbon B.wav");
    EXPECT_EQ(panel.irALabel.getText(), "No IR loaded");
    EXPECT_TRUE(readSessionLog().contains("valueTreePropertyChanged: dualMicIrB changed to: " + file.getFullPathName()));

    panel.irFileChosen(0, file);
    EXPECT_EQ(tree["dualMicIrA"].toString(), file.getFullPathName());
    EXPECT_EQ(panel.irALabel.getText(), "Ribbon B.wav");

    harness->click(panel.dualMicToggle);
    EXPECT_FALSE(panel.dualActive);
    tree.removeProperty("dualMicIrA", nullptr);
    tree.removeProperty("dualMicIrB", nullptr);
    show(1.0f, 0.0f);
}
