#include "presets/PresetBar.h"

#include "presets/LibraryNames.h"
#include "ui/shell/NameFont.h"

#include <memory>

namespace Kordo::UI
{
namespace
{
const juce::String userCategory { "User" };
const juce::String ellipsis { juce::CharPointer_UTF8("\xe2\x80\xa6") };
const juce::String skippedNotice { "SKIPPED" };
// Long enough to read a preset's name twice, short enough not to hide the preset that follows.
constexpr int noticeMilliseconds = 4000;
// What measuring a text and drawing it may differ by: the mark must not be the part drawText cuts.
constexpr float drawingSlack = 2.0f;

/** The longest start of `text` for which `fits` holds of it with an ellipsis after it; -1 when not
    even the ellipsis alone fits. */
template <typename Fits>
int longestFittingStart(const juce::String& text, Fits&& fits)
{
    int lo = -1, hi = text.length() - 1;
    while (lo < hi)
    {
        const int mid = (lo + hi + 1) / 2;
        if (fits(text.substring(0, mid) + ellipsis))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

/** The label as it fits `width` in `font`: the name cut first, then what follows the mark; the
    part before the name and the mark stay whole. */
juce::String fitted(const juce::String& head, const juce::String& name, const juce::String& mark, const juce::String& rest,
                    const juce::Font& font, float width)
{
    const auto fits = [&font, width](const juce::String& text) { return font.getStringWidthFloat(text) <= width; };
    if (fits(head + name + mark + rest))
        return head + name + mark + rest;
    if (const int kept = longestFittingStart(name, [&](const juce::String& cut) { return fits(head + cut + mark + rest); });
        kept >= 0 && name.isNotEmpty())
        return head + name.substring(0, kept) + ellipsis + mark + rest;
    const auto before = head + (name.isNotEmpty() ? ellipsis : juce::String()) + mark;
    if (const int kept = longestFittingStart(rest, [&](const juce::String& cut) { return fits(before + cut); }); kept >= 0)
        return before + rest.substring(0, kept) + ellipsis;
    return before;
}

std::unique_ptr<juce::Drawable> iconOf(const juce::Path& path, float alpha)
{
    auto icon = std::make_unique<juce::DrawablePath>();
    icon->setPath(path);
    icon->setFill(juce::Colours::white.withAlpha(alpha));
    return icon;
}

juce::Path triangle(float x1, float y1, float x2, float y2, float x3, float y3)
{
    juce::Path path;
    path.addTriangle(x1, y1, x2, y2, x3, y3);
    return path;
}

juce::Path cog()
{
    juce::Path path;
    path.addEllipse(7.0f, 7.0f, 6.0f, 6.0f);
    for (int k = 0; k < 8; ++k)
    {
        juce::Path tooth;
        tooth.addRectangle(9.0f, 3.0f, 2.0f, 4.0f);
        tooth.applyTransform(juce::AffineTransform::rotation(juce::degreesToRadians(45.0f * static_cast<float>(k)), 10.0f, 10.0f));
        path.addPath(tooth);
    }
    return path;
}
} // namespace

PresetBar::PresetBar(Kordo::AI::PresetManager& manager) : presetManager(manager)
{
    prevButton.setImages(iconOf(triangle(15, 5, 5, 10, 15, 15), 0.8f).get());
    nextButton.setImages(iconOf(triangle(5, 5, 15, 10, 5, 15), 0.8f).get());
    optionsButton.setImages(iconOf(cog(), 0.6f).get());
    saveButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff303030));
    saveButton.setColour(juce::TextButton::textColourOffId, juce::Colour(0xfff0a020));
    saveButton.setColour(juce::TextButton::textColourOnId, juce::Colour(0xfff0a020));

    prevButton.onClick = [this] { navigate(-1); };
    nextButton.onClick = [this] { navigate(+1); };
    nameButton.onClick = [this] {
        if (onOpenBrowser)
            onOpenBrowser();
        else
            showPresetMenu();
    };
    saveButton.onClick = [this] {
        const auto name = presetManager.getCurrentPresetName();
        if (name.isEmpty())
            handleSaveAs();
        else
            presetManager.savePreset(name, presetManager.getCurrentCategory(), presetManager.getCurrentPack());
    };
    optionsButton.onClick = [this] { showOptionsMenu(); };

    for (auto* button : std::initializer_list<juce::Component*> { &nameButton, &saveButton, &optionsButton, &prevButton, &nextButton })
        addAndMakeVisible(button);

    presetManager.addListener(&listener);
    updatePresetLabel();
    // The first catalogue is read off the message thread while the player looks at the window,
    // so the first step and the first opening of the browser find it ready.
    presetManager.checkLibraryInBackground();
}

PresetBar::~PresetBar() { presetManager.removeListener(&listener); }

void PresetBar::resized()
{
    auto area = getLocalBounds().reduced(5, 2);
    prevButton.setBounds(area.removeFromLeft(20));
    area.removeFromLeft(2);
    nextButton.setBounds(area.removeFromLeft(20));
    area.removeFromLeft(8);
    optionsButton.setBounds(area.removeFromRight(24));
    area.removeFromRight(4);
    saveButton.setBounds(area.removeFromRight(50));
    area.removeFromRight(8);
    nameButton.setBounds(area);
}

void PresetBar::showNotice(const Notice& shown, const Kordo::AI::PresetIdentity& about, const juce::String& detail)
{
    notice = shown;
    noticePreset = about;
    tooltipIsSilence = false;
    nameButton.setTooltip(detail.isEmpty() ? shown.text() : detail);
    startTimer(noticeMilliseconds);
    updatePresetLabel();
}

void PresetBar::timerCallback()
{
    stopTimer();
    notice = {};
    // What the current preset's silence said on hover before the notice, it says again.
    presetLoaded();
}

void PresetBar::updatePresetLabel()
{
    const auto current = presetManager.getCurrentPreset();
    const auto name = current.name, category = current.category;
    // The mark goes with the current preset's name wherever the bar shows it.
    const juce::String mark { presetManager.hasUnsavedChanges() ? " *" : "" };
    if (! notice.isEmpty() && name == noticePreset.name && category == noticePreset.category && current.pack == noticePreset.pack)
    {
        if (notice.name.isEmpty())
            nameButton.setLabel({ notice.what, {}, {}, notice.rest });
        else
            nameButton.setLabel({ notice.what + " | ", notice.name, mark, notice.rest });
        return;
    }
    // A rig changed since no preset was loaded is named as the unsaved-changes prompt names it. A
    // preset that plays nothing says so for as long as it is current and silent.
    const auto silence = presetManager.getLoadedSilenceCause();
    LabelParts label;
    if (name.isEmpty())
        label = mark.isNotEmpty() ? LabelParts { {}, "Current Rig", mark, {} } : LabelParts { "SELECT PRESET...", {}, {}, {} };
    else if (silence.isNotEmpty())
        label = { "SILENT | ", name, mark, " - " + silence };
    else
        label = { category.toUpperCase() + " | ", name, mark, {} };
    // The prompt's SAVE is followed by the step that asked for it: the bar names what plays now
    // and where the changes went.
    if (! notice.isEmpty())
        label.rest << " - " << notice.text();
    nameButton.setLabel(label);
}

void PresetBar::NameButton::setLabel(LabelParts parts)
{
    // The bar is told of every change to the library and the rig; most leave its text as it was.
    if (parts == label)
        return;
    label = std::move(parts);
    setButtonText(label.whole());
    repaint();
}

DrawnText PresetBar::NameButton::drawn() const
{
    // The framework's indents and font, in one line.
    auto& theme = getLookAndFeel();
    const auto font = theme.getTextButtonFont(const_cast<NameButton&>(*this), getHeight());
    const int yIndent = juce::jmin(4, proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(getHeight(), getWidth()) / 2;
    const int fontIndent = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontIndent, 2 + cornerSize / (isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontIndent, 2 + cornerSize / (isConnectedOnRight() ? 4 : 2));
    const juce::Rectangle<int> area { leftIndent, yIndent, getWidth() - leftIndent - rightIndent, getHeight() - 2 * yIndent };
    // A name in a typeface that holds its characters (a Japanese name, an emoji), ellipsis and all.
    const auto shownFont = NameFont::holding(label.whole() + ellipsis, font);
    return { fitted(label.head, label.name, label.mark, label.rest, shownFont, static_cast<float>(area.getWidth()) - drawingSlack),
             shownFont, area, juce::Justification::centred,
             findColour(getToggleState() ? textColourOnId : textColourOffId).withMultipliedAlpha(isEnabled() ? 1.0f : 0.5f) };
}

std::vector<DrawnText> PresetBar::NameButton::getDrawnTexts() const { return { drawn() }; }

void PresetBar::NameButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    getLookAndFeel().drawButtonBackground(g, *this, findColour(getToggleState() ? buttonOnColourId : buttonColourId),
                                          highlighted, down);
    drawn().draw(g);
}

void PresetBar::guarded(std::function<void(Kordo::AI::PresetManager&)> action)
{
    juce::Component::SafePointer<PresetBar> bar(this);
    presetManager.promptDiscardUnsavedChanges(this, [bar, action] {
        if (bar != nullptr)
            action(bar->presetManager);
    }, {});
}

void PresetBar::navigate(int direction)
{
    juce::Component::SafePointer<PresetBar> bar(this);
    guarded([bar, direction](Kordo::AI::PresetManager& manager) {
        const bool stepped = manager.stepPreset(direction);
        if (bar == nullptr)
            return;
        if (! stepped)
            bar->showFailure("NOT LOADED", manager.getCurrentPreset(), false);
        else
            bar->sayWhatTheStepSkipped();
    });
}

void PresetBar::sayWhatTheStepSkipped()
{
    const auto& skipped = presetManager.getSkippedByLastStep();
    if (skipped.empty())
    {
        // What an earlier step skipped is not said after one that skipped nothing.
        if (notice.what == skippedNotice)
            timerCallback();
        return;
    }
    // The first on the face, with its cause in a few words; each, with its whole reason, on hover.
    const auto& first = skipped.front();
    const auto more = static_cast<int>(skipped.size()) - 1;
    juce::StringArray reasons;
    for (const auto& preset : skipped)
        reasons.add("'" + preset.name + "' (" + preset.reason + ")");
    showNotice({ skippedNotice, first.name + (more > 0 ? " and " + juce::String(more) + " more" : juce::String()), " - " + first.cause },
               { first.name, first.category, first.pack },
               "Stepped past what could not be loaded: " + reasons.joinIntoString("; "));
}

juce::PopupMenu PresetBar::buildPresetMenu()
{
    const auto categories = Kordo::AI::PresetManager::getCategories();
    juce::Component::SafePointer<PresetBar> bar(this);
    const auto addItems = [bar](juce::PopupMenu& menu, const juce::String& category, const juce::StringArray& names) {
        for (const auto& name : names)
            menu.addItem(name, [bar, name, category] {
                if (bar != nullptr)
                    bar->guarded([name, category](Kordo::AI::PresetManager& manager) { manager.loadPreset(name, category); });
            });
    };

    juce::PopupMenu all;
    for (const auto& category : categories)
        addItems(all, category, presetManager.getPresetsInCategory(category));

    juce::PopupMenu menu;
    menu.addSubMenu("[ALL PRESETS]", all);
    menu.addSeparator();

    bool addedCategory = false;
    for (const auto& category : categories)
    {
        const auto names = presetManager.getPresetsInCategory(category);
        if (category.equalsIgnoreCase(userCategory) || names.isEmpty())
            continue;
        juce::PopupMenu presets;
        addItems(presets, category, names);
        menu.addSubMenu(category.toUpperCase(), presets);
        addedCategory = true;
    }

    if (const auto userNames = presetManager.getPresetsInCategory(userCategory);
        categories.contains(userCategory) && ! userNames.isEmpty())
    {
        if (addedCategory)
            menu.addSeparator();
        juce::PopupMenu presets;
        addItems(presets, userCategory, userNames);
        menu.addSubMenu("USER", presets);
    }
    return menu;
}

void PresetBar::showPresetMenu()
{
    buildPresetMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&nameButton));
}

juce::PopupMenu PresetBar::buildOptionsMenu()
{
    juce::Component::SafePointer<PresetBar> bar(this);
    const auto action = [bar](void (PresetBar::*handler)()) {
        return [bar, handler] {
            if (bar != nullptr)
                (bar.getComponent()->*handler)();
        };
    };
    juce::PopupMenu menu;
    menu.addItem("New Preset (Initialize)", action(&PresetBar::handleNew));
    menu.addSeparator();
    menu.addItem("Save As...", action(&PresetBar::handleSaveAs));
    if (presetManager.getCurrentPresetName().isNotEmpty())
    {
        menu.addItem("Rename...", action(&PresetBar::handleRename));
        menu.addItem("Delete Current", action(&PresetBar::handleDelete));
    }
    return menu;
}

void PresetBar::showOptionsMenu()
{
    buildOptionsMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton));
}

void PresetBar::handleNew()
{
    if (! presetManager.hasUnsavedChanges())
    {
        presetManager.initialiseRig();
        return;
    }
    dialogs.show(dialogs.make("NEW PRESET", "You have unsaved changes. Initialize anyway?", this), "INITIALIZE",
               [this](juce::AlertWindow&) { presetManager.initialiseRig(); });
}

void PresetBar::handleSaveAs()
{
    auto* dialog = dialogs.make("SAVE PRESET AS", "Choose a category and name.", nullptr);
    dialog->addTextEditor("name", presetManager.getCurrentPresetName(), "Preset Name:");
    dialog->addComboBox("category", Kordo::AI::PresetManager::getCategories(), "Category:");
    auto* categories = dialog->getComboBoxComponent("category");
    categories->setEditableText(true);
    categories->setText(userCategory, juce::dontSendNotification);

    dialogs.show(dialog, "SAVE", [this](juce::AlertWindow& answered) {
        // "ab " is "ab": the name the library gives it, and the one it asks about.
        const auto name = Kordo::AI::LibraryNames::presetName(answered.getTextEditorContents("name"));
        const auto category = answered.getComboBoxComponent("category")->getText();
        if (name.isEmpty())
            return;
        // A preset the category lists under that name (ignoring case) is replaced only when the
        // player says so.
        const auto namesake = presetManager.findNamesake(name, category);
        if (namesake.isEmpty())
        {
            saveAs(name, category, {});
            return;
        }
        dialogs.ask("REPLACE PRESET",
                    "'" + namesake.name + "' already exists in " + namesake.category + ". Replace it with the rig as it is now?",
                    "REPLACE", [this, name, category, namesake] { saveAs(name, category, namesake); });
    });
}

void PresetBar::saveAs(const juce::String& name, const juce::String& category, const Kordo::AI::PresetIdentity& replaced)
{
    if (! (replaced.isEmpty() ? presetManager.savePreset(name, category) : presetManager.savePresetReplacing(name, category, replaced)))
        return;
    // A name its file name cannot hold as it stands: the preset keeps the name, and the player
    // learns what its file is called.
    const auto saved = presetManager.getCurrentPreset();
    if (const auto fileName = saved.file.getFileName(); saved.file.getFileNameWithoutExtension() != saved.name)
        showNotice({ "SAVED", saved.name, " (file: " + fileName + ")" }, saved,
                   "Saved '" + saved.name + "' as the file " + saved.file.getFullPathName());
}

void PresetBar::handleRename()
{
    // The very preset that plays, from its own file: a pack's preset is renamed in its pack, and
    // never the player's own preset of the same name.
    const auto preset = presetManager.getCurrentPreset();
    auto* dialog = dialogs.make("RENAME PRESET", "Enter a new name for the rig.", nullptr);
    dialog->addTextEditor("name", preset.name, "New Name:");

    dialogs.show(dialog, "RENAME", [this, preset](juce::AlertWindow& answered) {
        const auto newName = Kordo::AI::LibraryNames::presetName(answered.getTextEditorContents("name"));
        if (newName.isEmpty() || newName == preset.name)
            return;
        if (! presetManager.renamePreset(preset, newName))
            showFailure("NOT RENAMED", preset);
    });
}

void PresetBar::handleDelete()
{
    const auto preset = presetManager.getCurrentPreset();
    dialogs.show(dialogs.make("DELETE PRESET", "Are you sure you want to delete '" + preset.name + "'?", this), "DELETE",
               [this, preset](juce::AlertWindow&) {
                   if (! presetManager.deletePreset(preset))
                       showFailure("NOT DELETED", preset);
               });
}

void PresetBar::presetLoaded()
{
    // Silence is said of the preset that plays, for as long as it plays nothing; never of the one
    // that replaced it.
    if (const auto silence = presetManager.getLoadedSilence(); silence.isNotEmpty())
    {
        nameButton.setTooltip(silentPresetText(presetManager.getCurrentPresetName(), silence));
        tooltipIsSilence = true;
    }
    else if (tooltipIsSilence)
    {
        nameButton.setTooltip({});
        tooltipIsSilence = false;
    }
    updatePresetLabel();
}

juce::String PresetBar::silentPresetText(const juce::String& name, const juce::String& silence)
{
    return "'" + name + "' is loaded as saved and plays nothing, because " + silence + ".";
}

void PresetBar::showFailure(const juce::String& what, const Kordo::AI::PresetIdentity& preset, bool namesPreset)
{
    // The few words fit the bar; the whole sentence, with the file, is the tooltip and so the
    // status line's.
    showNotice({ what, namesPreset ? preset.name : juce::String(), " - " + presetManager.getLastErrorCause() }, preset,
               presetManager.getLastError());
}
} // namespace Kordo::UI
