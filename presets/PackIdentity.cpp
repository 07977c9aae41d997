#include "presets/PackIdentity.h"

#include "presets/ExpansionPackFolders.h"
#include "presets/PresetFiles.h"

namespace Kordo::AI
{
namespace
{
bool bothDeclareAndDiffer(const juce::String& a, const juce::String& b)
{
    return a.isNotEmpty() && b.isNotEmpty() && ! a.equalsIgnoreCase(b);
}
} // namespace

PackIdentity PackIdentity::of(const juce::File& folder, const juce::File& listedAs)
{
    PackIdentity identity { listedAs.getFileName(), {}, "EXP_" + listedAs.getFileNameWithoutExtension().toUpperCase(), {} };
    juce::String problem;
    const auto manifest = PresetFiles::readJsonObject(PackFolders::manifestOf(folder), problem);
    if (auto* object = manifest.getDynamicObject())
    {
        // Read as the catalogue reads them (readPack): a key present is the pack's word.
        if (object->hasProperty("name"))
            identity.name = object->getProperty("name").toString();
        if (object->hasProperty("id"))
            identity.listedId = identity.declaredId = object->getProperty("id").toString();
        identity.author = object->getProperty("author").toString();
    }
    return identity;
}

bool PackIdentity::differsFrom(const PackIdentity& installed) const
{
    // Ids, where both packs declare one, tell packs apart (an export names the pack's author anew);
    // else authors, where both declare one; a pack that declares neither is its name.
    if (declaredId.isNotEmpty() && installed.declaredId.isNotEmpty())
        return ! declaredId.equalsIgnoreCase(installed.declaredId);
    return bothDeclareAndDiffer(author, installed.author);
}

PackIdentity::Relation PackIdentity::relationTo(const PackIdentity& installed) const
{
    if (name.equalsIgnoreCase(installed.name))
        return differsFrom(installed) ? Relation::otherPackNamed : Relation::samePack;
    if (declaredId.isNotEmpty() && declaredId.equalsIgnoreCase(installed.listedId))
        return Relation::otherPackWithId;
    return Relation::unrelated;
}

juce::String PackIdentity::differenceFrom(const PackIdentity& installed) const
{
    const auto start = "another pack than the installed '" + installed.name + "'";
    if (! name.equalsIgnoreCase(installed.name))
        return start + ", with its id " + declaredId;
    if (declaredId.isNotEmpty() && installed.declaredId.isNotEmpty())
        return start + " (id " + declaredId + ", not " + installed.declaredId + ")";
    return start + " (author " + author + ", not " + installed.author + ")";
}
} // namespace Kordo::AI
