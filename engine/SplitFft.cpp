#include "engine/SplitFft.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Kordo::Engine
{
SplitFft::SplitFft(int order) : size(1 << order)
{
    if (order < 1 || order > 20)
        throw std::invalid_argument("FFT order must be 1 to 20.");

    bitReversed.resize(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
    {
        int reversed = 0;
        for (int bit = 0; bit < order; ++bit)
            reversed |= ((i >> bit) & 1) << (order - 1 - bit);
        bitReversed[static_cast<size_t>(i)] = reversed;
    }

    twiddleRe.resize(static_cast<size_t>(size - 1));
    twiddleIm.resize(static_cast<size_t>(size - 1));
    const double pi = 3.141592653589793238;
    for (int half = 1; half < size; half <<= 1)
        for (int j = 0; j < half; ++j)
        {
            const double angle = -pi * j / half;
            twiddleRe[static_cast<size_t>(half - 1 + j)] = static_cast<float>(std::cos(angle));
            twiddleIm[static_cast<size_t>(half - 1 + j)] = static_cast<float>(std::sin(angle));
        }
}

void SplitFft::forward(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    transform(inRe, inIm, 1, outRe, outIm, 1.0f);
}

void SplitFft::inverse(const float* inRe, const float* inIm, float* outRe, float* outIm) const noexcept
{
    transform(inRe, inIm, 1, outRe, outIm, -1.0f);
}

void SplitFft::transform(const float* inRe, const float* inIm, int stride, float* re, float* im, float sign) const noexcept
{
    const int* order = bitReversed.data();
    for (int i = 0; i < size; ++i)
    {
        re[order[i]] = inRe[i * stride];
        im[order[i]] = inIm != nullptr ? inIm[i * stride] : 0.0f;
    }

    // The first stage's only twiddle is 1.
    for (int start = 0; start < size; start += 2)
    {
        const float ar = re[start], ai = im[start];
        const float br = re[start + 1], bi = im[start + 1];
        re[start] = ar + br;
        im[start] = ai + bi;
        re[start + 1] = ar - br;
        im[start + 1] = ai - bi;
    }

    for (int half = 2; half < size; half <<= 1)
    {
        const float* wr = twiddleRe.data() + (half - 1);
        const float* wi = twiddleIm.data() + (half - 1);
        for (int start = 0; start < size; start += 2 * half)
        {
            float* __restrict aRe = re + start;
            float* __restrict aIm = im + start;
            float* __restrict bRe = re + start + half;
            float* __restrict bIm = im + start + half;
            for (int j = 0; j < half; ++j)
            {
                const float twIm = sign * wi[j];
                const float tr = wr[j] * bRe[j] - twIm * bIm[j];
                const float ti = wr[j] * bIm[j] + twIm * bRe[j];
                bRe[j] = aRe[j] - tr;
                bIm[j] = aIm[j] - ti;
                aRe[j] += tr;
                aIm[j] += ti;
            }
        }
    }
}

RealFft::RealFft(int order) : size(1 << order), half(order - 1)
{
    const int m = size / 2;
    rotationRe.resize(static_cast<size_t>(m + 1));
    rotationIm.resize(static_cast<size_t>(m + 1));
    const double pi = 3.141592653589793238;
    for (int k = 0; k <= m; ++k)
    {
        rotationRe[static_cast<size_t>(k)] = static_cast<float>(std::cos(-2.0 * pi * k / size));
        rotationIm[static_cast<size_t>(k)] = static_cast<float>(std::sin(-2.0 * pi * k / size));
    }
}

void RealFft::forward(const float* x, float* re, float* im) const noexcept
{
    // Even samples as the real part, odd ones as the imaginary part of a half-size signal z;
    // its transform Z holds both halves' spectra E and O, untangled bin pair by bin pair.
    const int m = size / 2;
    half.transform(x, x + 1, 2, re, im, 1.0f);
    const float z0r = re[0], z0i = im[0];
    re[0] = z0r + z0i;
    im[0] = 0.0f;
    re[m] = z0r - z0i;
    im[m] = 0.0f;
    for (int k = 1; k <= m / 2; ++k)
    {
        const int j = m - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float er = 0.5f * (ar + br), ei = 0.5f * (ai - bi); // E[k]
        const float orr = 0.5f * (ai + bi), oi = -0.5f * (ar - br); // O[k]
        const float c = rotationRe[static_cast<size_t>(k)], s = rotationIm[static_cast<size_t>(k)];
        // X[k] = E[k] + W^k O[k]; X[m - k] = conj(E[k]) + W^(m - k) conj(O[k]), W^(m - k) = -conj(W^k).
        const float wor = c * orr - s * oi, woi = c * oi + s * orr;
        re[k] = er + wor;
        im[k] = ei + woi;
        const float vr = s * oi - c * orr, vi = c * oi + s * orr; // (-c + i s) (orr - i oi)
        re[j] = er + vr;
        im[j] = -ei + vi;
    }
}

void RealFft::inverse(float* re, float* im, float* x) const noexcept
{
    // Back to Z = 2 (E + i O) with E = X[k] + conj(X[m - k]) and O = (X[k] - conj(X[m - k])) conj(W^k)
    // (each twice its value), so the unscaled half-size inverse gives N times the signal.
    const int m = size / 2;
    {
        const float x0 = re[0], xm = re[m];
        re[0] = x0 + xm;
        im[0] = x0 - xm;
    }
    for (int k = 1; k <= m / 2; ++k)
    {
        const int j = m - k;
        const float ar = re[k], ai = im[k], br = re[j], bi = im[j];
        const float c = rotationRe[static_cast<size_t>(k)], s = rotationIm[static_cast<size_t>(k)];
        // Bin k.
        const float ekr = ar + br, eki = ai - bi;
        const float dkr = ar - br, dki = ai + bi;
        const float okr = dkr * c + dki * s, oki = dki * c - dkr * s; // D conj(W^k)
        // Bin j: E[j] = conj(E[k]); D[j] = X[j] - conj(X[k]) = -conj(D[k]); conj(W^j) = -W^k.
        const float ojr = dkr * c + dki * s, oji = dkr * s - dki * c; // (-conj D)(-W^k) = conj(D) W^k
        re[k] = ekr - oki;
        im[k] = eki + okr;
        re[j] = ekr - oji;
        im[j] = -eki + ojr;
    }
    float* outRe = x;
    float* outIm = x + m;
    half.transform(re, im, 1, outRe, outIm, -1.0f);
    std::copy(outRe, outRe + m, re);
    std::copy(outIm, outIm + m, im);
    for (int n = 0; n < m; ++n)
    {
        x[2 * n] = re[n];
        x[2 * n + 1] = im[n];
    }
}
} // namespace Kordo::Engine
