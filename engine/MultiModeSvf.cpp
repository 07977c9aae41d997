#include "engine/MultiModeSvf.h"

#include "engine/FastMath.h"
#include "engine/VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Kordo::Engine
{
namespace
{
// Inner loops run in pieces of this many samples: a piece's input is kept on the stack so that
// the rare piece that meets a non-finite value can be filtered again sample by sample.
constexpr int pieceLength = 64;
using SvfRecurrence::flushTinyStates;
using SvfRecurrence::respond;

double respondAnyway(int response, double x, double bp, double lp, double k, double A) noexcept
{
    const double high = x - k * bp - lp;
    switch (response)
    {
        case MultiModeSvf::highPass:  return high;
        case MultiModeSvf::bandPass:  return bp;
        case MultiModeSvf::notch:     return high + lp;
        case MultiModeSvf::bell:      return high + lp + A * k * bp;
        case MultiModeSvf::lowShelf:  return A * lp + k * bp + high;
        case MultiModeSvf::highShelf: return A * high + k * bp + lp;
        case MultiModeSvf::allPass:   return high + lp - k * bp;
        default:                      return lp;
    }
}

/** Eight steps of the recurrence in double from the given input and states: the outputs, and the
    states after each step. */
void simulateOctave(const MultiModeSvf& f, const double* x, double s1, double s2, double* y, double* s1After, double* s2After) noexcept
{
    const double g = f.g, k = f.k, A = f.A, a1 = f.a1;
    for (int i = 0; i < 8; ++i)
    {
        const double bp = ((x[i] - s2) * g + s1) * a1;
        const double lp = g * bp + s2;
        y[i] = respondAnyway(f.response, x[i], bp, lp, k, A);
        s1 = 2.0 * bp - s1;
        s2 = 2.0 * lp - s2;
        s1After[i] = s1;
        s2After[i] = s2;
    }
}

void computeOctave(MultiModeSvf& f) noexcept
{
    auto& o = f.octave;
    o.keyResponse = f.response;
    o.keyG = f.g;
    o.keyK = f.k;
    o.keyA = f.A;

    const double impulse[8] = { 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0 };
    const double silence[8] = {};
    double y[8], s1[8], s2[8];

    // The filter is linear and time-invariant: a unit impulse gives every input's weight.
    simulateOctave(f, impulse, 0.0, 0.0, y, s1, s2);
    o.stepS1FromIn = static_cast<float>(s1[0]);
    o.stepS2FromIn = static_cast<float>(s2[0]);
    for (int i = 0; i < 8; ++i)
    {
        for (int j = 0; j < 8; ++j)
            o.fromInput[i][j] = j >= i ? static_cast<float>(y[j - i]) : 0.0f;
        // An input at step i has 8 - i steps left to reach the states after the group.
        o.toS1[i] = static_cast<float>(s1[7 - i]);
        o.toS2[i] = static_cast<float>(s2[7 - i]);
    }

    // The states' change is kept apart from the states, so that a slow filter's small change
    // keeps its precision in float.
    simulateOctave(f, silence, 1.0, 0.0, y, s1, s2);
    for (int j = 0; j < 8; ++j)
        o.fromS1[j] = static_cast<float>(y[j]);
    o.s1FromS1 = static_cast<float>(s1[7] - 1.0);
    o.s2FromS1 = static_cast<float>(s2[7]);
    o.fourS1FromS1 = static_cast<float>(s1[3] - 1.0);
    o.fourS2FromS1 = static_cast<float>(s2[3]);
    o.stepS1FromS1 = static_cast<float>(s1[0] - 1.0);
    o.stepS2FromS1 = static_cast<float>(s2[0]);

    simulateOctave(f, silence, 0.0, 1.0, y, s1, s2);
    for (int j = 0; j < 8; ++j)
        o.fromS2[j] = static_cast<float>(y[j]);
    o.s1FromS2 = static_cast<float>(s1[7]);
    o.s2FromS2 = static_cast<float>(s2[7] - 1.0);
    o.fourS1FromS2 = static_cast<float>(s1[3]);
    o.fourS2FromS2 = static_cast<float>(s2[3] - 1.0);
    o.stepS1FromS2 = static_cast<float>(s1[0]);
    o.stepS2FromS2 = static_cast<float>(s2[0] - 1.0);
}

#if defined(__GNUC__)
typedef float SvfLanes __attribute__((vector_size(32), aligned(4)));

/** One filter's group-of-eight weights, each row loaded straight into a vector: copied as one
    array, the rows would go through the stack in halves and every call would wait for the halves
    to land. */
struct OctaveLanes
{
    SvfLanes w0, w1, w2, w3, w4, w5, w6, w7, fromS1, fromS2, toS1, toS2;
    float e11, e12, e21, e22;

    VARN_INLINE_INTO_CLONES explicit OctaveLanes(const MultiModeSvf::Octave& o) noexcept
        : e11(o.s1FromS1), e12(o.s1FromS2), e21(o.s2FromS1), e22(o.s2FromS2)
    {
        std::memcpy(&w0, o.fromInput[0], sizeof(SvfLanes));
        std::memcpy(&w1, o.fromInput[1], sizeof(SvfLanes));
        std::memcpy(&w2, o.fromInput[2], sizeof(SvfLanes));
        std::memcpy(&w3, o.fromInput[3], sizeof(SvfLanes));
        std::memcpy(&w4, o.fromInput[4], sizeof(SvfLanes));
        std::memcpy(&w5, o.fromInput[5], sizeof(SvfLanes));
        std::memcpy(&w6, o.fromInput[6], sizeof(SvfLanes));
        std::memcpy(&w7, o.fromInput[7], sizeof(SvfLanes));
        std::memcpy(&fromS1, o.fromS1, sizeof(SvfLanes));
        std::memcpy(&fromS2, o.fromS2, sizeof(SvfLanes));
        std::memcpy(&toS1, o.toS1, sizeof(SvfLanes));
        std::memcpy(&toS2, o.toS2, sizeof(SvfLanes));
    }

    /** One group of eight in place, its input also copied to kept. The inputs' part does not wait
        for the states and runs in two chains; only the last two multiply-adds of each output and
        of each state wait for the group before. */
    VARN_INLINE_INTO_CLONES void run(float& s1, float& s2, float* x, float* kept) const noexcept
    {
        SvfLanes in;
        std::memcpy(&in, x, sizeof in);
        std::memcpy(kept, &in, sizeof in);
        SvfLanes even = w0 * x[0], odd = w1 * x[1];
        even += w2 * x[2];
        odd += w3 * x[3];
        even += w4 * x[4];
        odd += w5 * x[5];
        even += w6 * x[6];
        odd += w7 * x[7];
        SvfLanes y = even + odd;
        y += fromS1 * s1;
        y += fromS2 * s2;

        // Both dot products of the inputs with the state weights, summed in one tree.
        const SvfLanes a = in * toS1, b = in * toS2;
        const SvfLanes halves = __builtin_shuffle(a, b, (__attribute__((vector_size(32))) int) { 0, 1, 2, 3, 8, 9, 10, 11 })
                              + __builtin_shuffle(a, b, (__attribute__((vector_size(32))) int) { 4, 5, 6, 7, 12, 13, 14, 15 });
        const SvfLanes quarters = halves + __builtin_shuffle(halves, (__attribute__((vector_size(32))) int) { 2, 3, 0, 1, 6, 7, 4, 5 });
        const SvfLanes sums = quarters + __builtin_shuffle(quarters, (__attribute__((vector_size(32))) int) { 1, 0, 3, 2, 5, 4, 7, 6 });

        float d1 = sums[0], d2 = sums[4];
        d1 += e11 * s1;
        d2 += e21 * s1;
        d1 += e12 * s2;
        d2 += e22 * s2;
        s1 += d1;
        s2 += d2;
        std::memcpy(x, &y, sizeof(y));
    }
};

/** Groups of eight samples: the outputs are independent of one another once the states before the
    group are known, so they run side by side, and the states' own chain of dependent arithmetic is
    paid once per eight samples instead of once per sample. */
VARN_WIDE_VECTOR_CLONES void runOctaves(const MultiModeSvf::Octave& o, float& s1Ref, float& s2Ref, float* x, int numOctaves) noexcept
{
    const OctaveLanes lanes(o);
    float s1 = s1Ref, s2 = s2Ref, unused[8];
    for (int block = 0; block < numOctaves; ++block, x += 8)
        lanes.run(s1, s2, x, unused);
    s1Ref = s1;
    s2Ref = s2;
}

/** runOctaves over numPieces whole pieces in one go, each piece as runPieces takes it: the states
    checked at its end and their tiny values flushed. The weights stay in registers from piece to
    piece (a call per piece would load them again, and copy the piece aside beforehand), and each
    piece's input is kept in input (pieceLength values) on the way. Returns the number of pieces
    done; a piece that left a non-finite state stops it, with the states put back to where that
    piece began and its input in input. */
VARN_WIDE_VECTOR_CLONES int runWholePieces(const MultiModeSvf::Octave& o, float& s1Ref, float& s2Ref, float* x, int numPieces,
                                      float* input) noexcept
{
    const OctaveLanes lanes(o);
    float s1 = s1Ref, s2 = s2Ref;
    for (int piece = 0; piece < numPieces; ++piece)
    {
        const float s1Before = s1, s2Before = s2;
        for (int block = 0; block < pieceLength / 8; ++block, x += 8)
            lanes.run(s1, s2, x, input + 8 * block);
        if (! (std::isfinite(s1) && std::isfinite(s2)))
        {
            s1Ref = s1Before;
            s2Ref = s2Before;
            return piece;
        }
        flushTinyStates(s1, s2);
    }
    s1Ref = s1;
    s2Ref = s2;
    return numPieces;
}
#else
void runOctaves(const MultiModeSvf::Octave& o, float& s1Ref, float& s2Ref, float* x, int numOctaves) noexcept
{
    float s1 = s1Ref, s2 = s2Ref;
    for (int block = 0; block < numOctaves; ++block, x += 8)
    {
        float y[8], u1 = 0.0f, u2 = 0.0f;
        for (int j = 0; j < 8; ++j)
            y[j] = o.fromS1[j] * s1 + o.fromS2[j] * s2;
        for (int i = 0; i < 8; ++i)
        {
            for (int j = 0; j < 8; ++j)
                y[j] += o.fromInput[i][j] * x[i];
            u1 += o.toS1[i] * x[i];
            u2 += o.toS2[i] * x[i];
        }
        const float d1 = o.s1FromS1 * s1 + o.s1FromS2 * s2 + u1;
        const float d2 = o.s2FromS1 * s1 + o.s2FromS2 * s2 + u2;
        s1 += d1;
        s2 += d2;
        std::copy(y, y + 8, x);
    }
    s1Ref = s1;
    s2Ref = s2;
}

int runWholePieces(const MultiModeSvf::Octave& o, float& s1Ref, float& s2Ref, float* x, int numPieces, float* input) noexcept
{
    for (int piece = 0; piece < numPieces; ++piece, x += pieceLength)
    {
        const float s1Before = s1Ref, s2Before = s2Ref;
        std::copy(x, x + pieceLength, input);
        runOctaves(o, s1Ref, s2Ref, x, pieceLength / 8);
        if (! (std::isfinite(s1Ref) && std::isfinite(s2Ref)))
        {
            s1Ref = s1Before;
            s2Ref = s2Before;
            return piece;
        }
        flushTinyStates(s1Ref, s2Ref);
    }
    return numPieces;
}
#endif

/** A bell or shelf at 0 dB over a long block (8x oversampled tone controls at their centre): the
    pass over the samples built for wide vectors too, where it is a few instructions for 16 of them. */
VARN_WIDE_VECTOR_CLONES void passUnchanged(float* samples, int count) noexcept
{
    replaceNonFinite(samples, count);
}

/** The plain recurrence: no branch, no finiteness test and no state flush per sample. Whole groups
    of eight go the fast way; the rest sample by sample. */
template <int Mode>
void runPiece(MultiModeSvf& f, float* x, int n) noexcept
{
    const int numOctaves = n / 8;
    if (numOctaves > 0)
    {
        runOctaves(f.octave, f.s1, f.s2, x, numOctaves);
        x += 8 * numOctaves;
        n -= 8 * numOctaves;
    }
    const float g = f.g, k = f.k, A = f.A, a1 = f.a1;
    float s1 = f.s1, s2 = f.s2;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float bp = ((in - s2) * g + s1) * a1;
        const float lp = g * bp + s2;
        const float high = in - k * bp - lp;
        x[i] = respond<Mode>(bp, lp, high, k, A);
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
    }
    f.s1 = s1;
    f.s2 = s2;
}

/** The careful recurrence for a piece that met a non-finite value: a non-finite output becomes 0
    and restarts the filter from silence, and tiny states are flushed after every sample. */
template <int Mode>
inline void runPieceCarefully(MultiModeSvf& f, float* x, int n) noexcept
{
    const float g = f.g, k = f.k, A = f.A, a1 = f.a1;
    float s1 = f.s1, s2 = f.s2;
    for (int i = 0; i < n; ++i)
        x[i] = SvfRecurrence::carefulStep<Mode>(x[i], s1, s2, g, k, A, a1);
    f.s1 = s1;
    f.s2 = s2;
}

/** One piece of at most pieceLength samples, the plain way unless it meets a non-finite value. */
template <int Mode>
void runCheckedPiece(MultiModeSvf& f, float* x, int n) noexcept
{
    float input[pieceLength];
    std::copy(x, x + n, input);
    const float s1Before = f.s1, s2Before = f.s2;

    runPiece<Mode>(f, x, n);

    // A non-finite value anywhere in the piece leaves a non-finite state behind it (or came
    // from one); only then is the piece filtered again the careful way.
    if (! (std::isfinite(f.s1) && std::isfinite(f.s2)))
    {
        f.s1 = s1Before;
        f.s2 = s2Before;
        std::copy(input, input + n, x);
        runPieceCarefully<Mode>(f, x, n);
    }
    flushTinyStates(f.s1, f.s2);
}

template <int Mode>
[[gnu::noinline]] void runPieces(MultiModeSvf& f, float* samples, int count) noexcept
{
    // Whole pieces are all groups of eight: they run in one call until one meets a non-finite
    // value, which is filtered again the careful way before the rest go on.
    static_assert(pieceLength % 8 == 0, "a whole piece is whole groups of eight");
    float input[pieceLength];
    int start = 0;
    while (count - start >= pieceLength)
    {
        start += pieceLength * runWholePieces(f.octave, f.s1, f.s2, samples + start, (count - start) / pieceLength, input);
        if (count - start < pieceLength)
            break;
        float* x = samples + start;
        std::copy(input, input + pieceLength, x);
        runPieceCarefully<Mode>(f, x, pieceLength);
        flushTinyStates(f.s1, f.s2);
        start += pieceLength;
    }
    if (start < count)
        runCheckedPiece<Mode>(f, samples + start, count - start);
}

template <int Mode>
inline void runResponse(MultiModeSvf& f, float* samples, int count) noexcept
{
    f.refreshOctave();
    runPieces<Mode>(f, samples, count);
}
} // namespace

void MultiModeSvf::workOutOctave() noexcept
{
    computeOctave(*this);
}

void MultiModeSvf::setup(int newResponse, double frequencyHz, double q, double gainDb, double newSampleRate) noexcept
{
    // The coefficients are compared too: a module may have set one of them itself since.
    const SetupKey& last = lastSetup;
    if (newResponse == last.response && frequencyHz == last.frequencyHz && q == last.q && gainDb == last.gainDb
        && newSampleRate == sampleRate && response == last.response && g == last.g && k == last.k && A == last.A && a1 == last.a1)
        return;

    const double f = frequencyHz < 1.0 ? 1.0 : std::min(frequencyHz, 0.49 * newSampleRate);
    const auto gNew = static_cast<float>(std::tan(3.141592653589793 * f / newSampleRate));

    if (g > 1.0e-9f)
    {
        const float ratio = gNew / g;
        s1 *= ratio;
        s2 *= ratio;
    }

    sampleRate = newSampleRate;
    response = newResponse;
    g = gNew;
    k = static_cast<float>(1.0 / q);
    A = static_cast<float>(std::pow(10.0, gainDb / 20.0));
    a1 = 1.0f / ((k + g) * g + 1.0f);
    lastSetup = { response, frequencyHz, q, gainDb, g, k, A, a1 };
}

void MultiModeSvf::processBlock(float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    // Fewer samples than a group of eight (small host blocks) have no fast way to take.
    if (count < shortLength)
    {
        processShort(samples, count);
        return;
    }

    if (passesUnchanged())
    {
        // Running, it would have turned a non-finite sample into 0 as well.
        passUnchanged(samples, count);
        s1 = s2 = 0.0f;
        return;
    }

    switch (response)
    {
        case highPass:  runResponse<highPass>(*this, samples, count); break;
        case bandPass:  runResponse<bandPass>(*this, samples, count); break;
        case notch:     runResponse<notch>(*this, samples, count); break;
        case bell:      runResponse<bell>(*this, samples, count); break;
        case lowShelf:  runResponse<lowShelf>(*this, samples, count); break;
        case highShelf: runResponse<highShelf>(*this, samples, count); break;
        case allPass:   runResponse<allPass>(*this, samples, count); break;
        default:        runResponse<lowPass>(*this, samples, count); break;
    }
}
} // namespace Kordo::Engine
