#include "dsp/amp/SourceProfiler.h"

namespace Kordo::DSP
{
// Interim pass-through: stores its settings; the re-voicing chains follow.
SourceProfiler::ProfileValues SourceProfiler::getProfile(int) noexcept { return {}; }
float SourceProfiler::getMaximumLevelMatchGain(int) noexcept { return 1.0f; }
SourceProfiler::SourceProfiler() = default;

void SourceProfiler::prepare(int maximumBlockSize, double newSampleRate)
{
    sampleRate = newSampleRate;
    workBuffer.setSize(2, maximumBlockSize);
    prepared = true;
    needsUpdate = true;
}

void SourceProfiler::updateParameters(int source, int target, int pickupType, const std::array<float, 10>& acousticEqDb,
                                      bool notchEnabled, float profileDepth, float cableCapacitance, float deColoration,
                                      float pickSnap, float bodyPump, float woodResonance, float notchFrequency,
                                      float piezoMicBlend, bool phaseInvert, float boostDb) noexcept
{
    if (! prepared)
        return;
    last = { source, target, pickupType, acousticEqDb, notchEnabled, profileDepth, cableCapacitance, deColoration,
             pickSnap, bodyPump, woodResonance, notchFrequency, piezoMicBlend, boostDb, phaseInvert };
    needsUpdate = false;
}

void SourceProfiler::process(float*, float*, int) noexcept {}
void SourceProfiler::reset() noexcept {}
void SourceProfiler::enterAcousticMode() noexcept {}
void SourceProfiler::designDecoloration(int, float, float) noexcept {}
void SourceProfiler::setFilters(const ProfileValues&, const ProfileValues&, float, float, float) noexcept {}
float SourceProfiler::dynamicsFactor() const noexcept { return 1.0f; }
} // namespace Kordo::DSP
