#pragma once

// Levels one factory preset whose values are not fixed to its category's level on several takes at
// once, for the FactoryLoudness benchmark. Its master volume puts the middle of its distances on
// the takes at the category's level, so its worst take sits as close as the others allow. Where the
// master volume at its top leaves a take more than the band under, the power amp's output and then
// a clean preamp's gain (a clean amp's volume) rise within their family's range in the catalogue,
// each only as far as that take needs: a preset's sound moves no further than its level asks. No
// control leaves its family's range: a preset that is still outside the band with every control at
// its family's limit stays there and shows in the table. A value the catalogue names for the preset,
// or one that marks the low end of its family's range, stays.

#include "tests/support/FactoryPresetLoudness.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace varn::bench
{
/** The level controls the levelling moves. */
struct Level
{
    float masterVol, paGain, preampGain;

    bool operator==(const Level& other) const
    {
        return masterVol == other.masterVol && paGain == other.paGain && preampGain == other.preampGain;
    }
};

/** How far a preset's power amp and preamp may rise. */
struct LevelLimits
{
    double paGain, preampGain;
};

class PresetLeveller
{
public:
    /** Levels on the inputs from `firstTake` on; every input is measured, so the preset's `rmsDb`
        stays whole. */
    PresetLeveller(KordoAudioProcessor& rig, const std::vector<varn::test::GuitarTake>& measured, size_t firstLevelled,
                   const std::vector<std::map<juce::String, double>>& levels, int block, double bandDb)
        : processor(rig), inputs(measured), firstTake(firstLevelled), targets(levels), blockSize(block), band(bandDb)
    {
    }

    /** The preset's distance from its category's level on each take: lowest and highest. */
    std::pair<double, double> offRange(const varn::test::PresetLoudness& preset) const
    {
        double lowest = 1e9, highest = -1e9;
        for (size_t take = firstTake; take < targets.size(); ++take)
        {
            const double off = preset.rmsDb[take] - targets[take].at(preset.category);
            lowest = std::min(lowest, off);
            highest = std::max(highest, off);
        }
        return { lowest, highest };
    }

    /** Loads the preset, levels it (its `rmsDb` follows) and returns where its controls ended. */
    Level level(varn::test::PresetLoudness& preset)
    {
        processor.presetManager->loadPreset(preset.name, preset.category);
        current = { plainValue("masterVol"), plainValue("paGain"), plainValue("preampGain") };
        const auto limits = limitsFor(preset);

        for (int pass = 0; pass < 8; ++pass)
        {
            const auto [lowest, highest] = offRange(preset);
            const double middle = 0.5 * (lowest + highest);
            auto next = current;
            next.masterVol = std::clamp(static_cast<float>(current.masterVol * std::pow(10.0, -middle / 20.0)), 0.0f, 1.0f);
            if (std::abs(middle) <= 0.25 || next == current)
                break;
            play(preset, next);
        }

        if (offRange(preset).first >= -band)
            return current;
        raise(preset, limits);
        return current;
    }

private:
    /** Raises the preset's controls within `limits` until its quietest take is `band` less half a
        decibel under its category's level, never past the middle of its distances. */
    void raise(varn::test::PresetLoudness& preset, const LevelLimits& limits)
    {
        const double margin = band - 0.5;
        for (int pass = 0; pass < 12; ++pass)
        {
            const auto [lowest, highest] = offRange(preset);
            const double up = std::min(-margin - lowest, -0.5 * (lowest + highest));
            const auto next = raised(up, limits);
            if (up < 0.1 || next == current)
                break; // in the band, or every control at its limit
            play(preset, next);
        }
    }

    float plainValue(const char* id) const { return processor.apvts.getRawParameterValue(id)->load(); }

    void setPlainValue(const char* id, float value)
    {
        auto* parameter = processor.apvts.getParameter(id);
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    void play(varn::test::PresetLoudness& preset, const Level& next)
    {
        current = next;
        setPlainValue("masterVol", current.masterVol);
        setPlainValue("paGain", current.paGain);
        setPlainValue("preampGain", current.preampGain);
        preset.rmsDb = varn::test::guitarRmsDb(processor, inputs, blockSize);
    }

    /** The controls raised by `db` beyond the master volume's top: the power amp's output, then the
        preamp's gain, whose level follows it by about 25 dB per unit in the clean range (the next
        measurement corrects what this misses). */
    Level raised(double db, const LevelLimits& limits) const
    {
        Level next = current;
        const double wanted = current.masterVol * current.paGain * std::pow(10.0, db / 20.0);
        next.masterVol = 1.0f;
        next.paGain = static_cast<float>(std::clamp(wanted, static_cast<double>(current.paGain),
                                                    std::max(limits.paGain, static_cast<double>(current.paGain))));
        const double leftDb = 20.0 * std::log10(wanted / next.paGain);
        next.preampGain = static_cast<float>(std::clamp(current.preampGain + leftDb / 25.0, static_cast<double>(current.preampGain),
                                                        std::max(limits.preampGain, static_cast<double>(current.preampGain))));
        return next;
    }

    /** Whether the power amp may move at all: not where the catalogue names the preset's output or
        it marks the low end of its family's range. */
    static bool powerAmpFree(const varn::test::PresetLoudness& preset)
    {
        static const juce::StringArray named { "Studio Direct", "Infinite Granular Drone", "Cinematic Dark Sub Swell",
                                               "Vaporwave Chill Clean", "Vintage AM Broadcast", "80s Retrowave Bassline",
                                               "Retrofuturist Brass Swell", "Vowel Talking Envelope Sweep" };
        static const auto powerAmp = familyValues("paGain");
        return ! named.contains(preset.name) && powerAmp.aloneAtLowest.count(preset.name) == 0;
    }

    /** What the presets that stay on disk set for `id`, and which of them hold their category's
        lowest value alone (the low end of the family's range). */
    struct FamilyValues
    {
        std::set<juce::String> setting, aloneAtLowest;
    };

    static FamilyValues familyValues(const char* id)
    {
        std::map<juce::String, std::pair<juce::String, float>> lastWrite; // name: category, value
        for (const auto& write : Kordo::AI::factoryPresetSet())
        {
            lastWrite.erase(write.name); // a later write replaces the earlier one
            for (const auto& [key, value] : write.values)
                if (key == id)
                    lastWrite[write.name] = { write.category, value };
        }
        FamilyValues family;
        std::map<juce::String, std::vector<std::pair<float, juce::String>>> byCategory;
        for (const auto& [name, categoryAndValue] : lastWrite)
        {
            family.setting.insert(name);
            byCategory[categoryAndValue.first].push_back({ categoryAndValue.second, name });
        }
        for (auto& [category, values] : byCategory)
        {
            std::sort(values.begin(), values.end());
            if (values.size() == 1 || values[0].first < values[1].first)
                family.aloneAtLowest.insert(values[0].second);
        }
        return family;
    }

    /** The top of the preset's family's ranges in the catalogue (where a family's first presets and
        its later ones keep different ranges, its own group's); the preamp only where it is clean
        (below about 0.45 its gain is the amp's volume, above it its distortion). A control the
        preset leaves at its default, or whose value the catalogue names for it or marks the low
        end of its family's range, stays. Families not listed move their master volume alone, and
        the whole range of the power amp only where its family's is not enough. */
    LevelLimits limitsFor(const varn::test::PresetLoudness& preset) const
    {
        static const std::map<juce::String, LevelLimits> families {
            { "Clean", { 1.75, 0.38 } }, { "Crunch", { 1.2, 0.65 } }, { "Vintage", { 1.5, 0.48 } },
            { "Ambient", { 1.3, 0.28 } }, { "Bass", { 1.02, 0.75 } }, { "Lo-Fi", { 1.65, 0.42 } },
        };
        static const auto powerAmpSetting = familyValues("paGain").setting;
        static const auto preamp = familyValues("preampGain");
        LevelLimits limits { current.paGain, current.preampGain };
        if (const auto family = families.find(preset.category); family != families.end())
            limits = family->second;
        // Clean's later presets keep the power amp between 0.9 and 1; its first ones run it at 1.65 and up.
        if (preset.category == "Clean" && current.paGain < 1.65f)
            limits.paGain = 1.0;
        if (! powerAmpFree(preset) || powerAmpSetting.count(preset.name) == 0)
            limits.paGain = current.paGain;
        if (current.preampGain > 0.45f || preamp.setting.count(preset.name) == 0
            || preamp.aloneAtLowest.count(preset.name) != 0)
            limits.preampGain = current.preampGain;
        return { std::max(limits.paGain, static_cast<double>(current.paGain)),
                 std::max(limits.preampGain, static_cast<double>(current.preampGain)) };
    }

    KordoAudioProcessor& processor;
    const std::vector<varn::test::GuitarTake>& inputs;
    size_t firstTake;
    const std::vector<std::map<juce::String, double>>& targets;
    int blockSize;
    double band;
    Level current {};
};
} // namespace varn::bench
