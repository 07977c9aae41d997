#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Small host blocks reach the amp stages as a few samples at a time, on a path of their own.
// Plays one input through a module in one long block and through its twin in pieces of 1 to 7
// samples, then, after `retune(module)` was called on both, in one long block against pieces of
// 4 (a 1-sample host block at four times oversampling). Returns the largest difference.
template <typename Module, typename Retune>
float shortBlockStreamDifference(Module& whole, Module& split, const std::vector<float>& input, Retune&& retune)
{
    const int half = static_cast<int>(input.size()) / 2;
    auto expected = input;
    auto v = input;
    whole.process(expected.data(), half);
    for (int start = 0, n = 0; start < half; start += n)
    {
        n = std::min(1 + start % 7, half - start);
        split.process(v.data() + start, n);
    }
    retune(whole);
    retune(split);
    const int end = static_cast<int>(input.size());
    whole.process(expected.data() + half, end - half);
    for (int start = half; start < end; start += std::min(4, end - start))
        split.process(v.data() + start, std::min(4, end - start));

    float worst = 0.0f;
    for (size_t i = 0; i < v.size(); ++i)
        worst = std::max(worst, std::abs(v[i] - expected[i]));
    return worst;
}
