// The editor's look-and-feel without a window: its colour table, the knob's value text and the
// pictures it decodes.
#include "ui/shell/KelvarisLookAndFeel.h"
#include "ui/shell/KnobValueText.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
// The translucent entries of the table are derived from this colour with withAlpha, so changing it
// moves their expected values too. The literal 0x59ffb040 further down has to be changed by hand.
const juce::Colour accent(0xffffb040);
} // namespace

TEST(LookAndFeel, ColourTableHoldsItsValuesAndLeavesOtherIdsAtTheFrameworkDefault)
{
    // `name` only labels a failure. The colours are compared as packed ARGB, so a wrong alpha
    // fails just as a wrong hue does.
    struct Entry
    {
        const char* name;
        int id;
        juce::Colour expected;
    };
    // withAlpha replaces the alpha byte with the fraction times 255. The button's 0.8 gives 204,
    // which is 0xcc, so its expected value is 0xcc2e2e36.
    const Entry table[] {
        { "window background", juce::ResizableWindow::backgroundColourId, juce::Colour(0xff121215) },
        { "rotary fill", juce::Slider::rotarySliderFillColourId, accent },
        { "rotary outline", juce::Slider::rotarySliderOutlineColourId, juce::Colour(0xff18181c) },
        { "slider thumb", juce::Slider::thumbColourId, accent },
        { "slider track", juce::Slider::trackColourId, juce::Colour(0xff18181c) },
        { "slider background", juce::Slider::backgroundColourId, juce::Colour(0xff121215) },
        { "slider text", juce::Slider::textBoxTextColourId, juce::Colour(0xffc8c8d0) },
        { "slider text background", juce::Slider::textBoxBackgroundColourId, juce::Colour(0xff141418) },
        { "slider text outline", juce::Slider::textBoxOutlineColourId, juce::Colour(0x00000000) },
        { "button", juce::TextButton::buttonColourId, juce::Colour(0xff2e2e36).withAlpha(0.8f) },
        { "button on", juce::TextButton::buttonOnColourId, accent.withAlpha(0.9f) },
        { "button text off", juce::TextButton::textColourOffId, juce::Colour(0xffc8c8d0) },
        { "button text on", juce::TextButton::textColourOnId, juce::Colour(0xff121215) },
        { "toggle text", juce::ToggleButton::textColourId, juce::Colour(0xffa0a0b0) },
        { "toggle tick", juce::ToggleButton::tickColourId, accent },
        { "toggle tick disabled", juce::ToggleButton::tickDisabledColourId, juce::Colour(0xff404048) },
        { "label text", juce::Label::textColourId, juce::Colour(0xffa0a0b0) },
        { "label background", juce::Label::backgroundColourId, juce::Colour(0x00000000) },
        { "combo background", juce::ComboBox::backgroundColourId, juce::Colour(0xff1e1e24) },
        { "combo text", juce::ComboBox::textColourId, juce::Colour(0xffc8c8d0) },
        { "combo outline", juce::ComboBox::outlineColourId, accent.withAlpha(0.35f) },
        { "combo arrow", juce::ComboBox::arrowColourId, accent },
        { "combo focused outline", juce::ComboBox::focusedOutlineColourId, accent },
        { "menu background", juce::PopupMenu::backgroundColourId, juce::Colour(0xff1e1e24) },
        { "menu text", juce::PopupMenu::textColourId, juce::Colour(0xffc8c8d0) },
        { "menu highlight", juce::PopupMenu::highlightedBackgroundColourId, accent.withAlpha(0.25f) },
        { "menu highlighted text", juce::PopupMenu::highlightedTextColourId, accent },
        { "editor background", juce::TextEditor::backgroundColourId, juce::Colour(0xff141418) },
        { "editor text", juce::TextEditor::textColourId, juce::Colour(0xffc8c8d0) },
        { "editor outline", juce::TextEditor::outlineColourId, accent.withAlpha(0.3f) },
        { "editor focused outline", juce::TextEditor::focusedOutlineColourId, accent },
        { "editor highlight", juce::TextEditor::highlightColourId, accent.withAlpha(0.3f) },
        { "scroll bar thumb", juce::ScrollBar::thumbColourId, accent.withAlpha(0.45f) },
        { "scroll bar track", juce::ScrollBar::trackColourId, juce::Colour(0xff1e1e24) },
        { "list background", juce::ListBox::backgroundColourId, juce::Colour(0xff141418) },
        { "list text", juce::ListBox::textColourId, juce::Colour(0xffc8c8d0) },
        { "alert background", juce::AlertWindow::backgroundColourId, juce::Colour(0xff121215) },
        { "alert text", juce::AlertWindow::textColourId, juce::Colour(0xffc8c8d0) },
        { "alert outline", juce::AlertWindow::outlineColourId, accent.withAlpha(0.2f) },
    };

    // The colours are asked of the look-and-feel itself, without a component, so no colour set on
    // a control can stand in for a table entry.
    KelvarisLookAndFeel laf;
    for (const auto& entry : table)
        EXPECT_EQ(laf.findColour(entry.id).getARGB(), entry.expected.getARGB()) << entry.name;
    // Spot values written out in full, so the alpha arithmetic above is not the only witness.
    EXPECT_EQ(laf.findColour(juce::TextButton::buttonColourId), juce::Colour(0xff2e2e36).withAlpha(0.8f));
    // 0.35 of 255 is 89.25, which rounds to 89 or 0x59; the other three bytes are the accent's
    // own.
    EXPECT_EQ(laf.findColour(juce::ComboBox::outlineColourId).getARGB(), 0x59ffb040u);

    // The expected defaults are read from a plain framework look at run time instead of being
    // written down, so the check follows whichever framework the tests are built with.
    const juce::LookAndFeel_V4 framework;
    // The ids are enumerators of different classes, and a braced list needs one element type to be
    // deduced, hence the casts to int.
    for (const int id : { static_cast<int>(juce::Slider::textBoxHighlightColourId),
                          static_cast<int>(juce::TextEditor::shadowColourId),
                          static_cast<int>(juce::Label::outlineColourId),
                          static_cast<int>(juce::ComboBox::buttonColourId),
                          static_cast<int>(juce::TooltipWindow::backgroundColourId) })
        EXPECT_EQ(laf.findColour(id), framework.findColour(id)) << "colour id 0x" << juce::String::toHexString(id);
}

// The first half pins the shortened text and its font factor; the second turns such texts into
// real fonts and measures them against the knob's radius.
TEST(LookAndFeel, KnobValueTextIsShortenedToFitTheKnob)
{
    // `fontFactor` is a fraction of the knob's radius: at radius 20.5 a factor of 0.62 allows a
    // font 12.71 px high.
    struct Case
    {
        const char* sliderText;
        const char* shown;
        float fontFactor;
    };
    // In these cases the factor follows the length of the shown text, not of the slider text: up
    // to three characters give 0.62, four give 0.52 and five give 0.44. "20000.00" therefore
    // prints large, as "20k".
    const Case cases[] {
        { "440.00", "440", 0.62f },
        { "12.00", "12", 0.62f },
        { "-3.00", "-3", 0.62f },
        { "-12.50", "-12.5", 0.44f },
        { "0.25", "0.25", 0.52f },          // small values keep two decimals
        { "2.50", "2.5", 0.62f },
        { "0.00", "0", 0.62f },
        { "-0.004", "0", 0.62f },           // never "-0"
        { "99.96", "100", 0.62f },
        { "1234.50", "1235", 0.52f },       // thousands as whole numbers
        { "16199.90", "16.2k", 0.44f },     // and from ten thousand in k
        { "20000.00", "20k", 0.62f },
        { "2000", "2000", 0.52f },          // a page's whole hertz stay whole
        { "1/8 D", "1/8 D", 0.44f },        // tempo divisions are not numbers
        { "", "", 0.62f },
    };
    for (const auto& c : cases)
    {
        // Rounding comes before trailing zeros are dropped: "99.96" becomes 100.0 at one decimal
        // and is shown as "100", and "-0.004" rounds to zero and loses its sign with it.
        const auto text = makeKnobValueText(c.sliderText);
        EXPECT_EQ(text.text, juce::String(c.shown)) << "slider text \"" << c.sliderText << "\"";
        EXPECT_FLOAT_EQ(text.fontFactor, c.fontFactor) << "slider text \"" << c.sliderText << "\"";
    }

    // The face prints the text as large as its length suggests, smaller only where it would
    // reach under the pointer.
    for (const float radius : { 11.0f, 20.5f, 32.0f })
        for (const auto* shown : { "440", "-12.5", "16.2k", "0.25" })
        {
            const auto text = makeKnobValueText(shown);
            // The font depends on the text and the radius together, so each text is tried on a
            // small, a middling and a large knob.
            const auto font = KelvarisLookAndFeel::knobValueFont(text, radius);
            EXPECT_LE(font.getStringWidthFloat(text.text), knobValueTextMaxWidth(radius)) << shown << " r " << radius;
            // The factor sets a ceiling, not an exact height, because a wide text may be shrunk
            // further to meet the width limit. The 0.001 absorbs float rounding.
            EXPECT_LE(font.getHeight(), radius * text.fontFactor + 0.001f);
        }
}

TEST(LookAndFeel, PicturesAreDecodedOnceAndSharedBetweenInstances)
{
    using Member = juce::Image KelvarisLookAndFeel::*;
    // Pointers to members name a picture without tying it to an instance, so one index can read
    // the same picture from both look-and-feels below.
    const Member pictures[] {
        &KelvarisLookAndFeel::knobVintageImage,      &KelvarisLookAndFeel::pilotLightImage,
        &KelvarisLookAndFeel::panelSteelImage,       &KelvarisLookAndFeel::frontPanelTolexImage,
        &KelvarisLookAndFeel::rackScrewImage,        &KelvarisLookAndFeel::jackSocketImage,
        &KelvarisLookAndFeel::industrialMeshImage,   &KelvarisLookAndFeel::premiumTolexImage,
        &KelvarisLookAndFeel::vintageClothImage,     &KelvarisLookAndFeel::carbonFiberImage,
        &KelvarisLookAndFeel::cabStadiumImage,       &KelvarisLookAndFeel::cabVintageBrightImage,
        &KelvarisLookAndFeel::cabVintageMuffledImage, &KelvarisLookAndFeel::cabOpenBackImage,
        &KelvarisLookAndFeel::cabDoomImage,          &KelvarisLookAndFeel::cabBoxyImage,
    };

    // Both instances must be alive together for the sharing check, and they sit on the heap so
    // that the first can be destroyed early, at the end of the test.
    auto first = std::make_unique<KelvarisLookAndFeel>();
    auto second = std::make_unique<KelvarisLookAndFeel>();
    for (size_t i = 0; i < std::size(pictures); ++i)
    {
        SCOPED_TRACE("picture " + std::to_string(i));
        // unique_ptr has no ->* operator, so the instance is dereferenced first and the member
        // pointer applied to the result.
        const auto& image = (*first).*pictures[i];
        // This has to stop the test: an invalid image has null pixel data, and two missing
        // pictures would compare equal in the sharing check below.
        ASSERT_TRUE(image.isValid());
        EXPECT_EQ(image.getWidth(), 1024);
        EXPECT_EQ(image.getHeight(), 1024);
        // A juce::Image is a handle to reference-counted pixel data, so equal pointers mean one
        // decoded copy in memory, not merely two pictures that look alike.
        EXPECT_EQ(image.getPixelData(), ((*second).*pictures[i]).getPixelData());
        // Comparing with the earlier pictures alone covers each pair once, 120 pairs for the 16
        // pictures, and catches two members loaded from the same resource.
        for (size_t j = 0; j < i; ++j)
            EXPECT_NE(image.getPixelData(), ((*first).*pictures[j]).getPixelData()) << "same as picture " << j;
    }

    // None of them sits in the framework's image cache, which, for as long as it holds a picture,
    // wakes the program every two seconds to look for pictures to drop, minimised or not.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource(BinaryData::namedResourceList[i], size);
        // The framework's cache files a picture decoded from memory under the address of its data,
        // so the same cast of the resource pointer rebuilds the key it would have used.
        EXPECT_FALSE(juce::ImageCache::getFromHashCode(static_cast<juce::int64>(reinterpret_cast<juce::pointer_sized_int>(data))).isValid())
            << BinaryData::namedResourceList[i] << " is in the image cache";
    }

    // The pictures outlive the instance that decoded them only as long as someone holds them.
    const auto doom = first->cabDoomImage;
    // `doom` is a further handle to the same pixels, so after the reset there is still something
    // to compare the second instance's picture with.
    first.reset();
    EXPECT_TRUE(second->cabDoomImage.isValid());
    EXPECT_EQ(second->cabDoomImage.getPixelData(), doom.getPixelData());
}

TEST(LookAndFeel, DefaultSansSerifFaceIsDejaVuSans)
{
    KelvarisLookAndFeel laf;
    // A font built from a height alone carries the framework's default sans-serif name, and the
    // look-and-feel decides which face that stands for.
    const auto typeface = laf.getTypefaceForFont(juce::Font(14.0f));
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "DejaVu Sans");

    juce::ComboBox box;
    EXPECT_EQ(laf.getComboBoxFont(box).getHeight(), 12.0f);
    // This is the value the window tests find again as the height of real alert buttons.
    EXPECT_EQ(laf.getAlertWindowButtonHeight(), 30);
}
