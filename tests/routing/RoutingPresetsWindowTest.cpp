// The routing page's preset box and options menu in the real editor under Xvfb: the dialogs are
// the framework's alert windows, found as the open modal component, read and clicked in their own
// windows as the user would. Each test clears the preset folder and sets the routing it reads.
#include "support/TextReadability.h"
#include "tests/routing/CanvasTestRig.h"
#include "tests/ui/PopupMenuTestKit.h"
#include "tests/ui/SharedEditorWindow.h"

#include "assistant/SettingsFile.h"
#include "presets/PresetManager.h"

#include <gtest/gtest.h>

#include <tuple>

using namespace varn::test;

namespace
{
// The three bytes are the UTF-8 form of the check mark U+2713, decoded explicitly because a plain
// char literal given to juce::String has to be ASCII. The menu test expects this prefix on ticked
// items and five spaces in its place on unticked ones.
const juce::String tick = juce::String::fromUTF8("\xe2\x9c\x93") + "  ";

// Looked up on each call, so the tests clear and fill the same folder the page's controller uses.
juce::File presetFolder() { return PatchController::getRoutingPresetsDirectory(); }

/** The alert window that has just opened (alerts are modal while open), or null. */
juce::AlertWindow* openAlert()
{
    // The result of the wait is dropped on purpose: the lookup after it gives null when no alert
    // came, so a caller has to assert on the pointer before using it.
    WindowHarness::pumpUntil([] { return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent()) != nullptr; });
    return dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
}

/** The alert's buttons from left to right. */
juce::StringArray buttonTexts(juce::AlertWindow& alert)
{
    std::vector<juce::TextButton*> buttons;
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            buttons.push_back(button);
    // Children come in the order they were added to the alert, which need not be the order on
    // screen, so their x positions decide.
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->getX() < b->getX(); });
    juce::StringArray texts;
    for (auto* button : buttons)
        texts.add(button->getButtonText());
    return texts;
}

/** A press and release on the alert's button, delivered through the alert's own window; returns
    once the alert has answered and gone (its answer may already have opened the next one). */
void clickButton(juce::AlertWindow& alert, const juce::String& text)
{
    // An ASSERT in this helper ends only the helper, not the calling test. The test then goes on
    // with the alert still open.
    auto* button = dynamic_cast<juce::TextButton*>(findChildWithText(alert, text));
    ASSERT_NE(button, nullptr) << "no button " << text;
    auto* peer = alert.getPeer();
    ASSERT_NE(peer, nullptr);
    // The alert is a desktop window of its own, so its local coordinates are the ones its peer
    // expects.
    const auto at = alert.getLocalPoint(button, button->getLocalBounds().getCentre()).toFloat();
    // Three events in a row: the pointer arrives with no button held, the left button goes down,
    // and it comes up again. The last round also leaves the global modifier state with no button
    // held for whatever runs next.
    for (const auto buttons : { 0, static_cast<int>(juce::ModifierKeys::leftButtonModifier), 0 })
    {
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(buttons),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    // JUCE ends a modal state through a later message, so the alert still exists here and the
    // pointer can be attached after the click. It turns null once the alert is deleted during the
    // pumping.
    juce::Component::SafePointer<juce::AlertWindow> answered(&alert);
    EXPECT_TRUE(WindowHarness::pumpUntil([&answered] { return answered == nullptr; })) << "still open after " << text;
}

/** The alert's place in the harness's window. */
juce::Rectangle<int> placeInWindow(WindowHarness& harness, juce::AlertWindow& alert)
{
    // Both positions are in screen coordinates, so the difference is relative to the window: an
    // alert at (300, 200) over a window at (100, 50) stands at (200, 150) in a capture. Needs the
    // alert alive, so callers take it before clicking.
    return alert.getScreenBounds() - harness.window().getScreenPosition();
}

/** How many pixels of `area` in the window differ from `before`, leaving out `open` (an alert
    standing over the window, with room for its shadow). */
int pixelsChangedAround(WindowHarness& harness, const juce::Image& before, juce::Rectangle<int> area, juce::Rectangle<int> open)
{
    const auto now = harness.capture();
    const auto excluded = open.expanded(16);
    int changed = 0;
    // An alert may reach beyond the window, so the area is cut down to what both captures contain.
    // Parts outside the window are not compared.
    const auto inImage = area.getIntersection(now.getBounds()).getIntersection(before.getBounds());
    for (int y = inImage.getY(); y < inImage.getBottom(); ++y)
        for (int x = inImage.getX(); x < inImage.getRight(); ++x)
            if (! excluded.contains(x, y) && colourDistance(now.getPixelAt(x, y), before.getPixelAt(x, y)) > 24)
                ++changed;
    return changed;
}

/** A snapshot of the alert as the X server shows it, once the alert has painted itself there: its
    bottom-left corner, inside the outline and clear of icon and buttons, shows its background. */
void snapshotAlert(WindowHarness& harness, juce::AlertWindow& alert, const juce::String& suffix)
{
    // Each poll writes a new snapshot and reads it back, so the picture kept under this suffix is
    // the last one tried. A box that never paints fails an EXPECT here, and the test still goes on
    // to click it.
    focusWindow(alert);
    const auto background = alert.findColour(juce::AlertWindow::backgroundColourId);
    const bool painted = WindowHarness::pumpUntil([&] {
        const auto image = juce::ImageFileFormat::loadFrom(harness.snapshotOf(alert, suffix));
        // The sample lies four pixels in from the left and in the fourth row from the bottom: y =
        // 196 in an image 200 high. Validity is tested first because an unreadable snapshot has no
        // pixels to sample.
        return image.isValid() && colourDistance(image.getPixelAt(4, image.getHeight() - 4), background) <= 8;
    }, 3000);
    EXPECT_TRUE(painted) << "the " << alert.getName() << " box never showed on the screen";
}

// One menu entry reduced to what the tests compare.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
};

std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // Separators are given the id 0 and the text "--", so an expected menu can list them in their
    // places like other entries.
    for (const auto& entry : entriesOf(menu))
        items.push_back({ entry.isSeparator ? 0 : entry.id, entry.isSeparator ? "--" : entry.text, entry.enabled, entry.ticked });
    return items;
}

// Fixture for the routing page, which stands behind tab 7 of the editor. It offers two views of
// the routing: routing() reads the stored state, engineCables() reads the connections the engine
// actually has. Comparing the first before and after an answer shows that nothing changed;
// searching the second shows that a load got through.
class RoutingPresetPage : public SharedEditorWindow<7>
{
protected:
    // Also called in the middle of a test to get back to the default rig, so it must stay
    // repeatable and must not count on a fresh editor.
    void SetUp() override
    {
        presetFolder().deleteRecursively();
        auto& state = processor().apvts.state;
        state.setProperty("utility_nodes", "[]", nullptr);
        state.removeProperty("signal_graph", nullptr); // the processor writes the default chain back
        state.removeProperty("module_order", nullptr);
        // The box still holds the names from before the folder was deleted; without this a test
        // could choose a preset whose file is gone.
        canvas().refreshRoutingPresetList();
        CanvasTestRig::settle();
    }

    BacksideCanvas& canvas() { return rig->child<BacksideCanvas>(); }
    juce::ComboBox& box() { return canvas().routingPresetBox; }
    juce::ValueTree& state() { return processor().apvts.state; }
    Kordo::AI::PresetManager& presets() { return *processor().presetManager; }

    // Writes the text as given, valid or not, so a test can plant a damaged file. The box does not
    // learn of it here: the caller refreshes the list or has the page shown again.
    static void writePreset(const juce::String& name, const juce::String& text)
    {
        presetFolder().createDirectory();
        ASSERT_TRUE(presetFolder().getChildFile(name + ".json").replaceWithText(text));
    }

    juce::StringArray boxNames()
    {
        juce::StringArray names;
        for (int i = 0; i < box().getNumItems(); ++i)
            names.add(box().getItemText(i));
        return names;
    }

    // Items as "id:text", for example "1:Alpha". The ids are checked along with the names because
    // a selected id of 0 means that nothing is selected, so no item may use it.
    juce::StringArray boxItems()
    {
        juce::StringArray items;
        for (int i = 0; i < box().getNumItems(); ++i)
            items.add(juce::String(box().getItemId(i)) + ":" + box().getItemText(i));
        return items;
    }

    /** Picks the preset in the box as the user does, and returns the dialog that opens. */
    juce::AlertWindow* choose(const juce::String& name)
    {
        // A name that is not in the box selects nothing, and the result is null after the full
        // wait. The same goes for the name the box already shows: a ComboBox reports only changes,
        // so no dialog opens.
        for (int i = 0; i < box().getNumItems(); ++i)
            if (box().getItemText(i) == name)
                box().setSelectedItemIndex(i);
        return openAlert();
    }

    // Each cable as "source,port,destination,port", for example "micro_pitch,0,delay,0", read from
    // the engine's graph and not from the saved state.
    juce::StringArray engineCables()
    {
        juce::StringArray lines;
        for (const auto& c : processor().engine.graph.getConnections())
            lines.add(c.sourceId + "," + juce::String(c.sourcePort) + "," + c.destinationId + "," + juce::String(c.destinationPort));
        return lines;
    }

    // The three stored properties as one text to compare before and after. A missing property
    // reads "<absent>", which keeps it apart from one that is present but empty.
    juce::String routing()
    {
        juce::String text;
        for (const char* id : { "signal_graph", "utility_nodes", "module_order" })
            text << id << "=" << state().getProperty(id, "<absent>").toString() << "\n";
        return text;
    }
};
} // namespace

TEST_F(RoutingPresetPage, BoxListsTheFolderWhenThePageIsShownWithNothingSelected)
{
    // Written out of order and in mixed case: the expected list is sorted without regard to case
    // and has the two factory presets in among the user's files.
    writePreset("zeta", "{}");
    writePreset("Alpha", "{}");
    // The files were written after SetUp filled the box, so leaving the page and coming back is
    // what has to bring them in.
    harness->click(rig->tabButton(1));
    EXPECT_FALSE(canvas().isVisible());
    harness->click(rig->tabButton(7));
    ASSERT_TRUE(canvas().isShowing());

    EXPECT_EQ(boxItems(), (juce::StringArray { "1:Alpha", "2:Parallel Delays", "3:Parallel Reverbs", "4:zeta" }));
    EXPECT_EQ(box().getSelectedId(), 0);
    harness->waitUntilPainted();
    harness->snapshot();

    // Its placeholder reads at body-text contrast on the box: the strongest ink of its letters
    // against the box's face.
    const auto area = harness->boundsInWindow(box()).reduced(4).withTrimmedRight(20);
    // The search starts from the face colour itself, whose contrast with itself is 1, the lowest
    // there is. If no letters are drawn, the ink stays at that value and the contrast check fails.
    const auto face = juce::Colour(KelvarisLookAndFeel::comboBackground);
    juce::Colour ink = face;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto pixel = harness->lastCapture().getPixelAt(x, y); contrastRatio(pixel, face) > contrastRatio(ink, face))
                ink = pixel;
    EXPECT_GE(contrastRatio(ink, face), readableContrast) << "\"-- Routing Preset --\" in " << ink.toDisplayString(false);
}

// The steps build on each other: the cancelled choices need the default routing, the check of the
// restored name needs the preset loaded last in the loop, and the warning needs the routing
// without delay or reverb that is set after it.
TEST_F(RoutingPresetPage, LoadDialogAppliesAsAnsweredAndTheBoxNamesTheLoadedRoutingUntilItChanges)
{
    const auto defaultRouting = routing();
    auto* dialog = choose("Parallel Reverbs");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->getName(), "Load Routing Preset");
    EXPECT_EQ(dialog->getDescription(),
              "Load Routing Preset. How should \"Parallel Reverbs\" be applied?\n\nOnly Affected\n  Replace only delay / "
              "reverb cables;\n  keep the rest of the routing intact.\n\nReplace All\n  Wipe the entire current routing\n"
              "  and load the preset from scratch.");
    EXPECT_EQ(buttonTexts(*dialog), (juce::StringArray { "Only Affected", "Replace All", "Cancel" }));
    snapshotAlert(*harness, *dialog, "load");
    clickButton(*dialog, "Cancel");
    EXPECT_EQ(routing(), defaultRouting);
    // Choosing had already put the preset's name in the box; cancelling has to take it out again.
    EXPECT_EQ(box().getSelectedId(), 0);

    // Escape answers as Cancel does.
    dialog = choose("Parallel Reverbs");
    ASSERT_NE(dialog, nullptr);
    // Taken before the key is sent, because the key may close the alert and leave the plain
    // pointer dangling.
    juce::Component::SafePointer<juce::AlertWindow> escaped(dialog);
    pressInMenu(*dialog, juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_TRUE(WindowHarness::pumpUntil([&escaped] { return escaped == nullptr; }));
    EXPECT_EQ(routing(), defaultRouting);
    EXPECT_EQ(box().getSelectedId(), 0);

    // Only Affected, the first button offered, takes both factory routings on the default rig:
    // their mult and mixer come along, and the box names what was loaded.
    for (const auto& [name, mult, mixer] : { std::tuple { "Parallel Reverbs", "util_mult_reverb", "util_mixer_reverb" },
                                             std::tuple { "Parallel Delays", "util_mult_delay", "util_mixer_delay" } })
    {
        SCOPED_TRACE(name);
        // Puts the default rig back, so the second preset is applied to the same routing as the
        // first and not on top of its result.
        SetUp();
        dialog = choose(name);
        ASSERT_NE(dialog, nullptr);
        clickButton(*dialog, "Only Affected");
        // With the load dialog gone, any modal component left would be a second box asking
        // something.
        EXPECT_EQ(juce::Component::getNumCurrentlyModalComponents(), 0) << "no warning";
        EXPECT_EQ(box().getText(), name);
        const bool delays = juce::String(name) == "Parallel Delays";
        // Parallel Delays puts its mult behind micro_pitch and leads its mixer into reverb.
        // Parallel Reverbs leaves the cable from micro_pitch to delay alone and leads its mixer
        // into rig_trim. The two checks look at the entry and the exit of the section that was
        // replaced.
        EXPECT_TRUE(engineCables().contains("micro_pitch,0," + juce::String(delays ? mult : "delay") + ",0"));
        EXPECT_TRUE(engineCables().contains(juce::String(mixer) + ",0," + (delays ? "reverb" : "rig_trim") + ",0"));
        CanvasTestRig::settle();
        EXPECT_EQ(canvas().moduleContainer.panels.size(), 35u) << "the mult's and mixer's panels in the rack";
        harness->waitUntilPainted();
        harness->snapshot(juce::String(name).replaceCharacter(' ', '_') + "_only_affected");
    }

    // Another choice cancelled: the box names the routing that is still loaded.
    dialog = choose("Parallel Reverbs");
    ASSERT_NE(dialog, nullptr);
    clickButton(*dialog, "Cancel");
    EXPECT_EQ(box().getText(), "Parallel Delays");
    // Any change of the routing, and the box no longer names it.
    canvas().controller.removeConnection("reverb2", 0, "rig_trim", 0);
    // Checked right after the call with no messages pumped in between, so the box has to be
    // cleared within the change itself.
    EXPECT_EQ(box().getSelectedId(), 0);

    // A routing without a delay/reverb section: the warning says so, over the page alone (the
    // load dialog it answers is gone from the screen), and changes nothing; its Replace All loads.
    state().setProperty("signal_graph", R"([["master_in",0,"comp",0],["comp",0,"master_out",0]])", nullptr);
    // The graph set above is a bare chain, master_in to comp to master_out, each cable written as
    // source, port, destination, port.
    const auto withoutAmbience = routing();
    // A box that closes leaves the page as it was, repainted where the box stood.
    {
        harness->waitUntilPainted();
        // Captured before the choice and once the page has finished painting, so any later
        // difference comes from the dialog.
        const auto before = harness->capture();
        dialog = choose("Parallel Delays");
        ASSERT_NE(dialog, nullptr);
        snapshotAlert(*harness, *dialog, "load_again");
        // Has to be read while the dialog is open; after the click there is no window left to ask.
        const auto area = placeInWindow(*harness, *dialog);
        clickButton(*dialog, "Cancel");
        // Repainting what the box covered takes a while on the X server, so the comparison is
        // repeated for up to 20 seconds with a new capture each time.
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return pixelsChangedAround(*harness, before, area, {}) == 0; }, 20000))
            << pixelsChangedAround(*harness, before, area, {}) << " pixels where the box stood still show it";
    }
    // Cancel has to come first: it must leave the bare chain in place, which the second round
    // needs to get the warning again before Replace All overwrites it.
    for (const char* answer : { "Cancel", "Replace All" })
    {
        SCOPED_TRACE(answer);
        harness->waitUntilPainted();
        const auto before = harness->capture();
        dialog = choose("Parallel Delays");
        ASSERT_NE(dialog, nullptr);
        snapshotAlert(*harness, *dialog, "load_before_warning");
        const auto loadDialogArea = placeInWindow(*harness, *dialog);
        clickButton(*dialog, "Only Affected");
        // clickButton returns once the load dialog is gone, so the alert found here is the warning
        // and not the dialog just answered.
        auto* warning = openAlert();
        ASSERT_NE(warning, nullptr);
        EXPECT_EQ(warning->getName(), "Routing Warning");
        EXPECT_EQ(warning->getDescription(),
                  "Routing Warning. In your current routing no cable reaches a delay or reverb, so there is no delay / "
                  "reverb section to replace.\n\nFalling back to Replace All will wipe the current routing and load the "
                  "preset from scratch. Continue?");
        EXPECT_EQ(buttonTexts(*warning), (juce::StringArray { "Replace All", "Cancel" }));
        snapshotAlert(*harness, *warning, "warning");
        const auto warningArea = placeInWindow(*harness, *warning);
        // The warning stands partly where the load dialog stood, so its own area is left out. The
        // rest of the load dialog's place must show the page again while the warning is still
        // open.
        EXPECT_TRUE(WindowHarness::pumpUntil([&] { return pixelsChangedAround(*harness, before, loadDialogArea, warningArea) == 0; }, 20000))
            << pixelsChangedAround(*harness, before, loadDialogArea, warningArea)
            << " pixels around the warning still show something else than the page";
        harness->snapshot("behind_the_warning");
        clickButton(*warning, answer);
        if (juce::String(answer) == "Cancel")
        {
            EXPECT_EQ(routing(), withoutAmbience);
            EXPECT_EQ(box().getSelectedId(), 0);
        }
    }
    // This cable comes from the preset, so finding it in the engine shows that the warning's
    // Replace All loaded the file and did more than wipe the old routing.
    EXPECT_TRUE(engineCables().contains("util_mult_delay,1,delay2,0"));
    EXPECT_EQ(box().getText(), "Parallel Delays");
}

TEST_F(RoutingPresetPage, AFileThatCannotBeUsedIsNamedWithItsReasonInEitherMode)
{
    // The text breaks off inside the string value, with no closing quote or brace, so the file as
    // a whole is not JSON.
    writePreset("Damaged", R"({"signal_graph": "[[\"master_in\",0)");
    canvas().refreshRoutingPresetList();
    const auto before = routing();
    // Both modes must end in the same refusal. For Only Affected that means the file is reported
    // as unusable and no question about the current routing is asked instead. The second round can
    // choose "Damaged" again only because the first left the box with nothing selected.
    for (const char* mode : { "Replace All", "Only Affected" })
    {
        SCOPED_TRACE(mode);
        auto* dialog = choose("Damaged");
        ASSERT_NE(dialog, nullptr);
        clickButton(*dialog, mode);
        auto* message = openAlert();
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->getName(), "Routing Preset Not Loaded");
        EXPECT_EQ(message->getDescription(),
                  "Routing Preset Not Loaded. \"Damaged.json\" was not loaded: Not a JSON object (damaged, or not a "
                  "preset file).\n\nThe current routing is unchanged.");
        EXPECT_EQ(buttonTexts(*message), (juce::StringArray { "OK" }));
        if (juce::String(mode) == "Replace All")
            snapshotAlert(*harness, *message, "refused");
        clickButton(*message, "OK");
        EXPECT_EQ(routing(), before);
        EXPECT_EQ(box().getSelectedId(), 0);
    }
}

TEST_F(RoutingPresetPage, OptionsMenuShowsTheFlagsOfThePresetManagerAndTogglesThemIntoTheSettingsFile)
{
    // Both flags are set to known values first, since they outlive a single test in the settings
    // file.
    presets().setRoutingLockOnLoad(false);
    presets().setRoutingSaveWithPresets(true);
    // Each row holds id, text, enabled and ticked.
    const std::vector<std::tuple<int, juce::String, bool, bool>> expected {
        { 1, "Save Current Routing...", true, false },
        { 2, "Delete Selected Preset", false, false },
        { 0, "--", true, false },
        { 3, "     Lock Routing (ignore rig preset routing)", true, false },
        { 4, tick + "Include Routing when Saving Presets", true, true },
        { 0, "--", true, false },
        { 5, "Reset to Factory Routing", true, false },
        { 6, "Clear All Cables", true, false },
    };
    const auto items = itemsOf(canvas().buildRoutingOptionsMenu());
    // An ASSERT, because the loop below indexes both lists by the same position.
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        EXPECT_EQ(items[i].id, std::get<0>(expected[i])) << i;
        EXPECT_EQ(items[i].text, std::get<1>(expected[i])) << i;
        if (items[i].id != 0 && items[i].id != 2) // the delete item follows the box: tested with deleting
        {
            EXPECT_EQ(items[i].enabled, std::get<2>(expected[i])) << items[i].text;
            EXPECT_EQ(items[i].ticked, std::get<3>(expected[i])) << items[i].text;
        }
    }

    // Reads the flags from the settings file and not from the manager, as "lock,include" with 1
    // for on and 0 for off. This shows that a toggle was written out and not just kept in memory.
    auto settings = [] {
        juce::String both;
        Kordo::AI::SettingsFile::read([&both](juce::PropertiesFile& file) {
            both << file.getValue("routingLockOnLoad") << "," << file.getValue("routingSaveWithPresets");
        });
        return both;
    };
    // From lock off and include on, item 3 turns the lock on, giving "1,1"; item 4 then turns
    // include off, giving "1,0".
    canvas().handleRoutingOptionsMenuResult(3);
    EXPECT_TRUE(presets().getRoutingLockOnLoad());
    EXPECT_EQ(settings(), "1,1");
    canvas().handleRoutingOptionsMenuResult(4);
    EXPECT_FALSE(presets().getRoutingSaveWithPresets());
    EXPECT_EQ(settings(), "1,0");
    // The menu is built anew, since one built earlier keeps the texts and ticks it was built with.
    // The indexes 3 and 4 are positions; they match the ids only because a separator fills
    // position 2.
    const auto flags = itemsOf(canvas().buildRoutingOptionsMenu());
    EXPECT_EQ(flags[3].text, tick + "Lock Routing (ignore rig preset routing)");
    EXPECT_TRUE(flags[3].ticked);
    EXPECT_EQ(flags[4].text, "     Include Routing when Saving Presets");
    EXPECT_FALSE(flags[4].ticked);
    // Toggling both again proves the way back and leaves the flags as they were set at the start.
    canvas().handleRoutingOptionsMenuResult(3);
    canvas().handleRoutingOptionsMenuResult(4);
    EXPECT_EQ(settings(), "0,1");

    // Dismissed: nothing. Clear and reset, each past the guard against double-clicks.
    const auto before = routing();
    // 0 is what a JUCE popup menu returns when it is closed without a choice.
    canvas().handleRoutingOptionsMenuResult(0);
    EXPECT_EQ(routing(), before);
    // Dates the last reset back by the length of the guard, so the guard has run out without the
    // test having to sleep. The counter is unsigned, so the subtraction also holds when it wraps
    // around.
    canvas().controller.lastResetTime = juce::Time::getMillisecondCounter() - PatchController::resetGuardMs;
    canvas().handleRoutingOptionsMenuResult(6);
    EXPECT_EQ(engineCables().size(), 0) << "cleared";
    // Dated back once more, because the reset follows the clear at once.
    canvas().controller.lastResetTime = juce::Time::getMillisecondCounter() - PatchController::resetGuardMs;
    canvas().handleRoutingOptionsMenuResult(5);
    // The factory routing has 32 cables. Coming from 0, the count shows that the reset rebuilt the
    // routing.
    EXPECT_EQ(engineCables().size(), 32);

    // The real button opens the menu on screen, and its answer reaches the page.
    canvas().controller.lastResetTime = juce::Time::getMillisecondCounter() - PatchController::resetGuardMs;
    harness->click(canvas().optionsButton);
    auto* menu = openMenuWindow();
    ASSERT_NE(menu, nullptr);
    harness->snapshotOf(*menu, "menu");
    // The 32 cables restored above are still there at this point, so an empty graph afterwards can
    // only come from this answer.
    closeMenuWith(*menu, 6);
    EXPECT_EQ(engineCables().size(), 0) << "cleared";
}

TEST_F(RoutingPresetPage, SaveDialogStoresTheTrimmedNameAndRefreshesTheBox)
{
    // One round of the save dialog: what is typed, which button answers, and the file name
    // expected without its extension.
    struct Case
    {
        const char* typed;
        const char* button;
        const char* savedAs; // nullptr: nothing saved
    };
    // " a:b " loses its outer spaces and has the colon replaced, which gives "a_b". Three spaces
    // trim down to an empty name, which saves nothing although Save was clicked. The last row has
    // a usable name but is cancelled.
    const Case cases[] { { " a:b ", "Save", "a_b" }, { "   ", "Save", nullptr }, { "Kept Out", "Cancel", nullptr } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        // Counted anew in each round, because the file saved in the first round is still there in
        // the later ones.
        const auto filesBefore = presetFolder().findChildFiles(juce::File::findFiles, false).size();
        canvas().handleRoutingOptionsMenuResult(1);
        auto* dialog = openAlert();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->getName(), "Save Routing Preset");
        EXPECT_NE(findChildWithText(*dialog, "Enter a name for this routing configuration:"), nullptr);
        auto* field = dialog->getTextEditor("name");
        ASSERT_NE(field, nullptr);
        // The field starts empty in each round, so a name typed before is not carried over.
        EXPECT_EQ(field->getText(), "");
        EXPECT_EQ(buttonTexts(*dialog), (juce::StringArray { "Save", "Cancel" }));
        field->setText(c.typed);
        if (c.savedAs != nullptr)
            snapshotAlert(*harness, *dialog, "save");
        // clickButton also waits for the dialog to close, so a blank name must not keep it open.
        clickButton(*dialog, c.button);

        if (c.savedAs != nullptr)
        {
            EXPECT_TRUE(presetFolder().getChildFile(juce::String(c.savedAs) + ".json").existsAsFile());
            // The page was neither hidden nor refreshed by the test, so saving itself has to
            // update the box.
            EXPECT_TRUE(boxNames().contains(c.savedAs));
        }
        else
        {
            EXPECT_EQ(presetFolder().findChildFiles(juce::File::findFiles, false).size(), filesBefore);
        }
    }
}

TEST_F(RoutingPresetPage, DeleteReachesThePresetLastChosenAndAsksFirst)
{
    writePreset("Old Route", R"({"signal_graph": "[]"})");
    canvas().refreshRoutingPresetList();

    auto* dialog = choose("Old Route");
    ASSERT_NE(dialog, nullptr);
    // Index 1 is the delete item. The choice counts as soon as it is made, before the load dialog
    // has an answer.
    EXPECT_TRUE(itemsOf(canvas().buildRoutingOptionsMenu())[1].enabled) << "while the load dialog is open";
    clickButton(*dialog, "Cancel");
    EXPECT_EQ(box().getSelectedId(), 0);
    // The box shows nothing at this point, so the delete item cannot depend on the box's selection
    // alone.
    EXPECT_TRUE(itemsOf(canvas().buildRoutingOptionsMenu())[1].enabled) << "the last choice is remembered";

    // Cancel goes first, as the file has to survive it to be there for Delete.
    for (const char* answer : { "Cancel", "Delete" })
    {
        SCOPED_TRACE(answer);
        canvas().handleRoutingOptionsMenuResult(2);
        auto* confirmation = openAlert();
        ASSERT_NE(confirmation, nullptr);
        EXPECT_EQ(confirmation->getDescription(), "Delete Routing Preset. Delete \"Old Route\"?\nThis cannot be undone.");
        EXPECT_EQ(buttonTexts(*confirmation), (juce::StringArray { "Delete", "Cancel" }));
        clickButton(*confirmation, answer);
        // One check for both answers: after Cancel the file must exist, after Delete it must not.
        EXPECT_EQ(presetFolder().getChildFile("Old Route.json").exists(), juce::String(answer) == "Cancel");
    }
    EXPECT_FALSE(boxNames().contains("Old Route"));
    EXPECT_FALSE(itemsOf(canvas().buildRoutingOptionsMenu())[1].enabled) << "the deleted preset is forgotten";
}

//==================================================================================================
// Dialogs outliving the page: their answers reach nothing. Run in the address-sanitizer stage.

TEST(RoutingPresetDialogs, AnswersAfterThePageClosedChangeNothing)
{
    // The rig and the harness are declared before the page and so are destroyed after it; the page
    // holds on to the rig's controller, graph and look.
    CanvasTestRig rig;
    WindowHarness harness(*rig.canvas); // the dialogs' windows need the harness's X set-up
    presetFolder().deleteRecursively();
    auto page = std::make_unique<BacksideCanvas>(rig.controller, rig.processor->engine.graph);
    page->setLookAndFeel(&rig.laf);
    page->refreshRoutingPresetList();
    EXPECT_FALSE(itemsOf(page->buildRoutingOptionsMenu())[1].enabled) << "nothing chosen yet";
    // Stops the test if the list is not as expected, since the next line chooses by index. With
    // the folder empty the box holds just the factory presets, Parallel Delays at 0 and Parallel
    // Reverbs at 1.
    ASSERT_EQ(page->routingPresetBox.getItemText(1), "Parallel Reverbs");
    page->routingPresetBox.setSelectedItemIndex(1);
    auto* dialog = openAlert();
    ASSERT_NE(dialog, nullptr);
    // Read with the dialog open but unanswered, so the comparison covers closing the page as well
    // as the answer.
    const auto before = rig.processor->apvts.state.getProperty("signal_graph").toString();
    page->setLookAndFeel(nullptr);
    // Destroys the page while its load dialog is still open. The dialog stays usable, and its
    // callback must cope with the page being gone when Replace All is clicked.
    page.reset();
    clickButton(*dialog, "Replace All");
    EXPECT_EQ(rig.processor->apvts.state.getProperty("signal_graph").toString(), before);

    // The save dialog draws with the page's look, so it closes with the page.
    page = std::make_unique<BacksideCanvas>(rig.controller, rig.processor->engine.graph);
    page->setLookAndFeel(&rig.laf);
    page->handleRoutingOptionsMenuResult(1);
    ASSERT_NE(openAlert(), nullptr);
    // No button is clicked this time: destroying the page has to close the dialog. The wait is
    // there because a modal component may take further messages to go away.
    page.reset();
    EXPECT_TRUE(WindowHarness::pumpUntil([] { return juce::Component::getNumCurrentlyModalComponents() == 0; }));
}
