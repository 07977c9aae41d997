// The routing page's preset box and options menu: choosing, applying, saving and deleting routing
// presets, and the two routing flags of the preset library. Every dialog answers asynchronously,
// possibly after the editor has closed, so each callback first checks that the page still exists.
#include "ui/routing/BacksideCanvas.h"

#include "presets/PresetManager.h"
#include "ui/routing/PatchController.h"
#include "ui/routing/RoutingProperties.h"
#include "ui/shell/RepaintingAlertWindow.h"

namespace Kordo::UI::Backside
{
namespace
{
using namespace RoutingProperties;

// Numbering starts at 1 because a popup menu reports 0 when it is dismissed, which the handler's
// `default` then ignores.
enum MenuItem
{
    saveItem = 1,
    deleteItem,
    lockItem,
    includeItem,
    resetItem,
    clearItem
};

// The prefix holds non-ASCII bytes, so it has to go through `fromUTF8`; a plain `juce::String`
// literal expects ASCII. `noTick` pads the label of a flag that is off.
const juce::String tick = juce::String::fromUTF8("\xe2\x9c\x93") + "  ";
const juce::String noTick = "     ";

// Appended straight to the failure reason, so the leading blank line sets the question apart from
// it.
const juce::String replaceAllFallback =
    "\n\nFalling back to Replace All will wipe the current routing and load the preset from scratch. Continue?";

juce::String quoted(const juce::String& name)
{
    return "\"" + name + "\"";
}

using SafeCanvas = juce::Component::SafePointer<BacksideCanvas>;
} // namespace

// Clearing the box also drops its selection, so the loaded preset is selected again at the end.
// Nothing here notifies: a notification would run the change handler and open the load dialog
// without a choice by the user.
void BacksideCanvas::refreshRoutingPresetList()
{
    routingPresetBox.clear(juce::dontSendNotification);
    const auto names = controller.listRoutingPresetFiles();
    // Ids start at 1 because a combo box uses id 0 for "nothing selected".
    routingPresetBox.addItemList(names, 1);
    // A name whose file is gone must not linger here, or `routingPresetToDelete` would go on
    // offering it.
    if (! names.contains(lastChosenRoutingPreset))
        lastChosenRoutingPreset.clear();
    showLoadedRoutingPreset();
}

juce::String BacksideCanvas::currentRouting() const
{
    const auto& state = controller.parameterState.state;
    juce::String text;
    for (const auto& id : { signalGraphId, utilityNodesId, moduleOrderId })
        text << id.toString() << "=" << (state.hasProperty(id) ? state.getProperty(id).toString() : "<none>") << "\n";
    return text;
}

// Forgetting is final: once the routing differs from the snapshot the name is cleared, and putting
// the cables back by hand does not bring it back. Only another successful load sets it again.
void BacksideCanvas::showLoadedRoutingPreset()
{
    // The box names the preset that was loaded while the routing is still exactly what it made.
    if (loadedRoutingPreset.isNotEmpty() && currentRouting() != routingAsLoaded)
        loadedRoutingPreset.clear();
    // Stays 0, which deselects everything, when no preset is loaded or the loaded one is no longer
    // in the list.
    int id = 0;
    for (int i = 0; i < routingPresetBox.getNumItems() && loadedRoutingPreset.isNotEmpty(); ++i)
        if (routingPresetBox.getItemText(i) == loadedRoutingPreset)
            id = routingPresetBox.getItemId(i);
    routingPresetBox.setSelectedId(id, juce::dontSendNotification);
}

// Call this only after the controller has applied the preset. The snapshot must hold the new
// routing; one taken earlier would differ at the next comparison and the name would be dropped at
// once.
void BacksideCanvas::routingPresetLoaded(const juce::String& name)
{
    loadedRoutingPreset = name;
    routingAsLoaded = currentRouting();
    showLoadedRoutingPreset();
}

void BacksideCanvas::onRoutingPresetSelected()
{
    const int index = routingPresetBox.getSelectedItemIndex();
    // The index is -1 when no item is selected, for example after the selection was cleared; there
    // is nothing to ask then.
    if (index < 0)
        return;
    const auto name = routingPresetBox.getItemText(index);
    // Remembered before the answer is known, since every outcome of the dialog sets the box's
    // selection anew and the delete item still needs the name.
    lastChosenRoutingPreset = name;

    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::QuestionIcon)
                             .withTitle("Load Routing Preset")
                             .withMessage("How should " + quoted(name)
                                          + " be applied?\n\nOnly Affected\n  Replace only delay / reverb cables;\n"
                                            "  keep the rest of the routing intact.\n\nReplace All\n  Wipe the entire "
                                            "current routing\n  and load the preset from scratch.")
                             .withButton("Only Affected")
                             .withButton("Replace All")
                             .withButton("Cancel")
                             .withAssociatedComponent(this);
    // The name is captured by value: the list may be refilled while the dialog is open, so an
    // index could point at another preset by the time the answer comes.
    juce::AlertWindow::showAsync(options, [safeCanvas = SafeCanvas(this), name](int answer) {
        if (safeCanvas != nullptr)
            safeCanvas->answerLoadDialog(name, answer);
    });
}

// Answer 1 is Only Affected and 2 is Replace All; anything else counts as a cancel. Each path ends
// by setting the box again, because until then it shows the chosen name whether or not that preset
// was loaded.
void BacksideCanvas::answerLoadDialog(const juce::String& name, int answer)
{
    if (answer == 1)
    {
        // Both are filled in by the controller on failure: `failure` decides which dialog follows,
        // `problem` supplies its text.
        auto failure = PatchController::ApplyFailure::none;
        juce::String problem;
        if (! controller.applyRoutingPreset(name, true, &failure, &problem))
        {
            // Put the box back before the next dialog opens, so it does not name an unapplied
            // preset while the user decides.
            showLoadedRoutingPreset();
            // A file that cannot be used is the file's fault: no question, and Replace All could
            // not use it either.
            if (failure == PatchController::ApplyFailure::unreadableFile)
                showRoutingPresetProblem(problem);
            else
                showRoutingWarning(name, problem);
            return;
        }
        routingPresetLoaded(name);
        return;
    }
    if (answer == 2)
        replaceAllWith(name);
    else
        showLoadedRoutingPreset();
}

// Reached from the load dialog and from the warning's fallback. The kind of failure is not asked
// for (`nullptr`), as there is no further fallback to choose; the text alone is shown.
void BacksideCanvas::replaceAllWith(const juce::String& name)
{
    juce::String problem;
    if (controller.applyRoutingPreset(name, false, nullptr, &problem))
    {
        routingPresetLoaded(name);
        return;
    }
    showLoadedRoutingPreset();
    showRoutingPresetProblem(problem);
}

// The message states that the routing is unchanged, so call this only after `applyRoutingPreset`
// has returned false. No callback is passed because nothing depends on the answer.
void BacksideCanvas::showRoutingPresetProblem(const juce::String& problem)
{
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle("Routing Preset Not Loaded")
                                     .withMessage(problem + "\n\nThe current routing is unchanged.")
                                     .withButton("OK")
                                     .withAssociatedComponent(this),
                                 nullptr);
}

void BacksideCanvas::showRoutingWarning(const juce::String& name, const juce::String& reason)
{
    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                             .withTitle("Routing Warning")
                             .withMessage(reason + replaceAllFallback)
                             .withButton("Replace All")
                             .withButton("Cancel")
                             .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, [safeCanvas = SafeCanvas(this), name](int answer) {
        if (safeCanvas == nullptr)
            return;
        // Only the first button goes on to the full load; Cancel or closing the window leaves the
        // routing alone and resets the box.
        if (answer == 1)
            safeCanvas->replaceAllWith(name);
        else
            safeCanvas->showLoadedRoutingPreset();
    });
}

juce::String BacksideCanvas::routingPresetToDelete() const
{
    // The fallback needs no check against the list here, because `refreshRoutingPresetList` clears
    // the remembered name when the list no longer holds it.
    const int index = routingPresetBox.getSelectedItemIndex();
    return index >= 0 ? routingPresetBox.getItemText(index) : lastChosenRoutingPreset;
}

// The menu is built anew at each opening, so its ticks and the state of the delete item match the
// moment it is shown.
void BacksideCanvas::showRoutingOptionsMenu()
{
    buildRoutingOptionsMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&optionsButton),
                                            [safeCanvas = SafeCanvas(this)](int result) {
                                                if (safeCanvas != nullptr)
                                                    safeCanvas->handleRoutingOptionsMenuResult(result);
                                            });
}

juce::PopupMenu BacksideCanvas::buildRoutingOptionsMenu() const
{
    // The page also works without a preset manager: the lock then shows as off and inclusion as
    // on, and choosing either item changes nothing.
    const auto* presets = controller.presetManager;
    const bool locked = presets != nullptr && presets->getRoutingLockOnLoad();
    const bool included = presets == nullptr || presets->getRoutingSaveWithPresets();

    juce::PopupMenu menu;
    menu.addItem(saveItem, "Save Current Routing...");
    menu.addItem(deleteItem, "Delete Selected Preset", routingPresetToDelete().isNotEmpty());
    menu.addSeparator();
    menu.addItem(lockItem, (locked ? tick : noTick) + "Lock Routing (ignore rig preset routing)", true, locked);
    menu.addItem(includeItem, (included ? tick : noTick) + "Include Routing when Saving Presets", true, included);
    menu.addSeparator();
    menu.addItem(resetItem, "Reset to Factory Routing");
    menu.addItem(clearItem, "Clear All Cables");
    return menu;
}

// The flags are flipped from their value at the time of the answer, not from the tick the menu
// showed. The name to delete is likewise looked up now, and may be empty.
void BacksideCanvas::handleRoutingOptionsMenuResult(int itemId)
{
    auto* presets = controller.presetManager;
    switch (itemId)
    {
        case saveItem: showSaveRoutingPresetDialog(); break;
        case deleteItem: confirmRoutingPresetDeletion(routingPresetToDelete()); break;
        case lockItem:
            if (presets != nullptr)
                presets->setRoutingLockOnLoad(! presets->getRoutingLockOnLoad());
            break;
        case includeItem:
            if (presets != nullptr)
                presets->setRoutingSaveWithPresets(! presets->getRoutingSaveWithPresets());
            break;
        case resetItem: controller.resetToFactoryRouting(); break;
        case clearItem: controller.clearAllCables(); break;
        default: break;
    }
}

void BacksideCanvas::showSaveRoutingPresetDialog()
{
    // Created with a bare `new` because ownership passes to the modal state below, whose last
    // argument asks for deletion on dismissal. Don't delete it here or hold it in an owning
    // pointer.
    auto* dialog = new Kordo::UI::RepaintingAlertWindow("Save Routing Preset", {}, juce::MessageBoxIconType::NoIcon, this);
    dialog->setLookAndFeel(&getLookAndFeel());
    dialog->addTextBlock("Enter a name for this routing configuration:");
    dialog->addTextEditor("name", {}, "Name:");
    // The button values are what the callback receives: Return answers 1 and saves, Escape answers
    // 0 and discards.
    dialog->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    dialog->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    // A safe pointer that does not own the dialog; it becomes null by itself once the dialog is
    // deleted.
    saveDialog = dialog;

    // The framework deletes the dialog after this callback has run.
    dialog->enterModalState(true,
                            juce::ModalCallbackFunction::create(
                                [safeCanvas = SafeCanvas(this), safeDialog = juce::Component::SafePointer<juce::AlertWindow>(dialog)](int answer) {
                                    // Page and dialog can vanish independently, so both are
                                    // checked before the text field is read.
                                    if (safeCanvas == nullptr || safeDialog == nullptr || answer != 1)
                                        return;
                                    // Trimming comes first so that a name of nothing but spaces
                                    // counts as empty and saves nothing.
                                    const auto name = safeDialog->getTextEditorContents("name").trim();
                                    if (name.isEmpty())
                                        return;
                                    safeCanvas->controller.saveRoutingPreset(name);
                                    // Lists the new file. Saving does not mark it as loaded, so
                                    // the box goes on showing the preset last loaded, or none.
                                    safeCanvas->refreshRoutingPresetList();
                                }),
                            true);
}

// An empty name means there was neither a selection nor a remembered choice, so no question is
// asked.
void BacksideCanvas::confirmRoutingPresetDeletion(const juce::String& name)
{
    if (name.isEmpty())
        return;

    const auto options = juce::MessageBoxOptions()
                             .withIconType(juce::MessageBoxIconType::WarningIcon)
                             .withTitle("Delete Routing Preset")
                             .withMessage("Delete " + quoted(name) + "?\nThis cannot be undone.")
                             .withButton("Delete")
                             .withButton("Cancel")
                             .withAssociatedComponent(this);
    juce::AlertWindow::showAsync(options, [safeCanvas = SafeCanvas(this), name](int answer) {
        if (safeCanvas == nullptr || answer != 1)
            return;
        safeCanvas->controller.deleteRoutingPreset(name);
        // Besides removing the item, the refresh forgets the deleted name as last chosen and
        // leaves the box unselected if that preset was showing.
        safeCanvas->refreshRoutingPresetList();
    });
}
} // namespace Kordo::UI::Backside
