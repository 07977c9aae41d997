#pragma once

#include <atomic>

/** The values the engine publishes for the interface once per processed block. Relaxed atomics:
    each field stands alone and the interface only polls. */
struct EngineMeters
{
    std::atomic<float> inputLevel { 0.0f };
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };
    std::atomic<float> gateGainReduction { 1.0f };
    std::atomic<float> compGainReduction { 1.0f };
    std::atomic<float> limiterGainReduction { 1.0f };
};
