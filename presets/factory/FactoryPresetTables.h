#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** The version of the factory set this build installs; the presets folder's ".preset_version"
    holds it once an installation has been brought up to date. */
inline constexpr const char* factorySetVersion = "10.9.1";
inline constexpr const char* factorySetVersionFileName = ".preset_version";
/** The installer's record of the factory files as it last left them (see installFactoryPresets). */
inline constexpr const char* factoryStampFileName = ".factory_stamp";

/** The twelve folders the factory set is written into, in display order. */
const juce::StringArray& factoryCategories();

/** Every name an up-to-date factory set owns, grouped by category. A file of one of these names
    in any category folder is factory content when an older installation is brought up to date. */
const juce::StringArray& factoryPresetNames();

/** Names of presets earlier versions shipped and this one no longer does (or ships under another
    name); an update deletes files of these names from "User". */
const juce::StringArray& retiredPresetNames();

/** The names the library refuses to delete, rename or re-rate: the factory names less five Synth
    presets that users may edit freely. */
const juce::StringArray& protectedPresetNames();
} // namespace Kordo::AI
