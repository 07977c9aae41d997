#include "engine/MultiModeSvf.h"

#include <algorithm>
#include <cmath>

namespace Kordo::Engine
{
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

void MultiModeSvf::process(float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    const int mode = (response >= 1 && response <= 7) ? response : lowPass;

    for (int i = 0; i < count; ++i)
    {
        const float x = samples[i];
        const float bp = ((x - s2) * g + s1) * a1;
        const float lp = g * bp + s2;
        const float high = x - k * bp - lp;

        float y;
        switch (mode)
        {
            case highPass:  y = high; break;
            case bandPass:  y = bp; break;
            case notch:     y = high + lp; break;
            case bell:      y = high + lp + A * k * bp; break;
            case lowShelf:  y = A * lp + k * bp + high; break;
            case highShelf: y = A * high + k * bp + lp; break;
            case allPass:   y = high + lp - k * bp; break;
            default:        y = lp; break;
        }

        s1 = 2.0f * bp - s1;
        s2 = 2.0f * lp - s2;
        if (std::abs(s1) < 1.0e-18f) s1 = 0.0f;
        if (std::abs(s2) < 1.0e-18f) s2 = 0.0f;

        if (! std::isfinite(y))
        {
            s1 = s2 = 0.0f;
            y = 0.0f;
        }

        samples[i] = y;
    }
}
} // namespace Kordo::Engine
