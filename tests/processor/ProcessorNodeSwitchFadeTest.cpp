// A switch that changes which node plays, set by host automation while the rig plays: every
// switch of the engine's module table (a pedal on or off, the dual microphones in place of the
// cabinet, the cabinet itself, the delays, the reverbs, the limiter). Each dips the blocks to
// silence and lands there, so no sample of the 50 ms after a switch steps further than either rig
// steps playing alone over the same 50 ms, at blocks of 32 to 2048. And a node switched back on
// starts afresh: what it held from when it last played (a cabinet's response history, a delay's
// echoes, a chorus's line) is never heard again.
#include "support/ProcessorTestSupport.h"
#include "support/SinePlayer.h"

#include "processor/AmpEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace node_switch_fade_test
{
using namespace varn::test;

namespace
{
constexpr double rate = 48000.0;
const float fadeStep = 1.0f / static_cast<float>(0.0075 * rate);
const float belowHearing = std::pow(10.0f, -90.0f / 20.0f);

/** One switch of the module table: the parameter and the values that switch its node off and on. */
struct Switch
{
    std::string parameter;
    float off = 0.0f, on = 1.0f;
};

/** Every switch field of every module with a switch, once, with the values that flip its rule
    from a rig where everything else is as the base rig has it: 0 and 1 (a switch, or the cabinet
    type "Bypass" and the first cabinet). */
std::vector<Switch> everySwitch()
{
    std::vector<Switch> found;
    for (const auto& module : AmpEngine::getModules())
    {
        if (module.switchRule == nullptr)
            continue;
        for (const auto& field : module.switchFields)
        {
            if (std::any_of(found.begin(), found.end(), [&](const Switch& s) { return s.parameter == field.name; }))
                continue;
            ParameterSnapshot zero, one;
            const auto set = [&field](ParameterSnapshot& s, int value) {
                auto* place = reinterpret_cast<unsigned char*>(&s) + field.offset;
                if (field.kind == varn::SnapshotField::Kind::flag)
                    *reinterpret_cast<bool*>(place) = value != 0;
                else if (field.kind == varn::SnapshotField::Kind::whole)
                    *reinterpret_cast<int*>(place) = value;
                else
                    *reinterpret_cast<float*>(place) = static_cast<float>(value);
            };
            set(zero, 0);
            set(one, 1);
            const bool offAtZero = module.switchRule(zero);
            if (offAtZero == module.switchRule(one))
                continue;
            found.push_back({ field.name, offAtZero ? 0.0f : 1.0f, offAtZero ? 1.0f : 0.0f });
        }
    }
    return found;
}

/** The rig every switch is tried in: the delays and reverbs with their mix up, so that switching
    them changes what plays. */
std::vector<std::pair<const char*, float>> baseSettings()
{
    return { { "delayMix", 0.5f }, { "delay2Mix", 0.5f }, { "reverbMix", 0.4f }, { "reverb2Mix", 0.4f } };
}

juce::MemoryBlock rigWith(const Switch& s, float value)
{
    auto settings = baseSettings();
    settings.push_back({ s.parameter.c_str(), value });
    return stateWithSettings(settings);
}

/** Plays the sine through `processor` in blocks of `blockSize` from sample `from` of it, setting
    the parameter before the block that starts at each of `at` (alternately to `first` and back),
    and keeps both channels, from sample 0 (silence before `from`). */
std::vector<std::vector<float>> render(KordoAudioProcessor& processor, int blockSize, int length, const Switch* s,
                                       const std::vector<int>& at, float first, float second, int from = 0)
{
    SinePlayer sine(processor, rate, blockSize);
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(from)));
    juce::AudioBuffer<float> buffer(2, blockSize);
    juce::MidiBuffer midi;
    size_t next = 0;
    for (int start = from; start < length; start += blockSize)
    {
        if (s != nullptr && next < at.size() && at[next] == start)
        {
            setParameterValue(processor, s->parameter, next % 2 == 0 ? first : second);
            ++next;
        }
        for (int i = 0; i < blockSize; ++i)
        {
            const float x = sine.inputAt(start + i);
            buffer.setSample(0, i, x);
            buffer.setSample(1, i, x);
        }
        processor.processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            out[static_cast<size_t>(ch)].insert(out[static_cast<size_t>(ch)].end(), buffer.getReadPointer(ch),
                                                buffer.getReadPointer(ch) + blockSize);
    }
    return out;
}

float largestStep(const std::vector<std::vector<float>>& y, int from, int to)
{
    float step = 0.0f;
    for (const auto& channel : y)
        for (int i = std::max(1, from); i < to && i < static_cast<int>(channel.size()); ++i)
            step = std::max(step, std::abs(channel[static_cast<size_t>(i)] - channel[static_cast<size_t>(i - 1)]));
    return step;
}

float peakOf(const std::vector<std::vector<float>>& y, int from, int to)
{
    float peak = 0.0f;
    for (const auto& channel : y)
        for (int i = from; i < to && i < static_cast<int>(channel.size()); ++i)
            peak = std::max(peak, std::abs(channel[static_cast<size_t>(i)]));
    return peak;
}

float loudest(const std::vector<std::vector<float>>& y, int from)
{
    float peak = 0.0f;
    for (const auto& channel : y)
        for (size_t i = static_cast<size_t>(from); i < channel.size(); ++i)
            peak = std::max(peak, std::abs(channel[i]));
    return peak;
}
} // namespace

TEST(ProcessorNodeSwitchFade, EverySwitchLandsInADipWithNoStepBeyondEitherRigsOwn)
{
    const auto switches = everySwitch();
    ASSERT_GE(switches.size(), 20u) << "the module table's switches";
    const int window = static_cast<int>(0.05 * rate);
    // Both on block starts at every size tried: on at 8192, off again at 20480.
    const std::vector<int> at { 4 * 2048, 10 * 2048 };
    const int length = 14 * 2048;
    // Every render starts as a host starts one: the state restored, then the preparation, which
    // leaves nothing of an earlier render. The memory of every delay, reverb and pitch follower is
    // mapped first, so that a module switched on plays once its dip lands, as it does once the
    // engine's worker has had its turn, whenever that comes.
    ParameterSnapshot everythingOn;
    everythingOn.delayEnabled = everythingOn.delay2Enabled = everythingOn.reverbEnabled = everythingOn.reverb2Enabled = true;
    everythingOn.pitchEnabled = everythingOn.synthEnabled = everythingOn.subOctaveEnabled = true;
    auto aloneOff = makeProcessor(), aloneOn = makeProcessor(), switched = makeProcessor(), fresh = makeProcessor();
    const auto start = [&everythingOn](KordoAudioProcessor& processor, const juce::MemoryBlock& rig, int blockSize) {
        restore(processor, rig);
        processor.setRateAndBufferSizeDetails(rate, blockSize);
        processor.prepareToPlay(rate, blockSize);
        processor.engine.mapLinesInUse(everythingOn);
    };
    for (const auto& s : switches)
    {
        const auto rigOff = rigWith(s, s.off), rigOn = rigWith(s, s.on);
        for (const int blockSize : { 32, 128, 512, 2048 })
        {
            SCOPED_TRACE(s.parameter + ", blocks of " + std::to_string(blockSize));
            start(*aloneOff, rigOff, blockSize);
            start(*aloneOn, rigOn, blockSize);
            start(*switched, rigOff, blockSize);
            const auto off = render(*aloneOff, blockSize, length, nullptr, {}, 0.0f, 0.0f);
            const auto on = render(*aloneOn, blockSize, length, nullptr, {}, 0.0f, 0.0f);
            const auto y = render(*switched, blockSize, length, &s, at, s.on, s.off);
            for (size_t k = 0; k < at.size(); ++k)
            {
                // Each rig alone: playing all along; the one switched from, as it played up to the
                // switch, going on without it; and the one switched to started afresh at the
                // switch (a pedal switched on starts from rest, as a real one does).
                const int t = at[k];
                start(*fresh, rigOff, blockSize);
                const std::vector<int> before(at.begin(), at.begin() + static_cast<long>(k));
                const auto unswitched = render(*fresh, blockSize, t + window, &s, before, s.on, s.off);
                start(*fresh, k % 2 == 0 ? rigOn : rigOff, blockSize);
                const auto started = render(*fresh, blockSize, t + window, nullptr, {}, 0.0f, 0.0f, t);
                const float own = std::max({ largestStep(off, t, t + window), largestStep(on, t, t + window),
                                             largestStep(unswitched, t, t + window), largestStep(started, t + 1, t + window) });
                // The dip's own slope adds at most the level times its step (1/360 at 48 kHz) to a
                // sample's step: far below any click.
                const float slope = std::max({ peakOf(off, t, t + window), peakOf(on, t, t + window),
                                               peakOf(unswitched, t, t + window) })
                                    * fadeStep;
                const float step = largestStep(y, t, t + window);
                EXPECT_LE(step, own + slope)
                    << "a step of " << step << " within 50 ms of the switch at " << t << ", where the rigs alone step at most "
                    << own;
            }
        }
    }
}

TEST(ProcessorNodeSwitchFade, ANodeSwitchedBackOnStartsAfresh)
{
    // The sine plays with the node on, the switch goes off, the input stops; a second later the
    // switch comes back on, the input still silent: a fresh rig is silent, and so must this be.
    const int blockSize = 128;
    for (const auto& s : everySwitch())
    {
        SCOPED_TRACE(s.parameter);
        const auto rigOn = rigWith(s, s.on);
        auto processor = preparedProcessor(rate, blockSize, false, &rigOn);
        SinePlayer sine(*processor, rate, blockSize);
        sine.play(static_cast<int>(0.3 * rate));
        setParameterValue(*processor, s.parameter, s.off);
        juce::AudioBuffer<float> buffer(2, blockSize);
        juce::MidiBuffer midi;
        std::vector<std::vector<float>> after(2);
        const int silentBlocks = static_cast<int>(1.0 * rate) / blockSize;
        const int afterBlocks = static_cast<int>(0.5 * rate) / blockSize;
        for (int b = 0; b < silentBlocks + afterBlocks; ++b)
        {
            if (b == silentBlocks)
                setParameterValue(*processor, s.parameter, s.on);
            buffer.clear();
            processor->processBlock(buffer, midi);
            if (b >= silentBlocks)
                for (int ch = 0; ch < 2; ++ch)
                    after[static_cast<size_t>(ch)].insert(after[static_cast<size_t>(ch)].end(), buffer.getReadPointer(ch),
                                                          buffer.getReadPointer(ch) + blockSize);
        }
        const float peak = loudest(after, 0);
        EXPECT_LT(peak, belowHearing) << "switched back on, the node plays " << 20.0f * std::log10(peak)
                                      << " dBFS of what it held";
    }
}
} // namespace node_switch_fade_test
