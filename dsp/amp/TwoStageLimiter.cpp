#include "dsp/amp/TwoStageLimiter.h"

#include "engine/FastMath.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
 #include <emmintrin.h>
#endif

namespace Kordo::DSP
{
void TwoStageLimiter::prepare(const juce::dsp::ProcessSpec& spec) noexcept
{
    if (spec.sampleRate > 0.0)
        sampleRate = spec.sampleRate;
    update();
    reset();
}

void TwoStageLimiter::reset() noexcept
{
    for (auto& channel : envelopes)
        channel[0] = channel[1] = 0.0f;
    outputGain.reset(sampleRate, 0.001);
}

void TwoStageLimiter::setThreshold(float newThresholdDb) noexcept
{
    thresholdDb = newThresholdDb;
    update();
}

void TwoStageLimiter::setRelease(float newReleaseMs) noexcept
{
    releaseMs = newReleaseMs;
    update();
}

float TwoStageLimiter::envelopeCoefficient(double rate, float timeMs) noexcept
{
    // The framework's ballistics filter: exp(-2 pi 1000 / (rate t)), none below a microsecond.
    const double expFactor = -2.0 * juce::MathConstants<double>::pi * 1000.0 / rate;
    return timeMs < 1.0e-3f ? 0.0f : static_cast<float>(std::exp(expFactor / static_cast<double>(timeMs)));
}

void TwoStageLimiter::update() noexcept
{
    const auto makeStage = [this](float stageThresholdDb, float ratio, float attackMs, float stageReleaseMs)
    {
        Stage stage;
        stage.threshold = juce::Decibels::decibelsToGain(stageThresholdDb, -200.0f);
        stage.thresholdInverse = 1.0f / stage.threshold;
        stage.exponent = 1.0f / ratio - 1.0f;
        stage.attack = envelopeCoefficient(sampleRate, attackMs);
        stage.release = envelopeCoefficient(sampleRate, stageReleaseMs);
        stage.step = Engine::AttackReleaseStep::fromKeep(stage.attack, stage.release);
        return stage;
    };
    first = makeStage(-10.0f, 4.0f, 2.0f, 200.0f);
    second = makeStage(thresholdDb, 1000.0f, 0.001f, releaseMs);
    for (int lane = 0; lane < 4; ++lane)
    {
        const Stage& stage = lane % 2 == 0 ? first : second;
        lanes.riseKeep[lane] = stage.step.riseKeep;
        lanes.rise[lane] = stage.step.rise;
        lanes.fallKeep[lane] = stage.step.fallKeep;
        lanes.fall[lane] = stage.step.fall;
        lanes.threshold[lane] = stage.threshold;
        lanes.riseIsFaster[lane] = stage.step.riseIsFaster ? ~std::uint32_t {} : 0u;
    }
    // Make-up for the first stage's reduction at full scale, and the threshold's own level.
    outputGain.setTargetValue(static_cast<float>(std::pow(10.0, 10.0 * (1.0 - 0.25) / 40.0))
                              * juce::Decibels::decibelsToGain(-thresholdDb, -100.0f));
}

inline float TwoStageLimiter::applyStage(const Stage& stage, float& envelope, float x) noexcept
{
    const float level = std::abs(x);
    envelope = stage.step(envelope, level);
    if (envelope < stage.threshold)
        return x;
    // (envelope / threshold)^exponent with a base of at least 1 and a negative exponent: the
    // product of the two is at most 0, where the fast exponential holds.
    const float lnBase = Engine::lnPositive(envelope * stage.thresholdInverse);
    return x * Engine::expNonPositive(std::min(stage.exponent * lnBase, 0.0f));
}

inline float TwoStageLimiter::limitSample(float (&envelope)[2], float x, float gain) noexcept
{
    const float y = applyStage(second, envelope[1], applyStage(first, envelope[0], x)) * gain;
    return std::clamp(y, -1.0f, 1.0f);
}

void TwoStageLimiter::process(float* left, float* right, int n) noexcept
{
    // A host splitting at every sample: both channels' one step straight on the members, with
    // none of the longer block's set-up (its constants and registers) and its end-of-block snap
    // folded in.
    if (n == 1 && left != nullptr && right != nullptr && ! outputGain.isSmoothing())
    {
        const float gain = outputGain.getTargetValue();
        if (limitPairBelowThresholds(left, right, gain))
        {
            snapEnvelopes();
            return;
        }
        left[0] = limitSample(envelopes[0], left[0], gain);
        right[0] = limitSample(envelopes[1], right[0], gain);
        snapEnvelopes();
        return;
    }
    processLonger(left, right, n);
}

/** A one-sample stereo block while both channels' followers of both stages stay below their
    thresholds, which is nearly always: neither stage changes the sample then, so the four
    followers step side by side in one vector, with each lane's arithmetic exactly as
    AttackReleaseStep's, and the samples take only the gain and the clip. Returns false, having
    changed nothing, where a follower reaches its threshold. */
bool TwoStageLimiter::limitPairBelowThresholds(float* left, float* right, float gain) noexcept
{
#if defined(__SSE2__)
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 samples = _mm_setr_ps(left[0], left[0], right[0], right[0]);
    const __m128 level = _mm_and_ps(samples, absMask);
    const __m128 held = _mm_load_ps(&envelopes[0][0]);
    const __m128 rising = _mm_add_ps(_mm_mul_ps(held, _mm_load_ps(lanes.riseKeep)), _mm_mul_ps(level, _mm_load_ps(lanes.rise)));
    const __m128 falling = _mm_add_ps(_mm_mul_ps(held, _mm_load_ps(lanes.fallKeep)), _mm_mul_ps(level, _mm_load_ps(lanes.fall)));
    // std::max(rising, falling) and std::min(rising, falling), NaN and signed zeros alike.
    const __m128 larger = _mm_max_ps(falling, rising);
    const __m128 smaller = _mm_min_ps(falling, rising);
    const __m128 choice = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(lanes.riseIsFaster)));
    const __m128 stepped = _mm_or_ps(_mm_and_ps(choice, larger), _mm_andnot_ps(choice, smaller));
    if (_mm_movemask_ps(_mm_cmplt_ps(stepped, _mm_load_ps(lanes.threshold))) != 0xf)
        return false;
    _mm_store_ps(&envelopes[0][0], stepped);
    // std::clamp(sample * gain, -1, 1), a NaN passing as it does there.
    const __m128 scaled = _mm_mul_ps(samples, _mm_set1_ps(gain));
    const __m128 clipped = _mm_max_ps(_mm_set1_ps(-1.0f), _mm_min_ps(_mm_set1_ps(1.0f), scaled));
    left[0] = _mm_cvtss_f32(clipped);
    right[0] = _mm_cvtss_f32(_mm_movehl_ps(clipped, clipped));
    return true;
#else
    juce::ignoreUnused(left, right, gain);
    return false;
#endif
}

inline void TwoStageLimiter::snapEnvelopes() noexcept
{
    // Snapped to zero once per block as the framework does, so a long silence ends in zeros
    // rather than denormals.
    for (auto& channel : envelopes)
        for (auto& envelope : channel)
            envelope = std::abs(envelope) < 1.0e-8f ? 0.0f : envelope;
}

void TwoStageLimiter::processLonger(float* left, float* right, int n) noexcept
{
    float* channels[2] = { left, right };
    if (outputGain.isSmoothing())
    {
        // One gain step per sample index, shared by both channels.
        for (int i = 0; i < n; ++i)
        {
            const float gain = outputGain.getNextValue();
            for (int ch = 0; ch < 2; ++ch)
                if (channels[ch] != nullptr)
                    channels[ch][i] = limitSample(envelopes[ch], channels[ch][i], gain);
        }
    }
    else
    {
        const float gain = outputGain.getTargetValue();
        if (left != nullptr && right != nullptr)
        {
            // Each channel's followers are a chain of dependent arithmetic; the two chains side
            // by side keep the processor busy while either waits.
            // The envelopes live in registers meanwhile: written through the sample pointers' type
            // they would be stored and loaded again on every sample.
            float l[2] = { envelopes[0][0], envelopes[0][1] };
            float r[2] = { envelopes[1][0], envelopes[1][1] };
            for (int i = 0; i < n; ++i)
            {
                left[i] = limitSample(l, left[i], gain);
                right[i] = limitSample(r, right[i], gain);
            }
            std::copy(l, l + 2, envelopes[0]);
            std::copy(r, r + 2, envelopes[1]);
        }
        else
        {
            for (int ch = 0; ch < 2; ++ch)
                if (float* x = channels[ch])
                    for (int i = 0; i < n; ++i)
                        x[i] = limitSample(envelopes[ch], x[i], gain);
        }
    }

    snapEnvelopes();
}
} // namespace Kordo::DSP
