#include "ui/shell/GlyphCacheRoom.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace Kordo::UI
{
void makeRoomInGlyphCache(int glyphs)
{
    using Cache = juce::RenderingHelpers::SoftwareRendererSavedState::GlyphCacheType;
    auto& cache = Cache::getInstance();
    // The cache only adds slots when every slot it has is in use: entries held here are, so each
    // lookup of a glyph not yet cached adds room. A letter of a font of about one pixel costs
    // next to nothing to make; sixteen letters at heights of their own give each entry its key
    // (a look-up compares fonts only where the glyphs match). Never drawn, these entries are the
    // first the cache lets go once released.
    std::vector<juce::ReferenceCountedObjectPtr<juce::RenderingHelpers::CachedGlyphEdgeTable<
        juce::RenderingHelpers::SoftwareRendererSavedState>>>
        held;
    held.reserve(static_cast<size_t>(glyphs));
    for (int entry = 0; entry < glyphs; ++entry)
        held.push_back(cache.findOrCreateGlyph(juce::Font(1.0f + static_cast<float>(entry / 16) / 4096.0f), 'a' + entry % 16));
}
} // namespace Kordo::UI
