// The rig page on the real parameter set and on small hand-made ones: its controls, layout,
// enable-dimming and the compressor curve it draws.
#include "support/ProcessorTestSupport.h"
#include "support/WindowHarness.h"
#include "tests/processor/ParamsTestProcessor.h"

#include "ui/pages/CompressorGraphComponent.h"
#include "ui/pages/RigView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using Kordo::UI::CompressorGraphComponent;
using Kordo::UI::ParameterControl;
using Kordo::UI::RigView;
using namespace varn::test;

namespace
{
struct RigViewTest : ::testing::Test
{
    std::unique_ptr<KordoAudioProcessor> processor = makeProcessor();
    juce::AudioProcessorValueTreeState& state = processor->apvts;
    RigView page { state };

    ParameterControl& control(const juce::String& id)
    {
        if (auto* found = page.findControl(id))
            return *found;
        throw std::runtime_error(("no control for " + id).toStdString());
    }

    /** The card each control sits on, in table order. */
    std::vector<size_t> sectionOfEachControl() const
    {
        std::vector<size_t> owners;
        for (size_t s = 0; s < page.sections.size(); ++s)
            owners.insert(owners.end(), page.sections[s].params.size(), s);
        return owners;
    }

    static bool isTitleToggle(const ParameterControl& c) { return c.buttonAttachment != nullptr; }
};

const std::map<juce::String, juce::String> titleTexts {
    { "preEqHpfEnabled", "HPF" }, { "gateEnabled", "GATE" },        { "compEnabled", "COMP" },
    { "pitchEnabled", "PITCH" },  { "subOctaveEnabled", "SUB-OCT" }, { "wahEnabled", "WAH" },
    { "formantEnabled", "FORMANT" }, { "boostEnabled", "BOOST" },    { "fuzzEnabled", "FUZZ" },
    { "driveEnabled", "ON" },     { "preampBypass", "PREAMP" },      { "tamerHighEnabled", "MID TAMER" },
    { "powerAmpBypass", "ON" },   { "deepEnabled", "ON" },
};
} // namespace

TEST_F(RigViewTest, EveryControlIsBoundInTableOrderWithTheKindItsParameterGives)
{
    ASSERT_EQ(page.controls.size(), 88u);
    const std::vector<size_t> sectionSizes { 10, 11, 8, 10, 5, 8, 15, 9, 8, 4 };
    ASSERT_EQ(page.sections.size(), sectionSizes.size());
    ASSERT_EQ(page.sectionLabels.size(), sectionSizes.size());

    const std::set<juce::String> choices { "compMode", "wahPosition", "formantVowel", "driveType", "nuclearMode",
                                           "oversampleFactor" };
    size_t next = 0;
    for (size_t s = 0; s < page.sections.size(); ++s)
    {
        EXPECT_EQ(page.sections[s].params.size(), sectionSizes[s]) << page.sections[s].title;
        EXPECT_EQ(page.sectionLabels[s]->getText(), page.sections[s].title);
        for (const auto& [id, caption] : page.sections[s].params)
        {
            auto& c = *page.controls[next++];
            SCOPED_TRACE(id.toStdString());
            EXPECT_EQ(c.parameterId, id);
            EXPECT_EQ(c.comboAttachment != nullptr, choices.count(id) == 1);
            EXPECT_EQ(c.buttonAttachment != nullptr, titleTexts.count(id) == 1);
            // Every ID exists: nothing is left with only its caption.
            EXPECT_TRUE(c.sliderAttachment != nullptr || c.buttonAttachment != nullptr || c.comboAttachment != nullptr);
            EXPECT_EQ(isTitleToggle(c) ? c.toggleButton.getButtonText() : c.label.getText(), caption);
        }
    }

    // Children in table order, the display on top of them all.
    const auto children = page.getChildren();
    EXPECT_EQ(children.getLast(), page.compressorGraph.get());
    EXPECT_LT(children.indexOf(page.controls.front().get()), children.indexOf(page.controls.back().get()));
    EXPECT_EQ(page.controls.front()->parameterId, "preEqHpfEnabled");
    EXPECT_EQ(page.controls.back()->parameterId, "deepQ");
}

TEST_F(RigViewTest, LayoutAtTheEditorsStartingWidth)
{
    EXPECT_EQ(page.contentHeight, 1200);
    EXPECT_TRUE(page.sectionBounds.empty());
    page.setSize(1070, 1000);

    std::vector<int> cardHeights;
    for (const auto& card : page.sectionBounds)
        cardHeights.push_back(card.getHeight());
    // The preamp card has a line more, under its controls, for its bypass note.
    EXPECT_EQ(cardHeights, (std::vector<int> { 253, 393, 183, 253, 183, 253, 267, 183, 183, 113 }));
    EXPECT_TRUE(page.sectionBounds[6].contains(page.bypassNote.getBounds()));
    EXPECT_EQ(page.sectionBounds[4].getX(), 356 + 5);
    EXPECT_EQ(page.sectionBounds[4].getWidth(), 356 - 10);
    EXPECT_EQ(page.contentHeight, 1167);
    EXPECT_EQ(page.compressorGraph->getBounds(), juce::Rectangle<int>(125, 450, 216, 204));
    EXPECT_EQ(control("gateEnabled").getBounds(), juce::Rectangle<int>(221, 281, 50, 20));
    // The title ends 6 px before the card's first switch (GATE at 356 - 135).
    EXPECT_EQ(page.sectionLabels[1]->getBounds(), juce::Rectangle<int>(15, 278, 356 - 135 - 6 - 15, 20));

    for (const auto& [id, text] : titleTexts)
        EXPECT_EQ(control(id).toggleButton.getButtonText(), text) << id;
}

TEST_F(RigViewTest, RowsFitTheirCardsAtEveryWidthTheEditorGives)
{
    // At the narrowest page the oversampling choice, which ends the preamp's last row, narrows to
    // stay inside its card.
    page.setSize(970, 1000);
    EXPECT_LE(control("oversampleFactor").getRight(), page.sectionBounds[6].getRight() - 10);

    for (const int width : { 970, 993, 1070, 1970 })
    {
        SCOPED_TRACE("width " + std::to_string(width));
        page.setSize(width, 1000);
        const auto owners = sectionOfEachControl();
        for (size_t i = 0; i < page.controls.size(); ++i)
        {
            const auto& c = *page.controls[i];
            EXPECT_TRUE(page.sectionBounds[owners[i]].contains(c.getBounds())) << c.parameterId;
            for (size_t j = i + 1; j < page.controls.size(); ++j)
                EXPECT_FALSE(c.getBounds().intersects(page.controls[j]->getBounds()))
                    << c.parameterId << " overlaps " << page.controls[j]->parameterId;
            EXPECT_FALSE(c.getBounds().intersects(page.compressorGraph->getBounds())) << c.parameterId;
        }
        EXPECT_TRUE(page.sectionBounds[1].contains(page.compressorGraph->getBounds()));
    }
}

TEST_F(RigViewTest, ASwitchedOffModuleDimsItsControlsAndItsCardTitleButNeverItsSwitch)
{
    const std::vector<juce::String> compressor { "compMode", "compThreshold", "compRatio", "compAttack", "compRelease",
                                                 "compGain" };
    const auto titleOf = [&](const char* title) -> juce::Label& {
        for (auto& label : page.sectionLabels)
            if (label->getText() == title)
                return *label;
        throw std::runtime_error(std::string("no card ") + title);
    };
    // Everything off that can be, the preamp and the power amp bypassed.
    for (const auto& [id, text] : titleTexts)
        setParameterValue(*processor, id, id.endsWith("Bypass") ? 1.0f : 0.0f);
    page.updateControlStates(state);

    for (const auto& id : compressor)
    {
        EXPECT_FALSE(control(id).isEnabled()) << id;
        EXPECT_FLOAT_EQ(control(id).getAlpha(), 0.4f) << id;
    }
    EXPECT_FALSE(page.compressorGraph->isEnabled());
    EXPECT_FLOAT_EQ(page.compressorGraph->getAlpha(), 0.4f);
    // A bypassed preamp runs no clip stage and a bypassed power amp nothing at all; the preamp's
    // trim, level, string gauge and engine, the tamers, the oversampling and the tone stack still act.
    for (const juce::String id : { "preampGain", "biasAmount", "clipStages", "interStageLpf", "paGain", "paSag",
                                   "paPresenceGain", "paDepthGain" })
    {
        EXPECT_FALSE(control(id).isEnabled()) << id;
        EXPECT_FLOAT_EQ(control(id).getAlpha(), 0.4f) << id;
    }
    // The pre-EQ's switch stops its low cut alone; its shelf and peaks play on.
    EXPECT_FALSE(control("preEqHpfFreq").isEnabled());
    for (const juce::String id : { "inputGain", "masterVol", "stringGauge", "nuclearMode", "tamerDepth",
                                   "oversampleFactor", "tsBass", "tsTrebleFreq", "preEqLsFreq", "preEqLsGain",
                                   "preEqP1Freq", "preEqP1Gain", "preEqP1Q", "preEqP2Freq", "preEqP2Gain", "preEqP2Q" })
    {
        EXPECT_TRUE(control(id).isEnabled()) << id;
        EXPECT_FLOAT_EQ(control(id).getAlpha(), 1.0f) << id;
    }
    for (const auto& [id, text] : titleTexts)
    {
        EXPECT_TRUE(control(id).isEnabled()) << id;
        EXPECT_FLOAT_EQ(control(id).getAlpha(), 1.0f) << id;
    }
    // A card whose modules all rest fades its title; the preamp's card says what still acts.
    for (const auto* faded : { "DYNAMICS", "PITCH & SUB-OCTAVE", "FILTER & FORMANT", "BOOST & FUZZ", "DRIVE STUDIO",
                               "POWER AMP", "DEEP (RESONANCE)" })
        EXPECT_NEAR(titleOf(faded).getAlpha(), 0.5f, 0.01f) << faded;
    for (const auto* lit : { "PRE-EMPHASIS EQ", "PREAMP & TAMER", "TONE STACK" })
        EXPECT_FLOAT_EQ(titleOf(lit).getAlpha(), 1.0f) << lit;
    EXPECT_TRUE(page.bypassNote.isVisible());

    // Switched on again, the next refresh brings them back; one module lights a shared card.
    setParameterValue(*processor, "compEnabled", 1.0f);
    setParameterValue(*processor, "preampBypass", 0.0f);
    setParameterValue(*processor, "powerAmpBypass", 0.0f);
    page.updateControlStates(state);
    for (const auto& id : compressor)
        EXPECT_FLOAT_EQ(control(id).getAlpha(), 1.0f) << id;
    EXPECT_TRUE(page.compressorGraph->isEnabled());
    EXPECT_FALSE(control("gateThreshold").isEnabled());
    EXPECT_FLOAT_EQ(titleOf("DYNAMICS").getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(titleOf("POWER AMP").getAlpha(), 1.0f);
    EXPECT_TRUE(control("preampGain").isEnabled());
    EXPECT_TRUE(control("paGain").isEnabled());
    EXPECT_FALSE(page.bypassNote.isVisible());
}

TEST(RigViewSwitches, HalfwayCountsAsOffAndAMissingSwitchDimsItsControls)
{
    // A state whose compressor switch is continuous and that has no gate switch at all.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "compEnabled", 1 }, "Comp",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 0.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "compRatio", 1 }, "Ratio",
                                                           juce::NormalisableRange<float>(1.0f, 20.0f), 4.0f));
    layout.add(std::make_unique<juce::AudioParameterFloat>(juce::ParameterID { "gateThreshold", 1 }, "Thresh",
                                                           juce::NormalisableRange<float>(-80.0f, 0.0f), -60.0f));
    ParamsTestProcessor processor(std::move(layout));
    RigView page(processor.state);
    auto& ratio = *page.controls[17];
    auto& gateThreshold = *page.controls[11];
    ASSERT_EQ(ratio.parameterId, "compRatio");
    ASSERT_EQ(gateThreshold.parameterId, "gateThreshold");

    for (const auto& [value, on] : std::vector<std::pair<float, bool>> { { 0.5f, false }, { 0.51f, true }, { 0.0f, false } })
    {
        processor.set("compEnabled", value);
        page.updateControlStates(processor.state);
        EXPECT_EQ(ratio.isEnabled(), on) << value;
        EXPECT_FLOAT_EQ(ratio.getAlpha(), on ? 1.0f : 0.4f) << value;
        EXPECT_FALSE(gateThreshold.isEnabled());
        EXPECT_FLOAT_EQ(gateThreshold.getAlpha(), 0.4f);
    }
}

TEST(CompressorCurve, OutputLevelOfEachTopology)
{
    struct Case
    {
        int mode;
        float input, ratio, makeup, expected;
    };
    const float kneeTape = 9.0f * std::tanh(0.5f);
    const Case cases[] {
        { 1, -6.0f, 4.0f, 0.0f, -15.0f },            // 12 dB over, 9 dB taken
        { 1, -18.0f, 4.0f, 0.0f, -18.0f },           // hard knee: the knee sits on the unity line
        { 0, -18.0f, 4.0f, 0.0f, -18.0f - 1.125f },  // 12 dB soft knee, half way in
        { 2, -18.0f, 4.0f, 0.0f, -18.0f - 0.5625f }, // 6 dB soft knee
        { 3, -18.0f, 4.0f, 0.0f, -18.0f - kneeTape },
        { 7, -18.0f, 4.0f, 0.0f, -18.0f - kneeTape }, // any other mode is tape
        { 0, -30.0f, 4.0f, 0.0f, -30.0f },           // below every knee: untouched
        { 2, -40.0f, 4.0f, 6.0f, -34.0f },           // makeup lifts the whole line
        { 0, 0.0f, 4.0f, 0.0f, -13.5f },             // past the knee: the full ratio
        { 2, 0.0f, 1000.0f, 3.0f, -18.0f + 0.018f + 3.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(CompressorGraphComponent::computeOutputLevel(c.mode, c.input, -18.0f, c.ratio, c.makeup), c.expected,
                    1.0e-4f)
            << "mode " << c.mode << " input " << c.input << " ratio " << c.ratio;

    // A ratio below 1 compresses nothing, in every topology.
    for (int mode = 0; mode <= 3; ++mode)
        for (const float input : { -60.0f, -18.0f, -3.0f, 0.0f })
            EXPECT_FLOAT_EQ(CompressorGraphComponent::computeOutputLevel(mode, input, -18.0f, 0.5f, 0.0f), input);
}

TEST(CompressorCurve, SettingsTextRoundsTheThresholdAndShowsOneDecimalOfRatio)
{
    EXPECT_EQ(CompressorGraphComponent::settingsText(-17.6f, 4.0f), "-18dB | 4.0:1");
    EXPECT_EQ(CompressorGraphComponent::settingsText(-60.0f, 20.0f), "-60dB | 20.0:1");
    EXPECT_EQ(CompressorGraphComponent::settingsText(-3.2f, 1.26f), "-3dB | 1.3:1");
}
