// One keystroke in the preset browser's search box over the whole factory set: each key lists the
// library again (files that changed since are read again) and filters the result list (the
// editor's message thread is busy for that long). Target: under 100 ms, the longest delay a
// typist still takes for an instant answer.
//   ./build/bench/varn_bench --benchmark_filter=PresetBrowser
//
// A player's library of 5 000 user presets beside the factory set (5 148 presets in all), in a
// temporary HOME: what the editor's message thread is busy with for each gesture a player makes.
//   PresetLibrary5000/FirstListing   the first listing of a fresh preset manager (every file read)
//   PresetLibrary5000/Keystroke      one key in the browser's search box
//   PresetLibrary5000/NextPrevious   the preset bar's next and previous, in turn
//   PresetLibrary5000/OpenBrowser    opening the browser again (what the preset name's click runs)
// Each case after the first listing has a target of 100 ms, the longest delay that still feels
// instant; `target_max_ms` stands beside it.
//   ./build/bench/varn_bench --benchmark_filter=PresetLibrary5000
#include "TemporaryHome.h"

#include "presets/PresetBar.h"
#include "presets/PresetBrowserModal.h"
#include "presets/PresetFiles.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace
{
constexpr int userPresetCount = 5000;
constexpr double targetMs = 100.0;

/** Writes the user presets as real files: copies of a factory preset with their own values, some
    carrying the metadata the browser's editor writes. */
bool writeUserLibrary(Kordo::AI::PresetManager& manager)
{
    juce::String problem;
    const auto source = Kordo::AI::PresetFiles::readJsonObject(manager.getPresetFile("Default Crunch", "Crunch"), problem);
    auto* object = source.getDynamicObject();
    if (object == nullptr)
        return false;

    const auto folder = Kordo::AI::PresetManager::getPresetsFolder().getChildFile("User");
    folder.createDirectory();
    const char* styles[] { "Crunch", "Lead", "Clean", "Heavy", "Ambient" };
    for (int i = 0; i < userPresetCount; ++i)
    {
        const auto name = "Rig " + juce::String(i).paddedLeft('0', 4) + " " + styles[i % 5];
        object->setProperty("preampGain", 0.1 + 0.8 * (i % 97) / 97.0);
        object->setProperty("delayMix", (i % 3) == 0 ? 0.25 : 0.0);
        object->setProperty("chorusEnabled", (i % 4) == 0 ? 1.0 : 0.0);
        if (i % 10 == 0)
        {
            object->setProperty("_metadata_author", "Player " + juce::String(i % 7));
            object->setProperty("_metadata_description", "Generated rig number " + juce::String(i));
        }
        const auto bytes = Kordo::AI::PresetFiles::jsonBytes(source);
        if (! Kordo::AI::PresetFiles::presetFileIn(folder, name).replaceWithData(bytes.getData(), bytes.getSize()))
            return false;
        object->removeProperty("_metadata_author");
        object->removeProperty("_metadata_description");
    }
    return true;
}

/** A temporary HOME holding the factory set and the user library, and a processor on it. */
struct LargeLibrary
{
    varn::bench::TemporaryHome home;
    std::unique_ptr<KordoAudioProcessor> processor;

    bool make(benchmark::State& state)
    {
        if (! home.ready())
        {
            state.SkipWithError("no temporary HOME");
            return false;
        }
        processor = std::make_unique<KordoAudioProcessor>(); // installs the factory set
        if (! writeUserLibrary(*processor->presetManager))
        {
            state.SkipWithError("could not write the user library");
            return false;
        }
        return true;
    }
};

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

juce::TextEditor* searchBoxOf(Kordo::UI::PresetBrowserModal& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child); editor != nullptr && editor->getTextToShowWhenEmpty().startsWith("Search"))
            return editor;
    return nullptr;
}

void reportLibrary(benchmark::State& state, Kordo::AI::PresetManager& manager, bool withTarget)
{
    state.counters["library_presets"] = manager.refreshPresetList().size();
    if (withTarget)
        state.counters["target_max_ms"] = targetMs;
}

void FirstListing(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    library.processor.reset();
    for (auto _ : state)
    {
        state.PauseTiming();
        auto processor = std::make_unique<KordoAudioProcessor>();
        state.ResumeTiming();
        const double ms = millisecondsOf([&] { processor->presetManager->refreshPresetList(); });
        state.SetIterationTime(ms / 1000.0);
        state.PauseTiming();
        reportLibrary(state, *processor->presetManager, false);
        processor.reset();
        state.ResumeTiming();
    }
}

/** Times one key in the search box of a browser opened over the manager's library: typing a
    letter and deleting it again, so each key changes the text ("c" matches thousands). */
void timeKeystrokes(benchmark::State& state, Kordo::AI::PresetManager& manager)
{
    Kordo::UI::PresetBrowserModal browser(manager);
    browser.setSize(1100, 880);
    browser.refreshLibrary({}, {}); // the first listing, as the editor opens the browser
    auto* searchBox = searchBoxOf(browser);
    if (searchBox == nullptr)
    {
        state.SkipWithError("no search box");
        return;
    }
    const juce::String queries[] { "c", "cr" };
    size_t next = 0;
    for (auto _ : state)
    {
        searchBox->setText(queries[next++ % 2], juce::dontSendNotification);
        // What the key's change message runs.
        state.SetIterationTime(millisecondsOf([&] { browser.textEditorTextChanged(*searchBox); }) / 1000.0);
    }
    reportLibrary(state, manager, true);
}

void PresetBrowserKeystroke(benchmark::State& state)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    auto processor = std::make_unique<KordoAudioProcessor>(); // installs the factory set
    timeKeystrokes(state, *processor->presetManager);
}

void Keystroke(benchmark::State& state)
{
    LargeLibrary library;
    if (library.make(state))
        timeKeystrokes(state, *library.processor->presetManager);
}

void NextPrevious(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    auto& manager = *library.processor->presetManager;
    manager.loadPreset("Rig 2500 Crunch", "User");
    manager.refreshPresetList(); // the first listing
    Kordo::UI::PresetBar bar(manager);
    int direction = +1;
    for (auto _ : state)
    {
        state.SetIterationTime(millisecondsOf([&] { bar.navigate(direction); }) / 1000.0);
        direction = -direction;
    }
    reportLibrary(state, manager, true);
}

void OpenBrowser(benchmark::State& state)
{
    LargeLibrary library;
    if (! library.make(state))
        return;
    auto& manager = *library.processor->presetManager;
    manager.loadPreset("Rig 2500 Crunch", "User");
    Kordo::UI::PresetBrowserModal browser(manager);
    browser.setSize(1100, 880);
    browser.refreshLibrary({}, {}); // the first opening reads every file
    for (auto _ : state)
        state.SetIterationTime(millisecondsOf([&] { browser.refreshLibrary({}, {}); }) / 1000.0);
    reportLibrary(state, manager, true);
}
} // namespace

BENCHMARK(PresetBrowserKeystroke)->Name("PresetBrowser/Keystroke")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

BENCHMARK(FirstListing)->Name("PresetLibrary5000/FirstListing")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Keystroke)->Name("PresetLibrary5000/Keystroke")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(NextPrevious)->Name("PresetLibrary5000/NextPrevious")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenBrowser)->Name("PresetLibrary5000/OpenBrowser")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
