/*
 * Runs the block in place through local copies of both sections, written back once at the end.
 */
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
        runPairs(a, b, samples[i], samples[i + 1], p, pp, samples[i], samples[i + 1]);
    // An odd count leaves one sample over: of 5, the pairs take 0 to 3 and this takes 4.
    for (; i < numSamples; ++i)
        samples[i] = static_cast<float>(b.run(a.run(samples[i], p), p));
    keep(a, b);
}
} // namespace Kordo::DSP
