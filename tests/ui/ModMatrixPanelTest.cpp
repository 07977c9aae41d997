// The modulation page on the real parameter set: its source sections, the eight matrix slots,
// the layout at the editor's widths and the LFO dimming by the sync switches.
#include "tests/processor/ParamsTestProcessor.h"

#include "ui/pages/ModMatrixPanel.h"

#include <gtest/gtest.h>

using Kordo::UI::ModMatrixPanel;
using Kordo::UI::ParameterControl;

namespace
{
// The four looks a control of the page can take, as told apart by kindOf.
enum class Kind { knob, combo, toggle, destination };

// Reads the kind from what the control has set up rather than from its parameter. The order
// matters: a visible destination button settles the kind whatever is attached, and a knob is what
// remains when there is neither a button nor a combo attachment. isVisible reads the component's
// own flag, so no window is needed.
Kind kindOf(const ParameterControl& c)
{
    if (c.destinationButton.isVisible())
        return Kind::destination;
    if (c.buttonAttachment != nullptr)
        return Kind::toggle;
    return c.comboAttachment != nullptr ? Kind::combo : Kind::knob;
}

// One page over the real parameter set for the whole suite.
struct ModMatrixPanelTest : ::testing::Test
{
    // Runs once before the first test of the suite. The page is built on the processor's state, so
    // the processor has to exist first.
    static void SetUpTestSuite()
    {
        processor = new ParamsTestProcessor();
        page = new ModMatrixPanel(processor->state);
    }
    // Deletes in the reverse order, so that the page never outlives the state it was built on.
    static void TearDownTestSuite()
    {
        delete page;
        delete processor;
    }

    // A control of LFO 1 (index 0) or LFO 2 (index 1), picked by one of the position constants
    // below. Nothing is range-checked, so it relies on the section order that the first test
    // establishes.
    static ParameterControl& lfo(size_t index, int control) { return *page->sections[index].controls[(size_t) control]; }

    // Shared by the tests of the suite: a parameter value or page size set in one test is still
    // there in the next, so each test sets what it depends on or puts back what it changed.
    static inline ParamsTestProcessor* processor = nullptr;
    static inline ModMatrixPanel* page = nullptr;
};

// Positions within an LFO section's controls, in the same order as the rows of the expected table
// in the first test.
constexpr int rate = 0, wave = 1, syncSwitch = 2, division = 3;
} // namespace

TEST_F(ModMatrixPanelTest, FourSourceSectionsThenEightSlotsEachRoutingASourceToADestination)
{
    struct Expected
    {
        const char* title;
        std::vector<std::tuple<const char*, const char*, Kind>> controls;
    };
    const auto K = Kind::knob, C = Kind::combo, T = Kind::toggle;
    const Expected expected[] {
        { "LFO 1",
          { { "modLfo1Rate", "Rate (Hz)", K }, { "modLfo1Wave", "Waveform", C }, { "modLfo1Sync", "Sync", T },
            { "modLfo1SyncDiv", "Division", C } } },
        { "LFO 2",
          { { "modLfo2Rate", "Rate (Hz)", K }, { "modLfo2Wave", "Waveform", C }, { "modLfo2Sync", "Sync", T },
            { "modLfo2SyncDiv", "Division", C } } },
        { "ENVELOPE FOLLOWER",
          { { "modEnvThresh", "Thresh", K }, { "modEnvAttack", "Attack", K }, { "modEnvRelease", "Release", K } } },
        { "ADSR ENVELOPE",
          { { "modAdsrAttack", "Attack", K }, { "modAdsrDecay", "Decay", K }, { "modAdsrSustain", "Sustain", K },
            { "modAdsrRelease", "Release", K }, { "modAdsrThreshold", "Thresh", K } } },
    };
    // Checks the style shared by the section headers and the matrix title. Its checks do not stop
    // the test, so the text is added to the messages to tell which heading differs.
    const auto isHeading = [](const juce::Label& label, const juce::String& text)
    {
        EXPECT_EQ(label.getText(), text);
        EXPECT_EQ(label.findColour(juce::Label::textColourId), juce::Colour(0xffffb040)) << text;
        EXPECT_TRUE(label.getFont().isBold()) << text;
        EXPECT_FLOAT_EQ(label.getFont().getHeight(), 14.0f) << text;
    };

    // Stops the test on a mismatch, because the loop indexes both lists with the same counter and
    // would run past the shorter one.
    ASSERT_EQ(page->sections.size(), std::size(expected));
    for (size_t s = 0; s < std::size(expected); ++s)
    {
        const auto& section = page->sections[s];
        EXPECT_EQ(section.title, expected[s].title);
        isHeading(*section.header, expected[s].title);
        ASSERT_EQ(section.controls.size(), expected[s].controls.size());
        for (size_t i = 0; i < section.controls.size(); ++i)
        {
            const auto& [id, caption, kind] = expected[s].controls[i];
            const auto& control = *section.controls[i];
            EXPECT_EQ(control.parameterId, id);
            EXPECT_EQ(kindOf(control), kind) << id;
            // A toggle carries its caption on the button itself, while knobs and combos have it in
            // the label.
            EXPECT_EQ(kind == T ? control.toggleButton.getButtonText() : control.label.getText(), caption);
        }
    }
    isHeading(*page->matrixTitle, "UNIVERSAL MODULATION MATRIX");
    EXPECT_EQ(page->depthHeading->getText(), "Depth");

    ASSERT_EQ(page->slotRows.size(), 8u);
    // Counts from one as the parameter ids and labels do: n = 3 reads slotRows[2] and expects
    // "modSlot3Source" and "SLOT 3".
    for (int n = 1; n <= 8; ++n)
    {
        SCOPED_TRACE("slot " + std::to_string(n));
        const auto& row = page->slotRows[(size_t) n - 1];
        const juce::String slot = "modSlot" + juce::String(n);
        EXPECT_EQ(row.slotLabel->getText(), "SLOT " + juce::String(n));
        EXPECT_EQ(row.slotLabel->findColour(juce::Label::textColourId), juce::Colour(0xffc8c8d0));
        EXPECT_FLOAT_EQ(row.slotLabel->getFont().getHeight(), 10.5f);
        EXPECT_EQ(row.slotLabel->getJustificationType(), juce::Justification::centredLeft);
        // The arrow is not ASCII, so its bytes must go through fromUTF8; the plain char
        // constructor of juce::String expects ASCII.
        EXPECT_EQ(row.arrow->getText(), juce::String::fromUTF8("\xe2\x9e\x94"));
        EXPECT_EQ(row.arrow->findColour(juce::Label::textColourId), juce::Colour(0xffffb040).withAlpha(0.6f));
        EXPECT_EQ(row.arrow->getJustificationType(), juce::Justification::centred);

        EXPECT_EQ(row.source->parameterId, slot + "Source");
        EXPECT_EQ(kindOf(*row.source), Kind::combo);
        EXPECT_EQ(row.destination->parameterId, slot + "Dest");
        EXPECT_EQ(kindOf(*row.destination), Kind::destination);
        EXPECT_EQ(row.depth->parameterId, slot + "Depth");
        EXPECT_EQ(kindOf(*row.depth), Kind::knob);
        // No control of a row carries a caption: one "Depth" stands over the column of knobs, so
        // each knob has the row's whole height.
        EXPECT_FALSE(row.source->label.isVisible());
        EXPECT_FALSE(row.destination->label.isVisible());
        EXPECT_FALSE(row.depth->label.isVisible());

        // Children in reading order: label, source, arrow, destination, depth.
        const auto& children = page->getChildren();
        // With the source one place after the label and the depth four places after it, exactly
        // two places are left between them.
        EXPECT_EQ(children.indexOf(row.source.get()), children.indexOf(row.slotLabel.get()) + 1);
        EXPECT_EQ(children.indexOf(row.depth.get()), children.indexOf(row.slotLabel.get()) + 4);
    }
    EXPECT_EQ(page->getChildren().getLast(), page->slotRows.back().depth.get());
}

TEST_F(ModMatrixPanelTest, LayoutAtTheEditorsWidths)
{
    struct Case
    {
        // The values that change with the page width. c is the width of both the source boxes and
        // the matrix box; at these widths it is (width - 36) / 2, so 1070 gives 517.
        int width, c, wave, division, source, destination, depthX;
    };
    for (const auto& k : { Case { 1070, 517, 190, 176, 156, 190, 988 }, Case { 970, 467, 164, 152, 133, 163, 888 } })
    {
        SCOPED_TRACE("width " + std::to_string(k.width));
        // setSize calls resized() synchronously, so the bounds can be read straight away without a
        // message loop.
        page->setSize(k.width, 652);
        for (size_t s = 0; s < 4; ++s)
        {
            // Boxes 95 high with gaps of 10: the fourth starts at 325 and ends at 420.
            const int top = 10 + 105 * (int) s;
            EXPECT_EQ(page->sections[s].area, juce::Rectangle<int>(10, top, k.c, 95));
            EXPECT_EQ(page->sections[s].header->getBounds(), juce::Rectangle<int>(20, top + 5, k.c - 20, 20));
        }
        for (size_t l = 0; l < 2; ++l)
        {
            const int row = 42 + 105 * (int) l;
            EXPECT_EQ(lfo(l, rate).getBounds(), juce::Rectangle<int>(20, row, 55, 55));
            EXPECT_EQ(lfo(l, wave).getBounds(), juce::Rectangle<int>(80, row, k.wave, 50));
            // The row runs on from the waveform box. At 1070 that box ends at 270, the switch
            // covers 280 to 335 and the division 340 to 516, inside a section box that ends at
            // 527.
            EXPECT_EQ(lfo(l, syncSwitch).getBounds(), juce::Rectangle<int>(k.wave + 90, row, 55, 45));
            EXPECT_EQ(lfo(l, division).getBounds(), juce::Rectangle<int>(k.wave + 150, row, k.division, 50));
        }
        EXPECT_EQ(page->matrixArea, juce::Rectangle<int>(k.c + 25, 10, k.c, 400));
        // The heading stops short of the "Depth" over the knobs.
        EXPECT_EQ(page->matrixTitle->getBounds(), juce::Rectangle<int>(k.c + 35, 15, k.depthX - 8 - (k.c + 35), 20));
        EXPECT_EQ(page->depthHeading->getBounds(), juce::Rectangle<int>(k.depthX, 22, 55, 16));
        for (size_t i = 0; i < 8; ++i)
        {
            const auto& row = page->slotRows[i];
            // Rows repeat every 45 pixels, the height of a knob, so the knobs stack without
            // overlap: the first covers 40 to 85 and the last 355 to 400, above the box's bottom
            // at 410.
            const int y = 50 + 45 * (int) i;
            EXPECT_EQ(row.slotLabel->getBounds(), juce::Rectangle<int>(k.c + 35, y, 50, 25));
            EXPECT_EQ(row.source->getBounds(), juce::Rectangle<int>(k.c + 90, y - 5, k.source, 40));
            EXPECT_EQ(row.arrow->getBounds(), juce::Rectangle<int>(k.c + k.source + 95, y, 20, 25));
            // The parts of a row are 5 pixels apart. At 1070 the source ends at 763, the arrow
            // covers 768 to 788, the destination 793 to 983, and the knob starts at 988.
            EXPECT_EQ(row.destination->getBounds(), juce::Rectangle<int>(k.c + k.source + 120, y - 5, k.destination, 40));
            EXPECT_EQ(row.depth->getBounds(), juce::Rectangle<int>(k.depthX, y - 10, 55, 45));
            EXPECT_TRUE(page->matrixArea.contains(row.depth->getBounds()));
        }
        // Every source control inside its own box.
        for (const auto& section : page->sections)
            for (const auto& control : section.controls)
                EXPECT_TRUE(section.area.contains(control->getBounds())) << control->parameterId;
    }

    // At 1070 the envelope knobs are centred in their boxes and the matrix box meets the margin.
    page->setSize(1070, 652);
    EXPECT_EQ(page->sections[2].controls[0]->getX(), 171);
    EXPECT_EQ(page->sections[3].controls[0]->getX(), 101);
    EXPECT_EQ(page->sections[3].controls[4]->getX(), 381);
    EXPECT_EQ(page->matrixArea.getRight(), 1059);
}

TEST_F(ModMatrixPanelTest, NarrowPagesKeepTheBoxesReadableButTheAdsrRowHasNoFloor)
{
    page->setSize(700, 652); // c = 332
    // The source box loses 23 pixels between the widths 1070 and 970. At that rate it would be
    // about 71 wide here, so 80 is its lower limit, while the destination is still shrinking.
    EXPECT_EQ(page->slotRows[0].source->getWidth(), 80);
    EXPECT_EQ(page->slotRows[0].destination->getWidth(), 89);
    EXPECT_EQ(page->sections[3].controls[0]->getX(), 9); // one pixel left of its box
    page->setSize(300, 652);
    EXPECT_EQ(lfo(0, wave).getWidth(), 80);
    EXPECT_EQ(lfo(0, division).getWidth(), 80);
}

TEST_F(ModMatrixPanelTest, EachLfoShowsEitherItsRateOrItsDivisionAsItsSyncSays)
{
    struct Case
    {
        float sync1, sync2;
    };
    // All four combinations, so that an LFO following the other one's switch would show. The last
    // case leaves both switches off in the shared processor.
    for (const auto& k : { Case { 1, 0 }, Case { 0, 1 }, Case { 1, 1 }, Case { 0, 0 } })
    {
        processor->set("modLfo1Sync", k.sync1);
        processor->set("modLfo2Sync", k.sync2);
        // Called directly after the change, so the result does not depend on any timed refresh.
        page->updateControlStates(processor->state);
        for (size_t l = 0; l < 2; ++l)
        {
            const bool synced = (l == 0 ? k.sync1 : k.sync2) > 0.5f;
            SCOPED_TRACE("LFO " + std::to_string(l + 1) + (synced ? " synced" : " free"));
            EXPECT_EQ(lfo(l, rate).isEnabled(), ! synced);
            EXPECT_FLOAT_EQ(lfo(l, rate).getAlpha(), synced ? 0.4f : 1.0f);
            EXPECT_EQ(lfo(l, division).isEnabled(), synced);
            EXPECT_FLOAT_EQ(lfo(l, division).getAlpha(), synced ? 1.0f : 0.4f);
            // These two stay usable in both modes. If the switch were disabled along with the
            // rate, sync could not be turned off again from the page.
            for (const int never : { wave, syncSwitch })
            {
                EXPECT_TRUE(lfo(l, never).isEnabled());
                EXPECT_FLOAT_EQ(lfo(l, never).getAlpha(), 1.0f);
            }
        }
        for (size_t s = 2; s < 4; ++s)
            for (const auto& control : page->sections[s].controls)
                EXPECT_TRUE(control->isEnabled()) << control->parameterId;
        for (const auto& row : page->slotRows)
            EXPECT_TRUE(row.source->isEnabled() && row.destination->isEnabled() && row.depth->isEnabled());
    }
}

// Uses a processor and page of its own, since the shared one has the full parameter set. The page
// must also build when most of its parameters do not exist.
TEST(ModMatrixPanelSwitches, AMissingSyncSwitchCountsAsFreeRunning)
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // On by default, so LFO 1 is synced without any change, while LFO 2 has no switch at all.
    layout.add(std::make_unique<juce::AudioParameterBool>(juce::ParameterID { "modLfo1Sync", 1 }, "Sync", true));
    ParamsTestProcessor processor(std::move(layout));
    ModMatrixPanel page(processor.state);
    page.updateControlStates(processor.state);
    EXPECT_FALSE(page.sections[0].controls[rate]->isEnabled());
    EXPECT_TRUE(page.sections[0].controls[division]->isEnabled());
    EXPECT_TRUE(page.sections[1].controls[rate]->isEnabled());
    EXPECT_FALSE(page.sections[1].controls[division]->isEnabled());
}

TEST_F(ModMatrixPanelTest, ADestinationSetElsewhereShowsOnItsSlotsButton)
{
    // The cast to a reference throws if the parameter is of another type, which fails the test
    // here instead of at a later use.
    auto& choice = dynamic_cast<juce::AudioParameterChoice&>(processor->parameter("modSlot3Dest"));
    const auto& button = page->slotRows[2].destination->destinationButton;
    EXPECT_EQ(button.getButtonText(), "None");
    // The value is the plain choice index, not a normalised 0 to 1 value. The button text must
    // follow without a call to updateControlStates.
    processor->set("modSlot3Dest", 5.0f);
    EXPECT_EQ(button.getButtonText(), choice.choices[5]);
    EXPECT_EQ(page->slotRows[1].destination->destinationButton.getButtonText(), "None");
    // Checks the way back to "None" and also restores the shared processor for the other tests.
    processor->set("modSlot3Dest", 0.0f);
    EXPECT_EQ(button.getButtonText(), "None");
}
