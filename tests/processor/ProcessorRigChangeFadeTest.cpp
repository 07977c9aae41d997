// What a listener hears when the rig changes while a note rings: a state restored or a preset
// loaded fades the old rig out to silence and brings the new one in from there. After the
// silent point nothing of the old rig comes back: the output never rises above the new rig's
// own level, and no block edge jumps further than the signal itself moves from one sample to
// the next.
#include "support/ProcessorTestSupport.h"
#include "support/SinePlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Named, so that its helpers meet no other file's in a unity batch.
namespace rig_change_fade_test
{
using namespace varn::test;

namespace
{
const float loudVolume = 0.8f;
const float quietVolume = 0.8f * std::pow(10.0f, -24.0f / 20.0f); // the same rig 24 dB quieter

float peakOf(const std::vector<float>& x, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::abs(x[static_cast<size_t>(i)]));
    return peak;
}

float largestStepOf(const std::vector<float>& x, int from, int to)
{
    float step = 0.0f;
    for (int i = std::max(1, from); i < to; ++i)
        step = std::max(step, std::abs(x[static_cast<size_t>(i)] - x[static_cast<size_t>(i - 1)]));
    return step;
}

/** The fade's silent point: the first sample from `from` on that the fade multiplied by zero
    (the sine through the rig is never exactly 0 on its own); -1 when there is none. */
int silentPointAfter(const std::vector<float>& x, int from, int to)
{
    for (int i = from; i < to; ++i)
        if (x[static_cast<size_t>(i)] == 0.0f)
            return i;
    return -1;
}

float decibels(float ratio)
{
    return 20.0f * std::log10(std::max(ratio, 1.0e-9f));
}

juce::MemoryBlock stateWithVolume(float volume)
{
    auto source = makeProcessor();
    setParameterValue(*source, "masterVol", volume);
    return saveState(*source);
}

/** How the rig changes: a host restoring a state, or a preset picked in the library. */
enum class Change
{
    restore,
    preset
};

/** Makes the processor's rig change to the given volume in the chosen way. */
std::function<void(KordoAudioProcessor&, float)> changer(Change change)
{
    if (change == Change::restore)
        return [](KordoAudioProcessor& processor, float volume) { restore(processor, stateWithVolume(volume)); };
    return [](KordoAudioProcessor& processor, float volume) {
        const auto name = "Volume " + juce::String(volume, 4);
        // Saved from the processor itself, then its own value put back: the load is what changes it.
        const float playing = getParameterValue(processor, "masterVol");
        setParameterValue(processor, "masterVol", volume);
        ASSERT_TRUE(processor.presetManager->savePreset(name, "User"));
        setParameterValue(processor, "masterVol", playing);
        ASSERT_TRUE(processor.presetManager->loadPreset(name, "User"));
    };
}

struct Heard
{
    bool reachedSilence() const { return silentPoint >= 0; }

    float overNewRigDb;   // the loudest sample after the silent point against the new rig fading in
    float worstStepRatio; // the largest sample-to-sample move against the rig's own (1 = none larger)
    int worstStepAt;      // where, counted from the change
    int silentPoint;      // counted from the change
};

/** What the new rig plays when it starts afresh, its modules' settling included: its loudest
    sample and its largest move from one sample to the next. */
std::pair<float, float> freshRigLevelAndStep(double rate, int blockSize, float volume)
{
    auto processor = makeProcessor();
    setParameterValue(*processor, "masterVol", volume);
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);
    SinePlayer player(*processor, rate, blockSize);
    player.play(static_cast<int>(0.5 * rate));
    const int end = player.mark();
    return { peakOf(player.output, 0, end), largestStepOf(player.output, 0, end) };
}

/** Plays the old rig, changes it to each of `volumes` in turn (the later ones `blocksBetween`
    blocks apart, into the running fade), and measures what follows the last silent point
    against the last rig started afresh. */
Heard listenAcrossChange(Change change, double rate, int blockSize, const std::vector<float>& volumes,
                         int blocksBetween = 0)
{
    auto processor = makeProcessor();
    setParameterValue(*processor, "masterVol", loudVolume);
    processor->setRateAndBufferSizeDetails(rate, blockSize);
    processor->prepareToPlay(rate, blockSize);

    SinePlayer player(*processor, rate, blockSize);
    player.play(static_cast<int>(0.3 * rate));
    const int oldFrom = player.mark() - static_cast<int>(0.1 * rate);
    const int changedAt = player.mark();
    const auto changeTo = changer(change);
    for (size_t i = 0; i < volumes.size(); ++i)
    {
        if (i > 0)
            player.play(blocksBetween * blockSize);
        changeTo(*processor, volumes[i]);
    }
    const int lastChangeAt = player.mark();
    player.play(static_cast<int>(0.5 * rate));

    const auto& y = player.output;
    const int end = static_cast<int>(y.size());
    const auto [newLevel, newStep] = freshRigLevelAndStep(rate, blockSize, volumes.back());
    const float oldStep = largestStepOf(y, oldFrom, changedAt);

    Heard heard {};
    // The fade-out takes 7.5 ms; the silent point lies within 20 ms of the last change.
    const int silent = silentPointAfter(y, lastChangeAt, std::min(end, lastChangeAt + static_cast<int>(0.02 * rate)));
    heard.silentPoint = silent < 0 ? -1 : silent - changedAt;
    if (silent < 0)
        return heard;
    // From the silent point the new rig fades in over 7.5 ms: nothing may be louder than it.
    const auto fadeLength = static_cast<float>(0.0075 * rate);
    heard.overNewRigDb = -200.0f;
    for (int i = silent; i < end; ++i)
    {
        const float fadeIn = std::min(1.0f, static_cast<float>(i - silent + 1) / fadeLength);
        heard.overNewRigDb = std::max(heard.overNewRigDb, decibels(std::abs(y[static_cast<size_t>(i)]) / (fadeIn * newLevel)));
    }
    // Before the silent point the old rig (or one between) may move as far as the old rig does;
    // after it, no further than the new rig itself.
    for (int i = changedAt + 1; i < end; ++i)
    {
        const float allowed = i <= silent ? std::max(oldStep, newStep) : newStep;
        const float ratio = std::abs(y[static_cast<size_t>(i)] - y[static_cast<size_t>(i - 1)]) / allowed;
        if (ratio > heard.worstStepRatio)
        {
            heard.worstStepRatio = ratio;
            heard.worstStepAt = i - changedAt;
        }
    }
    return heard;
}

std::string describe(const Heard& heard, int blockSize)
{
    return "silent point " + std::to_string(heard.silentPoint) + ", loudest after it "
           + std::to_string(heard.overNewRigDb) + " dB over the new rig, largest step "
           + std::to_string(heard.worstStepRatio) + " x the rig's own at " + std::to_string(heard.worstStepAt)
           + " (block edge offset " + std::to_string(heard.worstStepAt % blockSize) + ")";
}
} // namespace

TEST(ProcessorRigChangeFade, AfterTheSilentPointOnlyTheNewRigIsHeardAtAnyBlockSize)
{
    struct Case
    {
        double rate;
        int blockSize;
    };
    for (const auto change : { Change::restore, Change::preset })
        for (const auto& c : { Case { 48000.0, 1 }, Case { 48000.0, 32 }, Case { 48000.0, 64 }, Case { 48000.0, 512 },
                               Case { 48000.0, 2048 }, Case { 44100.0, 441 }, Case { 96000.0, 4096 } })
        {
            SCOPED_TRACE(std::string(change == Change::restore ? "state restored" : "preset loaded") + " at "
                         + std::to_string(static_cast<int>(c.rate)) + " Hz, blocks of " + std::to_string(c.blockSize));
            const auto heard = listenAcrossChange(change, c.rate, c.blockSize, { quietVolume });
            ASSERT_TRUE(heard.reachedSilence());
            EXPECT_LT(heard.overNewRigDb, 0.5f) << describe(heard, c.blockSize);
            EXPECT_LT(heard.worstStepRatio, 1.2f) << describe(heard, c.blockSize);
        }
}

TEST(ProcessorRigChangeFade, AChangeArrivingMidFadeEndsInTheLastRigAlone)
{
    // A second change during the first one's fade-out and during its fade-in: the fade starts
    // down again from where it is, and after the last silent point only the last rig plays.
    const float between = 0.8f * std::pow(10.0f, -12.0f / 20.0f);
    // At 48 kHz the fade-out spans samples 0 to 360 after the first change, the fade-in 360 to 720.
    struct Case
    {
        int blockSize, blocksBetween;
        const char* when;
    };
    for (const auto& c : { Case { 64, 3, "mid fade-out" }, Case { 64, 9, "mid fade-in" }, Case { 512, 1, "mid fade-in" },
                           Case { 1, 200, "mid fade-out" } })
    {
        SCOPED_TRACE("blocks of " + std::to_string(c.blockSize) + ", second change " + c.when);
        const auto heard = listenAcrossChange(Change::restore, 48000.0, c.blockSize, { between, quietVolume },
                                              c.blocksBetween);
        ASSERT_TRUE(heard.reachedSilence());
        EXPECT_LT(heard.overNewRigDb, 0.5f) << describe(heard, c.blockSize);
        EXPECT_LT(heard.worstStepRatio, 1.2f) << describe(heard, c.blockSize);
    }
}
} // namespace rig_change_fade_test
