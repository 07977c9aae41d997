// How loud every factory preset plays: eight seconds of guitar through the real processor with the
// preset loaded as a player picks it, as RMS over both outputs, on four inputs: the three DI takes
// of a played guitar that the set is levelled on ("humbucker", "single coil", "p90") and, for
// comparison, the stored plucked-string guitar the CPU benchmarks play ("stored"). Prints one row
// per preset with its level and its distance from its category's level on each input (the median
// of the category's presets whose values are all fixed, on that input), then per category and
// input how many levelled presets sit outside 3 dB of it, the worst and the spread.
//   ./build/bench/varn_bench --benchmark_filter=FactoryLoudness
//
// With VARN_FACTORY_LEVELS=<file> it also levels every preset whose values are not fixed, on all
// the takes at once (FactoryPresetLevelling.h says how), and writes the values it moved as JSON
// ({ "name": { "masterVol": v, "paGain": g, "preampGain": p }, the last two only where they moved })
// for scripts/level-factory-presets.py to put into presets/factory/FactoryPresetSet.json. A preset
// that every control at its limit leaves outside the band shows in the table.
#include "FactoryPresetLevelling.h"
#include "TemporaryHome.h"

#include "tests/support/FactoryPresetLoudness.h"
#include "tests/support/PluckedGuitarSignal.h"

#include "presets/factory/FactoryPresetTables.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
constexpr double seconds = 8.0;
constexpr double band = 3.0;
constexpr size_t firstTake = 1; // inputs from here on are the takes the set is levelled on

void printTable(const std::vector<varn::test::PresetLoudness>& presets, const std::vector<varn::test::GuitarTake>& inputs,
                const std::vector<std::map<juce::String, double>>& targets)
{
    std::printf("\n%-13s %-34s %-8s", "category", "preset", "values");
    for (const auto& input : inputs)
        std::printf(" %12.12s %6s", input.name.c_str(), "off");
    std::printf("\n");
    for (const auto& preset : presets)
    {
        std::printf("%-13s %-34s %-8s", preset.category.toRawUTF8(), preset.name.toRawUTF8(),
                    preset.fixed ? "fixed" : "levelled");
        for (size_t input = 0; input < inputs.size(); ++input)
            std::printf(" %12.1f %+6.1f", preset.rmsDb[input], preset.rmsDb[input] - targets[input].at(preset.category));
        std::printf("\n");
    }
}

/** Per category and input: the category's level, how many levelled presets sit outside the band,
    the lowest and highest distance of its levelled presets. */
void printCategories(const std::vector<varn::test::PresetLoudness>& presets,
                     const std::vector<varn::test::GuitarTake>& inputs,
                     const std::vector<std::map<juce::String, double>>& targets)
{
    std::printf("\n%-13s %-12s %8s %9s %8s %8s %8s\n", "category", "input", "level_dB", "levelled", "outside",
                "lowest", "highest");
    for (const auto& category : Kordo::AI::factoryCategories())
        for (size_t input = 0; input < inputs.size(); ++input)
        {
            int levelled = 0, outside = 0;
            double lowest = 0.0, highest = 0.0;
            for (const auto& preset : presets)
                if (preset.category == category && ! preset.fixed)
                {
                    const double off = preset.rmsDb[input] - targets[input].at(category);
                    lowest = levelled == 0 ? off : std::min(lowest, off);
                    highest = levelled == 0 ? off : std::max(highest, off);
                    ++levelled;
                    outside += std::abs(off) > band ? 1 : 0;
                }
            if (levelled > 0)
                std::printf("%-13s %-12s %8.1f %9d %8d %+8.1f %+8.1f\n", category.toRawUTF8(), inputs[input].name.c_str(),
                            targets[input].at(category), levelled, outside, lowest, highest);
        }
}

void FactoryLoudness(benchmark::State& state)
{
    varn::bench::TemporaryHome home;
    if (! home.ready())
    {
        state.SkipWithError("no temporary HOME");
        return;
    }
    auto processor = std::make_unique<KordoAudioProcessor>();
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);

    std::vector<varn::test::GuitarTake> inputs { { "stored", varn::test::PluckedGuitarSignal::make(rate, seconds) } };
    for (auto& take : varn::test::guitarTakes(rate, seconds))
        inputs.push_back(std::move(take));

    auto presets = varn::test::factoryPresetsToMeasure();
    const auto levelsPath = std::getenv("VARN_FACTORY_LEVELS");
    auto* levels = new juce::DynamicObject();
    const juce::var levelsVar(levels);

    for (auto _ : state)
    {
        const auto error = varn::test::measureFactoryPresets(*processor, presets, inputs, blockSize);
        if (error.isNotEmpty())
        {
            state.SkipWithError(error.toRawUTF8());
            return;
        }
    }

    std::vector<std::map<juce::String, double>> targets;
    for (size_t input = 0; input < inputs.size(); ++input)
        targets.push_back(varn::test::categoryTargets(presets, input));

    if (levelsPath != nullptr)
    {
        varn::bench::PresetLeveller leveller(*processor, inputs, firstTake, targets, blockSize, band);
        for (auto& preset : presets)
        {
            const auto [lowest, highest] = leveller.offRange(preset);
            if (preset.fixed || std::abs(0.5 * (lowest + highest)) <= 0.25)
                continue;
            processor->presetManager->loadPreset(preset.name, preset.category);
            const float writtenPaGain = processor->apvts.getRawParameterValue("paGain")->load();
            const float writtenPreampGain = processor->apvts.getRawParameterValue("preampGain")->load();
            const auto level = leveller.level(preset);
            // Only what the levelling moved goes into the file.
            auto* values = new juce::DynamicObject();
            values->setProperty("masterVol", std::round(level.masterVol * 1000.0f) / 1000.0);
            if (level.paGain != writtenPaGain)
                values->setProperty("paGain", std::round(level.paGain * 1000.0f) / 1000.0);
            if (level.preampGain != writtenPreampGain)
                values->setProperty("preampGain", std::round(level.preampGain * 1000.0f) / 1000.0);
            levels->setProperty(preset.name, juce::var(values));
        }
        juce::File(levelsPath).replaceWithText(juce::JSON::toString(levelsVar));
    }

    printTable(presets, inputs, targets);
    printCategories(presets, inputs, targets);

    for (size_t input = 0; input < inputs.size(); ++input)
    {
        std::vector<double> all;
        double worst = 0.0;
        int outside = 0;
        for (const auto& preset : presets)
        {
            all.push_back(preset.rmsDb[input]);
            const double off = preset.rmsDb[input] - targets[input].at(preset.category);
            if (! preset.fixed)
            {
                worst = std::max(worst, std::abs(off));
                outside += std::abs(off) > band ? 1 : 0;
            }
        }
        const auto [lowest, highest] = std::minmax_element(all.begin(), all.end());
        const auto name = juce::String(inputs[input].name).replaceCharacter(' ', '_').toStdString();
        std::printf("%s: %zu presets %.1f to %.1f dB RMS, median %.1f, spread %.1f dB; %d levelled presets outside "
                    "%.0f dB of their category, worst %.1f dB\n",
                    inputs[input].name.c_str(), all.size(), *lowest, *highest, varn::test::medianOf(all), *highest - *lowest, outside,
                    band, worst);
        state.counters[name + "_spread_dB"] = *highest - *lowest;
        state.counters[name + "_outside"] = outside;
        state.counters[name + "_worst_off_dB"] = worst;
    }
    processor->releaseResources();
}
} // namespace

BENCHMARK(FactoryLoudness)->Name("FactoryLoudness/Table")->Unit(benchmark::kSecond)->Iterations(1);
