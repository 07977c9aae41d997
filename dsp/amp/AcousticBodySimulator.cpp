/*
 * Shapes an acoustic guitar signal one sample at a time, first through fixed and user-set filters
 * and then through level-dependent stages. process sends each channel through processChannel,
 * applies the boost, and limits both channels with one shared gain. Filter states, boom followers,
 * limiter envelope and delay line carry over from call to call, so samples must arrive in order.
 * prepare has to run before process, because it sizes the delay line and derives every coefficient
 * from the sample rate.
 */
#include "dsp/amp/AcousticBodySimulator.h"

#include "core/LevelAndTempoMath.h"
#include "dsp/amp/SourceProfiler.h"

#include <algorithm>
#include <cmath>

namespace Kordo::DSP
{
namespace
{
constexpr float bandQ = 1.414f;
constexpr std::array<float, AcousticBodySimulator::numBands> voicingGainsDb { -4.0f, 0.0f, 0.0f, 0.0f, 1.5f,
                                                                            0.0f, 0.0f, 4.0f, 4.0f, 2.0f };

// The boom bands: a cut starts above the threshold, deepens by the slope per unit of band level
// and never exceeds the floor.
constexpr float boom98Threshold = 0.018f, boom98SlopeDb = -55.0f, boom98FloorDb = -9.5f;
constexpr float boom196Threshold = 0.03f, boom196SlopeDb = -45.0f, boom196FloorDb = -5.5f;

constexpr float limiterCeiling = 0.89125f; // -1 dBFS

// Needed ahead of std::clamp, which lets a NaN through because both of its comparisons fail.
float finiteOr(float value, float fallback) noexcept { return std::isfinite(value) ? value : fallback; }

float run(IirFilterPair& pair, int channel, float x) noexcept
{
    return channel == 0 ? pair.processLeft(x) : pair.processRight(x);
}

// The filter works on blocks in place, so a block of one runs on the by-value copy of x and the
// caller's variable stays as it was.
float runSvf(MultiModeSvf& filter, float x) noexcept
{
    filter.process(&x, 1);
    return x;
}

/** One boom band: follow the band's level and turn it into a smoothed cut of the bell. */
float boomControl(float y, MultiModeSvf& detector, MultiModeSvf& bell, float& level, float& smooth, float& gain,
                  float threshold, float slopeDb, float floorDb, float attack, float release, float smoothing,
                  float gainSmoothing) noexcept
{
    const float d = std::abs(runSvf(detector, y));
    // One-pole follower: a rising band level uses the fast attack and a falling one the slow
    // release, so the cut holds through the gaps between cycles.
    level += (d - level) * (level < d ? attack : release);
    smooth += (level - smooth) * smoothing;

    float cutDb = 0.0f;
    // Tiny values are set to zero before they decay into denormals, and a non-finite one is
    // dropped so that the recursion can recover instead of carrying it forever.
    if (! std::isfinite(smooth) || smooth < 1.0e-9f)
    {
        smooth = 0.0f;
        if (! std::isfinite(level))
            level = 0.0f;
    }
    else if (smooth > threshold)
    {
        // Both terms are negative, so max picks the shallower cut. For the 98 Hz band, smooth =
        // 0.1 gives -55 * 0.082 = -4.51 dB; from about 0.191 upwards the floor of -9.5 dB holds.
        cutDb = std::max(slopeDb * (smooth - threshold), floorDb);
    }

    gain += (varn::decibelsToGain(cutDb) - gain) * gainSmoothing;
    // Writing the smoothed gain straight into the bell moves the cut every sample without another
    // setup call.
    bell.A = gain;
    return runSvf(bell, y);
}
} // namespace

void AcousticBodySimulator::prepare(double newSampleRate)
{
    sampleRate = newSampleRate;
    // At 48 kHz this is 240 samples. The upper clamp keeps the read position inside the ring at
    // extreme rates.
    delaySamples = std::clamp(static_cast<int>(std::lround(0.005 * sampleRate)), 0, delayLineLength - 1);
    delayLine.setSize(2, delayLineLength);
    delayLine.clear();
    writeIndex = 0;

    const auto rate = static_cast<float>(sampleRate);
    // Per-sample step of a one-pole with a 4 ms time constant: at 48 kHz 1 - exp(-1/192), about
    // 0.0052. The other coefficients follow the same pattern, smoothCoeff from a 25 Hz corner
    // instead of a time.
    attackCoeff = 1.0f - std::exp(-1.0f / (0.004f * rate));
    releaseCoeff = 1.0f - std::exp(-1.0f / (0.12f * rate));
    smoothCoeff = 1.0f - std::exp(-juce::MathConstants<float>::twoPi * 25.0f / rate);
    gainSmoothCoeff = 1.0f - std::exp(-1.0f / (0.02f * rate));
    limiterAttack = 1.0f - static_cast<float>(std::exp(-1.0 / (0.0015 * sampleRate)));
    limiterRelease = 1.0f - static_cast<float>(std::exp(-1.0 / (0.18 * sampleRate)));

    designFixed(sampleRate);
    // Puts the user settings back to a flat EQ, no notch, no inversion and a blend of 0.75, so a
    // caller must send its own values again after each prepare.
    updateParameters({}, false, false, sampleRate, 110.0f, 0.75f);
    reset();
}

void AcousticBodySimulator::designFixed(double rate) noexcept
{
    inputHighPass.setHighPass(rate, 65.0f, 0.7071f);
    brightHighPass.setHighPass(rate, 75.0f, 0.707f);
    warmBell150.setPeak(rate, 150.0f, 0.8f, 1.5f);
    warmBell450.setPeak(rate, 450.0f, 1.1f, 2.0f);
    brightBell3400.setPeak(rate, 3400.0f, 1.4f, 4.0f);
    brightShelf6500.setHighShelf(rate, 6500.0f, 0.707f, 4.0f);
    warmLowPass.setLowPass(rate, 16000.0f, 0.707f);
    // A peak at 0 dB is flat, so this stage leaves the tone alone until it is given another gain.
    bodyBell196.setPeak(rate, 196.0f, 2.2f, 0.0f);
    for (size_t b = 0; b < voicingEq.size(); ++b)
        voicingEq[b].setPeak(rate, bandFrequencies[b], bandQ, voicingGainsDb[b]);
    inputBell98.setPeak(rate, 98.0f, 2.5f, -4.0f);
    inputBell196.setPeak(rate, 196.0f, 2.2f, -2.0f);

    for (int ch = 0; ch < 2; ++ch)
    {
        boomDetector98[static_cast<size_t>(ch)].setup(MultiModeSvf::bandPass, 98.0, 2.8, 0.0, rate);
        boomDetector196[static_cast<size_t>(ch)].setup(MultiModeSvf::bandPass, 196.0, 2.4, 0.0, rate);
        boomBell98[static_cast<size_t>(ch)].setup(MultiModeSvf::bell, 98.0, 2.8, 0.0, rate);
        boomBell196[static_cast<size_t>(ch)].setup(MultiModeSvf::bell, 196.0, 2.4, 0.0, rate);
    }
}

void AcousticBodySimulator::updateParameters(const std::array<float, numBands>& eqGainsDb, bool enableNotch,
                                             bool invertPhase, double rate, float notchFrequency, float newBlend) noexcept
{
    notchEnabled = enableNotch;
    phaseInvert = invertPhase;
    blend = std::clamp(finiteOr(newBlend, 0.75f), 0.0f, 1.0f);

    for (size_t b = 0; b < userEq.size(); ++b)
        userEq[b].setPeak(rate, bandFrequencies[b], bandQ, std::clamp(finiteOr(eqGainsDb[b], 0.0f), -12.0f, 12.0f));

    // Below 60 Hz a notch would eat the low E's fundamental; the second notch covers the octave.
    const float f = std::clamp(finiteOr(notchFrequency, 110.0f), 60.0f, 400.0f);
    // The default 110 Hz puts the pair at 110 and 220 Hz; the highest setting, 400 Hz, puts it at
    // 400 and 800 Hz.
    notchLow.setNotch(rate, f, 2.2f);
    notchHigh.setNotch(rate, std::min(2.0f * f, 800.0f), 2.2f);
}

void AcousticBodySimulator::reset() noexcept
{
    delayLine.clear();
    writeIndex = 0;
    limiterEnvelope = 0.0f;

    for (auto* pair : { &inputHighPass, &brightHighPass, &warmBell150, &warmBell450, &brightBell3400, &brightShelf6500,
                        &warmLowPass, &bodyBell196, &notchLow, &notchHigh, &inputBell98, &inputBell196 })
        pair->reset();
    for (auto& pair : voicingEq)
        pair.reset();
    for (auto& pair : userEq)
        pair.reset();

    for (int ch = 0; ch < 2; ++ch)
    {
        boomDetector98[static_cast<size_t>(ch)].reset();
        boomDetector196[static_cast<size_t>(ch)].reset();
        boomBell98[static_cast<size_t>(ch)].reset();
        boomBell196[static_cast<size_t>(ch)].reset();
        boomLevel98[ch] = boomSmooth98[ch] = 0.0f;
        boomLevel196[ch] = boomSmooth196[ch] = 0.0f;
        // A gain of 1 means no cut; starting from 0 would open with a deep cut at both bands.
        boomGain98[ch] = boomGain196[ch] = 1.0f;
    }
}

float AcousticBodySimulator::processChannel(int ch, float x) noexcept
{
    // Piezo and microphone voicings, blended.
    const float warm = run(warmLowPass, ch, run(warmBell450, ch, run(warmBell150, ch, x)));
    const float bright = run(brightShelf6500, ch, run(brightBell3400, ch, run(brightHighPass, ch, x)));
    float y = (1.0f - blend) * warm + blend * bright;

    y = run(bodyBell196, ch, y);
    for (auto& band : voicingEq)
        y = run(band, ch, y);
    for (auto& band : userEq)
        y = run(band, ch, y);

    if (notchEnabled)
        y = run(notchHigh, ch, run(notchLow, ch, y));
    if (phaseInvert)
        y = -y;

    const auto c = static_cast<size_t>(ch);
    // The boom stages come after the user EQ, so a bass boost made there counts towards the
    // detected level. They run in series: the 196 Hz detector hears the signal already cut at 98
    // Hz.
    y = boomControl(y, boomDetector98[c], boomBell98[c], boomLevel98[ch], boomSmooth98[ch], boomGain98[ch],
                    boom98Threshold, boom98SlopeDb, boom98FloorDb, attackCoeff, releaseCoeff, smoothCoeff,
                    gainSmoothCoeff);
    y = boomControl(y, boomDetector196[c], boomBell196[c], boomLevel196[ch], boomSmooth196[ch], boomGain196[ch],
                    boom196Threshold, boom196SlopeDb, boom196FloorDb, attackCoeff, releaseCoeff, smoothCoeff,
                    gainSmoothCoeff);

    // A non-finite sample becomes silence here, before it can enter the delay line.
    return std::isfinite(y) ? y : 0.0f;
}

void AcousticBodySimulator::process(float* outLeft, float* outRight, int target, bool enabled, float inLeft,
                                    float inRight, float boostDb) noexcept
{
    // Bypass returns before any state moves, so filters, envelope and delay line keep their
    // contents until processing resumes or reset clears them.
    if (target != SourceProfiler::acousticSim || ! enabled)
    {
        *outLeft = inLeft;
        if (outRight != nullptr)
            *outRight = inRight;
        return;
    }

    const bool stereo = outRight != nullptr;
    // The decibel conversion runs only when the boost changes; the starting pair, 0 dB and gain 1,
    // already agrees.
    if (boostDb != cachedBoostDb)
    {
        cachedBoostDb = boostDb;
        cachedBoostGain = varn::decibelsToGain(boostDb);
    }
    const float boost = cachedBoostGain;
    const float left = processChannel(0, inLeft) * boost;
    const float right = stereo ? processChannel(1, inRight) * boost : 0.0f;

    // Peak limiter whose gain, computed from the undelayed signal, meets the audio 5 ms later.
    const float p = std::max(std::abs(left), std::abs(right));
    // The larger of the two channels drives one envelope, so both get the same gain and the stereo
    // balance holds. With a 1.5 ms attack, the 5 ms delay lets the envelope cover about 96 % of a
    // sudden step before that step is heard.
    limiterEnvelope += (p - limiterEnvelope) * (p > limiterEnvelope ? limiterAttack : limiterRelease);
    if (! std::isfinite(limiterEnvelope) || limiterEnvelope < 1.0e-9f)
        limiterEnvelope = 0.0f;
    // An envelope of 1.7825 gives a gain of about 0.5; at or below the ceiling the gain is exactly
    // 1.
    const float g = limiterEnvelope > limiterCeiling ? limiterCeiling / (limiterEnvelope + 1.0e-6f) : 1.0f;

    // Adding the length first keeps the index from going negative: writeIndex 0 with a delay of
    // 240 reads slot 3856. The write comes before the read, so a delay of 0 would return the
    // current sample.
    const int readIndex = (delayLineLength + writeIndex - delaySamples) % delayLineLength;
    delayLine.setSample(0, writeIndex, left);
    *outLeft = delayLine.getSample(0, readIndex) * g;
    if (stereo)
    {
        delayLine.setSample(1, writeIndex, right);
        *outRight = delayLine.getSample(1, readIndex) * g;
    }
    writeIndex = (writeIndex + 1) % delayLineLength;
}
} // namespace Kordo::DSP
