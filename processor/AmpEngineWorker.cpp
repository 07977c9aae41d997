#include "processor/AmpEngine.h"

#include "core/LevelAndTempoMath.h"

#include <algorithm>
#include <cmath>

namespace
{
// Past this the host is told the cap: a tail of minutes is a loop that does not decay.
constexpr double longestTail = 30.0;
// The tail told to the host stays while the estimate is within this factor below it, and a new
// one is told with the first part of that margin above the estimate: automation sweeping a
// feedback or a size then tells the host now and then, not on every step.
constexpr double tailSlack = 1.25;
constexpr double tailHeadroom = 1.1;
} // namespace

void AmpEngine::serveWork()
{
    const std::lock_guard<std::mutex> serving(workLock);
    ParameterSource::Work work;
    if (parameterSource != nullptr)
        work = parameterSource->takeWork();
    const bool reportAsked = reportDue.exchange(false, std::memory_order_acq_rel);
    const bool tempoMoved = tailCheckDue.exchange(false, std::memory_order_acq_rel);
    const bool structureCheck = structureCheckDue.exchange(false, std::memory_order_acq_rel);
    if (parameterSource == nullptr || ! (work || tempoMoved || structureCheck))
    {
        if (reportAsked && hostReport)
            hostReport();
        return;
    }

    parameterSource->readNewest(newestValues);
    // Memory first: a delay switched on plays as soon as its lines are mapped, whatever else the
    // same values ask for.
    if (work.lines)
        mapLinesInUse(newestValues);
    // Offline the blocks make the structure match what they play, in the block that carries a
    // change; setNonRealtime asks for a look once real time is back.
    if ((work.structure || structureCheck) && ! isRenderingOffline())
        applyStructure();
    const bool tailMoved = updateTail(newestValues, blockTempo.load(std::memory_order_relaxed));
    if ((reportAsked || tailMoved) && hostReport)
        hostReport();
}

void AmpEngine::serveWorkNow()
{
    if (parameterSource == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> serving(workLock);
        // What was asked for so far is done here; the tail and any report follow on the worker.
        const auto work = parameterSource->takeWork();
        parameterSource->readNewest(newestValues);
        mapLinesInUse(newestValues);
        if (! isRenderingOffline())
            applyStructure();
        if (work.tail || work.lines || work.structure)
            tailCheckDue.store(true, std::memory_order_release);
    }
    worker->wake();
}

bool AmpEngine::updateTail(const ParameterSnapshot& s, float bpm) noexcept
{
    double estimate = 0.0;
    for (const auto& module : getModules())
        if (module.tail != nullptr)
            estimate = std::max(estimate, module.tail(*this, s, bpm));
    if (! std::isfinite(estimate))
        estimate = longestTail;

    const double told = tailSeconds.load(std::memory_order_acquire);
    double next = told;
    if (estimate <= 0.0)
        next = 0.0;
    else if (estimate > told || estimate * tailSlack < told)
        next = std::min(longestTail, estimate * tailHeadroom);
    if (next == told)
        return false;
    tailSeconds.store(next, std::memory_order_release);
    return true;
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
