#pragma once

#include "presets/ConfirmationDialogs.h"
#include "presets/PresetManager.h"
#include "ui/shell/DrawnText.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace Kordo::UI
{
/** The preset strip under the header: previous and next, the current preset's name (opens the
    browser, or a menu of every preset when there is none), SAVE and an options cog with New,
    Save As, Rename and Delete. Every action that replaces the rig from a stored preset asks
    about unsaved changes first. */
class PresetBar : public juce::Component, private juce::Timer
{
public:
    explicit PresetBar(Kordo::AI::PresetManager& presetManager);
    ~PresetBar() override;

    void paint(juce::Graphics&) override {}
    void resized() override;

    /** What the bar and the browser say of a preset whose routing plays nothing. */
    static juce::String silentPresetText(const juce::String& name, const juce::String& silence);

    /** Set by the owner; when set, a click on the preset name calls it instead of the menu. */
    std::function<void()> onOpenBrowser;

    void updatePresetLabel();
    void showPresetMenu();
    void showOptionsMenu();
    void handleNew();
    void handleSaveAs();
    void handleRename();
    void handleDelete();
    void navigate(int direction);

    /** The menus the two buttons show, built from the library as it is now. */
    juce::PopupMenu buildPresetMenu();
    juce::PopupMenu buildOptionsMenu();

private:
    /** What the name button says, in parts: the part before the name ("CLEAN | "), the name, the
        unsaved mark (" *" or nothing) and what follows it (" - mixer inputs at 0"). */
    struct LabelParts
    {
        juce::String head, name, mark, rest;
        juce::String whole() const { return head + name + mark + rest; }
        bool operator==(const LabelParts& other) const
        {
            return head == other.head && name == other.name && mark == other.mark && rest == other.rest;
        }
    };

    /** A notice in parts: what happened, the preset it names, and why. */
    struct Notice
    {
        juce::String what, name, rest;
        bool isEmpty() const { return what.isEmpty(); }
        juce::String text() const { return what + (name.isNotEmpty() ? " | " + name : juce::String()) + rest; }
    };

    struct ManagerListener final : Kordo::AI::PresetManager::Listener
    {
        explicit ManagerListener(PresetBar& owner) : bar(owner) {}
        void onPresetListChanged() override { bar.updatePresetLabel(); }
        void onDirtyStateChanged() override { bar.updatePresetLabel(); }
        void onSilenceChanged() override { bar.presetLoaded(); }
        void onPresetLoaded(juce::String, juce::String) override { bar.presetLoaded(); }
        void onSavedAsCopy(juce::String, juce::String copyName, juce::String copyCategory, juce::String) override
        {
            // A copy is always the library's own, never a pack's.
            bar.showNotice({ "SAVED AS " + copyCategory.toUpperCase(), copyName, {} }, { copyName, copyCategory, {} });
        }
        void onSavedAsNew(juce::String name, juce::String category, juce::File file) override
        {
            // The prompt's SAVE of a rig that was no stored preset: where it went, as the notice of
            // a copy says it, once the step it guarded has loaded the next preset.
            bar.showNotice({ "SAVED AS " + category.toUpperCase(), name, {} }, { name, category, {} },
                           "Your changes were saved as the new preset '" + name + "' in " + category + ": "
                               + file.getFullPathName());
        }
        void onSaveFailed(juce::String name, juce::String category, juce::String reason) override
        {
            // A failed save changes nothing: when it was the current preset's (the bar's SAVE, the
            // prompt's), that preset, pack and all, still plays.
            // The face names the preset and the cause in a few words; the tooltip, which the
            // editor's status line shows, the whole reason (the preset's file, and why), short
            // enough to be read there whole.
            bar.showNotice({ "NOT SAVED", name, " - " + bar.presetManager.getLastErrorCause() },
                           { name, category, bar.presetManager.getCurrentPack() },
                           "Not saved, your changes are still on the rig: " + reason);
        }
        PresetBar& bar;
    };

    /** The preset's name on one line: where the label is longer than the bar, the name gives up
        its end to an ellipsis, never the unsaved mark nor the part before the name. Two lines of a
        long name would be too small to read. */
    struct NameButton final : juce::TextButton, DrawsTexts
    {
        using juce::TextButton::TextButton;
        void setLabel(LabelParts parts);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        std::vector<DrawnText> getDrawnTexts() const override;

    private:
        DrawnText drawn() const;
        LabelParts label;
    };

    /** Shows a notice about a preset for a few seconds: in place of its name while it is the
        current preset, after the current preset's name once another plays. It (or the longer
        `detail`) stays readable as the name button's tooltip (and so in the editor's status line)
        until the next notice. */
    void showNotice(const Notice& notice, const Kordo::AI::PresetIdentity& about, const juce::String& detail = {});
    /** Says that an action on the preset did not happen, and why (as the preset manager says);
        shown in place of the preset's name while it is current. */
    void showFailure(const juce::String& what, const Kordo::AI::PresetIdentity& preset, bool namesPreset = true);
    /** Names the preset that now plays, and says why when its routing plays nothing: for as long
        as it is the current preset and plays nothing, its cause on the face and whole on hover. */
    void presetLoaded();
    /** After a step: which presets it stepped past, since they could not be loaded, and why. */
    void sayWhatTheStepSkipped();
    void timerCallback() override;

    /** The Save As dialog's save, into the preset it replaces when the player agreed to replace
        one. */
    void saveAs(const juce::String& name, const juce::String& category, const Kordo::AI::PresetIdentity& replaced);

    /** Runs a preset-replacing action once unsaved changes are dealt with. */
    void guarded(std::function<void(Kordo::AI::PresetManager&)> action);

    Kordo::AI::PresetManager& presetManager;
    NameButton nameButton { "SELECT PRESET..." };
    juce::TextButton saveButton { "SAVE" };
    juce::DrawableButton optionsButton { "options", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton prevButton { "prev", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton nextButton { "next", juce::DrawableButton::ImageOnButtonBackground };
    ManagerListener listener { *this };
    ConfirmationDialogs dialogs { *this };
    Notice notice;
    Kordo::AI::PresetIdentity noticePreset; // the preset the notice is about
    bool tooltipIsSilence = false;          // the tooltip says why the current preset plays nothing

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PresetBar)
};
} // namespace Kordo::UI
