#pragma once

#include <array>

/** One row of the modulation matrix as the engine sees it. */
struct ModulationSlot
{
    int source = 0;      // 0 none, 1 LFO 1, 2 LFO 2, 3 envelope follower, 4 ADSR
    int destination = 0; // modulation destination index, 0 (none) .. 176
    float depth = 0.0f;  // -1 .. 1
};

/** Every parameter value the engine uses, in the parameter's own unit (dB, ms, Hz, 0..1 ...).

    A plain value type: the processor fills the engine's copy field by field from its parameters,
    all of them when the engine starts and, at the start of every block, the ones set since the
    last (see ParameterWatch), so the engine never touches parameter objects. Floats hold the raw
    parameter value, bools are "value above 0.5", ints are choice indices or whole numbers
    truncated toward zero.

    The defaults below are the record's own and only matter until the first fill; several of them
    intentionally differ from the parameter defaults (filling always overwrites them). */
struct ParameterSnapshot
{
    static constexpr int numModulationSlots = 8;

    // Input, amplifier switches, oversampling and gate
    float masterInputGain = 0.0f;
    float inputGain = 0.0f;
    float ampBypass = 0.0f; // switches kept as 0/1 floats; above 0.5 means bypassed
    float preampBypass = 0.0f;
    float powerAmpBypass = 0.0f;
    float preampGain = 0.5f;
    float stringGauge = 0.5f;
    int oversampleFactor = 4; // the factor itself (1, 2, 4, 8), not the choice index
    bool gateEnabled = true;
    float gateThreshold = -60.0f;
    float gateAttack = 1.0f;
    float gateRelease = 50.0f;

    // Pickup profiler and acoustic simulator
    int srcProfile = 0;
    int targetProfile = 4;
    float profileDepth = 0.0f;
    float cableCapacitance = 0.0f;
    int acousticPickupType = 0;
    float acousticDeColoration = 0.8f;
    float acousticPickSnap = 0.6f;
    float acousticBodyPump = 0.5f;
    float acousticWoodResonance = 0.7f;
    float acousticEq31Hz = 0.0f;
    float acousticEq62Hz = 0.0f;
    float acousticEq125Hz = 0.0f;
    float acousticEq250Hz = 0.0f;
    float acousticEq500Hz = 0.0f;
    float acousticEq1kHz = 0.0f;
    float acousticEq2kHz = 0.0f;
    float acousticEq4kHz = 0.0f;
    float acousticEq8kHz = 0.0f;
    float acousticEq16kHz = 0.0f;
    float acousticNotchFreq = 110.0f;
    bool acousticNotchEnabled = false;
    bool acousticPhaseInvert = false;
    float acousticPiezoMicBlend = 0.5f;
    float acousticBoostDb = 3.0f;

    // Compressor
    bool compEnabled = false;
    int compMode = 0;
    float compThreshold = -20.0f;
    float compRatio = 4.0f;
    float compAttack = 10.0f;
    float compRelease = 100.0f;
    float compGain = 0.0f;

    // Sub-octave, formant filter, resonance tamer, micro-pitch
    bool subOctaveEnabled = false;
    float subOctaveLevel = 0.0f;
    float subOctaveSub2Level = 0.0f;
    float subOctaveUpperLevel = 0.0f;
    float subOctaveTone = 800.0f;
    bool formantEnabled = false;
    float formantVowel = 0.0f; // the vowel choice index as a float
    float formantSens = 0.5f;
    float formantLfoRate = 1.0f;
    float formantMix = 0.5f;
    bool tamerHighEnabled = false;
    float tamerHighSens = 0.5f;
    float tamerHighFreq = 3500.0f;
    float tamerHighDepth = 0.0f;
    bool microPitchEnabled = false;
    float microPitchCents = 7.0f;
    float microPitchDecorrelation = 0.5f;
    float microPitchMix = 0.5f;

    // Boost, fuzz, overdrive
    bool boostEnabled = false;
    float boostGain = 0.0f;
    bool fuzzEnabled = false;
    float fuzzGain = 0.5f;
    float fuzzTone = 0.5f;
    bool driveEnabled = false;
    int driveType = 0;
    float driveGain = 0.5f;
    float driveTone = 0.5f;
    float driveHpf = 720.0f;
    float driveMidFreq = 1600.0f;
    float driveMidGain = 6.0f;
    float driveMidQ = 0.707f;

    // Chorus, flanger, phaser, tremolo
    bool chorusEnabled = false;
    int chorusType = 0;
    float chorusRate = 1.0f;
    bool chorusSync = false;
    int chorusSyncDivision = 4;
    float chorusDepth = 0.5f;
    float chorusMix = 0.5f;
    bool flangerEnabled = false;
    float flangerRate = 0.5f;
    bool flangerSync = false;
    int flangerSyncDivision = 4;
    float flangerDepth = 0.5f;
    float flangerFeedback = 0.3f;
    float flangerMix = 0.5f;
    bool phaserEnabled = false;
    float phaserRate = 1.0f;
    bool phaserSync = false;
    int phaserSyncDivision = 4;
    float phaserDepth = 0.5f;
    bool tremoloEnabled = false;
    float tremoloRate = 5.0f;
    bool tremoloSync = false;
    int tremoloSyncDivision = 4;
    float tremoloDepth = 0.5f;

    // Wah and routing positions
    bool wahEnabled = false;
    float wahSens = 0.5f;
    float wahRes = 0.5f;
    float wahFreq = 1000.0f;
    int wahPosition = 0;
    int modPosition = 0;

    // Power amp
    float paGain = 1.0f;
    float paSag = 0.2f;
    float paSagAttack = 2.0f;
    float paSagRelease = 100.0f;
    float paPresenceFreq = 3000.0f;
    float paPresenceGain = 0.0f;
    float paDepthFreq = 150.0f;
    float paDepthGain = 0.0f;

    // Preamp
    bool preEqHpfEnabled = true;
    float preEqHpfFreq = 150.0f;
    float preEqP1Freq = 700.0f;
    float preEqP1Gain = 3.0f;
    float preEqP1Q = 0.707f;
    float preEqP2Freq = 2500.0f;
    float preEqP2Gain = 6.0f;
    float preEqP2Q = 0.707f;
    float preEqLsFreq = 100.0f;
    float preEqLsGain = 0.0f;
    int clipStages = 3;
    float interStageLpf = 16000.0f;
    int nuclearMode = 0;
    float biasAmount = 0.5f;
    float tamerDepth = 0.0f;
    float tsBass = 0.5f;
    float tsMid = 0.5f;
    float tsTreble = 0.5f;
    float tsPresence = 0.5f;
    float tsBassFreq = 100.0f;
    float tsMidFreq = 750.0f;
    float tsMidQ = 0.5f;
    float tsTrebleFreq = 2000.0f;
    bool deepEnabled = false;
    float deepFreq = 80.0f;
    float deepGain = 0.0f;
    float deepQ = 0.707f;

    // Post EQ
    bool postEqEnabled = false;
    float postEq31Hz = 0.0f;
    float postEq62Hz = 0.0f;
    float postEq125Hz = 0.0f;
    float postEq250Hz = 0.0f;
    float postEq500Hz = 0.0f;
    float postEq1kHz = 0.0f;
    float postEq2kHz = 0.0f;
    float postEq4kHz = 0.0f;
    float postEq8kHz = 0.0f;
    float postEq16kHz = 0.0f;

    // Delays
    bool delayEnabled = false;
    int delayType = 0;
    float delayTime = 500.0f;
    bool delaySync = false;
    int delaySyncDivision = 4;
    float delayFeedback = 0.5f;
    float delayMix = 0.3f;
    float delayShimmer = 0.5f;
    float delayDiffusion = 0.5f;
    float delayModDepth = 0.0f;
    float delayModRate = 1.0f;
    float delayLowCut = 200.0f;
    float delayHighCut = 12000.0f;
    float delayDucking = 0.0f;
    bool delayCrystalOffset = true;
    bool delay2Enabled = false;
    int delay2Type = 0;
    float delay2Time = 375.0f;
    bool delay2Sync = false;
    int delay2SyncDivision = 8;
    float delay2Feedback = 0.4f;
    float delay2Mix = 0.0f;
    float delay2Shimmer = 0.5f;
    float delay2Diffusion = 0.5f;
    float delay2ModDepth = 0.0f;
    float delay2ModRate = 1.0f;
    float delay2LowCut = 200.0f;
    float delay2HighCut = 12000.0f;
    float delay2Ducking = 0.0f;
    bool delay2CrystalOffset = true;

    // Reverbs
    bool reverbEnabled = false;
    int reverbType = 0;
    float reverbMix = 0.2f;
    float reverbSize = 0.5f;
    float reverbDamp = 0.5f;
    float reverbPreDelay = 0.0f;
    bool reverbPreDelaySync = false;
    int reverbPreDelaySyncDivision = 10;
    float reverbLowCut = 200.0f;
    float reverbHighCut = 12000.0f;
    float reverbDucking = 0.0f;
    float reverbModDepth = 0.0f;
    float reverbModRate = 1.0f;
    float reverbShimmer = 0.5f;
    bool reverb2Enabled = false;
    int reverb2Type = 2;
    float reverb2Mix = 0.0f;
    float reverb2Size = 0.5f;
    float reverb2Damp = 0.5f;
    float reverb2PreDelay = 0.0f;
    bool reverb2PreDelaySync = false;
    int reverb2PreDelaySyncDivision = 10;
    float reverb2LowCut = 200.0f;
    float reverb2HighCut = 12000.0f;
    float reverb2Ducking = 0.0f;
    float reverb2ModDepth = 0.0f;
    float reverb2ModRate = 1.0f;
    float reverb2Shimmer = 0.5f;

    // Cabinet, dual microphones and master
    int cabType = 1;
    float cabLowCut = 20.0f;
    float cabHighCut = 20000.0f;
    float cabThump = 0.0f;
    bool binauralEnabled = false;
    bool dualMicEnabled = false;
    int micAType = 0;
    float micATilt = 0.35f;
    float micADist = 0.15f;
    float micALevel = 1.0f;
    float micAPan = -0.2f;
    bool micAPhase = false;
    int micBType = 2;
    float micBTilt = 0.25f;
    float micBDist = 0.25f;
    float micBLevel = 0.8f;
    float micBPan = 0.2f;
    bool micBPhase = false;
    float dualMicBlend = 0.4f;
    float masterVol = 0.8f;
    float masterPan = 0.0f;
    float outGain = 0.0f;
    bool masterLimiter = true;
    bool masterBypass = false;

    // Cabinet shaping, crossover, stereo and pitch
    float cabTilt = 0.5f;
    float cabDistance = 0.0f;
    float cabModernShaping = 0.0f;
    float paCrossover = 100.0f; // no parameter: only the modulation matrix moves it, per block
    float msBalance = 0.0f;
    float msSideAir = 0.0f;
    float widthSpread = 0.0f;
    float widthHaas = 0.0f;
    bool widenerEnabled = false;
    bool stereoEnabled = false;
    bool pitchEnabled = false;
    int pitchType = 0;
    int pitchSemitones = 0;
    float pitchMix = 1.0f;

    // Synthesizer
    bool synthEnabled = false;
    int synthMode = 0;
    int synthOsc1Wave = 0;
    int synthOsc2Wave = 0;
    int synthSubWave = 4;
    float synthMix = 1.0f;
    float synthDrive = 0.5f;
    float synthCutoff = 2000.0f;
    float synthResonance = 0.5f;
    float synthEnvDepth = 0.5f;
    float synthEnvAttack = 10.0f;
    float synthEnvRelease = 100.0f;
    float synthLfoRate = 1.0f;
    bool synthLfoSync = false;
    int synthLfoSyncDivision = 4;
    float synthLfoDepth = 0.0f;
    int synthLfoDest = 0;
    int synthOctave = 1;
    bool synthHardSync = false;
    int synthTrackingRate = 1;
    float synthGateThreshold = -45.0f;
    int synthPolyMode = 1; // derived from synthChordMode on every push, never read from its parameter
    int synthChordMode = 0;
    float synthOsc1Level = 1.0f;
    float synthOsc2Level = 0.0f;
    float synthSubLevel = 0.0f;
    float synthDryLevel = 0.5f;
    bool synthDryEnabled = true;
    int synthOsc2Octave = 1;
    int synthOsc2Interval = 0;
    float synthOsc2Detune = 0.1f;
    int synthOsc1Interval = 0;
    float synthOsc1Detune = 0.0f;
    float synthOsc1PWM = 0.0f;
    float synthOsc2PWM = 0.0f;
    float synthGlide = 0.0f;
    float synthAttackSwell = 0.0f;
    float synthChaos = 0.0f;
    float synthFollower = 0.0f;
    int synthSubOctave = 0;
    int synthLfoWave = 0;
    int synthFilterType = 0;
    float synthRingMod = 0.0f;
    float synthFmDepth = 0.0f;
    float synthNoiseLevel = 0.0f;
    bool synthLfoRetrigger = false;
    float synthWavefold = 0.0f;
    float synthVibratoRate = 6.0f;
    float synthVibratoDepth = 0.0f;
    bool synthSubBypassFilter = false;
    bool synthArpEnabled = false;
    int synthArpMode = 0;
    int synthArpOctave = 0;
    bool synthArpSync = true;
    int synthArpSyncDivision = 10;
    float synthArpRateHz = 6.0f;
    float synthArpGate = 0.75f;
    float synthArpShuffle = 0.0f;
    float synthPitchEnvDepth = 0.0f;
    float synthPitchEnvTime = 50.0f;
    int synthFilterSlope = 1;
    float synthSemFilterMorph = 0.0f;
    float synthOscCrossMod = 0.0f;
    int synthLfoQuantize = 0;
    int synthPolyModSource = 0;
    int synthPolyModDest = 0;
    float synthPolyModAmount = 0.0f;
    float synthAnalogDrift = 0.0f;
    float synthHpfCutoff = 20.0f;
    float synthLfoDelayTime = 0.0f;
    float synthRingModEnvDepth = 0.0f;
    float synthResonanceDrive = 0.0f;
    float synthTransientLevel = 0.0f;
    int synthTransientType = 0;
    float synthVelocityToFilter = 0.0f;
    float synthVelocityToWavefold = 0.0f;
    float synthVelocityToFM = 0.0f;
    float synthVoicePanSpread = 0.0f;
    float synthBitcrush = 0.0f;
    float synthSubHarmonic = 0.0f;

    // Tempo, tuner, assistant
    float standaloneBpm = 120.0f;
    bool tunerEnabled = false;
    float aiTemperature = 0.0f;

    // Modulation sources
    float modLfo1Rate = 1.0f;
    int modLfo1Wave = 0;
    bool modLfo1Sync = false;
    int modLfo1SyncDiv = 4;
    float modLfo2Rate = 1.0f;
    int modLfo2Wave = 0;
    bool modLfo2Sync = false;
    int modLfo2SyncDiv = 4;
    float modEnvThresh = -60.0f;
    float modEnvAttack = 10.0f;
    float modEnvRelease = 100.0f;
    float modAdsrAttack = 10.0f;
    float modAdsrDecay = 100.0f;
    float modAdsrSustain = 0.5f;
    float modAdsrRelease = 200.0f;
    float modAdsrThreshold = -36.0f;

    // Modulation slots, slot 1 first
    std::array<ModulationSlot, numModulationSlots> modSlots {};
};
