#include "dsp/amp/DcBlocker.h"

#include "engine/VectorClones.h"

namespace Kordo::DSP
{
VARN_VECTOR_CLONES void DcBlocker::process(float* samples, int numSamples) noexcept
{
    Section a = first, b = second;
    const double p = pole;
    const double pp = p * p;
    int i = 0;
    for (; i + 1 < numSamples; i += 2)
    {
        double a0, a1, b0, b1;
        a.runPair(samples[i], samples[i + 1], p, pp, a0, a1);
        b.runPair(a0, a1, p, pp, b0, b1);
        samples[i] = static_cast<float>(b0);
        samples[i + 1] = static_cast<float>(b1);
    }
    for (; i < numSamples; ++i)
        samples[i] = static_cast<float>(b.run(a.run(samples[i], p), p));
    // A non-finite sample would otherwise ring in the state for good.
    first = a.isFinite() ? a : Section {};
    second = b.isFinite() ? b : Section {};
}
} // namespace Kordo::DSP
