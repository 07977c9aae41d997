#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace Kordo::AI::MetadataKeys
{
/** Ratings and favourites are keyed by the preset's plain key (PresetManager::makePresetKey: lower
    case, category and name, with its pack). Two listed presets may share one: the same stored
    name in one category (a file copied in a file manager), or names that differ only in case
    (two files on a case-sensitive file system). The plain key then goes to one of them (`owner`),
    and each other one is keyed by its own file as well: plain key + "#file:" + its path below the
    presets folder, as written. Files earlier versions wrote hold plain keys only. */

juce::String qualified(const juce::String& plainKey, const juce::String& relativePath);

/** Whether a key is one of `qualified`'s, and of that plain key. */
bool isQualifiedOf(const juce::String& key, const juce::String& plainKey);

/** A key of `qualified`'s taken apart; both empty for a plain key. */
struct FileKey
{
    juce::String plainKey, relativePath;
};
FileKey partsOf(const juce::String& key);

/** A key as a metadata file holds it, as this library compares it: a plain key, and the plain part
    of a qualified one, in lower case (earlier versions' files may have any case); a file's path as
    written. */
juce::String fromStored(const juce::String& stored);

/** Which of the presets sharing a plain key it goes to, given each one's file name without
    extension in listing order: the one whose file name is the key's name exactly (`name`, the
    key's lower-case name part), else the first listed. */
size_t owner(const juce::String& name, const std::vector<juce::String>& fileStems);
} // namespace Kordo::AI::MetadataKeys
