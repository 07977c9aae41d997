#pragma once

#include "dsp/effects/OctaveShifter.h"
#include "dsp/effects/ReverbTank.h"

#include <array>

namespace Kordo::DSP
{
/* The seven spaces of the reverb. Every line of every space exists at once inside the reverb object
   (only the selected space runs, the others stand still and resume where they stopped), so
   switching spaces never allocates. Lengths, gains and rates are constants of the design; the
   lengths are samples at 44.1 kHz (ReverbTank::designRate), scaled to the rate as they run, so
   that every space sounds and decays alike at any rate. Each space turns the mono tank input m
   into a wet stereo pair once per sample (all but the non-linear one a chunk of samples at a
   time); `dirty` says it ran since its last clear, so a reset can skip the untouched ones. A
   clear comes in pieces of at most one short tank buffer (clearPiece, in order; the last also
   resets the running state), so it can be spread over several audio blocks. */

/** The lines and all-passes of "Spring", "Plate" and "Hall", cleared a slice of a line or an
    all-pass per piece. */
template <std::size_t L, std::size_t A, typename TankLine = ReverbTank::Line>
struct ClassicTanks
{
    std::array<TankLine, L> lines {};
    std::array<ReverbTank::AllPass, A> allPasses {};
    ReverbTank::RateDamping rateDamping {};

    bool dirty = false;

    static constexpr int clearPieces = ReverbTank::clearPiecesOf<TankLine, L, A>;
    void clearPiece(int piece) noexcept
    {
        ReverbTank::clearPieceOf(piece, lines, allPasses);
        dirty = dirty && piece < clearPieces - 1;
    }
    void clear() noexcept { ReverbTank::clearEveryPiece(*this); }
};

struct SpringSpace : ClassicTanks<12, 4>
{
    double sampleRate = 44100.0;
    std::array<int, 8> lengths { 797, 907, 1061, 1187, 1291, 1399, 139, 307 };

    /** n (at most ReverbTank::chunkLength) samples of tank input m to the wet pair; phases[i] is
        the frame's LFO phase at sample i. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;
};

struct PlateSpace : ClassicTanks<16, 8>
{
    double sampleRate = 44100.0;
    std::array<int, 12> lengths { 1523, 1621, 1723, 1847, 1951, 2063, 2179, 2293, 241, 431, 607, 823 };

    /** As SpringSpace::process. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;
};

struct RoomSpace
{
    double sampleRate = 44100.0;
    std::array<int, 6> tapLengths { 142, 279, 407, 563, 743, 929 };
    std::array<float, 6> tapGains { 0.75f, 0.75f, 0.55f, 0.55f, 0.35f, 0.35f };
    std::array<int, 7> lengths { 617, 757, 883, 1013, 173, 347, 521 };
    std::array<ReverbTank::Line, 8> lines {};
    std::array<ReverbTank::AllPass, 6> allPasses {};
    ReverbTank::RateDamping rateDamping {};
    Engine::ZeroedArray<float, ReverbTank::bufferLength> earlyReflections;
    int earlyWriteIndex = 0;
    int earlyUsed = 0; // slots at the start of the early reflections written since the last clear

    bool dirty = false;

    /** n (at most ReverbTank::chunkLength) samples of tank input m to the wet pair; phases[i] is
        the frame's LFO phase at sample i. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;

    static constexpr int clearPieces = 8 + 6 + 1;
    void clearPiece(int piece) noexcept
    {
        if (! ReverbTank::clearPieceOf(piece, lines, allPasses))
            return;
        std::fill_n(earlyReflections.begin(), earlyUsed, 0.0f);
        earlyUsed = 0;
        earlyWriteIndex = 0;
        dirty = false;
    }
    void clear() noexcept { ReverbTank::clearEveryPiece(*this); }
};

struct HallSpace : ClassicTanks<16, 10, ReverbTank::LongLine>
{
    double sampleRate = 44100.0;
    std::array<int, 13> lengths { 3307, 3571, 3881, 4157, 4463, 4793, 5101, 5387, 281, 503, 719, 953, 1187 };

    /** As SpringSpace::process. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;
};

struct CrystalSpace
{
    double sampleRate = 44100.0;
    float octaveSample = 0.0f;
    std::array<int, 8> lineLengths { 4001, 4409, 4801, 5003, 5209, 5503, 5801, 6389 };
    std::array<int, 4> allPassLengths { 401, 601, 809, 1021 };
    std::array<float, 8> lfoRates { 0.11f, 0.17f, 0.19f, 0.23f, 0.29f, 0.31f, 0.37f, 0.41f };
    std::array<float, 8> lfoPhases {};
    ReverbTank::LfoSteps<8> lfoSteps {};
    std::array<ReverbTank::LongLine, 16> lines {};
    std::array<ReverbTank::AllPass, 2> preDiffusion {};
    std::array<ReverbTank::AllPass, 8> allPasses {};
    ReverbTank::RateDamping rateDamping {};
    OctaveShifter shifter {};

    bool dirty = false;

    /** As SpringSpace::process; the frame's LFO is not used: each line has its own. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;

    static constexpr int tankPieces = ReverbTank::clearPiecesOf<ReverbTank::LongLine, 16, 8>;
    static constexpr int clearPieces = tankPieces + 2 + 1;
    void clearPiece(int piece) noexcept
    {
        if (! ReverbTank::clearPieceOf(piece, lines, allPasses))
            return;
        if (piece < clearPieces - 1)
        {
            preDiffusion[static_cast<size_t>(piece - tankPieces)].clear();
            return;
        }
        shifter.reset();
        octaveSample = 0.0f;
        lfoPhases.fill(0.0f);
        dirty = false;
    }
    void clear() noexcept { ReverbTank::clearEveryPiece(*this); }
};

struct CloudSpace
{
    double sampleRate = 44100.0;
    float inputGain = 0.0f;
    float inputPeak = 0.0f;
    float gainSmoothing = 0.0f; // 1 - exp(-1 / (0.15 x rate))
    float peakRelease = 0.999f; // per sample at 44.1 kHz: a 23 ms fall, the same time at any rate
    std::array<int, 8> lineLengths { 2003, 2333, 2671, 3001, 3323, 3671, 3989, 4327 };
    std::array<int, 6> allPassLengths { 307, 503, 701, 907, 1103, 1301 };
    std::array<float, 8> lfoRates { 0.13f, 0.17f, 0.19f, 0.23f, 0.29f, 0.31f, 0.37f, 0.41f };
    std::array<float, 8> lfoPhases {};
    ReverbTank::LfoSteps<8> lfoSteps {};
    std::array<ReverbTank::LongLine, 16> lines {};
    std::array<ReverbTank::AllPass, 12> allPasses {};
    ReverbTank::RateDamping rateDamping {};

    bool dirty = false;

    /** As CrystalSpace::process. */
    void process(const float* m, const float* phases, float* left, float* right, int n,
                 const ReverbTank::Inputs& in) noexcept;

    static constexpr int clearPieces = ReverbTank::clearPiecesOf<ReverbTank::LongLine, 16, 12> + 1;
    void clearPiece(int piece) noexcept
    {
        if (! ReverbTank::clearPieceOf(piece, lines, allPasses))
            return;
        lfoPhases.fill(0.0f);
        inputGain = 0.0f;
        inputPeak = 0.0f;
        dirty = false;
    }
    void clear() noexcept { ReverbTank::clearEveryPiece(*this); }
};

struct NonLinearSpace
{
    /** The longest gate, 32767 samples at 44.1 kHz (0.74 s), fits at 192 kHz. */
    static constexpr int bufferLength = 8 * ReverbTank::bufferLength;
    static constexpr int indexMask = bufferLength - 1;

    double sampleRate = 44100.0;
    Engine::ZeroedArray<float, bufferLength> buffer;
    int writeIndex = 0;
    int used = 0; // slots at the start of the buffer written since the last clear

    bool dirty = false;

    ReverbTank::Wet step(float m, const ReverbTank::Inputs& in) noexcept;

    static constexpr int clearPieces = bufferLength / ReverbTank::bufferLength;
    void clearPiece(int piece) noexcept
    {
        const int begin = piece * ReverbTank::bufferLength;
        const int end = std::min(used, begin + ReverbTank::bufferLength);
        if (end > begin)
            std::fill(buffer.begin() + begin, buffer.begin() + end, 0.0f);
        if (piece < clearPieces - 1)
            return;
        used = 0;
        writeIndex = 0;
        dirty = false;
    }
    void clear() noexcept { ReverbTank::clearEveryPiece(*this); }
};
} // namespace Kordo::DSP
