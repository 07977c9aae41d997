#include "dsp/amp/DcBlocker.h"

#include "engine/VectorClones.h"

namespace Kordo::DSP
{
VARN_VECTOR_CLONES void DcBlocker::process(float* samples, int numSamples) noexcept
{
    Section a = first, b = second;
    const double p = pole;
    for (int i = 0; i < numSamples; ++i)
        samples[i] = static_cast<float>(b.run(a.run(samples[i], p), p));
    // A non-finite sample would otherwise ring in the state for good.
    first = a.isFinite() ? a : Section {};
    second = b.isFinite() ? b : Section {};
}
} // namespace Kordo::DSP
