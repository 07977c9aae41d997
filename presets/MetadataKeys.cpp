#include "presets/MetadataKeys.h"

namespace Kordo::AI::MetadataKeys
{
namespace
{
const juce::String fileMark { "#file:" };
} // namespace

juce::String qualified(const juce::String& plainKey, const juce::String& relativePath)
{
    return plainKey + fileMark + relativePath;
}

bool isQualifiedOf(const juce::String& key, const juce::String& plainKey)
{
    return key.length() > plainKey.length() + fileMark.length() && key.startsWith(plainKey)
           && key.substring(plainKey.length()).startsWith(fileMark);
}

FileKey partsOf(const juce::String& key)
{
    // The last mark, as fromStored reads it: a name may hold the mark's text, a path below the
    // presets folder written by this library does not.
    const auto at = key.lastIndexOf(fileMark);
    if (at <= 0)
        return {};
    return { key.substring(0, at), key.substring(at + fileMark.length()) };
}

juce::String fromStored(const juce::String& stored)
{
    // The mark as this library writes it, after the plain key's lower-case text.
    const auto at = stored.lastIndexOf(fileMark);
    if (at < 0)
        return stored.toLowerCase();
    return stored.substring(0, at).toLowerCase() + stored.substring(at);
}

size_t owner(const juce::String& name, const std::vector<juce::String>& fileStems)
{
    for (size_t i = 0; i < fileStems.size(); ++i)
        if (fileStems[i] == name)
            return i;
    return 0;
}
} // namespace Kordo::AI::MetadataKeys
