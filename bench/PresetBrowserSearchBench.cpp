// What a player waits for in the preset library, in the plug-in editor shown in a real window on
// the X display (run under xvfb-run -a -s "-screen 0 1280x1024x24"): each gesture is timed from
// the click or key, through every message it sets off, to the window's last pixel painted.
// Target: under 100 ms at the 95th percentile, the longest delay that still feels instant.
//
//   PresetBrowser/Keystroke          one key in the search box over the factory set
//
// A player's library of 5 000 user presets beside the factory set (5 148 presets in all), in a
// temporary HOME, the editor opened a few seconds after the app started:
//   PresetLibrary5000/First   the first gestures after a start, one start each: the preset bar's
//                             next/previous before the browser was ever opened (`next_*`), the
//                             first opening of the browser (`open_*`) and the first key typed in it
//                             (`key_*`); `catalogue_ready_*` is how long after the editor
//                             opened the first catalogue, read off the message thread, was ready
//   PresetLibrary5000/Later   the same gestures again and again in one session
//   PresetLibrary5000/Busy    the first step (`next_*`) and the first opening (`open_*`) 0.5 s
//                             after the window appears, over 20 fresh starts each, the whole
//                             process pinned to one core beside a process that keeps that core
//                             busy: the low-priority check of every file is then far from done,
//                             and no gesture may wait for it (`checked_before_gesture` counts the
//                             starts whose check had finished anyway); the library's and the
//                             category list's counts and the result count on the opening's first
//                             paint are compared with the listing once every file was read:
//                             `first_paint_counts_changed` counts the numbers shown that it changed
//                             (it must be 0), `first_paint_counts_unknown` those shown as not yet
//                             known
// Each gesture reports `*_median_ms`, `*_p95_ms` and `*_max_ms` of the wall time, which other load
// on the machine stretches, and `*_cpu_median_ms` and `*_cpu_p95_ms`, the message thread's own CPU
// time to the last paint; `target_max_ms` stands beside them.
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./build/bench/varn_bench --benchmark_filter=PresetLibrary5000
#include "BusyCore.h"
#include "TemporaryHome.h"
#include "tests/support/WindowHarness.h"

#include "presets/PresetBar.h"
#include "presets/PresetBrowserModal.h"
#include "presets/PresetFiles.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>
// Xlib's macros name what JUCE names too.
#undef KeyPress

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <utility>
#include <functional>
#include <memory>
#include <vector>

namespace juce
{
// The framework's own step of its message loop, which its headers do not declare.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr int userPresetCount = 5000;
constexpr double targetMs = 100.0;
// A player looks at the window a moment before the first click.
constexpr int settleMs = 3000;
constexpr int firstRuns = 8, laterRuns = 20;
// A player who clicks as soon as the window is there.
constexpr int soonAfterWindowMs = 500;
constexpr int busyRuns = 20;

int ignoreXError(Display*, XErrorEvent*) { return 0; }

/** Presets of the player's own category folder, beside "User". */
constexpr int gigPresetCount = 300;

/** Writes the user presets as real files: copies of a factory preset with their own values, some
    carrying the metadata the browser's editor writes, some with a tag or a favourite of the
    file's own, some in a category folder the player made; and marks others as favourites in the
    browser, which stores them in the metadata file. Counted before the files are read, every one
    of these makes a number the listing later changes. */
bool writeUserLibrary(Kordo::AI::PresetManager& manager)
{
    juce::String problem;
    const auto source = Kordo::AI::PresetFiles::readJsonObject(manager.getPresetFile("Default Crunch", "Crunch"), problem);
    auto* object = source.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto presets = Kordo::AI::PresetManager::getPresetsFolder();
    const auto userFolder = presets.getChildFile("User"), gigsFolder = presets.getChildFile("Gigs");
    userFolder.createDirectory();
    gigsFolder.createDirectory();
    const char* styles[] { "Crunch", "Lead", "Clean", "Heavy", "Ambient" };
    juce::StringArray browserFavourites;
    for (int i = 0; i < userPresetCount; ++i)
    {
        const auto name = "Rig " + juce::String(i).paddedLeft('0', 4) + " " + styles[i % 5];
        const auto& folder = i < userPresetCount - gigPresetCount ? userFolder : gigsFolder;
        object->setProperty("preampGain", 0.1 + 0.8 * (i % 97) / 97.0);
        object->setProperty("delayMix", (i % 3) == 0 ? 0.25 : 0.0);
        object->setProperty("chorusEnabled", (i % 4) == 0 ? 1.0 : 0.0);
        if (i % 10 == 0)
        {
            object->setProperty("_metadata_author", "Player " + juce::String(i % 7));
            object->setProperty("_metadata_description", "Generated rig number " + juce::String(i));
        }
        if (i % 7 == 3)
            object->setProperty("_metadata_tags", juce::Array<juce::var> { "Studio", styles[i % 5] });
        if (i % 20 == 1)
            object->setProperty("_metadata_favorite", true);
        if (i % 25 == 2)
            browserFavourites.add(name);
        const auto bytes = Kordo::AI::PresetFiles::jsonBytes(source);
        if (! Kordo::AI::PresetFiles::presetFileIn(folder, name).replaceWithData(bytes.getData(), bytes.getSize()))
            return false;
        for (const auto* key : { "_metadata_author", "_metadata_description", "_metadata_tags", "_metadata_favorite" })
            object->removeProperty(key);
    }
    for (const auto& name : browserFavourites)
        if (! manager.setPresetFavorite(name, userFolder.getChildFile(name + ".json").existsAsFile() ? "User" : "Gigs", true))
            return false;
    return true;
}

/** The counts the browser shows: each library row's and category row's by its id, and the
    result count's text. */
struct ShownCounts
{
    std::vector<std::pair<juce::String, int>> rows;
    juce::String results;

    static ShownCounts of(Kordo::UI::PresetBrowserModal& browser)
    {
        ShownCounts shown;
        if (auto* library = varn::test::findChild<Kordo::UI::ExpansionsListPane>(browser))
            for (const auto& row : library->getRows())
                shown.rows.emplace_back("library " + row.id, row.count);
        if (auto* categories = varn::test::findChild<Kordo::UI::CategoriesListPane>(browser))
            for (const auto& row : categories->getRows())
                shown.rows.emplace_back("category " + row.id, row.count);
        if (auto* label = varn::test::findChild<juce::Label>(browser, [](juce::Label& l) { return l.getText().contains(" Preset"); }))
            shown.results = label->getText();
        return shown;
    }

    /** How many numbers shown here `final` shows otherwise, and how many were shown as not known. */
    std::pair<int, int> comparedWith(const ShownCounts& final) const
    {
        int changed = 0, unknown = 0;
        for (const auto& [id, count] : rows)
        {
            if (count == Kordo::UI::RowCount::notYetKnown)
            {
                ++unknown;
                continue;
            }
            const auto later = std::find_if(final.rows.begin(), final.rows.end(), [&id = id](const auto& row) { return row.first == id; });
            changed += later != final.rows.end() && later->second != count ? 1 : 0;
        }
        if (! juce::CharacterFunctions::isDigit(results[0]))
            ++unknown;
        else if (results != final.results)
            ++changed;
        return { changed, unknown };
    }
};

/** Runs every message that is waiting (clicks, keys, timers, asynchronous updates). */
void runPendingMessages()
{
    for (int i = 0; i < 10000 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}

/** The message loop as a host runs it, for a while. */
void runMessageLoop(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        juce::dispatchNextMessageOnSystemQueue(false);
}

/** The window the editor shows in: it notes when it last painted anything, which is when the
    last pixel of a gesture's answer was handed to the X server. */
double messageThreadCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1.0e6;
}

struct Frame final : juce::Component
{
    Frame() { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    void paintOverChildren(juce::Graphics&) override
    {
        lastPaint = juce::Time::getMillisecondCounterHiRes();
        lastPaintCpu = messageThreadCpuMs();
        if (onPainted)
            onPainted();
    }
    std::function<void()> onPainted; // after each paint, in the paint
    void resized() override
    {
        if (auto* content = getChildComponent(0))
            content->setBounds(getLocalBounds());
    }
    double lastPaint = 0.0, lastPaintCpu = 0.0;
};

/** The app as a player starts it: the processor (which installs the factory set) and its editor in
    a window of its own, given a few seconds before the first gesture. */
struct Session
{
    std::unique_ptr<KordoAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    Frame frame;
    double catalogueReadyMs = 0.0;
    double lastGestureCpuMs = 0.0; // the message thread's own time, to the gesture's last paint
    Kordo::UI::PresetBar* presetBar = nullptr;
    Kordo::UI::PresetBrowserModal* presetBrowser = nullptr;

    /** `clickAfterMs` < 0: the gestures come once the first catalogue is ready and the player has
        looked a while; otherwise they come that long after the window appears, ready or not. */
    explicit Session(const juce::MemoryBlock* savedState = nullptr, int clickAfterMs = -1)
    {
        processor = std::make_unique<KordoAudioProcessor>();
        // A saved project or the standalone app's last session brings its preset back first.
        if (savedState != nullptr)
            processor->setStateInformation(savedState->getData(), static_cast<int>(savedState->getSize()));
        processor->prepareToPlay(48000.0, 256);
        editor.reset(processor->createEditor());
        frame.setBounds(0, 0, editor->getWidth(), editor->getHeight());
        frame.addAndMakeVisible(*editor);
        frame.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        frame.setVisible(true);
        // Found once, before any gesture: a gesture's wait asks for the browser after every
        // message, and a walk of the whole editor would count as the gesture's own time.
        presetBar = varn::test::findChild<Kordo::UI::PresetBar>(*editor);
        presetBrowser = varn::test::findChild<Kordo::UI::PresetBrowserModal>(*editor);
        if (clickAfterMs >= 0)
        {
            runMessageLoop(clickAfterMs);
            return;
        }
        // The editor has the first catalogue read off the message thread; a player who clicks
        // before it is ready waits for the rest of it.
        const auto opened = juce::Time::getMillisecondCounterHiRes();
        const auto giveUp = opened + 60000.0;
        while (! presets().hasCatalogue() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            juce::dispatchNextMessageOnSystemQueue(false);
        catalogueReadyMs = juce::Time::getMillisecondCounterHiRes() - opened;
        runMessageLoop(juce::jmax(0, settleMs - static_cast<int>(catalogueReadyMs)));
    }

    ~Session()
    {
        frame.removeFromDesktop();
        frame.removeChildComponent(editor.get());
        editor.reset();
        processor.reset();
        runMessageLoop(50);
    }

    Kordo::AI::PresetManager& presets() { return *processor->presetManager; }
    Kordo::UI::PresetBar& bar() { return *presetBar; }
    Kordo::UI::PresetBrowserModal& browser() { return *presetBrowser; }

    juce::Component& barButton(const juce::String& name)
    {
        return *varn::test::findChild<juce::Button>(bar(), [&](juce::Button& b) { return b.getName() == name; });
    }

    juce::TextEditor& searchBox()
    {
        return *varn::test::findChild<juce::TextEditor>(browser(), [](juce::TextEditor& box) {
            return box.getTextToShowWhenEmpty().startsWith("Search");
        });
    }

    juce::Label& resultCount()
    {
        return *varn::test::findChild<juce::Label>(browser(), [](juce::Label& label) {
            return label.getText().endsWith(" Presets") || label.getText().endsWith(" Preset");
        });
    }

    /** A click where the player's pointer would go, through the window as the X event loop
        delivers it. */
    void click(juce::Component& target)
    {
        auto* peer = frame.getPeer();
        const auto at = frame.getLocalPoint(&target, target.getLocalBounds().getCentre()).toFloat();
        for (const int buttons : { 0, static_cast<int>(juce::ModifierKeys::leftButtonModifier), 0 })
        {
            juce::ModifierKeys::currentModifiers = juce::ModifierKeys(buttons);
            peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(buttons),
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        }
    }

    /** Milliseconds from the gesture until `done` holds and the window has painted the last of
        its answer: the message loop runs on until nothing has been painted for a while, and the
        time ends at the last paint. */
    double time(const std::function<void()>& gesture, const std::function<bool()>& done = [] { return true; })
    {
        constexpr double quietMs = 60.0;
        const auto cpuStart = messageThreadCpuMs();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        frame.lastPaint = 0.0;
        gesture();
        const auto giveUp = start + 10000.0;
        while (! done() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            juce::dispatchNextMessageOnSystemQueue(false);
        auto lastSeen = frame.lastPaint;
        auto quietSince = juce::Time::getMillisecondCounterHiRes();
        while (juce::Time::getMillisecondCounterHiRes() < quietSince + quietMs && juce::Time::getMillisecondCounterHiRes() < giveUp)
        {
            if (! juce::dispatchNextMessageOnSystemQueue(true))
                juce::Thread::sleep(1);
            frame.getPeer()->performAnyPendingRepaintsNow();
            if (frame.lastPaint != lastSeen)
            {
                lastSeen = frame.lastPaint;
                quietSince = juce::Time::getMillisecondCounterHiRes();
            }
        }
        const bool painted = frame.lastPaint > start;
        const auto end = painted ? frame.lastPaint : juce::Time::getMillisecondCounterHiRes();
        lastGestureCpuMs = (painted ? frame.lastPaintCpu : messageThreadCpuMs()) - cpuStart;
        // The quiet wait is not the gesture's: only the time up to its last paint counts.
        return end - start;
    }

    double openBrowser()
    {
        return time([this] { click(*bar().getChildComponent(0)); }, [this] { return browser().isShowing(); });
    }

    /** The same, noting the counts its first paint showed. */
    double openBrowser(ShownCounts& firstPainted)
    {
        bool noted = false;
        frame.onPainted = [&] {
            if (! std::exchange(noted, true) && browser().isShowing())
                firstPainted = ShownCounts::of(browser());
            else if (! browser().isShowing())
                noted = false;
        };
        const auto ms = openBrowser();
        frame.onPainted = nullptr;
        return ms;
    }

    /** The counts the open browser shows once every file was read and the listing shown. */
    ShownCounts countsOnceRead()
    {
        const auto giveUp = juce::Time::getMillisecondCounterHiRes() + 120000.0;
        while (! presets().hasCatalogue() && juce::Time::getMillisecondCounterHiRes() < giveUp)
            juce::dispatchNextMessageOnSystemQueue(false);
        runMessageLoop(200);
        return ShownCounts::of(browser());
    }

    void closeBrowser()
    {
        browser().onClose();
        runPendingMessages();
    }

    /** One key typed into the search box: a digit when it is empty, else Backspace; either way the
        list changes ("9" is in a third of the names), and the gesture ends when it has. */
    double typeKey()
    {
        auto& box = searchBox();
        if (! box.hasKeyboardFocus(false))
            box.grabKeyboardFocus();
        const auto before = resultCount().getText();
        const auto key = box.isEmpty() ? juce::KeyPress('9', {}, '9') : juce::KeyPress(juce::KeyPress::backspaceKey);
        // Through the window to the focused box, as the X event loop delivers a key.
        return time([this, &box, key] {
            if (box.hasKeyboardFocus(false))
                frame.getPeer()->handleKeyPress(key);
            else
                box.keyPressed(key);
        }, [this, before] { return resultCount().getText() != before; });
    }

    double step(int direction) { return time([this, direction] { click(barButton(direction > 0 ? "next" : "prev")); }); }
};

/** The 5 000 user presets in a temporary HOME, written once for all the sessions of a case. */
struct LargeLibrary
{
    varn::bench::TemporaryHome home;

    bool make(benchmark::State& state)
    {
        if (! home.ready())
        {
            state.SkipWithError("no temporary HOME");
            return false;
        }
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            state.SkipWithError("no X display: run under xvfb-run");
            return false;
        }
        XSetErrorHandler(ignoreXError);
        auto processor = std::make_unique<KordoAudioProcessor>(); // installs the factory set
        if (! writeUserLibrary(*processor->presetManager))
        {
            state.SkipWithError("could not write the user library");
            return false;
        }
        // Every start brings this preset back, as a saved project or the standalone app does.
        processor->presetManager->loadPreset("Rig 2500 Crunch", "User");
        processor->getStateInformation(savedState);
        // A library written in an earlier session: its folders last changed long ago.
        const auto longAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours(1);
        const auto presets = Kordo::AI::PresetManager::getPresetsFolder();
        for (const auto& folder : presets.findChildFiles(juce::File::findDirectories, true))
            folder.setLastModificationTime(longAgo);
        presets.setLastModificationTime(longAgo);
        return true;
    }

    juce::MemoryBlock savedState;
};

struct Samples
{
    std::vector<double> ms, cpuMs;

    /** A gesture's wall time, with what the session measured of the message thread's own time
        (read after the gesture, whatever order the arguments are made in). */
    void add(double wall, const Session& session)
    {
        ms.push_back(wall);
        cpuMs.push_back(session.lastGestureCpuMs);
    }

    static double at(const std::vector<double>& values, double fraction)
    {
        auto sorted = values;
        std::sort(sorted.begin(), sorted.end());
        const auto index = static_cast<size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
        return sorted[std::min(index, sorted.size() - 1)];
    }

    /** Wall time, which a busy machine stretches, and the message thread's own CPU time. */
    void report(benchmark::State& state, const std::string& gesture) const
    {
        if (ms.empty())
            return;
        state.counters[gesture + "_median_ms"] = at(ms, 0.5);
        state.counters[gesture + "_p95_ms"] = at(ms, 0.95);
        state.counters[gesture + "_max_ms"] = at(ms, 1.0);
        if (cpuMs.size() == ms.size())
        {
            state.counters[gesture + "_cpu_median_ms"] = at(cpuMs, 0.5);
            state.counters[gesture + "_cpu_p95_ms"] = at(cpuMs, 0.95);
        }
    }
};

void First(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    Samples next, open, key, ready;
    for (auto _ : state)
    {
        double total = 0.0;
        {
            Session session(&library.savedState);
            ready.ms.push_back(session.catalogueReadyMs);
            next.add(session.step(next.ms.size() % 2 == 0 ? +1 : -1), session);
            total += next.ms.back();
        }
        {
            Session session(&library.savedState);
            open.add(session.openBrowser(), session);
            key.add(session.typeKey(), session);
            total += open.ms.back() + key.ms.back();
        }
        state.SetIterationTime(total / 1000.0);
    }
    next.report(state, "next");
    open.report(state, "open");
    key.report(state, "key");
    ready.report(state, "catalogue_ready");
    state.counters["target_max_ms"] = targetMs;
}

void Later(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    Session session(&library.savedState);
    // The first of each gesture, which the First case times.
    session.step(+1);
    session.openBrowser();
    session.typeKey();
    session.closeBrowser();

    Samples next, open, key;
    int direction = +1;
    for (auto _ : state)
    {
        double total = 0.0;
        next.add(session.step(direction), session);
        direction = -direction;
        open.add(session.openBrowser(), session);
        total += next.ms.back() + open.ms.back();
        for (int k = 0; k < 2; ++k)
        {
            key.add(session.typeKey(), session);
            total += key.ms.back();
        }
        session.closeBrowser();
        state.SetIterationTime(total / 1000.0);
    }
    next.report(state, "next");
    open.report(state, "open");
    key.report(state, "key");
    state.counters["library_presets"] = session.presets().refreshPresetList().size();
    state.counters["target_max_ms"] = targetMs;
}

void Busy(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    varn::bench::BusyCore busy;
    if (! busy.ready())
    {
        state.SkipWithError("could not pin to one core beside a busy process");
        return;
    }
    Samples next, open;
    int checkedBeforeGesture = 0, countsChanged = 0, countsUnknown = 0;
    for (auto _ : state)
    {
        double total = 0.0;
        {
            Session session(&library.savedState, soonAfterWindowMs);
            checkedBeforeGesture += session.presets().hasCatalogue() ? 1 : 0;
            next.add(session.step(next.ms.size() % 2 == 0 ? +1 : -1), session);
            total += next.ms.back();
        }
        {
            Session session(&library.savedState, soonAfterWindowMs);
            checkedBeforeGesture += session.presets().hasCatalogue() ? 1 : 0;
            ShownCounts firstPainted;
            open.add(session.openBrowser(firstPainted), session);
            total += open.ms.back();
            // Not timed (the iteration's time is the gestures'): what the player sees once every
            // file was read.
            const auto [changed, unknown] = firstPainted.comparedWith(session.countsOnceRead());
            countsChanged += changed;
            countsUnknown += unknown;
        }
        state.SetIterationTime(total / 1000.0);
    }
    next.report(state, "next");
    open.report(state, "open");
    state.counters["checked_before_gesture"] = checkedBeforeGesture;
    state.counters["first_paint_counts_changed"] = countsChanged;
    state.counters["first_paint_counts_unknown"] = countsUnknown;
    state.counters["core"] = busy.coreNumber();
    state.counters["target_max_ms"] = targetMs;
}

void FactorySetKeystroke(benchmark::State& state)
{
    varn::bench::TemporaryHome home;
    if (! home.ready() || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError("no temporary HOME or no X display (run under xvfb-run)");
        return;
    }
    XSetErrorHandler(ignoreXError);
    Session session;
    session.openBrowser();
    Samples key;
    for (auto _ : state)
    {
        key.add(session.typeKey(), session);
        state.SetIterationTime(key.ms.back() / 1000.0);
    }
    key.report(state, "key");
    state.counters["target_max_ms"] = targetMs;
}
} // namespace

BENCHMARK(FactorySetKeystroke)->Name("PresetBrowser/Keystroke")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK(First)->Name("PresetLibrary5000/First")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(firstRuns);
BENCHMARK(Later)->Name("PresetLibrary5000/Later")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(laterRuns);
BENCHMARK(Busy)->Name("PresetLibrary5000/Busy")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(busyRuns);
