/*
 * Holds the help text of the editor's parameters and finds it by parameter id. The texts are
 * written as a constant array of plain C strings, which the first request turns into a hash table
 * of juce::String. From then on both public functions read that one table, and nothing changes it.
 * ParameterControl asks for its text once, in its constructor, and hands it to its widgets as
 * their tooltip. A new help text needs only a new row in the array: the size of the table and the
 * count both follow from it.
 */
#include "ui/shell/ParameterHelpTexts.h"

#include <unordered_map>

namespace
{
// One row of the array: two pointers to string literals, which live as long as the program, so
// nothing here is owned or freed. Plain pointers let the whole array be constexpr and therefore
// ready before any code runs, which an array of juce::String could not be. The rows are filled by
// position and both members have the same type, so a row with id and text swapped would still
// compile; its text would then be the key and the lookup by id would find nothing.
struct HelpText
{
    // The key, which must equal the parameter's id character for character, upper and lower case
    // included: "delayMix" and "delay2Mix" are separate rows, and "delaymix" would match neither.
    // Keep ids to plain ASCII, since they become a juce::String through the constructor for ASCII
    // text. Each id should appear in one row only, because a later row with the same id is dropped
    // when the table is built. If a parameter's id changes, its row has to change with it, or the
    // parameter loses its help text without any error.
    const char* id;
    // The whole tooltip as one string; the title before the colon is part of the text and is not
    // split off here. Some texts hold characters outside ASCII, such as the sign in "±12 dB", so
    // the compiler has to store the literals as UTF-8 and the reader has to decode them as such.
    // Ranges, units and choice names are typed in by hand, and nothing compares them with the
    // parameter itself: when a parameter's range or list of choices changes, its text here must be
    // edited too.
    const char* text; // UTF-8
};

// One row per parameter of the layout; the editor's controls copy their text when they are built.
constexpr HelpText helpTexts[] = {
    // Master section
    { "masterVol", "Preset Level: Internal rig volume before the limiter. Use this to balance your rigs so they hit the limiter consistently without changing your gain." },
    { "outGain", "Master Out: Final clean gain stage after the safety limiter. Use this to set the definitive loudness of the plugin output." },
    { "masterPan", "Stereo Pan: Places your guitar's final output in the left/right stereo field." },
    { "masterLimiter", "Output Limiter: A safety net at the very end of your chain to catch wild peaks and prevent digital clipping." },
    { "masterBypass", "Master Bypass: Completely bypasses all DSP processing in the plugin, passing pure dry direct input signal." },
    { "ampBypass", "Amp Bypass: Stops the preamp's clip stages and the power amp (gain, bias, stages, sag and its shelves); the pre-EQ, the engine's input stage and the tone stack keep shaping the clean signal into the cabinet." },
    { "preampBypass", "Preamp Bypass: Stops the preamp's clip stages, so gain, bias, stages and the inter-stage low-pass rest; the pre-EQ, the engine's input stage, the tone stack and Deep keep playing into the power amp." },
    { "powerAmpBypass", "PowerAmp Bypass: Bypasses the power amp tube sag, bias excursion, and resonance stages." },
    { "tunerEnabled", "Tuner: Mutes your audio and brings up the high-precision chromatic tuner." },
    { "standaloneBpm", "Standalone BPM: Master tempo setting (20.0 to 300.0 BPM) used when running in Standalone mode or free-running." },
    { "aiTemperature", "AI Creativity: At 0.0, the AI gives safe, standard tones. Push it toward 1.0 for more experimental and wild results." },

    // Noise gate
    { "gateEnabled", "Noise Gate: Essential for high-gain tones to keep noise and hum dead silent when you aren't playing." },
    { "gateThreshold", "Gate Threshold: Set this just barely above your guitar's natural background noise for the tightest rhythmic response." },
    { "gateAttack", "Gate Attack: How fast the gate opens when you pick a note (0.01 to 100 ms). Keep it short so your pick attack comes through." },
    { "gateRelease", "Gate Release: How fast the gate closes after you stop playing (1 to 500 ms). Short for tight staccato chugs, longer to let notes ring out naturally." },

    // Compressor and palm-mute tamer
    { "compEnabled", "Compressor: Evens out your picking dynamics and adds sustain before the amp." },
    { "compMode", "Compressor Mode: Opto Vintage is smooth and slow, FET Studio 1176 is fast and punchy, VCA Snappy SSL is tight and precise, Tape Smooth is soft and warm." },
    { "compThreshold", "Compressor Threshold: The level (-60 to 0 dB) above which compression starts. Lower it to squeeze more of your playing." },
    { "compRatio", "Compressor Ratio: How hard signals above the threshold are turned down (1:1 to 20:1). Around 4 for sustain, higher for a squashed country snap." },
    { "compAttack", "Compressor Attack: How quickly the compressor grabs a peak (0.1 to 100 ms). Slower settings let the pick click through before the squeeze." },
    { "compRelease", "Compressor Release: How quickly the compressor lets go after a peak (1 to 500 ms). Longer releases give a smoother, more even sustain." },
    { "compGain", "Compressor Makeup: Gain added after compression (0 to 24 dB) to bring the level back up to where it was." },
    { "tamerDepth", "Mute Tamer: Reactive low-mid control that tightens boomy palm mutes on high-gain rhythm parts. Turn it up until chugs stay punchy instead of flubby." },

    // Sub-octave
    { "subOctaveEnabled", "Sub-Octave: Adds tracked octave voices below (and one above) your guitar for bass-heavy riffs and synth-like leads." },
    { "subOctaveLevel", "Sub -1 Octave: Level of the voice one octave below what you play. Play single notes for the cleanest tracking." },
    { "subOctaveSub2Level", "Sub -2 Octave: Level of the voice two octaves below what you play, for a huge bass-synth floor." },
    { "subOctaveUpperLevel", "Sub +1 Upper: Level of the voice one octave above what you play, for a bright twelve-string shimmer." },
    { "subOctaveTone", "Sub Tone: Low-pass cutoff of the octave voices (100 to 2500 Hz). Lower it for a round, dark sub; raise it for more growl." },

    // Vocal formant filter
    { "formantEnabled", "Formant Filter: A talking vowel filter that makes your guitar say \"ah\", \"ee\" or \"oh\"." },
    { "formantVowel", "Formant Vowel: The starting vowel (A, E, I, O or U) the filter shapes your tone into." },
    { "formantSens", "Formant Sensitivity: How strongly your picking dynamics sweep the vowel. Dig in harder for a more vocal, wah-like movement." },
    { "formantLfoRate", "Formant LFO Rate: Speed of the automatic vowel movement (0.1 to 10 Hz)." },
    { "formantMix", "Formant Mix: Blend between your dry tone and the talking vowel filter." },

    // Resonance tamer
    { "tamerHighEnabled", "Resonance Tamer: Finds and cuts harsh upper-mid resonances that make distorted tones sound fizzy or piercing." },
    { "tamerHighSens", "Tamer Sensitivity: How readily the tamer reacts to harshness. Higher values catch quieter resonances." },
    { "tamerHighFreq", "Tamer Frequency: Centre of the harsh region the tamer watches (2000 to 5000 Hz)." },
    { "tamerHighDepth", "Tamer Depth: The most the tamer may cut (0 to 18 dB). Start around 6 dB and raise it until the ice-pick edge disappears." },

    // Micro-pitch doubler
    { "microPitchEnabled", "Micro-Pitch: A subtle stereo doubler that detunes two copies of your signal for a wide, double-tracked sound." },
    { "microPitchCents", "Micro-Pitch Spread: How far the two copies are detuned (1 to 15 cents). Around 7 cents sounds like a second take." },
    { "microPitchDecorrelation", "Micro-Pitch Jitter: Random movement of the copies so they sound less like a chorus and more like a real second guitar." },
    { "microPitchMix", "Micro-Pitch Mix: Blend between your direct signal and the doubled copies." },

    // Pickup profiler and acoustic simulator
    { "srcProfile", "Source Pickup: The pickup you are actually plugged in with. Set it right so the profiler knows where it starts from." },
    { "targetProfile", "Target Character: The pickup you want to sound like; Acoustic Sim turns your electric into an acoustic guitar." },
    { "profileDepth", "Profile Depth: How far your pickup is moved toward the target character. 0 leaves your guitar untouched." },
    { "cableCapacitance", "Cable Capacitance: Simulates a long guitar cable that softens the highs, like the treble loss of a 10 m lead." },
    { "acousticPickupType", "Electric Pickup Type: The electric pickup you play into the acoustic simulator, so it can undo that pickup's colour." },
    { "acousticDeColoration", "Pickup De-Coloration: How much of the electric pickup's own resonance is removed before the acoustic body is added." },
    { "acousticPickSnap", "Pick Attack Snap: The crisp string-and-pick transient of an acoustic. Raise it for a sharper strum." },
    { "acousticBodyPump", "Body Pump: The low-end breath of the acoustic body's air cavity. More gives a bigger, boomier box." },
    { "acousticWoodResonance", "Wood Resonance: How much the soundboard rings along with your notes." },
    { "acousticEq31Hz", "Acoustic EQ 31 Hz: Boost or cut (±12 dB) the deep sub-bass of the acoustic sound." },
    { "acousticEq62Hz", "Acoustic EQ 62 Hz: Boost or cut (±12 dB) the low bass of the acoustic sound." },
    { "acousticEq125Hz", "Acoustic EQ 125 Hz: Boost or cut (±12 dB) the body's low-end warmth." },
    { "acousticEq250Hz", "Acoustic EQ 250 Hz: Boost or cut (±12 dB) the boomy low mids; cut here if the sound gets muddy." },
    { "acousticEq500Hz", "Acoustic EQ 500 Hz: Boost or cut (±12 dB) the boxy mid range." },
    { "acousticEq1kHz", "Acoustic EQ 1 kHz: Boost or cut (±12 dB) the centre of the midrange, where the strum sits in a mix." },
    { "acousticEq2kHz", "Acoustic EQ 2 kHz: Boost or cut (±12 dB) the upper mids that carry note definition." },
    { "acousticEq4kHz", "Acoustic EQ 4 kHz: Boost or cut (±12 dB) the presence and pick detail." },
    { "acousticEq8kHz", "Acoustic EQ 8 kHz: Boost or cut (±12 dB) the string sparkle." },
    { "acousticEq16kHz", "Acoustic EQ 16 kHz: Boost or cut (±12 dB) the airy top end." },
    { "acousticNotchFreq", "Notch Frequency: Frequency of the anti-feedback notch (60 to 400 Hz). Set it on the note that howls on stage." },
    { "acousticNotchEnabled", "Anti-Feedback Notch: Switches on a narrow cut at the notch frequency to stop low-end feedback." },
    { "acousticPhaseInvert", "Phase Invert: Flips the polarity of the acoustic sound; try it when the low end feels thin against other instruments." },
    { "acousticPiezoMicBlend", "Body / Neck Blend: Balance between the body and the neck sound of the simulated acoustic." },
    { "acousticBoostDb", "Acoustic Output Boost: Level of the acoustic simulator's output (-6 to +18 dB), to match your electric rigs." },

    // Pitch shifter
    { "pitchEnabled", "Pitch Shifter: Transposes your guitar up or down, for drop tunings without retuning or octave effects." },
    { "pitchType", "Pitch Mode: The shifting engine; Auto-Adaptive (Drop & Poly) follows single notes and chords alike." },
    { "pitchSemitones", "Pitch Semitones: How far to transpose (-24 to +24 semitones); -2 gives a drop-D feel from standard tuning." },
    { "pitchMix", "Pitch Mix: Blend between your dry guitar and the shifted voice. Full for a virtual retune, half for harmonies." },

    // Pedals
    { "boostEnabled", "Boost: A clean boost in front of the amp to tighten and push the preamp harder." },
    { "boostGain", "Boost Gain: How much clean level the boost adds (0 to 20 dB)." },
    { "fuzzEnabled", "Fuzz: A thick, saturated vintage fuzz in front of the amp." },
    { "fuzzGain", "Fuzz Gain: How much fuzz. Low settings sputter and clean up with your guitar volume; high settings are a wall of sustain." },
    { "fuzzTone", "Fuzz Tone: Darker to the left, brighter and more cutting to the right." },
    { "driveEnabled", "Overdrive: A drive pedal in front of the amp for extra grit or a tighter high-gain attack." },
    { "driveType", "Drive Flavor: 0 is Standard, 1 is a classic 'Green' mid-bump, and 2 is a tight, aggressive hard-clipper." },
    { "driveGain", "Drive Gain: How hard the overdrive clips. Keep it low and the level up to tighten a high-gain amp." },
    { "driveTone", "Drive Tone: Brightness of the overdrive, from warm and smooth to bright and cutting." },
    { "driveHpf", "Drive Low Cut: Bass cut before the clipping (100 to 2000 Hz). Raise it to keep palm mutes tight." },
    { "driveMidFreq", "Drive Mid Frequency: Centre of the drive's mid boost (400 to 3000 Hz)." },
    { "driveMidGain", "Drive Mid Gain: Boost or cut of the drive's mids (-12 to +24 dB); a mid push helps solos cut through." },
    { "driveMidQ", "Drive Mid Q: Width of the drive's mid band; low values are broad and musical, high values narrow and nasal." },
    { "wahEnabled", "Wah: An auto-wah that sweeps with your picking dynamics." },
    { "wahSens", "Wah Sensitivity: How far your picking strength opens the wah. Higher values sweep more with softer playing." },
    { "wahRes", "Wah Resonance: How sharp and vocal the wah peak is." },
    { "wahFreq", "Wah Base Frequency: Where the wah sweep starts (100 to 3000 Hz) before your picking pushes it up." },
    { "wahPosition", "Wah Routing: Places the wah before the amp (Pre-Amp) or after it (Post-Amp)." },
    { "modPosition", "Mod Routing: Places the modulation effects before the amp (Pre-Amp) or after it (Post-Amp)." },

    // Preamp
    { "preampGain", "Preamp Gain: The main distortion control of the amp, from edge-of-breakup cleans to saturated lead tones." },
    { "nuclearMode", "Distortion Engine: The character of the preamp clipping; Boutique is open and dynamic, Hot-Rod is thick and modern, Nuclear is extreme." },
    { "biasAmount", "Bias Tracking: How much the tube bias shifts with your playing. More gives a sag-and-bloom feel and richer even harmonics." },
    { "clipStages", "Clip Stages: Number of cascaded gain stages (1 to 8). More stages mean more compression and saturation." },
    { "interStageLpf", "Inter-Stage Low-Pass: Treble roll-off between the gain stages (1000 to 20000 Hz). Lower it to smooth out fizz at high gain." },
    { "oversampleFactor", "Oversampling: Increases internal math resolution to kill digital aliasing artifacts on ultra-high-gain tones." },
    { "stringGauge", "String Gauge: Tells the amp how heavy your strings are, so low notes stay tight and high notes stay full." },
    { "preEqHpfEnabled", "Pre-EQ Low Cut: Switches on the high-pass filter in front of the preamp that keeps high-gain tones tight. The shelf and both peaks play either way." },
    { "preEqHpfFreq", "Pre-EQ Low Cut Frequency: Where bass is cut before the preamp (20 to 500 Hz). Higher values tighten palm mutes." },
    { "preEqLsFreq", "Pre-EQ Low Shelf Frequency: Corner of the low shelf before the preamp (20 to 400 Hz)." },
    { "preEqLsGain", "Pre-EQ Low Shelf Gain: Boost or cut of the lows going into the preamp (±15 dB)." },
    { "preEqP1Freq", "Pre-EQ Peak 1 Frequency: Centre of the first mid band before the preamp (100 to 2000 Hz)." },
    { "preEqP1Gain", "Pre-EQ Peak 1 Gain: Boost or cut of the first mid band before the preamp (±15 dB)." },
    { "preEqP1Q", "Pre-EQ Peak 1 Q: Width of the first mid band; low values are broad, high values narrow." },
    { "preEqP2Freq", "Pre-EQ Peak 2 Frequency: Centre of the second, upper mid band before the preamp (500 to 5000 Hz)." },
    { "preEqP2Gain", "Pre-EQ Peak 2 Gain: Boost or cut of the upper mid band before the preamp (±15 dB)." },
    { "preEqP2Q", "Pre-EQ Peak 2 Q: Width of the upper mid band; low values are broad, high values narrow." },

    // Tone stack and deep filter
    { "tsBass", "Bass: The amp's bass knob. Turn it down for tight high-gain rhythm, up for warm cleans." },
    { "tsMid", "Mid: The amp's middle knob. Scoop it for classic metal rhythm, push it so leads cut through a band." },
    { "tsTreble", "Treble: The amp's treble knob, from dark and smooth to bright and biting." },
    { "tsPresence", "Presence: Upper-treble emphasis of the tone stack that adds sparkle and definition." },
    { "tsBassFreq", "Bass Corner: Frequency the bass knob works on (20 to 500 Hz)." },
    { "tsMidFreq", "Mid Frequency: Centre of the mid knob (200 to 2000 Hz). Around 750 Hz is the classic amp midrange." },
    { "tsMidQ", "Mid Q: Width of the mid band; low values sweep a broad range, high values focus the mid knob." },
    { "tsTrebleFreq", "Treble Corner: Frequency the treble knob works on (500 to 5000 Hz)." },
    { "deepEnabled", "Deep: Switches on the deep resonance filter that adds low-end thump to the amp." },
    { "deepFreq", "Deep Frequency: Where the deep filter acts (20 to 200 Hz)." },
    { "deepGain", "Deep Gain: Boost or cut of the deep filter (±15 dB)." },
    { "deepQ", "Deep Q: Width of the deep filter; higher values give a more focused thump." },

    // Power amp
    { "paGain", "Power Amp Gain: How hard the power tubes are driven (0 to 2). Push it for power-amp crunch and compression." },
    { "paSag", "Power Amp Sag: How much the power supply droops under hard playing. More sag feels spongier and more vintage." },
    { "paSagAttack", "Sag Attack: How quickly the supply droops when you dig in (0.1 to 50 ms)." },
    { "paSagRelease", "Sag Release: How quickly the supply recovers after you let go (1 to 1000 ms)." },
    { "paPresenceFreq", "Power Amp Presence Frequency: Where the power amp's presence control acts (1000 to 10000 Hz)." },
    { "paPresenceGain", "Power Amp Presence: Boost or cut of the power amp's upper treble (±15 dB)." },
    { "paDepthFreq", "Power Amp Depth Frequency: Where the power amp's depth (resonance) control acts (20 to 500 Hz)." },
    { "paDepthGain", "Power Amp Depth: Boost or cut of the power amp's low-end resonance (±15 dB)." },

    // Cabinet
    { "cabType", "Cabinet: The physical speaker. 0 is Bypass. 1 is your modern standard, 11 is a massive arena stack." },
    { "cabTilt", "Cabinet Tilt: Tilts the cabinet's response darker to the left and brighter to the right." },
    { "cabDistance", "Mic Distance: Moves the microphone away from the speaker, from tight and close to roomy." },
    { "cabModernShaping", "Spectral Shaping: A modern production curve on the cabinet that tightens the lows and smooths the highs." },
    { "cabLowCut", "Cab Low Cut: High-pass after the cabinet (20 to 1000 Hz) to clear rumble out of the mix." },
    { "cabHighCut", "Cab High Cut: Low-pass after the cabinet (1000 to 20000 Hz) to tame fizz and hiss." },
    { "cabThump", "Cabinet Thump: Adds the low-end punch of a closed-back cabinet being pushed hard." },
    { "binauralEnabled", "Binaural Studio: Places the cabinet in a stereo room image, as if you were standing in front of it." },
    { "dualMicEnabled", "Dual Mic: Records the cabinet with two virtual microphones (A and B) that you can blend." },
    { "micAType", "Mic A Type: The model of microphone A, from a classic SM57 to a flat measurement mic." },
    { "micATilt", "Mic A Tilt: Tone tilt of microphone A, darker to the left and brighter to the right." },
    { "micADist", "Mic A Distance: How far microphone A stands from the speaker." },
    { "micALevel", "Mic A Level: Level of microphone A (0 to 2)." },
    { "micAPan", "Mic A Pan: Places microphone A in the stereo field (-1 left to +1 right)." },
    { "micAPhase", "Mic A Phase: Flips the polarity of microphone A; listen for a fuller or thinner blend." },
    { "micBType", "Mic B Type: The model of microphone B, from a classic SM57 to a flat measurement mic." },
    { "micBTilt", "Mic B Tilt: Tone tilt of microphone B, darker to the left and brighter to the right." },
    { "micBDist", "Mic B Distance: How far microphone B stands from the speaker." },
    { "micBLevel", "Mic B Level: Level of microphone B (0 to 2)." },
    { "micBPan", "Mic B Pan: Places microphone B in the stereo field (-1 left to +1 right)." },
    { "micBPhase", "Mic B Phase: Flips the polarity of microphone B; listen for a fuller or thinner blend." },
    { "dualMicBlend", "Dual Mic Blend: Balance between microphone A and microphone B." },

    // Stereo suite
    { "stereoEnabled", "Stereo Imaging: Switches on the mid/side imaging section at the end of the rig." },
    { "msBalance", "M/S Balance: Shifts the balance between the centre (mid) and the sides of the stereo image (-1 to +1)." },
    { "msSideAir", "Side Air: Adds high-frequency air to the sides of the stereo image only, leaving the centre clean." },
    { "widthHaas", "Mono-Safe Haas: Widens the image with a short delay between the sides that still collapses cleanly to mono." },
    { "widenerEnabled", "Stereo Widener: Switches on the stereo widener." },
    { "widthSpread", "Widener Spread: How wide the widener spreads your guitar across the stereo field." },

    // Delay 1
    { "delayEnabled", "Delay 1: Switches on the first stereo delay." },
    { "delayType", "Delay Type: The character of delay 1: Digital, Analog, Tape, Ping-Pong, Crystal, Reverse, Lo-Fi or Multi-Tap." },
    { "delayTime", "Delay Time: Time between repeats of delay 1 (1 to 2000 ms) when not synced to tempo." },
    { "delaySync", "Delay Sync: Locks delay 1's time to the tempo, using the division below." },
    { "delaySyncDivision", "Delay Division: Note value of delay 1's repeats while synced to tempo (1/1 to 1/32, dotted and triplet)." },
    { "delayFeedback", "Delay Feedback: How many repeats delay 1 makes; high settings run into long, building trails." },
    { "delayMix", "Delay Mix: How loud delay 1's repeats are against your dry signal." },
    { "delayShimmer", "Delay Shimmer: Octave-up sparkle in delay 1's repeats (Crystal type)." },
    { "delayDiffusion", "Delay Diffusion: Smears delay 1's repeats into a soft, reverb-like wash." },
    { "delayModDepth", "Delay Mod Depth: Pitch wobble of delay 1's repeats, like a worn tape machine." },
    { "delayModRate", "Delay Mod Rate: Speed of delay 1's pitch wobble (0.1 to 10 Hz)." },
    { "delayLowCut", "Delay Low Cut: Removes bass from delay 1's repeats (20 to 1000 Hz) so they don't muddy your playing." },
    { "delayHighCut", "Delay High Cut: Darkens delay 1's repeats (1000 to 20000 Hz) so they sit behind your playing." },
    { "delayDucking", "Delay Ducking: Turns delay 1's repeats down while you play and lets them bloom when you stop." },
    { "delayCrystalOffset", "Crystal Stagger: Staggers the left and right shimmer voices of delay 1 for a wider Crystal sound." },

    // Delay 2
    { "delay2Enabled", "Delay 2: Switches on the second stereo delay, for stacking two delay rhythms." },
    { "delay2Type", "Delay 2 Type: The character of delay 2: Digital, Analog, Tape, Ping-Pong, Crystal, Reverse, Lo-Fi or Multi-Tap." },
    { "delay2Time", "Delay 2 Time: Time between repeats of delay 2 (1 to 2000 ms) when not synced to tempo." },
    { "delay2Sync", "Delay 2 Sync: Locks delay 2's time to the tempo, using the division below." },
    { "delay2SyncDivision", "Delay 2 Division: Note value of delay 2's repeats while synced to tempo (1/1 to 1/32, dotted and triplet)." },
    { "delay2Feedback", "Delay 2 Feedback: How many repeats delay 2 makes; high settings run into long, building trails." },
    { "delay2Mix", "Delay 2 Mix: How loud delay 2's repeats are against your dry signal." },
    { "delay2Shimmer", "Delay 2 Shimmer: Octave-up sparkle in delay 2's repeats (Crystal type)." },
    { "delay2Diffusion", "Delay 2 Diffusion: Smears delay 2's repeats into a soft, reverb-like wash." },
    { "delay2ModDepth", "Delay 2 Mod Depth: Pitch wobble of delay 2's repeats, like a worn tape machine." },
    { "delay2ModRate", "Delay 2 Mod Rate: Speed of delay 2's pitch wobble (0.1 to 10 Hz)." },
    { "delay2LowCut", "Delay 2 Low Cut: Removes bass from delay 2's repeats (20 to 1000 Hz) so they don't muddy your playing." },
    { "delay2HighCut", "Delay 2 High Cut: Darkens delay 2's repeats (1000 to 20000 Hz) so they sit behind your playing." },
    { "delay2Ducking", "Delay 2 Ducking: Turns delay 2's repeats down while you play and lets them bloom when you stop." },
    { "delay2CrystalOffset", "Delay 2 Crystal Stagger: Staggers the left and right shimmer voices of delay 2 for a wider Crystal sound." },

    // Reverb 1
    { "reverbEnabled", "Reverb 1: Switches on the first stereo reverb." },
    { "reverbType", "Reverb Type: The space of reverb 1: Spring, Plate, Room, Hall, Crystal (Shimmer), Cloud Pad or Non-Linear." },
    { "reverbMix", "Reverb Mix: How loud reverb 1 is against your dry signal." },
    { "reverbSize", "Reverb Size: Size of reverb 1's space; larger sizes ring longer." },
    { "reverbDamp", "Reverb Damping: How quickly reverb 1's highs die away; more damping gives a warmer, darker tail." },
    { "reverbShimmer", "Reverb Shimmer: Octave-up sparkle in reverb 1's tail (Crystal (Shimmer) type)." },
    { "reverbPreDelay", "Pre-Delay: Gap before reverb 1 starts (0 to 200 ms), keeping your attack clear of the tail." },
    { "reverbPreDelaySync", "Pre-Delay Sync: Locks reverb 1's pre-delay to the tempo, using the division below." },
    { "reverbPreDelaySyncDivision", "Pre-Delay Division: Note value of reverb 1's pre-delay while synced to tempo." },
    { "reverbLowCut", "Reverb Low Cut: Removes bass from reverb 1's tail (20 to 1000 Hz) to keep it clear." },
    { "reverbHighCut", "Reverb High Cut: Darkens reverb 1's tail (1000 to 20000 Hz)." },
    { "reverbDucking", "Reverb Ducking: Turns reverb 1 down while you play and lets it bloom when you stop." },
    { "reverbModDepth", "Reverb Mod Depth: Gentle pitch movement inside reverb 1's tail for a lusher, chorused space." },
    { "reverbModRate", "Reverb Mod Rate: Speed of the movement inside reverb 1's tail (0.1 to 10 Hz)." },

    // Reverb 2
    { "reverb2Enabled", "Reverb 2: Switches on the second stereo reverb, for layering two spaces." },
    { "reverb2Type", "Reverb 2 Type: The space of reverb 2: Spring, Plate, Room, Hall, Crystal (Shimmer), Cloud Pad or Non-Linear." },
    { "reverb2Mix", "Reverb 2 Mix: How loud reverb 2 is against your dry signal." },
    { "reverb2Size", "Reverb 2 Size: Size of reverb 2's space; larger sizes ring longer." },
    { "reverb2Damp", "Reverb 2 Damping: How quickly reverb 2's highs die away; more damping gives a warmer, darker tail." },
    { "reverb2Shimmer", "Reverb 2 Shimmer: Octave-up sparkle in reverb 2's tail (Crystal (Shimmer) type)." },
    { "reverb2PreDelay", "Reverb 2 Pre-Delay: Gap before reverb 2 starts (0 to 200 ms), keeping your attack clear of the tail." },
    { "reverb2PreDelaySync", "Reverb 2 Pre-Delay Sync: Locks reverb 2's pre-delay to the tempo, using the division below." },
    { "reverb2PreDelaySyncDivision", "Reverb 2 Pre-Delay Division: Note value of reverb 2's pre-delay while synced to tempo." },
    { "reverb2LowCut", "Reverb 2 Low Cut: Removes bass from reverb 2's tail (20 to 1000 Hz) to keep it clear." },
    { "reverb2HighCut", "Reverb 2 High Cut: Darkens reverb 2's tail (1000 to 20000 Hz)." },
    { "reverb2Ducking", "Reverb 2 Ducking: Turns reverb 2 down while you play and lets it bloom when you stop." },
    { "reverb2ModDepth", "Reverb 2 Mod Depth: Gentle pitch movement inside reverb 2's tail for a lusher, chorused space." },
    { "reverb2ModRate", "Reverb 2 Mod Rate: Speed of the movement inside reverb 2's tail (0.1 to 10 Hz)." },

    // Chorus, flanger, phaser, tremolo
    { "chorusEnabled", "Chorus: Switches on the chorus for a shimmering, doubled sound." },
    { "chorusType", "Chorus Type: Modern is clear and wide, Vintage is warm and wobbly, Dimension is a subtle, spacious thickener." },
    { "chorusRate", "Chorus Rate: Speed of the chorus sweep (0.1 to 10 Hz) when not synced to tempo." },
    { "chorusSync", "Chorus Sync: Locks the chorus sweep to the tempo, using the division below." },
    { "chorusSyncDivision", "Chorus Division: Note value of one chorus sweep while synced to tempo." },
    { "chorusDepth", "Chorus Depth: How far the chorus sweeps; more depth gives a stronger pitch wobble." },
    { "chorusMix", "Chorus Mix: Blend between your dry signal and the chorus." },
    { "flangerEnabled", "Flanger: Switches on the flanger for jet-plane sweeps." },
    { "flangerRate", "Flanger Rate: Speed of the flanger sweep (0.05 to 5 Hz) when not synced to tempo." },
    { "flangerSync", "Flanger Sync: Locks the flanger sweep to the tempo, using the division below." },
    { "flangerSyncDivision", "Flanger Division: Note value of one flanger sweep while synced to tempo." },
    { "flangerDepth", "Flanger Depth: How far the flanger sweeps." },
    { "flangerFeedback", "Flanger Feedback: Intensity of the flanger's metallic resonance (0 to 0.95)." },
    { "flangerMix", "Flanger Mix: Blend between your dry signal and the flanger." },
    { "phaserEnabled", "Phaser: Switches on the phaser for swirling, vocal sweeps." },
    { "phaserRate", "Phaser Rate: Speed of the phaser sweep (0.1 to 10 Hz) when not synced to tempo." },
    { "phaserSync", "Phaser Sync: Locks the phaser sweep to the tempo, using the division below." },
    { "phaserSyncDivision", "Phaser Division: Note value of one phaser sweep while synced to tempo." },
    { "phaserDepth", "Phaser Depth: How far the phaser sweeps." },
    { "tremoloEnabled", "Tremolo: Switches on the tremolo, a rhythmic pulsing of your volume." },
    { "tremoloRate", "Tremolo Rate: Speed of the volume pulse (0.5 to 20 Hz) when not synced to tempo." },
    { "tremoloSync", "Tremolo Sync: Locks the tremolo pulse to the tempo, using the division below." },
    { "tremoloSyncDivision", "Tremolo Division: Note value of one tremolo pulse while synced to tempo." },
    { "tremoloDepth", "Tremolo Depth: How deep the volume pulse goes; full depth chops the sound to silence." },

    // Input
    { "masterInputGain", "Master Input: Global hardware calibration. Use this to normalize your audio interface levels so your meters peak in the yellow zone regardless of which preset is loaded." },
    { "inputGain", "Input Trim: Calibrates input signal level into front-end pedals and amplifier (locked globally across presets)." },

    // Synthesizer
    { "synthEnabled", "Synth: Switches on the guitar synthesizer, which tracks what you play and drives its own oscillators." },
    { "synthPolyMode", "Polyphony Mode: Mono (Lead) follows single notes, Poly (Chords) voices chords." },
    { "synthChordMode", "Auto-Chord Voicing: Builds a chord on every note you play, from power chords and triads to sevenths and octave stacks." },
    { "synthMode", "Synth Mode: Dynamic follows your picking strength, Static plays every note at the same level." },
    { "synthOsc1Wave", "Osc 1 Waveform: Shape of oscillator 1, from Saw and Square to Supersaw and Trapezoid." },
    { "synthOsc2Wave", "Osc 2 Waveform: Shape of oscillator 2, from Saw and Square to Supersaw and Trapezoid." },
    { "synthSubWave", "Sub Waveform: Shape of the sub oscillator; Sine gives the cleanest, deepest bass." },
    { "synthOctave", "Osc 1 Octave: Shifts oscillator 1 one octave down, keeps it, or shifts it one octave up." },
    { "synthOsc2Octave", "Osc 2 Octave: Shifts oscillator 2 one octave down, keeps it, or shifts it one octave up." },
    { "synthSubOctave", "Sub Octave: Plays the sub oscillator one or two octaves below your note." },
    { "synthOsc1Interval", "Osc 1 Interval: Transposes oscillator 1 up by 0 to 12 semitones, for fifths and other intervals." },
    { "synthOsc1Detune", "Osc 1 Detune: Fine-tunes oscillator 1 slightly flat or sharp for a thicker sound." },
    { "synthOsc2Interval", "Osc 2 Interval: Transposes oscillator 2 up by 0 to 12 semitones, for fifths and other intervals." },
    { "synthOsc2Detune", "Osc 2 Detune: Fine-tunes oscillator 2 slightly flat or sharp for a thicker sound." },
    { "synthOsc1PWM", "Osc 1 Pulse Width: Changes the width of oscillator 1's pulse, from hollow to thin and nasal." },
    { "synthOsc2PWM", "Osc 2 Pulse Width: Changes the width of oscillator 2's pulse, from hollow to thin and nasal." },
    { "synthMix", "Synth Master Mix: Overall level of the synthesizer voices." },
    { "synthDrive", "Synth Drive: Saturation of the synth voices, from clean to gritty." },
    { "synthCutoff", "Synth Cutoff: Cutoff frequency of the synth filter (100 to 15000 Hz). Lower it for darker, rounder tones." },
    { "synthResonance", "Synth Resonance: Emphasis at the filter cutoff; high settings give a squelchy, whistling peak." },
    { "synthEnvDepth", "Synth Envelope Depth: How far each note's envelope opens the filter." },
    { "synthEnvAttack", "Synth Envelope Attack: How quickly the synth envelope rises after a note (0.1 to 500 ms)." },
    { "synthEnvRelease", "Synth Envelope Release: How long the synth envelope takes to fall after a note (1 to 1000 ms)." },
    { "synthLfoRate", "Synth LFO Rate: Speed of the synth's own LFO (0.05 to 20 Hz) when not synced to tempo." },
    { "synthLfoDepth", "Synth LFO Depth: How strongly the synth LFO moves its destination." },
    { "synthLfoSync", "Synth LFO Sync: Locks the synth LFO to the tempo, using the division below." },
    { "synthLfoSyncDivision", "Synth LFO Division: Note value of one synth LFO cycle while synced to tempo." },
    { "synthLfoDest", "LFO Destination: What the synth LFO moves: Cutoff, PWM, Pitch/Vibrato, Volume/Tremolo or Resonance." },
    { "synthHardSync", "Hard Sync: Locks oscillator 2 to oscillator 1 for aggressive, tearing sync sweeps." },
    { "synthTrackingRate", "Tracking Accuracy: Fast follows quick playing, Stable gives the steadiest pitch on sustained notes." },
    { "synthGateThreshold", "Track Gate Threshold: Input level (-100 to 0 dB) below which the synth stops tracking, so noise doesn't trigger notes." },
    { "synthGlide", "Portamento/Glide: How long the synth slides from one note to the next." },
    { "synthAttackSwell", "Auto-Swell: Fades each synth note in, like a volume-pedal swell." },
    { "synthChaos", "Analog Slop/Chaos: Random instability of the synth voices for a looser, more organic sound." },
    { "synthFollower", "Envelope Follower: How much your picking dynamics shape the synth's level." },
    { "synthOsc1Level", "Osc 1 Level: Level of oscillator 1 in the synth mix." },
    { "synthOsc2Level", "Osc 2 Level: Level of oscillator 2 in the synth mix." },
    { "synthSubLevel", "Sub-Bass Level: Level of the sub oscillator in the synth mix." },
    { "synthDryLevel", "Dry Guitar Level: Level of your unprocessed guitar alongside the synth." },
    { "synthDryEnabled", "Dry Guitar Enable: Keeps your dry guitar in the output together with the synth." },
    { "synthLfoWave", "LFO Waveform: Shape of the synth LFO: Sine, Triangle, Saw, Square or Random S&H." },
    { "synthFilterType", "Filter Type: The synth filter's response, from Lowpass 24dB to Vocal Formant, SVF Morph and Comb Resonator." },
    { "synthRingMod", "Ring Mod Depth: Blends in a ring-modulated, bell-like version of the synth voices." },
    { "synthFmDepth", "FM Modulation Depth: Frequency modulation between the oscillators for metallic, glassy tones." },
    { "synthNoiseLevel", "White Noise Level: Adds noise to the synth voices for breath and texture." },
    { "synthLfoRetrigger", "LFO Retrigger: Restarts the synth LFO on every new note." },
    { "synthWavefold", "Wavefolder Intensity: Folds the synth waveform back on itself for bright, complex harmonics." },
    { "synthVibratoRate", "Vibrato Rate: Speed of the synth vibrato (0.1 to 12 Hz)." },
    { "synthVibratoDepth", "Vibrato Depth: How wide the synth vibrato bends the pitch." },
    { "synthSubBypassFilter", "Sub Direct Out: Sends the sub oscillator past the synth filter so the bass stays solid." },
    { "synthArpEnabled", "Arpeggiator: Plays the notes of your chord one after another in a rhythmic pattern." },
    { "synthArpMode", "Arp Pattern: Order of the arpeggio: Up, Down, Up/Down, Random, As Played or Chord Burst." },
    { "synthArpOctave", "Arp Octave Range: How many octaves the arpeggio climbs through (1 to 3)." },
    { "synthArpSync", "Arp Tempo Sync: Locks the arpeggio to the tempo, using the division below." },
    { "synthArpSyncDivision", "Arp Division: Note value of each arpeggio step while synced to tempo." },
    { "synthArpRateHz", "Arp Manual Rate: Steps per second of the arpeggio (0.5 to 30 Hz) when not synced to tempo." },
    { "synthArpGate", "Arp Gate Duration: How long each arpeggio note sounds within its step; short values are staccato." },
    { "synthArpShuffle", "Arp Swing Shuffle: Delays every second arpeggio step for a swung groove." },
    { "synthPitchEnvDepth", "Pitch Envelope Depth: How far each synth note bends at its start (-24 to +24 semitones)." },
    { "synthPitchEnvTime", "Pitch Envelope Time: How long the starting pitch bend takes (1 to 500 ms)." },
    { "synthFilterSlope", "Filter Slope: 12dB (2-Pole SVF) is gentle and open, 24dB (4-Pole Ladder) is steep and fat." },
    { "synthSemFilterMorph", "SVF Morph: Morphs the state-variable filter from low-pass through notch to high-pass." },
    { "synthOscCrossMod", "Osc Cross-Modulation: Lets the oscillators modulate each other for gritty, clangorous tones." },
    { "synthLfoQuantize", "LFO Quantizer: Turns the smooth synth LFO into 4, 8 or 16 steps for stepped sequencer effects." },
    { "synthPolyModSource", "Poly-Mod Source: What drives the poly-mod section: Off, Osc 2, Filter Env or Dual." },
    { "synthPolyModDest", "Poly-Mod Destination: What the poly-mod section moves: Osc 1 Freq, Osc 1 PWM, Filter Cutoff or Freq + Cutoff." },
    { "synthPolyModAmount", "Poly-Mod Amount: How strongly the poly-mod source moves its destination." },
    { "synthAnalogDrift", "Vintage Component Slop: Slow pitch and filter drift of old analog synths." },
    { "synthHpfCutoff", "Dual Filter Low Cut: High-pass in front of the synth filter (20 to 2000 Hz) to thin out the voices." },
    { "synthLfoDelayTime", "LFO Fade Delay: How long after a note the synth LFO fades in (0 to 2000 ms), for delayed vibrato." },
    { "synthRingModEnvDepth", "Ring Mod Envelope Depth: How much each note's envelope moves the ring modulation (-1 to +1)." },
    { "synthResonanceDrive", "Resonance Saturation Drive: Saturates the filter resonance for a growling, aggressive peak." },
    { "synthTransientLevel", "Transient Attack Level: Level of the extra click or thump at the start of each synth note." },
    { "synthTransientType", "Transient Type: The attack sound added to each note: Off, Sub-Thump, Analog Click, Noise Burst or Metal Strike." },
    { "synthVelocityToFilter", "Velocity to Cutoff: How much harder picking opens the synth filter." },
    { "synthVelocityToWavefold", "Velocity to Wavefold: How much harder picking adds wavefolder harmonics." },
    { "synthVelocityToFM", "Velocity to FM Depth: How much harder picking adds FM brightness." },
    { "synthVoicePanSpread", "Voice Pan Spread: Spreads the synth's chord voices across the stereo field." },
    { "synthBitcrush", "Bitcrusher: Reduces the synth's resolution and sample rate for lo-fi, digital grit." },
    { "synthSubHarmonic", "Sub-Harmonic Level: Adds a sub-harmonic below the synth voices for extra weight." },

    // Post EQ
    { "postEqEnabled", "Post EQ: Switches on the ten-band graphic EQ after the amp and cabinet." },
    { "postEq31Hz", "Post EQ 31.25 Hz: Boost or cut (±15 dB) the deepest sub-bass; cut it to clear rumble." },
    { "postEq62Hz", "Post EQ 62.5 Hz: Boost or cut (±15 dB) the low thump of palm mutes." },
    { "postEq125Hz", "Post EQ 125 Hz: Boost or cut (±15 dB) the body and warmth of the low end." },
    { "postEq250Hz", "Post EQ 250 Hz: Boost or cut (±15 dB) the low mids; cut a little to remove mud." },
    { "postEq500Hz", "Post EQ 500 Hz: Boost or cut (±15 dB) the boxy midrange." },
    { "postEq1kHz", "Post EQ 1 kHz: Boost or cut (±15 dB) the core midrange that carries a guitar in the mix." },
    { "postEq2kHz", "Post EQ 2 kHz: Boost or cut (±15 dB) the upper mids for bite and note definition." },
    { "postEq4kHz", "Post EQ 4 kHz: Boost or cut (±15 dB) the presence region; cut it if the tone is harsh." },
    { "postEq8kHz", "Post EQ 8 kHz: Boost or cut (±15 dB) the fizz and sizzle of distortion." },
    { "postEq16kHz", "Post EQ 16 kHz: Boost or cut (±15 dB) the airy top end." },

    // Modulation sources
    { "modLfo1Rate", "Mod LFO 1 Rate: Sets the rate/frequency of the first modulation LFO (0.05 to 30 Hz)." },
    { "modLfo1Wave", "Mod LFO 1 Wave: Shape of the first modulation LFO: Sine, Triangle, Saw Up, Saw Down, Square or Random S&H." },
    { "modLfo1Sync", "Mod LFO 1 Sync: Locks the first modulation LFO to the tempo, using its sync division." },
    { "modLfo1SyncDiv", "Mod LFO 1 Sync Division: Note value of one cycle of the first modulation LFO while synced." },
    { "modLfo2Rate", "Mod LFO 2 Rate: Sets the rate of the second modulation LFO (0.05 to 30 Hz)." },
    { "modLfo2Wave", "Mod LFO 2 Wave: Shape of the second modulation LFO: Sine, Triangle, Saw Up, Saw Down, Square or Random S&H." },
    { "modLfo2Sync", "Mod LFO 2 Sync: Locks the second modulation LFO to the tempo, using its sync division." },
    { "modLfo2SyncDiv", "Mod LFO 2 Sync Division: Note value of one cycle of the second modulation LFO while synced." },
    { "modEnvThresh", "Env Follower Threshold: Input level (-100 to 0 dB) at which the envelope follower starts to respond to your playing." },
    { "modEnvAttack", "Env Follower Attack: How quickly the envelope follower rises when you dig in (0.1 to 1000 ms)." },
    { "modEnvRelease", "Env Follower Release: How quickly the envelope follower falls back when you play softer (1 to 5000 ms)." },
    { "modAdsrAttack", "ADSR Attack: Rise time of the modulation envelope after each picked note (0.1 to 1000 ms)." },
    { "modAdsrDecay", "ADSR Decay: Time the modulation envelope takes to fall to the sustain level (1 to 3000 ms)." },
    { "modAdsrSustain", "ADSR Sustain: Level the modulation envelope holds while a note rings." },
    { "modAdsrRelease", "ADSR Release: Time the modulation envelope takes to fall to zero after the note ends (1 to 5000 ms)." },
    { "modAdsrThreshold", "ADSR Threshold: Input level (-100 to 0 dB) that counts as a picked note and starts the modulation envelope." },

    // Modulation slots
    { "modSlot1Source", "Mod Slot 1 Source: Selects which control source (LFO 1/2, Env Follower, ADSR) modulates destination 1." },
    { "modSlot1Dest", "Mod Slot 1 Destination: Selects the target DSP parameter for slot 1 (e.g. Preamp Gain, Drive Gain, Wah, Delay Mix)." },
    { "modSlot1Depth", "Mod Slot 1 Depth: Bipolar depth (-1.0 to +1.0) controlling how strongly the source modulates destination 1." },
    { "modSlot2Source", "Mod Slot 2 Source: Selects the modulator source for slot 2." },
    { "modSlot2Dest", "Mod Slot 2 Destination: Selects the target parameter for slot 2." },
    { "modSlot2Depth", "Mod Slot 2 Depth: Bipolar modulation depth for slot 2." },
    { "modSlot3Source", "Mod Slot 3 Source: Selects the modulator source for slot 3." },
    { "modSlot3Dest", "Mod Slot 3 Destination: Selects the target parameter for slot 3." },
    { "modSlot3Depth", "Mod Slot 3 Depth: Bipolar modulation depth for slot 3." },
    { "modSlot4Source", "Mod Slot 4 Source: Selects the modulator source for slot 4." },
    { "modSlot4Dest", "Mod Slot 4 Destination: Selects the target parameter for slot 4." },
    { "modSlot4Depth", "Mod Slot 4 Depth: Bipolar modulation depth for slot 4." },
    { "modSlot5Source", "Mod Slot 5 Source: Selects the modulator source for slot 5." },
    { "modSlot5Dest", "Mod Slot 5 Destination: Selects the target parameter for slot 5." },
    { "modSlot5Depth", "Mod Slot 5 Depth: Bipolar modulation depth for slot 5." },
    { "modSlot6Source", "Mod Slot 6 Source: Selects the modulator source for slot 6." },
    { "modSlot6Dest", "Mod Slot 6 Destination: Selects the target parameter for slot 6." },
    { "modSlot6Depth", "Mod Slot 6 Depth: Bipolar modulation depth for slot 6." },
    { "modSlot7Source", "Mod Slot 7 Source: Selects the modulator source for slot 7." },
    { "modSlot7Dest", "Mod Slot 7 Destination: Selects the target parameter for slot 7." },
    { "modSlot7Depth", "Mod Slot 7 Depth: Bipolar modulation depth for slot 7." },
    { "modSlot8Source", "Mod Slot 8 Source: Selects the modulator source for slot 8." },
    { "modSlot8Dest", "Mod Slot 8 Destination: Selects the target parameter for slot 8." },
    { "modSlot8Depth", "Mod Slot 8 Depth: Bipolar modulation depth for slot 8." },
};

// The hash the table is given as its third template argument, so the table does not depend on a
// std::hash for juce::String. It has no state, so the map can create its own. The map decides
// equality separately, with juce::String's own ==, and the two must agree: equal ids have to give
// equal hashes, or a lookup would search the wrong bucket and miss a row that exists.
struct StringHash
{
    // Hashes the characters of the id, so an id built at run time finds the row made from the
    // literal. Two different ids may share a hash or a bucket; the map then compares the full
    // strings, so "tsMid" is never taken for "tsMidQ". The value serves only this table in memory
    // and is not stored anywhere.
    size_t operator()(const juce::String& s) const noexcept { return static_cast<size_t>(s.hash()); }
};

using TooltipTable = std::unordered_map<juce::String, juce::String, StringHash>;

// Gives both public functions the same table. The first call pays for turning every row into
// strings and later calls only return the reference. C++ lets one thread run the initialisation
// while others that arrive meanwhile wait for it, so no lock is needed here. The code that builds
// the table must not call this function itself, directly or through getParameterTooltip: entering
// the initialisation of a local static again from within it is undefined behaviour. The reference
// stays valid until statics are destroyed at shutdown, so no static destructor should rely on a
// help text.
const TooltipTable& parameterTooltips()
{
    // Built on first use, so no other static's initialisation order matters; read-only after.
    static const TooltipTable table = [] {
        // Filled as an ordinary local map because the static itself is const and could not take
        // rows afterwards. Callers can therefore see the table only when it is complete. If an
        // allocation threw on the way, the static would count as not initialised and the next call
        // would start again from an empty map.
        TooltipTable t;
        // std::size takes the number of rows from the array's type, so adding or removing a row
        // needs no change here. With room for every row from the start, the map does not have to
        // rehash while it is filled. This only saves time: without it the table would hold the
        // same entries.
        t.reserve(std::size(helpTexts));
        // emplace does not overwrite: if two rows had the same id, the first text would stay and
        // the second would be ignored without a message. The text goes through CharPointer_UTF8
        // because a juce::String made straight from a char pointer expects ASCII. For "±15 dB" the
        // literal has 7 bytes, two of them for the sign, and the decoded string has 6 characters;
        // read as ASCII, those two bytes would not become the one sign. The strings get their own
        // copy of the characters, so the table does not point into the array.
        for (const auto& row : helpTexts)
            t.emplace(juce::String(row.id), juce::String(juce::CharPointer_UTF8(row.text)));
        // The parentheses after the lambda call it on the spot, so the static holds the finished
        // map and not the lambda. The local map is built in place or moved out, so the strings are
        // not copied a second time.
        return t;
    }();
    // Returned by reference to const: callers share the one table and cannot add or change a row.
    return table;
}
} // namespace

// Returns the help text of a parameter, or an empty string when the id has no row. An unknown id
// is an ordinary answer here and raises no error, so a caller can pass the result straight to
// setTooltip, as ParameterControl does; JUCE shows no tooltip for an empty text. For example,
// "masterPan" gives the text that starts with "Stereo Pan:", while "masterpan" gives an empty
// string because the match is exact. The result is the caller's own string, so it does not depend
// on the table's lifetime.
juce::String getParameterTooltip(const juce::String& parameterId)
{
    // Kept as a reference: a plain auto would copy the whole map, every text included, on each
    // lookup.
    const auto& table = parameterTooltips();
    // find leaves the table as it is when the id is missing. The index operator would not compile
    // on this const map, and on a changeable one it would add an empty row for every unknown id
    // and so raise the count that getNumParameterTooltips reports.
    const auto found = table.find(parameterId);
    // The test has to come first, since the end iterator refers to no row and must not be read. On
    // a hit the juce::String is copied, which shares its reference-counted characters and does not
    // duplicate the text.
    return found != table.end() ? found->second : juce::String();
}

// Tells how many different ids have a help text. It counts the entries of the finished table and
// not the rows of the array, so an id written twice counts once: with one duplicate the result is
// one less than the number of rows. Like a lookup, it builds the table if it is the first call to
// need it. The number says nothing about whether an id belongs to an existing parameter, because
// nothing here checks the ids against the parameter layout.
int getNumParameterTooltips()
{
    // size() is unsigned; the cast gives callers an int they can compare with JUCE's int counts
    // without mixing signs. The table is only as long as the array above, far below the limit of
    // an int.
    return static_cast<int>(parameterTooltips().size());
}
