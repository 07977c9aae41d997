// Names in Japanese and with emoji, drawn where the player reads preset names: every character in
// a typeface that holds it, not as the box a typeface draws for a character it lacks.
#include "AlertDialogInput.h"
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

// The same names, each also a category, everywhere else a preset's or a category's name is drawn:
// the category pane, the inspector's category box, the status line, the DELETE question, and SAVE
// AS's name field, its category box and that box's pop-up.
TEST_F(PresetNameFontWindow, EveryOtherPlaceDrawsThemWithOutlinesToo)
{
    writePreset(japanese, japanese, R"({ "preampGain": 0.3 })");
    writePreset(emoji, emoji, R"({ "preampGain": 0.6 })");
    auto& bar = rig->child<Kordo::UI::PresetBar>();
    for (const auto& name : { japanese, emoji })
    {
        SCOPED_TRACE(name.toStdString());
        const auto shot = name == japanese ? juce::String("japanese") : juce::String("emoji");
        openBrowser(false);
        ASSERT_TRUE(search(name.fromLastOccurrenceOf(" ", false, false), name));
        results().selectRow(0);

        // The category pane's row of the name, scrolled into view.
        auto& pane = part<Kordo::UI::CategoriesListPane>();
        const auto& rows = pane.getRows();
        int row = -1;
        for (int r = 0; r < rows.size(); ++r)
            row = rows.getReference(r).label == name ? r : row;
        ASSERT_GE(row, 0);
        auto& paneList = *findChild<juce::ListBox>(pane);
        paneList.scrollToEnsureRowIsOnscreen(row);
        paneList.setName("the category pane");
        expectEveryCharacterOutlined(paneList, name);

        // The inspector's sub-category, which a category without one of its own names.
        auto& subCategory = metadataEditor("Sub-Category (e.g. Solo / Lead)");
        ASSERT_EQ(subCategory.getText(), name + " Rig");
        subCategory.setName("the inspector's sub-category");
        expectEveryCharacterOutlined(subCategory, name);

        auto& categoryBox = *findChild<juce::ComboBox>(browser(), [](juce::ComboBox& box) { return box.getItemText(0) == "Clean"; });
        ASSERT_EQ(categoryBox.getText(), name);
        categoryBox.setName("the inspector's category box");
        expectEveryCharacterOutlined(categoryBox, name);

        harness->click(button("LOAD RIG"));
        auto& statusLine = *findChild<Kordo::UI::StatusLine>(browser());
        ASSERT_EQ(statusLine.getText(), "Loaded rig: " + name + " (" + name + ")");
        statusLine.setName("the status line");
        expectEveryCharacterOutlined(statusLine, name);
        harness->waitUntilPainted();
        harness->snapshot(shot + "_browser");

        harness->click(button("DELETE"));
        auto* question = openAlert();
        ASSERT_NE(question, nullptr);
        question->setName("the DELETE question");
        expectEveryCharacterOutlined(*question, name);
        snapshotAlert(*harness, *question, shot + "_delete");
        clickAlertButton(*question, "CANCEL");
        harness->click(button("CLOSE"));

        // SAVE AS over the preset that plays: its name in the field, its category in the box.
        bar.handleSaveAs();
        auto* saveAs = openAlert();
        ASSERT_NE(saveAs, nullptr);
        auto& categories = *saveAs->getComboBoxComponent("category");
        ASSERT_TRUE(categories.getNumItems() > 0);
        int item = -1;
        for (int i = 0; i < categories.getNumItems(); ++i)
            item = categories.getItemText(i) == name ? i : item;
        ASSERT_GE(item, 0) << "the category is offered";
        categories.setSelectedItemIndex(item);
        ASSERT_EQ(saveAs->getTextEditorContents("name"), name);
        saveAs->setName("SAVE AS");
        expectEveryCharacterOutlined(*saveAs->getTextEditor("name"), name);
        expectEveryCharacterOutlined(categories, name);
        snapshotAlert(*harness, *saveAs, shot + "_save_as");
        // A name typed into the field is drawn as it grows.
        typeIntoAlert(*saveAs, *saveAs->getTextEditor("name"), name + " 2");
        expectEveryCharacterOutlined(*saveAs->getTextEditor("name"), name);

        categories.showPopup();
        auto* menu = openMenuWindow();
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menu, saveAs) << "the pop-up is open";
        menu->setName("the category pop-up");
        expectEveryCharacterOutlined(*menu, name);
        closeMenuWith(*menu, 0);
        clickAlertButton(*saveAs, "CANCEL");
    }
}
} // namespace varn::test
