#pragma once

namespace Kordo::UI
{
/** Message thread: gives the framework's glyph cache (the software renderer's, shared by every
    window of the process) room for at least `glyphs` glyphs of a font at a size. It starts with
    room for 120 and grows only after thousands of misses, so a window drawing more distinct
    glyphs than that in one paint (the editor with the preset browser over it) makes the
    rendered outline of most of them again on every paint. Asked for where the cache was just
    emptied (a look-and-feel that sets its default typeface empties it), as the glyphs held then
    make way for the room. */
void makeRoomInGlyphCache(int glyphs);
} // namespace Kordo::UI
