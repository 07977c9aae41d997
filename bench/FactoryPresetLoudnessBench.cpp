// How loud every factory preset plays: eight seconds of the stored plucked-string guitar (a DI
// level) through the real processor with the preset loaded as a player picks it, as RMS over both
// outputs. Prints one row per preset beside its category's level (the median of the category's
// presets whose values are all fixed) and reports the spread of the whole set.
//   ./build/bench/varn_bench --benchmark_filter=FactoryLoudness
//
// With VARN_FACTORY_LEVELS=<file> it also levels every preset whose values are not fixed to its
// category's level, through its master volume, and where the master volume alone cannot reach,
// through the power amp's output level of a preset that sets one, no higher than the highest its
// category's presets set (so no preset leaves its family's range; one that would stay more than
// 2.5 dB off may use the whole range, and then sets the level where it did not); it re-measures
// until each sits
// within a quarter of a decibel and writes the values it found as JSON
// ({ "name": { "masterVol": v, "paGain": g } }) for scripts/level-factory-presets.py to put into
// presets/factory/FactoryPresetSet.json.
#include "TemporaryHome.h"

#include "tests/support/FactoryPresetLoudness.h"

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

float plainValue(KordoAudioProcessor& processor, const char* id) { return processor.apvts.getRawParameterValue(id)->load(); }

void setPlainValue(KordoAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

struct Level
{
    float masterVol, paGain;
};

/** Moves the rig's level by `db`: the master volume first, the power amp's output (up to
    `highestPaGain`) beyond its top. */
Level shifted(Level level, double db, double highestPaGain)
{
    const double factor = std::pow(10.0, db / 20.0);
    double master = level.masterVol * factor;
    double power = level.paGain;
    if (master > 1.0)
    {
        power = juce::jlimit(static_cast<double>(level.paGain), juce::jmax(highestPaGain, static_cast<double>(level.paGain)),
                             power * master);
        master = 1.0;
    }
    return { static_cast<float>(master), static_cast<float>(power) };
}

/** The highest power-amp output each category's writes give, and which presets set one at all. */
struct PowerAmpRange
{
    std::map<juce::String, double> highest;
    std::set<juce::String> setting;
};

PowerAmpRange powerAmpRange()
{
    PowerAmpRange range;
    for (const auto& write : Kordo::AI::factoryPresetSet())
        for (const auto& [id, value] : write.values)
            if (id == "paGain")
            {
                range.setting.insert(write.name);
                range.highest[write.category] = juce::jmax(range.highest[write.category], static_cast<double>(value));
            }
    return range;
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
    const auto guitar = varn::test::PluckedGuitarSignal::make(rate, seconds);
    auto& manager = *processor->presetManager;

    auto presets = varn::test::factoryPresetsToMeasure();
    const auto levelsPath = std::getenv("VARN_FACTORY_LEVELS");
    auto* levels = new juce::DynamicObject();
    const juce::var levelsVar(levels);

    for (auto _ : state)
    {
        for (auto& preset : presets)
        {
            manager.loadPreset(preset.name, preset.category);
            preset.rmsDb = varn::test::guitarRmsDb(*processor, guitar, blockSize);
        }
    }

    const auto targets = varn::test::categoryTargets(presets);
    auto powerRange = powerAmpRange();
    std::vector<double> all;
    double worstLevelled = 0.0;
    std::printf("\n%-13s %-34s %-8s %8s %8s %7s\n", "category", "preset", "values", "rms_dB", "level_dB", "off_dB");
    for (auto& preset : presets)
    {
        const double target = targets.at(preset.category);
        if (levelsPath != nullptr && ! preset.fixed && std::abs(preset.rmsDb - target) > 0.25)
        {
            manager.loadPreset(preset.name, preset.category);
            Level level { plainValue(*processor, "masterVol"), plainValue(*processor, "paGain") };
            double highestPaGain = powerRange.setting.count(preset.name) > 0 ? powerRange.highest[preset.category] : 0.0;
            for (int pass = 0; pass < 10 && std::abs(preset.rmsDb - target) > 0.25; ++pass)
            {
                // A preset the family's range cannot bring within 2.5 dB may use the whole range.
                if (pass == 6 && std::abs(preset.rmsDb - target) > 2.5)
                    highestPaGain = 2.0;
                level = shifted(level, target - preset.rmsDb, highestPaGain);
                setPlainValue(*processor, "masterVol", level.masterVol);
                setPlainValue(*processor, "paGain", level.paGain);
                preset.rmsDb = varn::test::guitarRmsDb(*processor, guitar, blockSize);
            }
            auto* values = new juce::DynamicObject();
            values->setProperty("masterVol", std::round(level.masterVol * 1000.0f) / 1000.0);
            values->setProperty("paGain", std::round(level.paGain * 1000.0f) / 1000.0);
            levels->setProperty(preset.name, juce::var(values));
        }
        const double off = preset.rmsDb - target;
        if (! preset.fixed)
            worstLevelled = std::max(worstLevelled, std::abs(off));
        all.push_back(preset.rmsDb);
        std::printf("%-13s %-34s %-8s %8.1f %8.1f %+7.1f\n", preset.category.toRawUTF8(), preset.name.toRawUTF8(),
                    preset.fixed ? "fixed" : "levelled", preset.rmsDb, target, off);
    }
    const auto [lowest, highest] = std::minmax_element(all.begin(), all.end());
    std::printf("%zu presets: %.1f to %.1f dB RMS, median %.1f, spread %.1f dB\n", all.size(), *lowest, *highest,
                varn::test::medianOf(all), *highest - *lowest);

    if (levelsPath != nullptr)
        juce::File(levelsPath).replaceWithText(juce::JSON::toString(levelsVar));

    state.counters["presets"] = static_cast<double>(all.size());
    state.counters["min_dB"] = *lowest;
    state.counters["max_dB"] = *highest;
    state.counters["median_dB"] = varn::test::medianOf(all);
    state.counters["spread_dB"] = *highest - *lowest;
    state.counters["worst_levelled_off_dB"] = worstLevelled;
    processor->releaseResources();
}
} // namespace

BENCHMARK(FactoryLoudness)->Name("FactoryLoudness/Table")->Unit(benchmark::kSecond)->Iterations(1);
