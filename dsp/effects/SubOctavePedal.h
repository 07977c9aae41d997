#pragma once

#include "dsp/effects/PeriodTracker.h"
#include "dsp/effects/SpliceVoice.h"
#include "engine/ZeroedBuffer.h"
#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Kordo::DSP
{
/** Sub-octave generator of the node `sub_octave` (mono): voices one and two octaves down and one
    up, each a read head drifting through the shared input history at a fixed speed ratio and
    splicing by the periods of the module's own tracker. The dry signal always passes at unity; the
    two low voices share a tone low-pass and a 20 Hz high-pass, the upper one has an 80 Hz
    high-pass of its own. The engine calls updateParameters on every block, so an unchanged setting
    costs nothing. */
class SubOctavePedal
{
public:
    /** Its node prepares it through prepare(blockSize, rate). */
    static constexpr bool preparedByNodeWithBlockSize = true;

    /** Message thread: the block size is accepted and not used; a rate that is not positive counts
        as 44100. Sizes the 2 s history (allocates), designs the filters, rests the ramps at their
        defaults (0.7, 0.4, 0.2, 800 Hz). */
    void prepare(int maximumBlockSize, double newSampleRate);

    /** Audio thread: clears history, tracking, voices and filter states; settings and ramps stay. */
    void reset() noexcept;

    /** Off the audio thread, after prepare and before the module first runs: maps the memory of
        its history and tracker now (see ZeroedBuffer); the engine does this when it is switched
        on. */
    void mapMemory() const noexcept;

    /** Levels limited to 0 .. 1 and the tone to 100 .. 2500 Hz become targets of 20 ms ramps. */
    void updateParameters(bool isEnabled, float downLevel, float twoDownLevel, float upLevel, float tone) noexcept;

    /** One channel in place, the same at any block length. Switched off, the block passes
        untouched and the tracker is not fed. */
    void process(float* samples, int numSamples) noexcept;

    struct Voice
    {
        double ratio;
        SpliceVoice head;
    };

    double sampleRate = 44100.0;
    bool enabled = false;
    int bufferSize = 0;
    int writePos = 0;
    Engine::ZeroedBuffer<float> delayBuffer; // unmapped until mapMemory (see PeriodTracker)
    bool delayWritten = false; // samples written since the buffer was last all zero
    Voice octaveDown { 0.5, {} };
    Voice twoOctavesDown { 0.25, {} };
    Voice octaveUp { 2.0, {} };
    float lastInput = 0.0f;
    int transientHold = 0;
    int periodSamples = 0;
    float lastToneHz = 800.0f;
    MultiModeSvf toneLowPass;
    MultiModeSvf subHighPass;
    MultiModeSvf upperHighPass;
    PeriodTracker tracker;
    float detectedHz = 0.0f; // the tracker's last answer (0 = none)
    float detectedConfidence = 0.0f;
    juce::SmoothedValue<float> octaveDownLevel { 0.7f };
    juce::SmoothedValue<float> twoOctavesDownLevel { 0.4f };
    juce::SmoothedValue<float> octaveUpLevel { 0.2f };
    juce::SmoothedValue<float> toneHz { 800.0f };

    /** One chunk of the three voices (down, two down, up): their levels, where they read and what
        they read; then the low and high sums waiting for their filters. */
    static constexpr int filterChunkLength = SpliceVoice::PlannedReads::capacity;
    std::array<std::array<float, filterChunkLength>, 3> levelChunk {};
    std::array<int, filterChunkLength> periodChunk {};
    std::array<int, filterChunkLength> holdChunk {};
    std::array<SpliceVoice::PlannedReads, 3> readChunk {};
    std::array<std::array<float, filterChunkLength>, 3> voiceChunk {};
    std::array<float, filterChunkLength> lowChunk {};
    std::array<float, filterChunkLength> highChunk {};

    /** Plans every chunk's voices side by side, sample by sample, instead of one voice after
        another where they allow it; the same reads either way (for comparison). */
    bool interleavedVoices = false;

private:
    /** What the voices' planning of one chunk shares: the history as the chunk starts, the
        stretch's detection and window, and the hold and period rules. */
    struct VoiceContext
    {
        SpliceVoice::History history;
        float confidence, lo, hi;
        bool pitchUsable;
        int detectedPeriod, holdLength, fallbackPeriod, shortestPeriod, longestPeriod;
    };

    static constexpr float silentLevel = 0.0005f;
    /** Samples whose pitch is the last answer of the tracker, which has heard them already. */
    void processStretch(float* samples, int numSamples) noexcept;
    std::array<Voice*, 3> voices() noexcept { return { &octaveDown, &twoOctavesDown, &octaveUp }; }
    static int writePosAt(const VoiceContext& c, int i) noexcept
    {
        const int slot = c.history.writePos + i;
        return slot >= c.history.size ? slot - c.history.size : slot;
    }
    void fillLevels(int n) noexcept;
    /** The transient hold and the period to splice by after input sample x. */
    int stepTransientAndPeriod(const VoiceContext& c, float x) noexcept;
    void retuneTone(float tone) noexcept;
    SpliceVoice::PlannedRead planVoice(const VoiceContext& c, Voice& voice, float level, int i, int period,
                                       int& hold) noexcept;
    void planVoicesSideBySide(const VoiceContext& c, const float* chunk, int n) noexcept;
    /** False, with everything as it was, where a voice would drop the transient hold. */
    bool planVoicesOneAfterAnother(const VoiceContext& c, const float* chunk, int n) noexcept;
};
} // namespace Kordo::DSP
