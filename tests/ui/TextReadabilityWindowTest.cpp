// The readability walk itself, on texts with known faults: it must catch what a player could not
// read, and pass what reads well, on a plain ground and on the routing page's pale steel.
#include "support/TextReadability.h"
#include "ui/shell/DrawnText.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace varn::test;

namespace
{
/** A ground and texts drawn on it, then, where asked, a cable-like line drawn over them. */
struct TextsOnGround : juce::Component, Kordo::UI::DrawsTexts
{
    void paint(juce::Graphics& g) override
    {
        g.fillAll(ground);
        for (const auto& text : texts)
            text.draw(g);
        if (! over.isEmpty())
        {
            g.setColour(juce::Colour(0xfff39c12));
            g.fillRect(over);
        }
    }

    std::vector<Kordo::UI::DrawnText> getDrawnTexts() const override { return texts; }

    juce::Colour ground;
    std::vector<Kordo::UI::DrawnText> texts;
    juce::Rectangle<int> over;
};
} // namespace

TEST(TextReadability, ContrastRatioFollowsLuminance)
{
    EXPECT_NEAR(contrastRatio(juce::Colours::black, juce::Colours::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(juce::Colours::white, juce::Colours::white), 1.0, 0.001);
    // The routing page's old titles: pale grey on pale steel.
    EXPECT_LT(contrastRatio(juce::Colour(0xffc5c5c6), juce::Colour(0xffa0a2a7)), 1.6);
}

TEST(TextReadabilityWindow, CatchesPaleCutAndCoveredTextsAndPassesClearOnes)
{
    const juce::Font font(15.0f, juce::Font::bold);
    struct Case
    {
        const char* what;
        juce::Colour ground, ink;
        int width;         // of the text's room
        bool coverIt;      // a line across the letters
        const char* found; // what the walk must say, or nothing
    };
    const Case cases[] {
        { "light on dark", juce::Colour(0xff121316), juce::Colour(0xffe8e8e8), 120, false, nullptr },
        { "pale grey on pale steel", juce::Colour(0xffa0a2a7), juce::Colour(0xffc5c5c6), 120, false, "contrast" },
        { "orange on pale steel", juce::Colour(0xffa0a2a7), juce::Colour(0xffff9900), 120, false, "contrast" },
        { "cut", juce::Colour(0xff121316), juce::Colour(0xffe8e8e8), 40, false, "needs" },
        { "covered", juce::Colour(0xff121316), juce::Colour(0xffe8e8e8), 120, true, "covered" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TextsOnGround shown;
        shown.setSize(200, 60);
        shown.ground = c.ground;
        shown.texts.push_back({ "PREAMP", font, { 20, 20, c.width, 22 }, juce::Justification::centred, c.ink });
        if (c.coverIt)
            shown.over = { 20, 29, c.width, 4 };
        WindowHarness harness(shown);
        harness.capture();

        int checked = 0;
        const auto problems = findUnreadableTexts(harness, shown, &checked);
        EXPECT_EQ(checked, 1);
        if (c.found == nullptr)
        {
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
        else
        {
            EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [&](const juce::String& p) { return p.contains(c.found); }))
                << (problems.empty() ? juce::String("nothing found") : problems.front());
        }
    }
}
