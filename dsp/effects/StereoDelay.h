#pragma once

#include "dsp/effects/OctaveShifter.h"
#include "engine/MultiModeSvf.h"

#include <array>
#include <vector>

struct ParameterSnapshot;

namespace Kordo::DSP
{
/** Stereo delay of the nodes `delay` and `delay2` (two instances). Every sample line is a member
    of the object (the engine holds it by value), so nothing is allocated while audio runs; only
    the diffusion lines of the shimmer stage are sized in prepare. */
class StereoDelay
{
public:
    static constexpr int lineLength = 192000;         // per channel
    static constexpr int maxDelaySamples = 182000;
    static constexpr int numDiffusionLines = 8;

    /** Two channels of one delay line: 384,000 samples. */
    using StereoLine = std::array<std::array<float, lineLength>, 2>;

    /** The shimmer and diffusion stage of the "Crystal" character: its own line, two octave
        shifters (the grain buffers), eight diffusion all-passes and a brightness low-pass. */
    struct ShimmerStage
    {
        struct DiffusionLine
        {
            std::vector<float> buffer;
            int index = 0;
            float feedback = 0.6f;
        };

        void prepare(double newSampleRate);
        void reset() noexcept;

        StereoLine line {};
        std::array<OctaveShifter, 2> shifters {};
        std::array<DiffusionLine, numDiffusionLines> diffusion {};
        double sampleRate = 44100.0;
        float lowPassCoefficient = 0.0f;
        float brightness = 0.7f;
        float lowPassLeft = 0.0f;
        float lowPassRight = 0.0f;
    };

    /** Message thread: stores the rate everywhere, sizes the diffusion lines (allocates), sets the
        mix ramp to 20 ms at rest on its target and clears every line. */
    void prepare(double newSampleRate);

    /** Clears every line and the running state; settings, mix ramp and cut filters stay. */
    void reset() noexcept;

    /** The same reset spread over several calls, so no single audio block pays for all of the
        line memory: beginClear drops the running state at once and marks every line; each
        clearStep clears whole channel lines while they fit in the budget (in samples, taken off
        it) and returns true once none is left. process must not run until then. */
    void beginClear() noexcept;
    bool clearStep(int& budgetSamples) noexcept;
    bool isClearing() const noexcept { return nextUnitToClear < numClearUnits; }

    /** Reads the first delay block of the record: delayType, delayTime (ms), delayFeedback,
        delayMix, delayShimmer, delayDucking, delayCrystalOffset, delayModDepth, delayModRate,
        delayLowCut, delayHighCut. Not the enable, sync or diffusion fields. */
    void updateParameters(const ParameterSnapshot& settings, double newSampleRate) noexcept;

    /** In place; right may be null. The delay characters arrive with the effects issue; until then
        the block passes unchanged. */
    void process(float* left, float* right, int numSamples) noexcept;

    int writeIndex = 0;
    int baseDelayLeft = 1;
    int baseDelayRight = 1;
    int type = 0;
    float feedback = 0.0f;
    float shimmer = 0.5f;
    float mixCurrent = 0.0f;
    float mixTarget = 0.0f;
    int mixRampSteps = 0;
    float mixRampIncrement = 0.0f;
    int mixRampLength = 0;
    float modulationDepth = 0.0f;
    float modulationPhase = 0.0f;
    float modulationIncrement = 0.0f;
    float duckingEnvelope = 0.0f;
    float duckingAmount = 0.0f;
    bool crystalStagger = true;
    double sampleRate = 44100.0;

    // Units of a spread clear: two channels of each of the seven lines, then the shimmer stage's
    // shifters and diffusion lines.
    static constexpr int numClearUnits = 15;
    int nextUnitToClear = numClearUnits;

    // The six sample buffers of the characters that do not use the shimmer stage.
    StereoLine mainLines {};
    StereoLine analogWobbleLines {};
    StereoLine tapeWobbleLines {};
    StereoLine pingPongLines {};
    StereoLine reverseLines {};
    StereoLine multiTapLines {};
    ShimmerStage shimmerStage {};

    // Zero coefficients until the first update: the wet path is silent until then.
    MultiModeSvf highCutLeft;
    MultiModeSvf highCutRight;
    MultiModeSvf lowCutLeft;
    MultiModeSvf lowCutRight;
};
} // namespace Kordo::DSP
