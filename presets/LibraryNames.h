#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI::LibraryNames
{
// How the library tells names and categories apart. A name is one without the blanks at either
// end ("ab " is "ab"); a category is one whatever the case of its letters ("clean" is "Clean"), and
// lives in the folder of that name that exists, under its spelling. Folders and files an earlier
// version left that way ("clean" beside "Clean", "ab .json") are listed as that one category and
// name, and never moved or renamed.

/** A preset's name as the library holds it: as typed, without blanks at either end. */
juce::String presetName(const juce::String& typed);

/** The same preset name, letter for letter, blanks at either end aside. */
bool sameName(const juce::String& a, const juce::String& b);

/** Names a save asks about before replacing: the same ignoring case, blanks at either end aside. */
bool namesakes(const juce::String& a, const juce::String& b);

/** The name a listing shows for a file's name or a stored name: without blanks at either end,
    unless nothing else is left. */
juce::String listedName(const juce::String& text);

/** The category a typed one stands for: the legal folder name of its text ("User" when it has
    none), spelled as the factory set and "User" spell theirs when it is one of them ignoring case. */
juce::String categoryOf(const juce::String& typed);

/** A category as a text names it (a pack's manifest, a pack's folder): without blanks at either
    end, spelled as the factory set and "User" spell theirs when it is one of them ignoring case. */
juce::String spelledCategory(const juce::String& text);

/** Whether a save into the typed category would land in the folder the expansion packs live in
    ("Expansions", which a disk blind to case also finds as "expansions"), where a preset of its
    own is listed nowhere: no other folder of that name stands beside it. */
bool isThePacksFolder(const juce::File& parent, const juce::String& typed);

/** The folders below `parent` that hold the category, named as it is ignoring case: the one of its
    own spelling first, the others in the order of their names' bytes. The expansions folder is
    never one. Empty when none exists. */
juce::Array<juce::File> foldersOf(const juce::File& parent, const juce::String& category);

/** Where a preset of the category is saved: the first of `foldersOf`, else a new folder of the
    category's spelling. */
juce::File folderFor(const juce::File& parent, const juce::String& category);

/** The category a listing shows for a folder, given the names of every folder beside it: the name
    of the first of its category's folders in `foldersOf`'s order (a save goes into that one). */
juce::String categoryOfFolder(const juce::String& folderName, const juce::StringArray& folderNames);

/** The category a listing shows for a typed one, the folders below `parent` as they are now; a
    category no folder holds yet as `categoryOf` spells it. */
juce::String listedCategory(const juce::File& parent, const juce::String& typed);

/** Folder names in the order a listing takes them: by category ignoring case, and within one
    category in `foldersOf`'s order. */
juce::StringArray inListingOrder(juce::StringArray folderNames);
} // namespace Kordo::AI::LibraryNames
