// Names in Japanese and with emoji, drawn where the player reads preset names: every character in
// a typeface that holds it, not as the box a typeface draws for a character it lacks.
#include "PresetBrowserTestRig.h"

#include "presets/PresetBar.h"

#include <set>
#include <utility>
#include <vector>

namespace varn::test
{
namespace
{
const juce::String japanese { juce::CharPointer_UTF8("\xe3\x82\xae\xe3\x82\xbf\xe3\x83\xbc\xe3\x81\xae\xe9\x9f\xb3 "
                                                     "\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\xbc\xe3\x83\xb3") }; // "ギターの音 クリーン"
const juce::String emoji { juce::CharPointer_UTF8("Fire Lead \xf0\x9f\x94\xa5\xf0\x9f\x8e\xb8") };           // "Fire Lead 🔥🎸"

/** The framework's renderer, noting each glyph drawn and the font it was drawn with. */
struct GlyphRecorder final : juce::LowLevelGraphicsSoftwareRenderer
{
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    void drawGlyph(int glyph, const juce::AffineTransform& transform) override
    {
        drawn.emplace_back(getFont(), glyph);
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph(glyph, transform);
    }

    std::vector<std::pair<juce::Font, int>> drawn;
};

/** Every glyph a component draws when painted, with its font. */
std::vector<std::pair<juce::Font, int>> glyphsDrawnBy(juce::Component& component)
{
    juce::Image image(juce::Image::ARGB, juce::jmax(1, component.getWidth()), juce::jmax(1, component.getHeight()), true);
    GlyphRecorder recorder(image);
    juce::Graphics g(recorder);
    component.paintEntireComponent(g, true);
    return std::move(recorder.drawn);
}

/** Whether the font's typeface has an outline of its own for the character: one that is not the
    box it draws for a character it lacks (its glyph for a code point no typeface maps). */
bool hasOwnOutline(const juce::Font& font, juce::juce_wchar character)
{
    auto typeface = font.getTypefacePtr();
    juce::Path outline, missing;
    return typeface != nullptr && typeface->getOutlineForGlyph(static_cast<int>(character), outline) && ! outline.isEmpty()
           && (! typeface->getOutlineForGlyph(0xffff, missing) || outline != missing);
}

/** Checks that every character of `name` but the blanks is drawn by `component`, each with an
    outline of its own in the font it is drawn with. */
void expectEveryCharacterOutlined(juce::Component& component, const juce::String& name)
{
    std::set<juce::juce_wchar> drawnWithOutline, lacking;
    for (const auto& [font, glyph] : glyphsDrawnBy(component))
        if (name.containsChar(static_cast<juce::juce_wchar>(glyph)))
            (hasOwnOutline(font, static_cast<juce::juce_wchar>(glyph)) ? drawnWithOutline : lacking)
                .insert(static_cast<juce::juce_wchar>(glyph));
    for (auto p = name.getCharPointer(); ! p.isEmpty();)
    {
        const auto character = p.getAndAdvance();
        if (character == ' ')
            continue;
        SCOPED_TRACE("U+" + juce::String::toHexString(static_cast<int>(character)).toUpperCase().toStdString());
        EXPECT_EQ(lacking.count(character), 0u) << "drawn as a box in " << component.getName();
        EXPECT_EQ(drawnWithOutline.count(character), 1u) << "not drawn with an outline in " << component.getName();
    }
}
} // namespace

class PresetNameFontWindow : public PresetBrowserFreshLibrary
{
};

// The result list's rows, the inspector's name field and the preset bar each draw a Japanese name
// and a name with emoji in a typeface holding every character.
TEST_F(PresetNameFontWindow, EveryCharacterOfAJapaneseAndAnEmojiNameHasAnOutline)
{
    writePreset("User", japanese, R"({ "preampGain": 0.3 })");
    writePreset("User", emoji, R"({ "preampGain": 0.6 })");
    openBrowser(false);
    for (const auto& name : { japanese, emoji })
    {
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(search(name.fromLastOccurrenceOf(" ", false, false), name));
        // Chosen as the arrow keys choose it (two clicks on the same row in a row would load it
        // and close the browser).
        results().selectRow(0);
        harness->waitUntilPainted();
        results().setName("the result list");
        expectEveryCharacterOutlined(results(), name);
        auto& nameField = metadataEditor("Preset Name");
        ASSERT_EQ(nameField.getText(), name);
        nameField.setName("the inspector's name field");
        expectEveryCharacterOutlined(nameField, name);
        harness->snapshot(name == japanese ? "japanese" : "emoji");

        ASSERT_TRUE(presets().loadPreset(name, "User"));
        auto& bar = rig->child<Kordo::UI::PresetBar>();
        auto& barName = *bar.getChildComponent(0);
        barName.setName("the preset bar");
        expectEveryCharacterOutlined(barName, name);
    }
}
} // namespace varn::test
