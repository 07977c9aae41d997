#pragma once

// One editor window per suite with the browser open over a real library in the temporary HOME:
// the factory set the processor installed, the sample pack, and what each test writes itself.
// Each test starts from that library with the browser's filters cleared and AUTO-LOAD as it asks.

#include "LibraryCheckWait.h"

#include "presets/UnsavedChangesModal.h"
#include "presets/PresetBrowserModal.h"
#include "ui/SharedEditorWindow.h"

#include <utility>
#include <vector>

namespace varn::test
{
using Kordo::UI::PresetBrowserModal;

class PresetBrowserWindow : public SharedEditorWindow<0>
{
protected:
    using Entries = std::vector<std::pair<juce::String, juce::String>>;

    static juce::File presetsFolder() { return Kordo::AI::PresetManager::getPresetsFolder(); }
    static juce::File incoming() { return presetsFolder().getParentDirectory().getSiblingFile("incoming-packs"); }
    Kordo::AI::PresetManager& presets() { return *processor().presetManager; }
    PresetBrowserModal& browser() { return rig->child<PresetBrowserModal>(); }

    /** The library as the processor left it: no user presets, custom categories or imported packs. */
    void resetLibrary()
    {
        for (const auto& folder : presetsFolder().findChildFiles(juce::File::findDirectories, false))
            if (folder.getFileName() == "User" || (folder.getFileName() != "Expansions" && ! isFactoryFolder(folder)))
                folder.deleteRecursively();
        for (const auto& pack : Kordo::AI::PresetManager::getExpansionsFolder().findChildFiles(juce::File::findDirectories, false))
            if (pack.getFileName() != "Sample_Creator_Pack")
                pack.deleteRecursively();
        incoming().deleteRecursively();
        presets().initialiseRig();
    }

    static bool isFactoryFolder(const juce::File& folder)
    {
        for (const auto* name : { "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth", "Fuzz", "Vintage", "Acoustic",
                                  "Experimental", "Bass", "Lo-Fi" })
            if (folder.getFileName() == name)
                return true;
        return false;
    }

    static juce::File writePreset(const juce::String& category, const juce::String& name, const juce::String& json)
    {
        const auto file = presetsFolder().getChildFile(category).getChildFile(name + ".json");
        file.getParentDirectory().createDirectory();
        file.replaceWithText(json);
        return file;
    }

    /** A real zip archive as a user downloads one. */
    static juce::File writeArchive(const juce::String& fileName, const Entries& entries)
    {
        juce::ZipFile::Builder builder;
        for (const auto& [path, text] : entries)
            builder.addEntry(new juce::MemoryInputStream(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()), true),
                             9, path, juce::Time::getCurrentTime());
        const auto file = incoming().getChildFile(fileName);
        file.getParentDirectory().createDirectory();
        juce::FileOutputStream out(file);
        out.setPosition(0);
        out.truncate();
        builder.writeToStream(out, nullptr);
        return file;
    }

    static juce::String manifest(const juce::String& id, const juce::String& name)
    {
        return R"({ "id": ")" + id + R"(", "name": ")" + name + R"(", "author": "Tester" })";
    }

    /** Opens the browser as a player does, from the preset bar (which reads the library again),
        with the filters cleared, once the editor's first check has read every file (until then
        the browser would show the library's sketch, which the check's listing replaces). */
    void openBrowser(bool autoLoad)
    {
        EXPECT_TRUE(WindowHarness::pumpUntil([this] { return presets().hasCatalogue(); }, libraryCheckTimeoutMs));
        if (browser().isVisible())
            harness->click(button("CLOSE"));
        harness->click(*rig->child<Kordo::UI::PresetBar>().getChildComponent(0));
        EXPECT_TRUE(browser().isVisible());
        harness->click(button("CLEAR FILTERS"));
        if (auto* toggle = findButton(autoLoad ? "AUTO-LOAD: OFF" : "AUTO-LOAD: ON"))
            harness->click(*toggle);
    }

    juce::Button* findButton(const juce::String& text)
    {
        for (auto* child : browser().getChildren())
            if (auto* b = dynamic_cast<juce::Button*>(child); b != nullptr && b->getButtonText() == text)
                return b;
        return nullptr;
    }

    juce::Component& button(const juce::String& text)
    {
        if (auto* found = findButton(text))
            return *found;
        static juce::TextButton missing;
        ADD_FAILURE() << "no button " << text;
        return missing;
    }

    /** Types into the search box; its changes arrive as a message, so this waits for the list
        the test expects (and returns whether it came). */
    bool search(const juce::String& text, const std::function<bool()>& shows)
    {
        searchBox().setText(text, juce::sendNotification);
        return WindowHarness::pumpUntil(shows);
    }

    bool search(const juce::String& text, const juce::String& names)
    {
        return search(text, [this, names] { return resultNames().joinIntoString(", ") == names; });
    }

    template <typename T>
    T& part() { return *findChild<T>(browser()); }

    juce::ListBox& results()
    {
        return *findChild<juce::ListBox>(browser(), [this](juce::ListBox& list) { return list.getModel() == &browser(); });
    }

    juce::TextEditor& searchBox()
    {
        return *findChild<juce::TextEditor>(browser(), [](juce::TextEditor& editor) {
            return editor.getTextToShowWhenEmpty().startsWith("Search Presets");
        });
    }

    juce::TextEditor& metadataEditor(const juce::String& placeholder)
    {
        return *findChild<juce::TextEditor>(browser(), [&](juce::TextEditor& editor) { return editor.getTextToShowWhenEmpty() == placeholder; });
    }

    juce::Label& labelStartingWith(const juce::String& start)
    {
        auto* found = findChild<juce::Label>(browser(), [&](juce::Label& label) { return label.getText().startsWith(start); });
        if (found == nullptr)
            throw std::runtime_error("no label starting with " + start.toStdString());
        return *found;
    }

    juce::String resultCount()
    {
        return findChild<juce::Label>(browser(), [](juce::Label& l) {
            return l.getText().endsWith(" Presets") || l.getText().endsWith(" Preset");
        })->getText();
    }
    juce::String inspector() { return labelStartingWith("Rig Inspector").getText(); }
    /** The status line: the browser's last label. */
    juce::String status()
    {
        juce::Label* last = nullptr;
        for (auto* child : browser().getChildren())
            if (auto* label = dynamic_cast<juce::Label*>(child))
                last = label;
        return last->getText();
    }

    juce::StringArray resultNames()
    {
        juce::StringArray names;
        for (const auto& preset : browser().getResultList())
            names.add(preset.name);
        return names;
    }

    /** Clicks the row of that name in a pane's list (scrolled into view first). */
    template <typename Pane>
    void clickPaneRow(Pane& pane, const juce::String& label)
    {
        const auto& rows = pane.getRows();
        for (int r = 0; r < rows.size(); ++r)
            if (rows.getReference(r).label == label)
            {
                auto& list = *findChild<juce::ListBox>(pane);
                list.scrollToEnsureRowIsOnscreen(r);
                harness->click(list, list.getRowPosition(r, true).getCentre());
                return;
            }
        ADD_FAILURE() << "no row " << label;
    }

    void clickResultRow(int row, int clicks = 1)
    {
        auto& list = results();
        list.scrollToEnsureRowIsOnscreen(row);
        for (int i = 0; i < clicks; ++i)
            harness->click(list, list.getRowPosition(row, true).getCentre());
    }

    int rowOf(const juce::String& name) { return resultNames().indexOf(name); }

    void typeInto(juce::TextEditor& editor, const juce::String& text)
    {
        harness->click(editor);
        for (auto c : text)
            harness->pressKey(juce::KeyPress(0, juce::ModifierKeys(), c));
    }

    template <typename T>
    static T* waitForModal()
    {
        WindowHarness::pumpUntil([] { return dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent()) != nullptr; });
        return dynamic_cast<T*>(juce::Component::getCurrentlyModalComponent());
    }

    /** Answers as the dialog's button would and waits until the answer has been acted on (the
        dialog deletes itself then). */
    static void answer(juce::Component& modal, int result)
    {
        juce::Component::SafePointer<juce::Component> open(&modal);
        modal.exitModalState(result);
        WindowHarness::pumpUntil([open] { return open == nullptr; });
    }
};

/** Each test starts from the library as the processor left it and leaves no dialog open. */
class PresetBrowserFreshLibrary : public PresetBrowserWindow
{
protected:
    void SetUp() override { resetLibrary(); }
    void TearDown() override
    {
        while (auto* modal = juce::Component::getCurrentlyModalComponent())
            answer(*modal, 0);
        resetLibrary();
    }
};
} // namespace varn::test
