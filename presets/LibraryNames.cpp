#include "presets/LibraryNames.h"

#include "presets/FactoryPresetNames.h"
#include "presets/PresetFiles.h"

#include <algorithm>
#include <cstring>

namespace Kordo::AI::LibraryNames
{
namespace
{
const juce::String userCategory { "User" };
const juce::String packFolderName { "Expansions" };

/** The factory set's or "User"'s own spelling of a folder name that is one of them ignoring case. */
juce::String spelled(const juce::String& folderName)
{
    if (folderName.equalsIgnoreCase(userCategory))
        return userCategory;
    for (const auto& factory : factoryCategoryNames())
        if (folderName.equalsIgnoreCase(factory))
            return factory;
    return folderName;
}

/** The order among folders of one category: the spelling of its own first, then by bytes, the
    same on every system and every listing. */
bool comesFirst(const juce::String& a, const juce::String& b)
{
    const bool aOwn = spelled(a) == a, bOwn = spelled(b) == b;
    if (aOwn != bOwn)
        return aOwn;
    return std::strcmp(a.toRawUTF8(), b.toRawUTF8()) < 0;
}
} // namespace

juce::String presetName(const juce::String& typed) { return typed.trim(); }

bool sameName(const juce::String& a, const juce::String& b) { return a.trim() == b.trim(); }

bool namesakes(const juce::String& a, const juce::String& b) { return a.trim().equalsIgnoreCase(b.trim()); }

juce::String listedName(const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.isEmpty() ? text : trimmed;
}

juce::String categoryOf(const juce::String& typed) { return spelled(PresetFiles::categoryFolderName(typed)); }

juce::String spelledCategory(const juce::String& text) { return spelled(text.trim()); }

bool isThePacksFolder(const juce::File& parent, const juce::String& typed)
{
    return PresetFiles::categoryFolderName(typed).equalsIgnoreCase(packFolderName) && foldersOf(parent, typed).isEmpty();
}

juce::Array<juce::File> foldersOf(const juce::File& parent, const juce::String& category)
{
    juce::Array<juce::File> folders;
    const auto folderName = PresetFiles::categoryFolderName(category);
    // Listed, not looked up by name: on a case-sensitive disk "clean" and "Clean" are two folders,
    // on a case-blind one a lookup of either finds the one folder under its own spelling. A folder
    // "expansions" an earlier version saved into beside "Expansions" is a category of its own.
    for (const auto& child : parent.findChildFiles(juce::File::findDirectories, false))
        if (child.getFileName().equalsIgnoreCase(folderName) && child.getFileName() != packFolderName)
            folders.add(child);
    std::sort(folders.begin(), folders.end(),
              [](const juce::File& a, const juce::File& b) { return comesFirst(a.getFileName(), b.getFileName()); });
    return folders;
}

juce::File folderFor(const juce::File& parent, const juce::String& category)
{
    const auto folders = foldersOf(parent, category);
    return folders.isEmpty() ? parent.getChildFile(categoryOf(category)) : folders.getFirst();
}

juce::String categoryOfFolder(const juce::String& folderName, const juce::StringArray& folderNames)
{
    auto first = folderName;
    for (const auto& other : folderNames)
        if (other.equalsIgnoreCase(folderName) && comesFirst(other, first))
            first = other;
    return first;
}

juce::String listedCategory(const juce::File& parent, const juce::String& typed)
{
    const auto folders = foldersOf(parent, typed);
    return folders.isEmpty() ? categoryOf(typed) : folders.getFirst().getFileName();
}

juce::StringArray inListingOrder(juce::StringArray folderNames)
{
    const auto all = folderNames; // the sort moves names about in the array it sorts
    std::sort(folderNames.begin(), folderNames.end(), [&all](const juce::String& a, const juce::String& b) {
        const auto categoryA = categoryOfFolder(a, all), categoryB = categoryOfFolder(b, all);
        if (const int order = categoryA.compareIgnoreCase(categoryB); order != 0)
            return order < 0;
        return comesFirst(a, b);
    });
    return folderNames;
}
} // namespace Kordo::AI::LibraryNames
