#pragma once

#include <juce_core/juce_core.h>

namespace Kordo::AI
{
/** Which pack a pack folder holds, as its manifest declares it. The library lists packs by name
    (and merges those that share an id), so an import tells the same pack imported again, from an
    archive of any file name, from another pack that carries its name. */
struct PackIdentity
{
    juce::String name;         // the manifest's, else the folder's name
    juce::String declaredId;   // the manifest's id; empty when it declares none
    juce::String listedId;     // the id the library lists the pack under (the declared one, else made from the folder's name)
    juce::String author;       // the manifest's author; empty when it declares none

    /** The identity of the pack in `folder`, which the library lists as the folder `listedAs` (a
        pack being imported is built in a folder of another name than the one it will have). */
    static PackIdentity of(const juce::File& folder, const juce::File& listedAs);

    enum class Relation
    {
        unrelated,
        samePack,       // one name (ignoring case), and no declared id (else author) that differs
        otherPackNamed, // one name, but another declared id or author
        otherPackWithId // another name under the id the installed pack is listed by
    };
    /** How this (incoming) pack stands to an installed one. */
    Relation relationTo(const PackIdentity& installed) const;
    /** Whether two packs of one name are two packs: their declared ids differ, or, where they do not
        both declare one, their declared authors. */
    bool differsFrom(const PackIdentity& installed) const;

    /** How this pack differs from the installed one, in words for the player ("another pack than
        the installed 'Tone Pack' (id EXP_BOBS_TONES, not EXP_TONE_PACK)"). */
    juce::String differenceFrom(const PackIdentity& installed) const;
};
} // namespace Kordo::AI
