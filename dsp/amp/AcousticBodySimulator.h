#pragma once

#include "dsp/amp/IirFilterPair.h"
#include "engine/MultiModeSvf.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace Kordo::DSP
{
/** The per-sample back end of the profiler's acoustic mode: piezo/mic voicing blend, body
    voicing EQ, the user's ten-band EQ, anti-feedback notches, phase inversion, dynamic boom
    control at 98 and 196 Hz, an output boost and a 5 ms look-ahead peak limiter. */
class AcousticBodySimulator
{
public:
    static constexpr int numBands = 10;
    static constexpr int delayLineLength = 4096;
    static constexpr std::array<float, numBands> bandFrequencies { 31.25f, 62.5f, 125.0f, 250.0f, 500.0f,
                                                                  1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f };

    /** Sizes the look-ahead line (message thread), designs every filter and resets. */
    void prepare(double newSampleRate);

    /** Sets every fixed filter and the four boom filters for the rate. */
    void designFixed(double rate) noexcept;

    void updateParameters(const std::array<float, numBands>& eqGainsDb, bool enableNotch, bool invertPhase,
                          double rate, float notchFrequency, float newBlend) noexcept;

    /** Clears all running state. */
    void reset() noexcept;

    /** One stereo sample. When the target is not the acoustic one or the flag is off the inputs
        are copied to the outputs. A null outRight runs the left channel alone (mono node). */
    void process(float* outLeft, float* outRight, int target, bool enabled, float inLeft, float inRight,
                 float boostDb) noexcept;

    double sampleRate = 44100.0;
    bool notchEnabled = false;
    bool phaseInvert = false;
    float blend = 0.75f;
    float limiterEnvelope = 0.0f;
    juce::AudioBuffer<float> delayLine;
    int delaySamples = 0;
    int writeIndex = 0;
    IirFilterPair inputHighPass;
    IirFilterPair brightHighPass;
    IirFilterPair warmBell150;
    IirFilterPair warmBell450;
    IirFilterPair brightBell3400;
    IirFilterPair brightShelf6500;
    IirFilterPair warmLowPass;
    IirFilterPair bodyBell196;
    std::array<IirFilterPair, numBands> voicingEq;
    std::array<IirFilterPair, numBands> userEq;
    IirFilterPair notchLow;
    IirFilterPair notchHigh;
    IirFilterPair inputBell98;
    IirFilterPair inputBell196;
    std::array<MultiModeSvf, 2> boomDetector98 {};
    std::array<MultiModeSvf, 2> boomDetector196 {};
    std::array<MultiModeSvf, 2> boomBell98 {};
    std::array<MultiModeSvf, 2> boomBell196 {};
    float boomLevel98[2] {};
    float boomSmooth98[2] {};
    float boomGain98[2] { 1.0f, 1.0f };
    float boomLevel196[2] {};
    float boomSmooth196[2] {};
    float boomGain196[2] { 1.0f, 1.0f };
    float attackCoeff = 0.0f;
    float releaseCoeff = 0.0f;
    float smoothCoeff = 0.0f;
    float gainSmoothCoeff = 0.0f;

private:
    float processChannel(int channel, float x) noexcept;
    float limiterAttack = 0.0f;
    float limiterRelease = 0.0f;
    float cachedBoostDb = 0.0f;
    float cachedBoostGain = 1.0f;
};
} // namespace Kordo::DSP
