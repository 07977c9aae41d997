#include "engine/MultiModeSvf.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

namespace Kordo::Engine
{
namespace
{
// Inner loops run in pieces of this many samples: a piece's input is kept on the stack so that
// the rare piece that meets a non-finite value can be filtered again sample by sample.
constexpr int pieceLength = 64;
constexpr float stateFloor = 1.0e-18f;

inline void flushTinyStates(float& s1, float& s2) noexcept
{
    if (std::abs(s1) < stateFloor) s1 = 0.0f;
    if (std::abs(s2) < stateFloor) s2 = 0.0f;
}

template <int Mode>
inline float respond(float x, float bp, float lp, float high, float k, float A) noexcept
{
    if constexpr (Mode == MultiModeSvf::highPass)  return high;
    if constexpr (Mode == MultiModeSvf::bandPass)  return bp;
    if constexpr (Mode == MultiModeSvf::notch)     return high + lp;
    if constexpr (Mode == MultiModeSvf::bell)      return high + lp + A * k * bp;
    if constexpr (Mode == MultiModeSvf::lowShelf)  return A * lp + k * bp + high;
    if constexpr (Mode == MultiModeSvf::highShelf) return A * high + k * bp + lp;
    if constexpr (Mode == MultiModeSvf::allPass)   return high + lp - k * bp;
    (void) x; (void) bp; (void) high; (void) k; (void) A;
    return lp;
}

/** The plain recurrence: no branch, no finiteness test and no state flush per sample. */
template <int Mode>
void runPiece(MultiModeSvf& f, float* x, int n) noexcept
{
    const float g = f.g, k = f.k, A = f.A, a1 = f.a1;
    float s1 = f.s1, s2 = f.s2;
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float bp = ((in - s2) * g + s1) * a1;
        const float lp = g * bp + s2;
        const float high = in - k * bp - lp;
        x[i] = respond<Mode>(in, bp, lp, high, k, A);
        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
    }
    f.s1 = s1;
    f.s2 = s2;
}

/** The careful recurrence for a piece that met a non-finite value: a non-finite output becomes 0
    and restarts the filter from silence, and tiny states are flushed after every sample. */
template <int Mode>
void runPieceCarefully(MultiModeSvf& f, float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float in = x[i];
        const float bp = ((in - f.s2) * f.g + f.s1) * f.a1;
        const float lp = f.g * bp + f.s2;
        const float high = in - f.k * bp - lp;
        float y = respond<Mode>(in, bp, lp, high, f.k, f.A);
        f.s1 = 2.0f * bp - f.s1;
        f.s2 = 2.0f * lp - f.s2;
        flushTinyStates(f.s1, f.s2);
        if (! std::isfinite(y))
        {
            f.s1 = f.s2 = 0.0f;
            y = 0.0f;
        }
        x[i] = y;
    }
}

template <int Mode>
void runResponse(MultiModeSvf& f, float* samples, int count) noexcept
{
    float input[pieceLength];
    for (int start = 0; start < count; start += pieceLength)
    {
        const int n = std::min(pieceLength, count - start);
        float* x = samples + start;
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
}
} // namespace

void MultiModeSvf::setup(int newResponse, double frequencyHz, double q, double gainDb, double newSampleRate) noexcept
{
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
}

bool MultiModeSvf::passesUnchanged() const noexcept
{
    // A bell or shelf at exactly 0 dB gives x back (its band terms cancel): tone controls at
    // their centre cost nothing. Its states are not kept meanwhile; when its gain moves off
    // 0 dB it starts from silence, and the difference it makes starts from 0 with it.
    return A == 1.0f && (response == bell || response == lowShelf || response == highShelf);
}

void MultiModeSvf::process(float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    if (passesUnchanged())
    {
        // Running, it would have turned a non-finite sample into 0 as well.
        replaceNonFinite(samples, count);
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
