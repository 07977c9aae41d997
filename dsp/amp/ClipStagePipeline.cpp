#include "dsp/amp/ClipStagePipeline.h"

#include "engine/SvfCascade.h"
#include "engine/VectorClones.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace Kordo::DSP
{
namespace
{
// Long pieces: each low-pass call then runs many groups of eight, whose recurrence no longer
// keeps the processor waiting, and the per-call cost is paid rarely; short pieces cost more in
// calls than their overlap saves.
constexpr int pieceLength = 256;

/** One stage's curve over one piece, padded in front when it is not the first stage. */
void clipPiece(ClipStage& stage, bool padded, float pad, float* piece, int n, const float* drives) noexcept
{
    if (padded && pad != 1.0f)
        juce::FloatVectorOperations::multiply(piece, pad, n);
    if (drives != nullptr)
        stage.clip(piece, n, drives);
    else
        stage.clip(piece, n);
}
/** A few samples (small host blocks): stage after stage, the low-passes' steps built in here. */
VARN_VECTOR_CLONES void runShortBlock(ClipStage* stages, int numStages, float pad, float* samples, int numSamples,
                                      const float* drives) noexcept
{
    for (int j = 0; j < numStages; ++j)
    {
        clipPiece(stages[j], j > 0, pad, samples, numSamples, drives);
        if (stages[j].lowPassEnabled)
            stages[j].lowPass.processShort(samples, numSamples);
    }
}
} // namespace

void processClipStagesPipelined(ClipStage* stages, int numStages, float pad, float* samples, int numSamples,
                                const float* drives) noexcept
{
    if (samples == nullptr || numSamples <= 0 || numStages <= 0)
        return;
    numStages = std::min(numStages, ParametricPreamp::maxStages);

    juce::ScopedNoDenormals noDenormals;
    if (numSamples < MultiModeSvf::shortLength)
    {
        runShortBlock(stages, numStages, pad, samples, numSamples, drives);
        return;
    }
    if (numSamples <= pieceLength)
    {
        // One piece: nothing to overlap, so stage after stage without the pipeline's book-keeping.
        for (int j = 0; j < numStages; ++j)
        {
            clipPiece(stages[j], j > 0, pad, samples, numSamples, drives);
            if (stages[j].lowPassEnabled)
                stages[j].lowPass.process(samples, numSamples);
        }
        return;
    }

    const int numPieces = (numSamples + pieceLength - 1) / pieceLength;

    MultiModeSvf* lowPasses[ParametricPreamp::maxStages];
    float* signals[ParametricPreamp::maxStages];

    // In step s, stage j works on piece s - j, which stage j - 1 finished in the step before.
    for (int step = 0; step < numPieces + numStages - 1; ++step)
    {
        const int firstStage = std::max(0, step - numPieces + 1);
        const int lastStage = std::min(numStages - 1, step);
        int numFull = 0;
        ClipStage* shortStage = nullptr;
        float* shortPiece = nullptr;
        int shortLength = 0;

        for (int j = firstStage; j <= lastStage; ++j)
        {
            const int start = (step - j) * pieceLength;
            const int n = std::min(pieceLength, numSamples - start);
            float* piece = samples + start;
            clipPiece(stages[j], j > 0, pad, piece, n, drives != nullptr ? drives + start : nullptr);

            if (! stages[j].lowPassEnabled)
                continue;
            if (n == pieceLength)
            {
                lowPasses[numFull] = &stages[j].lowPass;
                signals[numFull++] = piece;
            }
            else
            {
                // Only the block's last piece is short, and only one stage holds it at a time.
                shortStage = &stages[j];
                shortPiece = piece;
                shortLength = n;
            }
        }

        Kordo::Engine::processSvfSideBySide(lowPasses, signals, numFull, pieceLength);
        if (shortStage != nullptr)
            shortStage->lowPass.process(shortPiece, shortLength);
    }
}
} // namespace Kordo::DSP
