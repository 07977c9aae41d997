// One keystroke in the preset browser's search box over the whole factory set: the browser keeps
// no list between passes, so each key reads every preset file again and filters the result list
// (the editor's message thread is busy for that long). Target: under 100 ms, the longest delay
// a typist still takes for an instant answer.
//   ./build/bench/varn_bench --benchmark_filter=PresetBrowser
#include "TemporaryHome.h"

#include "presets/PresetBrowserModal.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace
{
juce::TextEditor* searchBoxOf(Kordo::UI::PresetBrowserModal& browser)
{
    for (auto* child : browser.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child); editor != nullptr && editor->getTextToShowWhenEmpty().startsWith("Search"))
            return editor;
    return nullptr;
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
    Kordo::UI::PresetBrowserModal browser(*processor->presetManager);
    browser.setSize(1100, 880);
    browser.refreshLibrary({}, {}); // as the editor opens it
    auto* searchBox = searchBoxOf(browser);
    if (searchBox == nullptr)
    {
        state.SkipWithError("no search box");
        return;
    }

    // Alternating queries, as typing and deleting a letter do; each changes the text.
    const juce::String queries[] { "c", "cl" };
    size_t next = 0;
    for (auto _ : state)
    {
        searchBox->setText(queries[next++ % 2], juce::dontSendNotification);
        const auto start = std::chrono::steady_clock::now();
        browser.textEditorTextChanged(*searchBox); // what the key's change message runs
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
    }
    state.counters["library_presets"] = processor->presetManager->refreshPresetList().size();
    state.counters["target_max_ms"] = 100.0;
}
} // namespace

BENCHMARK(PresetBrowserKeystroke)->Name("PresetBrowser/Keystroke")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
