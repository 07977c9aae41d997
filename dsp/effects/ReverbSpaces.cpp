#include "dsp/effects/ReverbSpaces.h"

#include "dsp/effects/WetCutFilter.h"

#include <cmath>
#include <cstring>

namespace Kordo::DSP
{
namespace
{
using ReverbTank::AllPass;
using ReverbTank::Inputs;
using ReverbTank::Line;
using ReverbTank::Wet;

/** How one of the four classic spaces ("Spring", "Plate", "Room", "Hall") shapes its bank. */
struct BankShape
{
    float spread;      // phase step of the LFO between neighbouring lines
    float depthScale;  // share of the modulation depth the lines swing by
    float rightOffset; // samples the right lines sit behind the left ones
    float damping; // at the rate
    float loopGain;
    float sumScale;
    float allPassGain;
};

/** Sums the reads of a bank's lines per channel (in line order, as one sample at a time would)
    and scales them. Each sample's sum stays in a register over the lines, rather than going
    through the output once per line. */
template <std::size_t N>
VARN_INLINE_INTO_CLONES void sumBank(const std::array<ReverbTank::Chunk, N>& reads, float scale, float* out, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
        float sum = 0.0f;
#pragma GCC unroll 16
        for (const auto& line : reads)
            sum += line[k];
        out[i] = sum * scale;
    }
}

/** N lines per channel fed with the same input, their reads summed and diffused by the channel's
    all-passes, over a chunk; phases[i] is the frame's LFO phase at sample i. `lengths` holds the
    N line lengths (scaled by the size) and then the all-pass lengths (not), all in samples at
    44.1 kHz. The left and right lines share one sine per line index. */
template <std::size_t N, std::size_t A, std::size_t L, typename BankLine>
VARN_INLINE_INTO_CLONES void runBank(std::array<BankLine, 2 * N>& lines, std::array<AllPass, 2 * A>& allPasses,
                                     const std::array<int, L>& lengths, const BankShape& shape, const float* m,
                                     const float* phases, float* left, float* right, int n, const Inputs& in) noexcept
{
    static_assert(L == N + A);
    ReverbTank::Chunk u, delays, delaysRight;
    for (int i = 0; i < n; ++i)
        u[static_cast<size_t>(i)] = finiteOrZero(m[i]);
    std::array<ReverbTank::Chunk, N> readsLeft, readsRight;
    const float swing = shape.depthScale * in.depth;
    const float lineScale = in.sizeFactor * in.timeScale;
    const float rightOffset = ReverbTank::scaledTime(shape.rightOffset, in);
    for (std::size_t j = 0; j < N; ++j)
    {
        const float base = static_cast<float>(lengths[j]) * lineScale;
        const float offset = shape.spread * static_cast<float>(j);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            delays[k] = swing != 0.0f ? base + swing * ReverbTank::lfoSineInLanes(offset + phases[i]) : base;
            delaysRight[k] = delays[k] + rightOffset;
        }
        lines[j].readChunk(delays.data(), readsLeft[j].data(), n, swing == 0.0f);
        lines[N + j].readChunk(delaysRight.data(), readsRight[j].data(), n, swing == 0.0f);
    }
    sumBank(readsLeft, shape.sumScale, left, n);
    sumBank(readsRight, shape.sumScale, right, n);
    ReverbTank::writeBank<N>(lines, readsLeft, readsRight, shape.damping, shape.loopGain, u.data(), n);
    for (std::size_t k = 0; k < A; ++k)
    {
        const int length = ReverbTank::scaledLength(lengths[N + k], in.timeScale);
        allPasses[k].processChunk(length, shape.allPassGain, left, n);
        allPasses[A + k].processChunk(length, shape.allPassGain, right, n);
    }
}

/** Soft clip for the octave fed back into the crystal lines: unity slope at 0, 1 at 3. */
float softClip(float y) noexcept
{
    return y * (y * y + 27.0f) / (9.0f * y * y + 27.0f);
}
} // namespace

VARN_VECTOR_CLONES
void SpringSpace::process(const float* m, const float* phases, float* left, float* right, int n, const Inputs& in) noexcept
{
    const BankShape shape { 1.1f, 0.4f, 23.0f, rateDamping.at(0.15f + 0.65f * in.damping, in),
                            std::min(0.96f, in.decay + 0.04f), 0.167f, 0.55f };
    runBank<6, 2>(lines, allPasses, lengths, shape, m, phases, left, right, n, in);
}

VARN_VECTOR_CLONES
void PlateSpace::process(const float* m, const float* phases, float* left, float* right, int n, const Inputs& in) noexcept
{
    const BankShape shape { 0.7f, 1.0f, 7.0f, rateDamping.at(0.3f * in.damping, in), in.decay, 0.125f, 0.6f };
    runBank<8, 4>(lines, allPasses, lengths, shape, m, phases, left, right, n, in);
}

VARN_VECTOR_CLONES
void RoomSpace::process(const float* m, const float* phases, float* left, float* right, int n, const Inputs& in) noexcept
{
    ReverbTank::Chunk earlyLeft, earlyRight;
    for (int i = 0; i < n; ++i)
    {
        earlyReflections[static_cast<std::size_t>(earlyWriteIndex)] = m[i];
        std::array<float, 6> taps {};
        for (std::size_t k = 0; k < taps.size(); ++k)
        {
            const float scaled = static_cast<float>(tapLengths[k]) * (in.sizeFactor * in.timeScale);
            const int distance = std::isfinite(scaled) ? static_cast<int>(std::clamp(scaled, 1.0f, 32767.0f)) : 1;
            taps[k] = tapGains[k] * earlyReflections[static_cast<std::size_t>((earlyWriteIndex - distance) & ReverbTank::indexMask)];
        }
        earlyUsed = std::max(earlyUsed, earlyWriteIndex + 1);
        earlyWriteIndex = (earlyWriteIndex + 1) & ReverbTank::indexMask;
        earlyLeft[static_cast<size_t>(i)] = taps[0] + taps[2] + taps[4];
        earlyRight[static_cast<size_t>(i)] = taps[1] + taps[3] + taps[5];
    }

    const BankShape shape { 0.9f, 0.5f, 13.0f, rateDamping.at(0.1f + 0.5f * in.damping, in),
                            std::clamp(in.decay - 0.04f, 0.1f, 0.94f), 0.25f, 0.5f };
    runBank<4, 3>(lines, allPasses, lengths, shape, m, phases, left, right, n, in);
    for (int i = 0; i < n; ++i)
    {
        left[i] = 0.55f * earlyLeft[static_cast<size_t>(i)] + 0.45f * left[i];
        right[i] = 0.55f * earlyRight[static_cast<size_t>(i)] + 0.45f * right[i];
    }
}

VARN_VECTOR_CLONES
void HallSpace::process(const float* m, const float* phases, float* left, float* right, int n, const Inputs& in) noexcept
{
    const BankShape shape { 0.5f, 1.5f, 31.0f, rateDamping.at(0.25f * in.damping, in), std::min(0.985f, in.decay + 0.02f),
                            0.125f, 0.55f };
    runBank<8, 5>(lines, allPasses, lengths, shape, m, phases, left, right, n, in);
}

namespace
{
/** The line delays of a bank of eight line pairs over a chunk: lengths[j] scaled by the size,
    the right line `rightOffset` behind the left, both swung by `swing` times the sine of line
    j's LFO phase (the right a quarter turn on). Each line's phase moves on once per sample,
    before its delay is worked out when `advanceFirst`, after it otherwise. */
struct BankDelays
{
    std::array<ReverbTank::Chunk, 8> left;
    std::array<ReverbTank::Chunk, 8> right;
    bool held = false; // every line's delay holds over the chunk
};

/** The delays of bankDelays from the phases of each sample (unused without a swing). */
VARN_INLINE_INTO_CLONES void writeBankDelays(BankDelays& out, const std::array<int, 8>& lengths, float sizeFactor,
                                             float rightOffset, float swing, float quarterTurn,
                                             const std::array<ReverbTank::Chunk, 8>& phase, int n) noexcept
{
    const bool swings = swing != 0.0f;
    out.held = ! swings;
    for (std::size_t j = 0; j < 8; ++j)
    {
        const float base = static_cast<float>(lengths[j]) * sizeFactor;
        const float baseRight = base + rightOffset;
        auto& left = out.left[j];
        auto& right = out.right[j];
        if (swings)
            for (int i = 0; i < n; ++i)
            {
                const auto k = static_cast<size_t>(i);
                left[k] = base + swing * ReverbTank::lfoSineInLanes(phase[j][k]);
                right[k] = baseRight + swing * ReverbTank::lfoSineInLanes(phase[j][k] + quarterTurn);
            }
        else
            for (int i = 0; i < n; ++i)
            {
                left[static_cast<size_t>(i)] = base;
                right[static_cast<size_t>(i)] = baseRight;
            }
    }
}

/** The eight phases moved on n samples in vector lanes, each lane the same sums in the same order
    as one phase at a time, when none of them passes a full turn in the chunk (a wrap comes once
    in several seconds); false, with nothing changed, otherwise. The steps are not negative, so the
    phases only grow and the last sample's tell whether any passed the turn on the way. The
    phases of each sample (before or after its step, as bankDelays) go to `phase` when `keep`. */
VARN_INLINE_INTO_CLONES bool advanceWithoutTurn(std::array<ReverbTank::Chunk, 8>& phase, std::array<float, 8>& phases,
                                                const std::array<float, 8>& steps, float fullTurn, bool keep,
                                                bool advanceFirst, int n) noexcept
{
    using Vector = ReverbTank::Lanes::Vector;
    for (const float step : steps)
        if (! (step >= 0.0f))
            return false;
    Vector p, s;
    std::memcpy(&p, phases.data(), sizeof(p));
    std::memcpy(&s, steps.data(), sizeof(s));
    if (keep)
        for (int i = 0; i < n; ++i)
        {
            const Vector next = p + s;
            const Vector kept = advanceFirst ? next : p;
            for (std::size_t j = 0; j < 8; ++j)
                phase[j][static_cast<size_t>(i)] = kept[j];
            p = next;
        }
    else
        for (int i = 0; i < n; ++i)
            p = p + s;
    for (std::size_t j = 0; j < 8; ++j)
        if (! (p[j] <= fullTurn))
            return false;
    std::memcpy(phases.data(), &p, sizeof(p));
    return true;
}

VARN_INLINE_INTO_CLONES void bankDelays(BankDelays& out, const std::array<int, 8>& lengths, float sizeFactor,
                                        float rightOffset, float swing, float quarterTurn, bool advanceFirst,
                                        std::array<float, 8>& phases, const std::array<float, 8>& steps, int n) noexcept
{
    // The eight phases move on side by side, sample by sample (each is a chain along the chunk);
    // they are kept per sample only when a swing needs them.
    std::array<ReverbTank::Chunk, 8> phase;
    constexpr float fullTurn = 6.283185307f;
    const bool swings = swing != 0.0f;
    if (advanceWithoutTurn(phase, phases, steps, fullTurn, swings, advanceFirst, n))
        return writeBankDelays(out, lengths, sizeFactor, rightOffset, swing, quarterTurn, phase, n);
    std::array<float, 8> p = phases;
    for (int i = 0; i < n; ++i)
    {
        const auto k = static_cast<size_t>(i);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < 8; ++j)
        {
            const float stepped = p[j] + steps[j];
            const float wrapped = stepped - fullTurn;
            const float next = stepped > fullTurn ? wrapped : stepped;
            if (swings)
                phase[j][k] = advanceFirst ? next : p[j];
            p[j] = next;
        }
    }
    phases = p;
    writeBankDelays(out, lengths, sizeFactor, rightOffset, swing, quarterTurn, phase, n);
}

/** The eight line pairs of a bank over a chunk: reads at the delays, sums into left and right,
    then the damped write-back of each read with the inputs u (given by `inputs` once the reads
    are known, for a bank whose input follows its own output). */
template <typename BankLine, typename Inputs>
VARN_INLINE_INTO_CLONES void runLinePairs(std::array<BankLine, 16>& lines, const BankDelays& delays, float a, float c,
                                          float* left, float* right, int n, Inputs&& inputs) noexcept
{
    std::array<ReverbTank::Chunk, 8> readsLeft;
    std::array<ReverbTank::Chunk, 8> readsRight;
    for (std::size_t j = 0; j < 8; ++j)
    {
        lines[j].readChunk(delays.left[j].data(), readsLeft[j].data(), n, delays.held);
        lines[8 + j].readChunk(delays.right[j].data(), readsRight[j].data(), n, delays.held);
    }
    sumBank(readsLeft, 0.125f, left, n);
    sumBank(readsRight, 0.125f, right, n);
    ReverbTank::writeBank<8>(lines, readsLeft, readsRight, a, c, inputs(), n);
}
} // namespace

VARN_VECTOR_CLONES
void CrystalSpace::process(const float* m, const float*, float* left, float* right, int n, const Inputs& in) noexcept
{
    // The size and the rate scale every length alike.
    const float sf = in.sizeFactor * in.timeScale;
    ReverbTank::Chunk diffused;
    std::copy_n(m, n, diffused.begin());
    preDiffusion[0].processChunk(ReverbTank::scaledLength(347, sf), 0.5f, diffused.data(), n);
    preDiffusion[1].processChunk(ReverbTank::scaledLength(557, sf), 0.5f, diffused.data(), n);

    BankDelays delays;
    bankDelays(delays, lineLengths, sf, ReverbTank::scaledTime(23.0f, in), in.depth, 1.57079633f, true, lfoPhases,
               lfoSteps.at(lfoRates, sampleRate), n);

    ReverbTank::Chunk octave;
    ReverbTank::Chunk u;
    runLinePairs(lines, delays, rateDamping.at(0.4f * in.damping, in), in.decay, left, right, n, [&] {
        ReverbTank::Chunk mid;
        for (int i = 0; i < n; ++i)
            mid[static_cast<size_t>(i)] = 0.5f * (left[i] + right[i]);
        shifter.processChunk(mid.data(), octave.data(), n);
        // Each sample's octave goes round the lines again with the next sample, so every pass
        // climbs another octave. The octaves a sample late are one array, so that the clip and
        // its division run in vector lanes.
        ReverbTank::Chunk late {};
        late[0] = octaveSample;
        std::copy_n(octave.begin(), n - 1, late.begin() + 1);
        for (int i = 0; i < n; ++i)
        {
            const auto k = static_cast<size_t>(i);
            u[k] = finiteOrZeroInLanes(0.35f * softClip(in.shimmer * late[k]) + diffused[k]);
        }
        if (n > 0)
            octaveSample = octave[static_cast<size_t>(n - 1)];
        return u.data();
    });

    for (std::size_t k = 0; k < allPassLengths.size(); ++k)
    {
        const int length = ReverbTank::scaledLength(allPassLengths[k], sf);
        allPasses[k].processChunk(length, 0.6f, left, n);
        allPasses[4 + k].processChunk(length, 0.6f, right, n);
    }
    for (int i = 0; i < n; ++i)
    {
        const float shimmerOut = 1.5f * in.shimmer * octave[static_cast<size_t>(i)];
        left[i] += shimmerOut;
        right[i] += shimmerOut;
    }
}

VARN_VECTOR_CLONES
void CloudSpace::process(const float* m, const float*, float* left, float* right, int n, const Inputs& in) noexcept
{
    // Loud input closes the tank; it opens again as the note decays, so the pad swells afterwards.
    // The follower in locals (as members they would go through memory every sample, since the
    // input might alias them), the gated input after it in vector lanes.
    ReverbTank::Chunk u, gains;
    float peak = inputPeak;
    float gain = inputGain;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max(peakRelease * peak, std::abs(m[i]));
        const float target = 1.0f - std::min(1.0f, 4.0f * peak);
        gain += (target - gain) * gainSmoothing;
        gains[static_cast<size_t>(i)] = gain;
    }
    inputPeak = peak;
    inputGain = gain;
    for (int i = 0; i < n; ++i)
        u[static_cast<size_t>(i)] = finiteOrZeroInLanes(gains[static_cast<size_t>(i)] * m[i]);

    BankDelays delays;
    bankDelays(delays, lineLengths, in.sizeFactor * in.timeScale, ReverbTank::scaledTime(29.0f, in), 4.5f * in.depth,
               1.57f, false, lfoPhases, lfoSteps.at(lfoRates, sampleRate), n);
    runLinePairs(lines, delays, rateDamping.at(0.15f * in.damping, in), std::min(0.995f, in.decay + 0.06f),
                 left, right, n, [&] { return u.data(); });

    for (std::size_t k = 0; k < allPassLengths.size(); ++k)
    {
        const int length = ReverbTank::scaledLength(allPassLengths[k], in.timeScale);
        allPasses[k].processChunk(length, 0.65f, left, n);
        allPasses[6 + k].processChunk(length, 0.65f, right, n);
    }
}

Wet NonLinearSpace::step(float m, const Inputs& in) noexcept
{
    buffer[static_cast<std::size_t>(writeIndex)] = m;

    // The gate's limits are times: 1000 and 32767 samples at 44.1 kHz.
    const double gate = 0.1 * sampleRate + static_cast<double>(0.4f * in.sizeFactor) * sampleRate;
    const double shortest = static_cast<double>(ReverbTank::scaledTime(1000.0f, in));
    const double longest = std::min(static_cast<double>(ReverbTank::scaledTime(32767.0f, in)), double(indexMask));
    const int gateLength = std::isfinite(gate) && shortest <= longest ? static_cast<int>(std::clamp(gate, shortest, longest))
                                                                      : 1000;
    const int spacing = gateLength / 40;

    // The modulation depth doubles as the shape switch: above half a sample at 44.1 kHz the taps
    // rise towards the end of the gate (a reversed swell), otherwise the gate is flat.
    const bool reversed = in.depth > ReverbTank::scaledTime(0.5f, in);
    float left = 0.0f;
    float right = 0.0f;
    for (int k = 1; k <= 40; ++k)
    {
        const float tap = buffer[static_cast<std::size_t>((writeIndex - k * spacing) & indexMask)];
        const float gain = reversed ? static_cast<float>(k) / 40.0f : 0.5f;
        (k % 2 == 1 ? left : right) += gain * tap;
    }
    used = std::max(used, writeIndex + 1);
    writeIndex = (writeIndex + 1) & indexMask;
    const float g = reversed ? 0.65f : 0.45f;
    return { g * left, g * right };
}
} // namespace Kordo::DSP
