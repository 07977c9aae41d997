#pragma once

#include "core/SyncDivisions.h"

#include <cmath>

// The rig's shared rules for levels and tempo-synced values, so the engine and every module turn
// a decibel or a synced division into the same number.
namespace varn
{
/** The rig's level rule: 10^(dB / 20), and silence at or below -100 dB. */
inline float decibelsToGain(float db) noexcept
{
    return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f;
}

/** A time in ms that may follow the tempo: the synced time when sync is on, else the free one. */
inline float effectiveTimeMs(bool synced, int division, float freeMs, float bpm) noexcept
{
    return synced ? getSyncedTimeMs(bpm, division) : freeMs;
}

/** A rate in Hz that may follow the tempo. */
inline float effectiveRateHz(bool synced, int division, float freeHz, float bpm) noexcept
{
    return synced ? getSyncedRateHz(bpm, division) : freeHz;
}
} // namespace varn
