// A player turning a knob while the rig plays must hear the change, not a click or a dropout:
// 15 s of plucked-string guitar at 48 kHz / 128 with one parameter moved every 10 ms of audio
// time, through the real processor with its real parameter path. No block may come out silent,
// and no sample-to-sample step of the output may be larger than the largest the same guitar gives
// with the knob left at either of its two settings.
#include "support/PluckedGuitarSignal.h"
#include "support/ProcessorTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr double knobRate = 48000.0;
constexpr int knobBlock = 128;
constexpr double knobSeconds = 15.0;
constexpr int moveEverySamples = 480; // 10 ms

struct KnobRun
{
    std::vector<float> blockSteps; // largest |y[n] - y[n-1]| of each block, both channels
    int silentBlocks = 0;          // all zero once the guitar has been heard
    int moves = 0;
};

/** Renders the guitar through a fresh default rig. With `moving`, the parameter flips between its
    two settings every 10 ms of audio; otherwise it stays at `first`. Each move reaches the engine
    the way the processor's own push does it, straight after the parameter is set, so the run does
    not depend on the message thread's timing. */
KnobRun renderKnob(const std::vector<float>& guitar, const char* id, float first, float second, bool moving)
{
    auto processor = varn::test::makeProcessor();
    varn::test::setParameterValue(*processor, id, first);
    processor->setRateAndBufferSizeDetails(knobRate, knobBlock);
    processor->prepareToPlay(knobRate, knobBlock);

    juce::AudioBuffer<float> buffer(2, knobBlock);
    juce::MidiBuffer midi;
    // Settle on silence while the message thread delivers the cabinet responses.
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        processor->processBlock(buffer, midi);
        if (b % 8 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
    }
    juce::MessageManager::getInstance()->runDispatchLoopUntil(30);

    KnobRun run;
    float previous[2] = { 0.0f, 0.0f };
    bool heard = false;
    int nextMove = moveEverySamples;
    const int length = static_cast<int>(guitar.size()) / knobBlock * knobBlock;
    for (int start = 0; start < length; start += knobBlock)
    {
        if (moving && start >= nextMove)
        {
            nextMove += moveEverySamples;
            ++run.moves;
            varn::test::setParameterValue(*processor, id, (run.moves % 2) == 1 ? second : first);
            processor->engine.waitForWorker(); // the structural work a move may need
        }
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom(ch, 0, guitar.data() + start, knobBlock);
        processor->processBlock(buffer, midi);

        const bool silent = buffer.getMagnitude(0, 0, knobBlock) == 0.0f && buffer.getMagnitude(1, 0, knobBlock) == 0.0f;
        run.silentBlocks += (heard && silent) ? 1 : 0;
        heard = heard || ! silent;

        float step = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
        {
            const float* y = buffer.getReadPointer(ch);
            step = std::max(step, std::abs(y[0] - previous[ch]));
            for (int i = 1; i < knobBlock; ++i)
                step = std::max(step, std::abs(y[i] - y[i - 1]));
            previous[ch] = y[knobBlock - 1];
        }
        run.blockSteps.push_back(step);
    }
    return run;
}
} // namespace

TEST(ProcessorKnobMoves, AKnobMovedEvery10msNeitherClicksNorSilencesABlock)
{
    struct Knob
    {
        const char* id;
        float first, second;
    };
    const Knob knobs[] = {
        { "preampGain", 0.35f, 0.65f },
        { "preampGain", 0.6f, 0.9f },
        { "paGain", 0.7f, 1.4f },
        { "masterVol", 0.5f, 0.9f },
        { "inputGain", -6.0f, 6.0f },
        { "outGain", -6.0f, 6.0f },
    };
    const auto guitar = varn::test::PluckedGuitarSignal::make(knobRate, knobSeconds);
    for (const auto& knob : knobs)
    {
        SCOPED_TRACE(juce::String(knob.id) + " " + juce::String(knob.first) + " <-> " + juce::String(knob.second));
        const auto steadyFirst = renderKnob(guitar, knob.id, knob.first, knob.first, false);
        const auto steadySecond = renderKnob(guitar, knob.id, knob.second, knob.second, false);
        const auto moving = renderKnob(guitar, knob.id, knob.first, knob.second, true);
        EXPECT_EQ(moving.moves, static_cast<int>(knobSeconds * 100.0) - 1);
        EXPECT_EQ(moving.silentBlocks, 0) << "a knob move silenced blocks";

        // Block by block against the same moment of the two steady runs: a jump at a quiet moment
        // is the most audible click, and a whole-run maximum (set by the loudest pick attack) would
        // hide it. A ramped knob sits between its settings, so its steps stay within theirs up to
        // the differing inner states (followers, the cabinet's tail of the other setting): within
        // 3 % for every ramped gain, where a gain that jumps at the block edge gives 1.5 to 2.3
        // times. Steps below -80 dBFS are inaudible and not compared.
        constexpr float margin = 1.1f;
        constexpr float inaudibleStep = 1.0e-4f;
        int clicks = 0;
        for (size_t b = 0; b < moving.blockSteps.size(); ++b)
        {
            const float own = std::max({ steadyFirst.blockSteps[b], steadySecond.blockSteps[b], inaudibleStep });
            if (moving.blockSteps[b] > margin * own && clicks++ < 3)
                ADD_FAILURE() << "block " << b << ": step " << moving.blockSteps[b] << " against the steady " << own;
        }
        EXPECT_EQ(clicks, 0);
    }
}
