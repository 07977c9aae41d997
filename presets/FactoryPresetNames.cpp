#include "presets/FactoryPresetNames.h"

namespace Kordo::AI
{
const juce::StringArray& factoryCategoryNames()
{
    static const juce::StringArray categories { "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth",
                                                "Fuzz", "Vintage", "Acoustic", "Experimental", "Bass", "Lo-Fi" };
    return categories;
}

const juce::StringArray& protectedFactoryPresetNames()
{
    // A preset bearing one of these names is factory content wherever it lies: it cannot be
    // deleted or renamed, and a save onto its factory file goes to a copy instead.
    static const juce::StringArray names {
        "Default Clean", "Aero Jazz", "Ambient Sparkle", "Chimey Class A", "Chorus Dream",
        "Rotary Spin", "Studio Direct", "Velvet Warmth", "Atmospheric Crystal Clean",
        "Neo Soul Math Clean", "ODS Glass Clean", "60s Surf Spring Clean", "Country Twang Single-Coil",
        "Silky Studio Clean", "Default Crunch", "Texas Tweed Blues", "Brown Sound", "Dirty Funk",
        "Garage Grunge", "Pushed Vintage Stack", "Screamer Boost", "Space Rock", "Texas Blues Crunch",
        "Sunset Strip 80s Master", "Class A Top Boost Chime", "90s Wall Fuzz Crunch", "Default Heavy",
        "7-String Djent", "Core Chug", "Drop Tuning Brutal", "Industrial Machine", "Modern Thrash",
        "Swedish Buzzsaw", "Tuned Down Doom", "V-Scooped Shred", "Deathcore Slam", "Bay Area Thrash",
        "Sludge Lord", "Nu Metal Wall", "NWOBHM British Heavy", "Alternative Metal Drop",
        "Stoner Fuzz Doom", "Polyrhythmic Djent Chug", "8-String Thall Low-G", "Gothenburg Melodeath",
        "Virtuoso Precision Heavy", "Drop Pitch Heavy Chug", "Default Lead", "Fusion Fluid",
        "Stadium Solo Lead", "Liquid Solo", "Phasey Solo", "Space Lead", "Wah Lead",
        "Dual Harmony Lead (+5th)", "Hair Metal Shred Lead", "Vocal Formant Funk Lead",
        "Virtuoso Precision Lead", "Virtuoso Stadium Lead", "Default Ambient", "Astral Projection",
        "Cathedral Organ", "Cloud Nine", "Deep Haas Widener", "Ethereal Space", "Ice Cave",
        "Reverse Swell", "Shoegaze Glide", "Stargaze", "Stellar Wind", "Frozen in Time",
        "Submarine Sonar", "Crystal Echo", "Infinite Granular Drone", "Cinematic Dark Sub Swell",
        "Polyphonic Supersaw", "Analog Pad", "Fat Bass Synth", "Sci-Fi Laser", "Vocal Talking Synth",
        "80s Ramp Solo", "Supersaw Unison Storm", "Alien Spaceship", "Radioactive Meltdown",
        "Retro Arcade Chaser", "Laser Harpsichord", "Nebula Drone", "Cyberpunk Kelvaris",
        "Neon Cyber Lead", "Nuclear Wavefolder", "Starlight Synth Swell", "Cybernetic Arpeggiator",
        "80s Retrowave Bassline", "Retrofuturist Brass Swell", "Whale Songs", "Default Fuzz",
        "Black Hole Fuzz", "Desert Rock Stoner", "Octave Fuzz Swell", "Psychedelic Swirl",
        "Retro Germanium Fuzz", "Sludge Metal", "Sputter Gate Fuzz", "Velvet Sustain Fuzz",
        "Violin Fuzz", "Sub-Octave Doom Fuzz", "Default Vintage", "50s Slapback", "British Invasion",
        "California Spring", "Delta Slide", "Voodoo Swirl Phaser", "Organ Vibrato", "Rotary Speaker",
        "Slapback Blues", "Tweed Tremolo", "Underwater Carousel", "Haunted Music Box",
        "Broken Vinyl Scratch", "Blonde Surf Clean", "Acoustic Ambassador", "Acoustic Hall",
        "Bitcrushed Radio", "Tornado Warning", "Stuttering Robot", "Black Hole Sweep",
        "Space Siren Pitch LFO", "Vowel Talking Envelope Sweep", "Vampire Bat Cave",
        "Bass Default Clean", "Modern Metal Bass Drive", "Slap Bass Punch", "Vintage Tube Bass Warmth",
        "Subterranean Bass Fuzz", "Cassette Tape Warble", "Vaporwave Chill Clean",
        "Lo-Fi Hip Hop Neo Soul", "Vintage AM Broadcast"
    };
    return names;
}
} // namespace Kordo::AI
