#include "presets/PresetBrowserModal.h"
#include "ui/shell/HiddenButtons.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <utility>

namespace Kordo::UI
{
namespace
{
const juce::Colour amber { 0xffffb040 };

void styleButton(juce::TextButton& button, juce::Colour background, std::optional<juce::Colour> text = std::nullopt)
{
    button.setColour(juce::TextButton::buttonColourId, background);
    if (text.has_value())
        button.setColour(juce::TextButton::textColourOffId, *text);
}

void styleComboBox(juce::ComboBox& box)
{
    box.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff141418));
    box.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2d2d38));
    box.setColour(juce::ComboBox::focusedOutlineColourId, amber);
}

/** Cuts `amount` (or what is left) off the left of `area`. */
juce::Rectangle<int> left(juce::Rectangle<int>& area, int amount) { return area.removeFromLeft(amount); }

const juce::String welcome { "Varn Amp RigVault Preset Browser | Select category, edit metadata, or drag & drop expansion packs." };

/** Wide enough for a library of thousands ("5148 Presets"); the row still fits the smallest editor. */
constexpr int resultCountWidth = 80;

/** A width no row reaches: the cell takes what is left of it. */
constexpr int theRest = 1 << 16;

/** Places components from the left of a row at the given widths; a null component is a gap. */
void layOutRow(juce::Rectangle<int> row, std::initializer_list<std::pair<juce::Component*, int>> cells)
{
    for (auto [component, width] : cells)
        if (const auto strip = left(row, width); component != nullptr)
            component->setBounds(strip);
}

/** How wide a text field must be for its grey hint to read whole: the hint in the field's font,
    past the field's border and its text's indent. */
int widthForWholeHint(const juce::TextEditor& editor)
{
    const auto hint = editor.getTextToShowWhenEmpty();
    return static_cast<int>(std::ceil(editor.getFont().getStringWidthFloat(hint))) + editor.getBorder().getLeftAndRight()
           + editor.getLeftIndent() + 1;
}
} // namespace

PresetBrowserModal::PresetBrowserModal(Kordo::AI::PresetManager& manager) : presetManager(manager)
{
    resultsList.setModel(this);
    // Not always on top: an overlay the editor opens later (the about box) must come in front.
    setWantsKeyboardFocus(true);

    presetManager.createSampleCreatorPack();

    addAndMakeVisible(expansionsPane);
    addAndMakeVisible(categoriesPane);
    expansionsPane.onSelectionChanged = [this] {
        rebuildCategories({});
        applyFilters({});
        focusResults();
    };
    categoriesPane.onSelectionChanged = [this] {
        applyFilters({});
        focusResults();
    };
    expansionsPane.onStatus = categoriesPane.onStatus = [this](const juce::String& text) { setStatus(text); };

    wireControls();

    searchBox.setTextToShowWhenEmpty("Search Presets (Name, Tag, Style)...", juce::Colour(0xff707080));
    searchBox.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff121216));
    searchBox.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff333340));
    searchBox.setColour(juce::TextEditor::focusedOutlineColourId, amber);
    searchBox.setFont(searchFont);
    searchBox.addListener(this);
    // The metadata fields show names (a category's in the inferred sub-category) and what the
    // player types: each in a typeface that holds it.
    for (auto* field : { &nameEditor, &subCategoryEditor, &authorEditor, &descriptionEditor })
        field->addListener(this);
    // Escape closes the browser even while the player is typing.
    searchBox.setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(searchBox);

    resultCountLabel.setFont(juce::Font(12.0f, juce::Font::bold));
    resultCountLabel.setColour(juce::Label::textColourId, amber);
    resultCountLabel.setJustificationType(juce::Justification::centred);
    // One line, squeezed rather than wrapped: "5148 Presets" must read as one figure.
    resultCountLabel.setBorderSize(juce::BorderSize<int>(5, 1, 5, 1));
    resultCountLabel.setMinimumHorizontalScale(0.7f);
    addAndMakeVisible(resultCountLabel);
    resultsList.setRowHeight(26);
    resultsList.setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff121216));
    resultsList.setColour(juce::ListBox::outlineColourId, juce::Colour(0xff2a2a34));
    resultsList.setOutlineThickness(1);
    addAndMakeVisible(resultsList);
    inspectorLabel.setFont(inspectorFont);
    inspectorLabel.setColour(juce::Label::textColourId, amber);
    addAndMakeVisible(inspectorLabel);
    addAndMakeVisible(rigDeck);

    styleMetadataEditor(nameEditor, "Preset Name");
    styleMetadataEditor(subCategoryEditor, "Sub-Category (e.g. Solo / Lead)");
    styleMetadataEditor(authorEditor, "Author Name");
    styleMetadataEditor(descriptionEditor, "Sonic Description");

    categoryBox.addItemList({ "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth", "Fuzz", "Vintage", "Acoustic",
                              "Experimental", "Bass", "Lo-Fi", "User" },
                            1);
    styleComboBox(categoryBox);
    styleComboBox(packBox);
    addAndMakeVisible(categoryBox);
    addAndMakeVisible(packBox);

    statusLabel.setText(welcome, juce::dontSendNotification);
    statusLabel.setFont(juce::Font(11.5f, juce::Font::plain));
    statusLabel.setColour(juce::Label::textColourId, juce::Colour(0xffa0a0b0));
    statusLabel.setColour(juce::Label::backgroundColourId, juce::Colour(0xff101014));
    statusLabel.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(statusLabel);
    presetManager.addListener(&copyNotice);
    presetManager.addListener(&libraryWatch);
    // The library is not read here, so the editor opens at once: the hidden browser is prepared
    // when the first catalogue, read off the message thread, is ready.
    prepareOnceTheCatalogueIsReady();
}

PresetBrowserModal::~PresetBrowserModal()
{
    presetManager.removeListener(&libraryWatch);
    presetManager.removeListener(&copyNotice);
    for (auto* field : { &nameEditor, &subCategoryEditor, &authorEditor, &descriptionEditor })
        field->removeListener(this);
    searchBox.removeListener(this);
    resultsList.setModel(nullptr);
}

void PresetBrowserModal::wireControls()
{
    struct Control
    {
        juce::Button& button;
        juce::Colour background;
        std::optional<juce::Colour> text;
        std::function<void()> click;
        const char* hover;
    };
    const auto grey = juce::Colour(0xff2a2a34), dark = juce::Colour(0xff22222a);
    const Control controls[] {
        { clearFiltersButton, grey, juce::Colours::white, [this] { clearFilters(); focusResults(); },
          "Reset search query and filter selection to show all 145+ factory & user presets" },
        { autoLoadButton, grey, std::nullopt, [this] { toggleAutoLoad(); },
          "Toggle real-time auto-loading of presets while browsing with mouse or arrow keys" },
        { reloadButton, grey, juce::Colours::white, [this] {
              presetManager.checkLibraryInBackground();
              refreshLibrary({}, {});
              focusResults();
          },
          "Rescan disk folders and refresh local preset library catalog" },
        { copyButton, grey, juce::Colours::white, [this] { copySelected(); },
          "Duplicate selected preset (Factory or User) into your User folder" },
        { deleteButton, juce::Colour(0xff3a1f1f), juce::Colour(0xffff6060), [this] { deleteSelected(); },
          "Delete selected user preset file from disk" },
        { importPackButton, juce::Colour(0xff1f2a38), juce::Colour(0xff60c0ff), [this] { triggerImportFileDialog(); },
          "Import an expansion pack (.varnpack or .zip) into your library" },
        { exportPackButton, juce::Colour(0xff1f382a), juce::Colour(0xff60ff90), [this] { triggerExportPackDialog(); },
          "Export selected presets into a .varnpack expansion package" },
        { removePackButton, juce::Colour(0xff3a1f28), juce::Colour(0xffff6090), [this] { removeSelectedPack(); },
          "Uninstall selected Expansion Pack from library" },
        { openFolderButton, dark, amber, [this] { openPresetsFolder(); },
          "Open native OS File Explorer / Finder folder where all presets and expansions live" },
        { prevButton, dark, std::nullopt, [this] { stepSelection(-1); }, "Navigate to previous preset in results list" },
        { nextButton, dark, std::nullopt, [this] { stepSelection(+1); }, "Navigate to next preset in results list" },
        { saveMetadataButton, dark, amber, [this] { saveMetadata(); focusResults(); },
          "Save edited preset metadata & assign to selected Expansion Pack" },
        { favoriteButton, dark, juce::Colour(0xffffa020), [this] { toggleFavorite(); },
          "Mark or unmark this preset as a Favorite" },
        { loadRigButton, amber, juce::Colours::black, [this] { loadSelected(); },
          "Load selected rig parameters into the Varn Amp audio engine" },
        { closeButton, juce::Colour(0xff33333d), std::nullopt, [this] { close(); }, "Close preset browser overlay" },
    };
    for (const auto& control : controls)
    {
        auto& button = dynamic_cast<juce::TextButton&>(control.button);
        styleButton(button, control.background, control.text);
        button.onClick = control.click;
        attachHover(button, control.hover);
        addAndMakeVisible(button);
    }
    updateAutoLoadButton();

    for (int k = 1; k <= 5; ++k)
    {
        auto& star = starButtons[static_cast<size_t>(k - 1)];
        star.setButtonText("*");
        styleButton(star, juce::Colour(0xff22222a), amber);
        star.onClick = [this, k] { rate(k); };
        attachHover(star, "Set preset rating to " + juce::String(k) + " star" + (k > 1 ? "s" : ""));
        addAndMakeVisible(star);
    }
}

void PresetBrowserModal::attachHover(juce::Component& component, const juce::String& text)
{
    hoverListeners.add(new HoverListener(component, text, [this](const juce::String& hint) { setStatus(hint); }));
}

void PresetBrowserModal::updateAutoLoadButton()
{
    autoLoadButton.setButtonText(autoLoadEnabled ? "AUTO-LOAD: ON" : "AUTO-LOAD: OFF");
    styleButton(autoLoadButton, juce::Colour(autoLoadEnabled ? 0xff3a2c10 : 0xff2a2a34),
                autoLoadEnabled ? amber : juce::Colour(0xff888899));
}

void PresetBrowserModal::styleMetadataEditor(juce::TextEditor& editor, const juce::String& placeholder)
{
    editor.setTextToShowWhenEmpty(placeholder, juce::Colour(0xff606070));
    editor.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff141418));
    editor.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff2d2d38));
    editor.setColour(juce::TextEditor::focusedOutlineColourId, amber);
    editor.setColour(juce::TextEditor::textColourId, juce::Colours::white);
    editor.setFont(metadataFont);
    editor.setEscapeAndReturnKeysConsumed(false);
    addAndMakeVisible(editor);
}

juce::Rectangle<int> PresetBrowserModal::panelBounds(juce::Rectangle<int> bounds)
{
    const int spareWidth = juce::jmax(bounds.getWidth() - 40, 0), spareHeight = juce::jmax(bounds.getHeight() - 40, 0);
    const int width = juce::jmin(1080, spareWidth), height = juce::jmin(740, spareHeight);
    return { bounds.getX() + 20 + (spareWidth - width) / 2, bounds.getY() + 20 + (spareHeight - height) / 2, width, height };
}

void PresetBrowserModal::resized()
{
    panelFace.prepare(panelBounds(getLocalBounds()));
    auto content = panelBounds(getLocalBounds()).reduced(10);
    statusLabel.setBounds(content.removeFromBottom(24).reduced(6, 0));
    content.removeFromBottom(8);

    expansionsPane.setBounds(left(content, 155));
    left(content, 6);
    categoriesPane.setBounds(left(content, 155));
    left(content, 12);

    // The search field takes what the toolbar leaves, so its hint reads whole; where the column is
    // too narrow for that (the smallest windows), the field and the count get a row of their own
    // above the buttons. The count reads "1048 Presets" on one line.
    constexpr int toolbarButtons = 82 + 3 + 92 + 3 + 68 + 4 + 56 + 3 + 56;
    constexpr int countAndGaps = 3 + resultCountWidth + 3;
    const int searchWidth = content.getWidth() - toolbarButtons - countAndGaps;
    if (searchWidth >= widthForWholeHint(searchBox))
    {
        layOutRow(content.removeFromTop(24), { { &clearFiltersButton, 82 }, { nullptr, 3 }, { &searchBox, searchWidth },
                                               { nullptr, 3 }, { &resultCountLabel, resultCountWidth }, { nullptr, 3 },
                                               { &autoLoadButton, 92 }, { nullptr, 3 }, { &reloadButton, 68 },
                                               { nullptr, 4 }, { &prevButton, 56 }, { nullptr, 3 }, { &nextButton, 56 } });
    }
    else
    {
        auto searchRow = content.removeFromTop(24);
        resultCountLabel.setBounds(searchRow.removeFromRight(resultCountWidth));
        searchRow.removeFromRight(3);
        searchBox.setBounds(searchRow);
        content.removeFromTop(5);
        layOutRow(content.removeFromTop(24), { { &clearFiltersButton, 82 }, { nullptr, 3 }, { &autoLoadButton, 92 },
                                               { nullptr, 3 }, { &reloadButton, 68 }, { nullptr, 4 }, { &prevButton, 56 },
                                               { nullptr, 3 }, { &nextButton, 56 } });
    }
    content.removeFromTop(5);
    layOutRow(content.removeFromTop(24), { { &copyButton, 55 }, { nullptr, 4 }, { &deleteButton, 60 }, { nullptr, 8 },
                                           { &importPackButton, 100 }, { nullptr, 4 }, { &exportPackButton, 100 },
                                           { nullptr, 4 }, { &removePackButton, 100 }, { nullptr, 4 },
                                           { &openFolderButton, 100 } });
    content.removeFromTop(6);

    auto inspector = content.removeFromBottom(195);
    content.removeFromBottom(8);
    resultsList.setBounds(content);

    inspectorLabel.setBounds(inspector.removeFromTop(18));
    inspector.removeFromTop(4);
    rigDeck.setBounds(inspector.removeFromTop(36));
    inspector.removeFromTop(6);
    // In the narrowest window the name field gives up room, so the sub-category's hint reads whole.
    auto metadataNames = inspector.removeFromTop(24);
    const int subCategoryShort = widthForWholeHint(subCategoryEditor) - (metadataNames.getWidth() - 180 - 6 - 120 - 6 - 160 - 6);
    const int nameWidth = juce::jlimit(widthForWholeHint(nameEditor), 180, 180 - subCategoryShort);
    layOutRow(metadataNames, { { &nameEditor, nameWidth }, { nullptr, 6 }, { &categoryBox, 120 }, { nullptr, 6 },
                               { &packBox, 160 }, { nullptr, 6 }, { &subCategoryEditor, theRest } });
    inspector.removeFromTop(4);
    // In the narrowest window the description gives up room, so the button keeps its words.
    auto metadataRow = inspector.removeFromTop(24);
    const int descriptionWidth = juce::jlimit(0, 380, metadataRow.getWidth() - 180 - 12 - 160);
    layOutRow(metadataRow, { { &authorEditor, 180 }, { nullptr, 6 }, { &descriptionEditor, descriptionWidth },
                             { nullptr, 6 }, { &saveMetadataButton, theRest } });

    auto actions = inspector.removeFromBottom(28);
    for (auto& star : starButtons)
    {
        star.setBounds(left(actions, 24));
        left(actions, 2);
    }
    left(actions, 8);
    favoriteButton.setBounds(left(actions, 85));
    left(actions, 8);
    loadRigButton.setBounds(left(actions, (actions.getWidth() - 8) / 2));
    left(actions, 8);
    closeButton.setBounds(actions);
}

void PresetBrowserModal::paint(juce::Graphics& g)
{
    {
        // The dimmed editor shows only around the panel, which paints over the rest.
        const juce::Graphics::ScopedSaveState aroundThePanel(g);
        g.excludeClipRegion(underPanel.coveredArea());
        g.fillAll(juce::Colours::black.withAlpha(0.85f));
    }
    panelFace.paint(g, panelBounds(getLocalBounds()));
}

void PresetBrowserModal::mouseDown(const juce::MouseEvent& event)
{
    if (! panelBounds(getLocalBounds()).contains(event.getPosition()))
        close();
}

bool PresetBrowserModal::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    // Letters typed while a list has the keys (as it has from the opening on) search, as a player
    // typing a name means: the search box takes the key and the keys after it.
    const auto character = key.getTextCharacter();
    if (character < ' ' || character == 0x7f || key.getModifiers().isCommandDown() || key.getModifiers().isCtrlDown()
        || searchBox.hasKeyboardFocus(false) || ! searchBox.isShowing())
        return false;
    searchBox.grabKeyboardFocus();
    searchBox.moveCaretToEnd();
    searchBox.insertTextAtCaret(juce::String::charToString(character));
    return true;
}

void PresetBrowserModal::visibilityChanged()
{
    if (! isVisible())
    {
        releaseButtonsOfHidden(*this);
        return;
    }
    // Each opening starts afresh: no word left from an earlier visit (or said while hidden), and
    // a look at every file, off the message thread, for what changed since.
    setStatus(welcome);
    presetManager.checkLibraryInBackground();
}

void PresetBrowserModal::focusGained(FocusChangeType)
{
    // The keys belong to the list: arrows step through it from the moment the browser opens;
    // Escape still reaches the browser through it.
    focusResults();
}

void PresetBrowserModal::close()
{
    if (onClose)
        onClose();
}

void PresetBrowserModal::CopyNotice::onSavedAsCopy(juce::String originalName, juce::String copyName, juce::String copyCategory,
                                                   juce::String originalPack)
{
    const auto why = originalPack.isEmpty() ? juce::String("Factory presets are rewritten at every start")
                                            : "Presets of the pack '" + originalPack + "' stay as the pack has them";
    browser.setStatus(why + ": your changes to '" + originalName + "' were saved as '" + copyCategory + "/" + copyName + "'.");
}

void PresetBrowserModal::CopyNotice::onSavedAsNew(juce::String name, juce::String category, juce::File)
{
    browser.setStatus("Your changes were saved as the new preset '" + category + "/" + name + "'.");
}

void PresetBrowserModal::CopyNotice::onSaveFailed(juce::String name, juce::String, juce::String reason)
{
    // What matters first, should a long path not fit the line.
    browser.setStatus("Could not save '" + name + "', your changes are still on the rig: " + reason);
}

void PresetBrowserModal::setStatus(const juce::String& text) { statusLabel.setText(text, juce::dontSendNotification); }

void PresetBrowserModal::focusResults()
{
    if (resultsList.isShowing())
        resultsList.grabKeyboardFocus();
}
} // namespace Kordo::UI
