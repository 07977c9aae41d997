#pragma once

#include "core/ParameterSnapshot.h"
#include "dsp/effects/TurboSynth.h"
#include "dsp/effects/TurboSynthBlockSetup.h"

#include <cmath>

/** The per-block voice set-up process() makes from the settings, for tests that drive the voices
    stage by stage. */
inline Kordo::DSP::TurboSynth::BlockSetup setUpSynthVoices(Kordo::DSP::TurboSynth& synth,
                                                           const ParameterSnapshot& settings)
{
    Kordo::DSP::TurboSynth::BlockSetup setup { settings };
    setup.glides = settings.synthGlide > 0.001f;
    setup.glideCoef = setup.glides ? std::exp2(-1.0f / (200.0f * settings.synthGlide + 1.0f)) : 0.0f;
    synth.setUpVoices(setup);
    return setup;
}
