#include "ui/shell/GlyphCacheRoom.h"

#include <juce_graphics/juce_graphics.h>

#include <limits>
#include <unordered_map>
#include <vector>

namespace Kordo::UI
{
namespace
{
using SavedState = juce::RenderingHelpers::SoftwareRendererSavedState;
using Cache = SavedState::GlyphCacheType;
using Entry = juce::RenderingHelpers::CachedGlyphEdgeTable<SavedState>;
using HeldEntries = std::vector<juce::ReferenceCountedObjectPtr<Entry>>;

/** A look-up walks the cache from its first entry, and a glyph not yet cached takes the entry
    drawn least recently, the last of equals. The held entries, never drawn, would be taken from
    the last back: a window's glyphs would then sit behind the whole room, and every glyph drawn
    would walk past it first. So they are marked as drawn long ago in the cache's own order, the
    first the oldest, and a window's glyphs fill the room from its front. The order is read from
    the cache itself: with every held entry under one key, a look-up finds the first of them. */
void orderForReuse(Cache& cache, const HeldEntries& held)
{
    struct Key
    {
        juce::Font font;
        int glyph;
    };
    const juce::Font probeFont(1.0f);
    // No typeface numbers a glyph so.
    constexpr int probeGlyph = std::numeric_limits<int>::min();
    std::vector<Key> keys;
    keys.reserve(held.size());
    std::unordered_map<const Entry*, size_t> indexOf;
    for (size_t i = 0; i < held.size(); ++i)
    {
        keys.push_back({ held[i]->font, held[i]->glyph });
        indexOf[held[i].get()] = i;
        held[i]->font = probeFont;
        held[i]->glyph = probeGlyph;
    }
    const auto count = static_cast<int>(held.size());
    for (int order = 0; order < count; ++order)
    {
        const auto first = cache.findOrCreateGlyph(probeFont, probeGlyph);
        const auto found = indexOf.find(first.get());
        if (found == indexOf.end())
            break;
        const auto& key = keys[found->second];
        first->font = key.font;
        first->glyph = key.glyph;
        // Before every glyph ever drawn: the cache counts its draws from one.
        first->lastAccessCount = order - count;
    }
    // Any entry the walk did not reach (none, as the cache works) gets its own key back.
    for (size_t i = 0; i < held.size(); ++i)
        if (held[i]->glyph == probeGlyph)
        {
            held[i]->font = keys[i].font;
            held[i]->glyph = keys[i].glyph;
        }
}
} // namespace

void makeRoomInGlyphCache(int glyphs)
{
    auto& cache = Cache::getInstance();
    // The cache only adds slots when every slot it has is in use: entries held here are, so each
    // lookup of a glyph not yet cached adds room. A letter of a font of about one pixel costs
    // next to nothing to make; sixteen letters at heights of their own give each entry its key
    // (a look-up compares fonts only where the glyphs match). Never drawn, these entries are the
    // first the cache lets go once released.
    HeldEntries held;
    held.reserve(static_cast<size_t>(juce::jmax(0, glyphs)));
    for (int entry = 0; entry < glyphs; ++entry)
        held.push_back(cache.findOrCreateGlyph(juce::Font(1.0f + static_cast<float>(entry / 16) / 4096.0f), 'a' + entry % 16));
    orderForReuse(cache, held);
}
} // namespace Kordo::UI
