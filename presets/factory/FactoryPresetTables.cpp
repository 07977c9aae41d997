/*
 * Holds the fixed name lists that the installer and the library work from: the category folders,
 * the names the set owns, the names it has given up, and the names a user may not change.
 * Installing an update turns the owned and retired names into file names and looks for them in the
 * category folders, and for the retired ones in "User" as well. The protected list is not typed
 * out but derived from the owned names, so a name added there is protected too unless it is
 * exempted.
 */
#include "presets/factory/FactoryPresetTables.h"

namespace Kordo::AI
{
// These strings serve as folder names as well as labels: the migration opens each one directly
// below the presets folder and does not descend further. Changing a spelling here would make it
// pass over the folder an older installation used. "User" is left out on purpose of the walk and
// is searched separately, for retired names only.
const juce::StringArray& factoryCategories()
{
    static const juce::StringArray categories { "Clean", "Crunch", "Heavy", "Lead", "Ambient", "Synth",
                                                "Fuzz", "Vintage", "Acoustic", "Experimental", "Bass", "Lo-Fi" };
    return categories;
}

// The category comments only group the names for the reader; the list itself is flat, and the
// migration matches a name in whichever category folder it finds it. A match alone does not get a
// file deleted: its bytes must also agree with the old stamp, or its content must have the form
// the factory writer produces.
const juce::StringArray& factoryPresetNames()
{
    // Built on the first call, under the language's guard for local statics, and then shared by
    // reference. Callers that need a changed list must copy it, as protectedPresetNames does.
    static const juce::StringArray names {
        // Clean
        "Default Clean", "Aero Jazz", "Ambient Sparkle", "Chimey Class A", "Chorus Dream", "Rotary Spin",
        "Studio Direct", "Velvet Warmth", "Atmospheric Crystal Clean", "Neo Soul Math Clean", "ODS Glass Clean",
        "60s Surf Spring Clean", "Country Twang Single-Coil", "Silky Studio Clean",
        // Crunch
        "Default Crunch", "Texas Tweed Blues", "Brown Sound", "Dirty Funk", "Garage Grunge", "Pushed Vintage Stack",
        "Screamer Boost", "Space Rock", "Texas Blues Crunch", "Sunset Strip 80s Master", "Class A Top Boost Chime",
        "90s Wall Fuzz Crunch",
        // Heavy ("Nu Metal Wall" is no longer written, but a stray copy still counts as factory content)
        "Default Heavy", "7-String Djent", "Core Chug", "Drop Tuning Brutal", "Industrial Machine", "Modern Thrash",
        "Swedish Buzzsaw", "Tuned Down Doom", "V-Scooped Shred", "Deathcore Slam", "Bay Area Thrash", "Sludge Lord",
        "Nu Metal Wall", "NWOBHM British Heavy", "Alternative Metal Drop", "Stoner Fuzz Doom",
        "Polyrhythmic Djent Chug", "8-String Thall Low-G", "Gothenburg Melodeath", "Virtuoso Precision Heavy",
        "Drop Pitch Heavy Chug",
        // Lead
        "Default Lead", "Fusion Fluid", "Stadium Solo Lead", "Liquid Solo", "Phasey Solo", "Space Lead", "Wah Lead",
        "Dual Harmony Lead (+5th)", "Hair Metal Shred Lead", "Vocal Formant Funk Lead", "Virtuoso Precision Lead",
        "Virtuoso Stadium Lead",
        // Ambient
        "Default Ambient", "Astral Projection", "Cathedral Organ", "Cloud Nine", "Deep Haas Widener",
        "Ethereal Space", "Ice Cave", "Reverse Swell", "Shoegaze Glide", "Stargaze", "Stellar Wind",
        "Frozen in Time", "Submarine Sonar", "Crystal Echo", "Infinite Granular Drone", "Cinematic Dark Sub Swell",
        // Synth
        "Polyphonic Supersaw", "Analog Pad", "Fat Bass Synth", "Sci-Fi Laser", "Vocal Talking Synth",
        "80s Ramp Solo", "Supersaw Unison Storm", "Alien Spaceship", "Radioactive Meltdown", "Retro Arcade Chaser",
        "Laser Harpsichord", "Nebula Drone", "Cyberpunk Kelvaris", "Neon Cyber Lead", "Nuclear Wavefolder",
        "Starlight Synth Swell", "Cybernetic Arpeggiator", "80s Retrowave Bassline", "Retrofuturist Brass Swell",
        "Whale Songs", "Cosmic Space Lead 1976", "Kelvaris 80s Jump Lead", "Expressive Ring-Mod Brass",
        "Matrix Polyphonic Brass", "80s Synthwave Chaser",
        // Fuzz
        "Default Fuzz", "Black Hole Fuzz", "Desert Rock Stoner", "Octave Fuzz Swell", "Psychedelic Swirl",
        "Retro Germanium Fuzz", "Sludge Metal", "Sputter Gate Fuzz", "Velvet Sustain Fuzz", "Violin Fuzz",
        "Sub-Octave Doom Fuzz",
        // Vintage
        "Default Vintage", "50s Slapback", "British Invasion", "California Spring", "Delta Slide",
        "Voodoo Swirl Phaser", "Organ Vibrato", "Rotary Speaker", "Slapback Blues", "Tweed Tremolo",
        "Underwater Carousel", "Haunted Music Box", "Broken Vinyl Scratch", "Blonde Surf Clean",
        // Acoustic
        "Acoustic Ambassador", "Acoustic Hall",
        // Experimental
        "Bitcrushed Radio", "Tornado Warning", "Stuttering Robot", "Black Hole Sweep", "Space Siren Pitch LFO",
        "Vowel Talking Envelope Sweep", "Vampire Bat Cave",
        // Bass
        "Bass Default Clean", "Modern Metal Bass Drive", "Slap Bass Punch", "Vintage Tube Bass Warmth",
        "Subterranean Bass Fuzz",
        // Lo-Fi
        "Cassette Tape Warble", "Vaporwave Chill Clean", "Lo-Fi Hip Hop Neo Soul", "Vintage AM Broadcast"
    };
    return names;
}

// The migration reads this list only when the version marker differs from factorySetVersion, so a
// name added here has no effect on a folder already marked with the same version. Names are
// compared as whole file names: retiring "Octave Fuzz" leaves "Octave Fuzz Swell" alone.
const juce::StringArray& retiredPresetNames()
{
    static const juce::StringArray names {
        "Angelic Halo", "Celestial Halo", "Cosmic Ray Swarm", "Ghostly Chorus", "Glitch Shimmer Pad",
        "Sub-Octave Bass Synth", "Subterranean Synth Bass Growl", "FET 1176 Studio Punch", "Retro Ring Mod",
        "Octave Fuzz", "Sub-Octave Doom Wall", "Subterranean Growler", "Micro-Pitch 3D Stereo Rhythm",
        "Endless Sustain", "Octave Lead", "Screaming Solo", "8-Bit Chiptune Shred", "80s Jump Synth",
        "Hard Sync Formant Lead", "JCM800 Sunset Strip", "Siamese Fuzz Grunge", "Warm Vintage Acoustic",
        "Notched Anti-Boom Acoustic", "12-String Acoustic Shimmer", "Bright Jumbo", "Deep Dreadnought",
        "Default Acoustic", "Fingerstyle Air", "Jumbo Acoustic Shimmer", "Pristine Acoustic (Humbucker Sim)",
        "Pristine Parlor Acoustic", "Spanish Flamenco Acoustic", "Studio Acoustic", "Wide Stereo Acoustic",
        "Country Twang Tele", "Blues Deluxe", "Pushed Plexi", "Texas Flood", "AC30 Top Boost Edge",
        "Cowboys Razor Distortion", "Hall of Fame", "Blade Runner Brass Swell", "Retro Fuzz Face", "Velvet Muff",
        "Voodoo Uni-Vibe", "Blonde Surf Bassman", "Maximum Nuclear", "Groove Metal Chug", "Northern Frost",
        "Power Metal Anthem", "Quad-Tracked Rhythm Wall", "Razor Metal Distortion", "Tech Death Precision",
        "Double Tracking", "Glassy Funk", "Stereo Glass Widener", "Opto Compressor Glassy Clean", "Indie Vibe",
        "Prog Virtuoso Dry Lead", "Prog Virtuoso Wet Lead"
    };
    return names;
}

// Exempting a name here affects only this list; the installer does not consult it when it restores
// or migrates files.
const juce::StringArray& protectedPresetNames()
{
    static const juce::StringArray names = [] {
        // These Synth presets are starting points meant to be reshaped and renamed.
        static const char* const editable[] { "80s Synthwave Chaser", "Cosmic Space Lead 1976",
                                              "Expressive Ring-Mod Brass", "Matrix Polyphonic Brass",
                                              "Kelvaris 80s Jump Lead" };
        // A copy, so that the removals below leave the table used by the migration whole.
        auto list = factoryPresetNames();
        // Removal needs the exact spelling, case included, and a name that is not found is passed
        // over silently, leaving that preset protected. Of the 25 Synth names, 20 remain after the
        // five removals.
        for (const auto* name : editable)
            list.removeString(name);
        return list;
    }();
    return names;
}
} // namespace Kordo::AI
