#include "processor/AmpEngine.h"

#include "core/LevelAndTempoMath.h"
#include "dsp/amp/CabinetNode.h"
#include "dsp/amp/DualCabinetNode.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
// A ring past this is a loop that does not die away: the host hears of an infinite tail.
constexpr double longestTail = 30.0;
// The decay formulas and the responses' lengths are estimates of the ring to -90 dB; the tail
// told keeps a tenth more, so a host never cuts what still sounds.
constexpr double tailHeadroom = 1.1;
// The estimates run long by up to about half (a quiet player's ring against the loud one they
// are made for): only an estimate this far past the cap is a ring past it for certain. A ring that
// ends before the cap is told as finite, however close to it.
constexpr double longestEstimate = 1.5 * longestTail;
// The preamp's and the power amp's level followers let their bias go over about a tenth of a
// second after the playing stops, which leaves a low-frequency residue. Without a cabinet it
// stays above -90 dBFS for a third of a second after a string played at full scale; a
// cabinet's low cut leaves a few hundredths of a second of it beyond the cabinet's response.
constexpr double ampResidueWithoutCabinet = 0.35;
constexpr double ampResidueThroughCabinet = 0.03;
} // namespace

double AmpEngine::estimateTailSeconds(const ParameterSnapshot& s, float bpm) const noexcept
{
    double ring = 0.0;
    const auto& modules = getModules();
    for (std::size_t i = 0; i < modules.size(); ++i)
        // A module whose memory is not mapped yet is bypassed: it rings once it plays.
        if (const auto& module = modules[i]; module.tail != nullptr && ! memoryAwaited(i, s))
        {
            const double seconds = module.tail(*this, s, bpm);
            // A setting no estimate can follow counts as a ring without end.
            ring = std::isnan(seconds) ? std::numeric_limits<double>::infinity() : std::max(ring, seconds);
        }
    if (! (ring > 0.0))
        return 0.0;
    if (ring > longestEstimate)
        return std::numeric_limits<double>::infinity();
    return ring * tailHeadroom;
}

double AmpEngine::responseTail(int length) const noexcept
{
    const double rate = tailRate.load(std::memory_order_relaxed);
    // A response of one sample is the convolution passing its input through.
    return length > 1 && rate > 0.0 ? length / rate : 0.0;
}

double AmpEngine::delayTail(int index, const ParameterSnapshot& s, float bpm) const noexcept
{
    if (! (index == 0 ? s.delayEnabled : s.delay2Enabled))
        return 0.0;
    const auto& view = index == 0 ? Kordo::DSP::StereoDelay::firstDelay : Kordo::DSP::StereoDelay::secondDelay;
    auto settings = view.read(s);
    settings.timeMs = varn::effectiveTimeMs(s.*view.sync, s.*view.syncDivision, settings.timeMs, bpm);
    return Kordo::DSP::StereoDelay::decaySeconds(settings);
}

double AmpEngine::reverbTail(int index, const ParameterSnapshot& s, float bpm) const noexcept
{
    if (! (index == 0 ? s.reverbEnabled : s.reverb2Enabled))
        return 0.0;
    const auto& view = index == 0 ? Kordo::DSP::StereoReverb::firstReverb : Kordo::DSP::StereoReverb::secondReverb;
    auto settings = view.read(s);
    settings.preDelayMs = varn::effectiveTimeMs(s.*view.preDelaySync, s.*view.preDelaySyncDivision,
                                                settings.preDelayMs, bpm);
    return Kordo::DSP::StereoReverb::decaySeconds(settings);
}

double AmpEngine::cabinetTail(int node, const ParameterSnapshot& s) const noexcept
{
    // Node 0 is the cabinet, 1 the dual-microphone cabinet: exactly one of them runs, and the
    // amplifier's residue reaches the output through it.
    if (s.cabType == 0)
        return node == 0 ? ampResidueWithoutCabinet : 0.0;
    if (s.dualMicEnabled != (node == 1))
        return 0.0;
    const int length = node == 1 ? (_dualCabNode != nullptr ? _dualCabNode->getResponseLength() : 0)
                                 : (_cabNode != nullptr ? _cabNode->getResponseLength() : 0);
    return responseTail(length) + ampResidueThroughCabinet;
}

double AmpEngine::profilerTail(const ParameterSnapshot& s) const noexcept
{
    // The acoustic simulator's body response; the pickup profiles are filters that ring briefly.
    const bool acoustic = s.profileDepth > 0.001f && s.targetProfile == Kordo::DSP::SourceProfiler::acousticSim;
    return acoustic ? responseTail(profiler.getBodyResponseLength()) : 0.0;
}
