#include "dsp/effects/ReverbSpaces.h"

#include "dsp/effects/WetCutFilter.h"

#include <cmath>

namespace Kordo::DSP
{
namespace
{
using ReverbTank::AllPass;
using ReverbTank::Inputs;
using ReverbTank::Line;
using ReverbTank::Wet;

constexpr float twoPi = 6.283185307f;

/** How one of the four classic spaces ("Spring", "Plate", "Room", "Hall") shapes its bank. */
struct BankShape
{
    float spread;      // phase step of the LFO between neighbouring lines
    float depthScale;  // share of the modulation depth the lines swing by
    float rightOffset; // samples the right lines sit behind the left ones
    float damping;
    float loopGain;
    float sumScale;
    float allPassGain;
};

/** N lines per channel fed with the same input, their reads summed and diffused by the channel's
    all-passes. `lengths` holds the N line lengths (scaled by the size) and then the all-pass
    lengths (fixed). The left and right lines share one sine per line index. */
template <std::size_t N, std::size_t A, std::size_t L>
Wet runBank(std::array<Line, 2 * N>& lines, std::array<AllPass, 2 * A>& allPasses, const std::array<int, L>& lengths,
            const BankShape& shape, float m, const Inputs& in) noexcept
{
    static_assert(L == N + A);
    const float u = finiteOrZero(m);
    const float swing = shape.depthScale * in.depth;
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t j = 0; j < N; ++j)
    {
        float delay = static_cast<float>(lengths[j]) * in.sizeFactor;
        if (swing != 0.0f)
            delay += swing * std::sin(shape.spread * static_cast<float>(j) + in.lfoPhase);
        left += lines[j].step(delay, shape.damping, shape.loopGain, u);
        right += lines[N + j].step(delay + shape.rightOffset, shape.damping, shape.loopGain, u);
    }
    left *= shape.sumScale;
    right *= shape.sumScale;
    for (std::size_t k = 0; k < A; ++k)
    {
        left = allPasses[k].step(lengths[N + k], shape.allPassGain, left);
        right = allPasses[A + k].step(lengths[N + k], shape.allPassGain, right);
    }
    return { left, right };
}

/** Soft clip for the octave fed back into the crystal lines: unity slope at 0, 1 at 3. */
float softClip(float y) noexcept
{
    return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
}

/** Moves a bank of LFO phases on by one sample each, wrapping past a full turn. */
template <std::size_t N>
void advanceAll(std::array<float, N>& phases, const std::array<float, N>& steps) noexcept
{
    for (std::size_t j = 0; j < N; ++j)
    {
        const float p = phases[j] + steps[j];
        phases[j] = p > twoPi ? p - twoPi : p;
    }
}
} // namespace

Wet SpringSpace::step(float m, const Inputs& in) noexcept
{
    const BankShape shape { 1.1f, 0.4f, 23.0f, 0.15f + 0.65f * in.damping, std::min(0.96f, in.decay + 0.04f),
                            0.167f, 0.55f };
    return runBank<6, 2>(lines, allPasses, lengths, shape, m, in);
}

Wet PlateSpace::step(float m, const Inputs& in) noexcept
{
    const BankShape shape { 0.7f, 1.0f, 7.0f, 0.3f * in.damping, in.decay, 0.125f, 0.6f };
    return runBank<8, 4>(lines, allPasses, lengths, shape, m, in);
}

Wet RoomSpace::step(float m, const Inputs& in) noexcept
{
    earlyReflections[static_cast<std::size_t>(earlyWriteIndex)] = m;
    std::array<float, 6> taps {};
    for (std::size_t k = 0; k < taps.size(); ++k)
    {
        const float scaled = static_cast<float>(tapLengths[k]) * in.sizeFactor;
        const int distance = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 1.0f, 32767.0f)) : 1;
        taps[k] = tapGains[k] * earlyReflections[static_cast<std::size_t>((earlyWriteIndex - distance) & ReverbTank::indexMask)];
    }
    earlyWriteIndex = (earlyWriteIndex + 1) & ReverbTank::indexMask;
    const float earlyLeft = taps[0] + taps[2] + taps[4];
    const float earlyRight = taps[1] + taps[3] + taps[5];

    const BankShape shape { 0.9f, 0.5f, 13.0f, 0.1f + 0.5f * in.damping, std::clamp(in.decay - 0.04f, 0.1f, 0.94f),
                            0.25f, 0.5f };
    const Wet late = runBank<4, 3>(lines, allPasses, lengths, shape, m, in);
    return { 0.55f * earlyLeft + 0.45f * late.left, 0.55f * earlyRight + 0.45f * late.right };
}

Wet HallSpace::step(float m, const Inputs& in) noexcept
{
    const BankShape shape { 0.5f, 1.5f, 31.0f, 0.25f * in.damping, std::min(0.985f, in.decay + 0.02f), 0.125f, 0.55f };
    return runBank<8, 5>(lines, allPasses, lengths, shape, m, in);
}

Wet CrystalSpace::step(float m, const Inputs& in) noexcept
{
    const float sf = in.sizeFactor;
    float diffused = preDiffusion[0].step(ReverbTank::scaledLength(347, sf), 0.5f, m);
    diffused = preDiffusion[1].step(ReverbTank::scaledLength(557, sf), 0.5f, diffused);
    // Last sample's octave goes round the lines again, so every pass climbs another octave.
    const float u = finiteOrZero(0.35f * softClip(in.shimmer * octaveSample) + diffused);

    const float a = 0.4f * in.damping;
    advanceAll(lfoPhases, lfoSteps.at(lfoRates, sampleRate));
    std::array<float, 8> swingLeft {};
    std::array<float, 8> swingRight {};
    if (in.depth != 0.0f)
        for (std::size_t j = 0; j < lineLengths.size(); ++j)
        {
            swingLeft[j] = in.depth * ReverbTank::lfoSine(lfoPhases[j]);
            swingRight[j] = in.depth * ReverbTank::lfoSine(lfoPhases[j] + 1.57079633f);
        }
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t j = 0; j < lineLengths.size(); ++j)
    {
        const float base = static_cast<float>(lineLengths[j]) * sf;
        left += lines[j].step(base + swingLeft[j], a, in.decay, u);
        right += lines[8 + j].step(base + 23.0f + swingRight[j], a, in.decay, u);
    }
    left *= 0.125f;
    right *= 0.125f;
    octaveSample = shifter.process(0.5f * (left + right));

    for (std::size_t k = 0; k < allPassLengths.size(); ++k)
    {
        const int length = ReverbTank::scaledLength(allPassLengths[k], sf);
        left = allPasses[k].step(length, 0.6f, left);
        right = allPasses[4 + k].step(length, 0.6f, right);
    }
    const float octave = 1.5f * in.shimmer * octaveSample;
    return { octave + left, octave + right };
}

Wet CloudSpace::step(float m, const Inputs& in) noexcept
{
    // Loud input closes the tank; it opens again as the note decays, so the pad swells afterwards.
    inputPeak = std::max(0.999f * inputPeak, std::abs(m));
    const float target = 1.0f - std::min(1.0f, 4.0f * inputPeak);
    inputGain += (target - inputGain) * gainSmoothing;
    const float u = finiteOrZero(inputGain * m);

    const float a = 0.15f * in.damping;
    const float c = std::min(0.995f, in.decay + 0.06f);
    const float swing = 4.5f * in.depth;
    std::array<float, 8> swingLeft {};
    std::array<float, 8> swingRight {};
    if (swing != 0.0f)
        for (std::size_t j = 0; j < lineLengths.size(); ++j)
        {
            swingLeft[j] = swing * ReverbTank::lfoSine(lfoPhases[j]);
            swingRight[j] = swing * ReverbTank::lfoSine(lfoPhases[j] + 1.57f);
        }
    advanceAll(lfoPhases, lfoSteps.at(lfoRates, sampleRate));
    float left = 0.0f;
    float right = 0.0f;
    for (std::size_t j = 0; j < lineLengths.size(); ++j)
    {
        const float base = static_cast<float>(lineLengths[j]) * in.sizeFactor;
        left += lines[j].step(base + swingLeft[j], a, c, u);
        right += lines[8 + j].step(base + 29.0f + swingRight[j], a, c, u);
    }
    left *= 0.125f;
    right *= 0.125f;
    for (std::size_t k = 0; k < allPassLengths.size(); ++k)
    {
        left = allPasses[k].step(allPassLengths[k], 0.65f, left);
        right = allPasses[6 + k].step(allPassLengths[k], 0.65f, right);
    }
    return { left, right };
}

Wet NonLinearSpace::step(float m, const Inputs& in) noexcept
{
    buffer[static_cast<std::size_t>(writeIndex)] = m;

    const double gate = 0.1 * sampleRate + static_cast<double>(0.4f * in.sizeFactor) * sampleRate;
    const int gateLength = std::isfinite(gate) ? static_cast<int>(std::clamp(gate, 1000.0, 32767.0)) : 1000;
    const int spacing = (gateLength * 52429) >> 21; // gate / 40 without a division

    // The modulation depth doubles as the shape switch: above half a sample the taps rise towards
    // the end of the gate (a reversed swell), otherwise the gate is flat.
    const bool reversed = in.depth > 0.5f;
    float left = 0.0f;
    float right = 0.0f;
    for (int k = 1; k <= 40; ++k)
    {
        const float tap = buffer[static_cast<std::size_t>((writeIndex - k * spacing) & ReverbTank::indexMask)];
        const float gain = reversed ? static_cast<float>(k) / 40.0f : 0.5f;
        (k % 2 == 1 ? left : right) += gain * tap;
    }
    writeIndex = (writeIndex + 1) & ReverbTank::indexMask;
    const float g = reversed ? 0.65f : 0.45f;
    return { g * left, g * right };
}
} // namespace Kordo::DSP
