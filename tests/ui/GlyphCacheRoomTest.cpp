// The framework's glyph cache keeps what one paint of the whole window draws: a glyph drawn
// before hundreds of others is still there for the next paint, not made again.
#include "ui/shell/GlyphCacheRoom.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

TEST(GlyphCacheRoom, AGlyphStaysCachedWhileSixHundredOthersAreDrawn)
{
    Kordo::UI::makeRoomInGlyphCache(1024);
    using Cache = juce::RenderingHelpers::SoftwareRendererSavedState::GlyphCacheType;
    auto& cache = Cache::getInstance();

    juce::Image image(juce::Image::ARGB, 800, 60, true);
    juce::Graphics g(image);
    const auto draw = [&g](const juce::Font& font, const juce::String& text) {
        g.setFont(font);
        g.drawSingleLineText(text, 4, 40);
    };

    const juce::Font first(13.0f, juce::Font::bold);
    draw(first, "A");
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    first.getTypefacePtr()->getGlyphPositions("A", glyphs, offsets);
    ASSERT_EQ(glyphs.size(), 1);
    const int glyphOfA = glyphs[0];
    const auto* kept = cache.findOrCreateGlyph(first, glyphOfA).get();
    ASSERT_NE(kept, nullptr);

    // The characters of a page of labels and list rows, at the sizes and weights the editor uses.
    juce::String characters;
    for (juce::juce_wchar c = '!'; c < '!' + 50; ++c)
        characters += juce::String::charToString(c);
    for (const float height : { 9.5f, 11.0f, 11.5f, 12.0f, 14.0f, 16.0f })
        for (const int style : { juce::Font::plain, juce::Font::bold })
            draw(juce::Font(height, style), characters);

    // A slot reused for another glyph would now hold that glyph.
    EXPECT_EQ(kept->glyph, glyphOfA);
    EXPECT_TRUE(kept->font == first);
}
